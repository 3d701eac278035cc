#include "core/document/tree/Document.h"

#include "DocumentChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace pelto {
namespace documenttreetest {

using testing::add;
using testing::describe;
using testing::firstPage;
using testing::keysOf;
using testing::namesOf;
using testing::treeProblem;

// A frame under the first page whose children carry the given keys, stored as they are.
struct Keyed {
    Document doc;
    NodeID frame = add(doc, NodeKind::frame, firstPage(doc), "Frame");
    std::vector<NodeID> items;

    explicit Keyed(const std::vector<std::string>& keys) {
        std::vector<NodeID> list;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Node n(doc.newID(), NodeKind::rectangle, std::string(1, char('A' + i)));
            n.parent = frame;
            n.position = keys[i];
            doc.put(n);
            items.push_back(n.id);
        }
        doc.mutate(frame, [&](Node& f) { f.children = items; });
    }
};

TEST(DocumentTree, KeyForSlot) {
    struct Case {
        const char* label;
        std::vector<std::string> keys;
        std::int64_t index;
        std::string expected;
    };
    const Case cases[] = {
        {"empty list", {}, 0, "a0"},
        {"after the last", {"a0", "a3"}, 2, "a4"},
        {"past the end", {"a0", "a3"}, 9, "a4"},
        {"negative index", {"a3"}, -1, "a2"},
        {"between two", {"a0", "a1"}, 1, "a0V"},
    };
    for (const Case& c : cases) {
        Keyed k(c.keys);
        EXPECT_EQ(k.doc.keyForSlot(k.items, c.index), c.expected) << c.label;
    }
}

TEST(DocumentTree, KeyForSlotBetweenEqualKeysReKeysFirst) {
    Keyed k({"a3", "a3"});
    const std::string key = k.doc.keyForSlot(k.items, 1);
    const std::vector<std::string> after = keysOf(k.doc, k.items);
    EXPECT_NE(after[0], after[1]);
    EXPECT_TRUE(OrderKey::less(after[0], key) && OrderKey::less(key, after[1]))
        << after[0] << " < " << key << " < " << after[1];
}

TEST(DocumentTree, EqualKeysListByIdAndOnlyStrictReKeyingSeparatesThem) {
    Keyed k({"a1", "a1", "a1"});
    EXPECT_EQ(treeProblem(k.doc), "");
    k.doc.rekey(k.items, OrderKey::RepairMode::lenient);
    EXPECT_EQ(keysOf(k.doc, k.items), (std::vector<std::string>{"a1", "a1", "a1"}));
    k.doc.rekey(k.items, OrderKey::RepairMode::strict);
    const std::vector<std::string> keys = keysOf(k.doc, k.items);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()) && keys[0] != keys[1] && keys[1] != keys[2]);
}

TEST(DocumentTree, SettingAChildrenOrderReKeysTheChildren) {
    Keyed k({"a0", "a1", "a2", "a3"});
    const std::vector<NodeID> reordered{k.items[3], k.items[1], k.items[0], k.items[2]};
    ASSERT_TRUE(k.doc.mutate(k.frame, [&](Node& f) { f.children = reordered; }));
    EXPECT_EQ(k.doc.children(k.frame), reordered) << "the list keeps the order that was set";
    EXPECT_EQ(treeProblem(k.doc), "") << "and the keys follow it";
}

TEST(DocumentTree, UnlinkRemovesEveryOccurrence) {
    Keyed k({"a0", "a1"});
    k.doc.mutate(k.frame, [&](Node& f) {
        f.children = std::vector<NodeID>{k.items[0], k.items[1], k.items[0]};
    });
    k.doc.unlink(k.items[0], k.frame);
    EXPECT_EQ(k.doc.children(k.frame), std::vector<NodeID>{k.items[1]});
}

TEST(DocumentTree, InsertStoresALayerWithoutTheChildrenItsValueListed) {
    // A copy of a frame under a fresh id that still lists the original's children.
    Keyed k({"a0", "a1"});
    Node copy = *k.doc.find(k.frame);
    copy.id = k.doc.newID();
    ASSERT_EQ(copy.children->size(), 2u);
    k.doc.insert(copy, firstPage(k.doc));
    EXPECT_TRUE(k.doc.children(copy.id).empty());
    EXPECT_EQ(treeProblem(k.doc), "");
    k.doc.remove(copy.id);
    EXPECT_EQ(k.doc.children(k.frame), k.items) << "removing the copy leaves the original's children";
    for (NodeID item : k.items)
        EXPECT_TRUE(k.doc.contains(item)) << describe(item);
}

TEST(DocumentTree, AChildArrivingBeforeItsParentIsAdoptedLater) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID parentID(42, 1);
    Node early(NodeID(42, 2), NodeKind::rectangle, "Early");
    early.parent = parentID;
    early.position = "a1";
    doc.integrate(early);
    EXPECT_TRUE(doc.contains(early.id));
    EXPECT_TRUE(doc.children(page).empty()) << "listed nowhere while its parent is missing";

    Node stranger(NodeID(42, 3), NodeKind::rectangle, "Names another parent");
    stranger.parent = page;
    doc.integrate(stranger);

    Node parent(parentID, NodeKind::frame, "Parent");
    parent.parent = page;
    parent.position = "a5";
    parent.children = std::vector<NodeID>{NodeID(42, 9), stranger.id, early.id, early.id};
    doc.integrate(parent);
    EXPECT_EQ(doc.children(parentID), std::vector<NodeID>{early.id})
        << "only stored layers that name it, once each";
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentTree, IntegrateNeverTakesAnExistingLayersChildrenFromOutside) {
    Keyed k({"a0", "a1"});
    Node incoming = *k.doc.find(k.frame);
    incoming.children = std::vector<NodeID>{k.items[1]};
    incoming.name = "Renamed by a peer";
    k.doc.integrate(incoming);
    EXPECT_EQ(k.doc.children(k.frame), k.items);
    EXPECT_EQ(k.doc.find(k.frame)->name, "Renamed by a peer");
}

TEST(DocumentTree, IntegrateOfANewKeyMovesWithinTheList) {
    Keyed k({"a0", "a1", "a2"});
    Node incoming = *k.doc.find(k.items[0]);
    incoming.position = "a5";
    k.doc.integrate(incoming);
    EXPECT_EQ(namesOf(k.doc, k.doc.children(k.frame)), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(treeProblem(k.doc), "");
}

TEST(DocumentTree, IntegrateRefusesAParentInsideItsOwnSubtree) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID outer = add(doc, NodeKind::frame, page, "Outer");
    const NodeID inner = add(doc, NodeKind::frame, outer, "Inner");
    Node cyclic = *doc.find(outer);
    cyclic.parent = inner;
    cyclic.position = "zz";
    cyclic.name = "Still taken";
    doc.integrate(cyclic);
    EXPECT_EQ(doc.find(outer)->parent, page);
    EXPECT_EQ(doc.find(outer)->position, "a0");
    EXPECT_EQ(doc.find(outer)->name, "Still taken");

    Node self(NodeID(42, 1), NodeKind::frame, "Self");
    self.parent = self.id;
    doc.integrate(self);
    EXPECT_FALSE(doc.find(self.id)->parent.has_value()) << "a new layer is stored without a parent";
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentTree, ABatchArrivingInAnyOrderBuildsTheSameTree) {
    Document source;
    const NodeID page = firstPage(source);
    std::vector<NodeID> made;
    std::mt19937 rng(11);
    for (int i = 0; i < 30; ++i) {
        std::vector<NodeID> parents{page};
        for (NodeID m : made)
            if (source.find(m)->kind == NodeKind::frame)
                parents.push_back(m);
        const NodeID parent = parents[rng() % parents.size()];
        made.push_back(source.create(i % 3 == 0 ? NodeKind::frame : NodeKind::rectangle, std::nullopt, parent,
                                     static_cast<std::int64_t>(rng() % 4)));
    }

    for (int round = 0; round < 10; ++round) {
        Document target = Document::empty();
        target.integrate(*source.find(page));
        std::vector<NodeID> batch = made;
        std::shuffle(batch.begin(), batch.end(), rng);
        for (NodeID id : batch)
            target.integrate(*source.find(id));
        EXPECT_EQ(treeProblem(target), "") << "round " << round;
        for (NodeID id : made)
            EXPECT_EQ(target.children(id), source.children(id)) << "round " << round << ", " << describe(id);
        EXPECT_EQ(target.children(page), source.children(page)) << "round " << round;
    }
}

// ---- Damaged trees

// Two layers that name each other as parent, a layer that is its own parent, and children lists that
// loop, stored as a file would store them.
struct Damaged {
    Document doc;
    NodeID page = firstPage(doc);
    NodeID a{doc.clientID(), 100};
    NodeID b{doc.clientID(), 101};
    NodeID self{doc.clientID(), 102};
    NodeID c{doc.clientID(), 103};

    Damaged() {
        Node na(a, NodeKind::frame, "A");
        na.parent = b;
        na.children = std::vector<NodeID>{b, c};
        Node nb(b, NodeKind::frame, "B");
        nb.parent = a;
        nb.children = std::vector<NodeID>{a};
        Node ns(self, NodeKind::frame, "Self");
        ns.parent = self;
        ns.children = std::vector<NodeID>{self};
        Node nc(c, NodeKind::rectangle, "C");
        nc.parent = a;
        for (const Node& n : {na, nb, ns, nc})
            doc.put(n);
    }
};

TEST(DocumentTree, WalksOverADamagedTreeEnd) {
    const Damaged d;
    for (NodeID id : {d.a, d.b, d.self, d.c}) {
        EXPECT_LE(static_cast<std::int64_t>(d.doc.ancestors(id).size()), d.doc.nodeCount() + 1)
            << describe(id);
        EXPECT_LE(static_cast<std::int64_t>(d.doc.descendants(id).size()), d.doc.nodeCount()) << describe(id);
        EXPECT_FALSE(d.doc.page(id).has_value()) << describe(id);
        (void)d.doc.depth(id);
        (void)d.doc.absoluteTransform(id);
        EXPECT_FALSE(d.doc.isDescendant(id, d.page)) << describe(id);
        const std::vector<NodeID> one{id};
        (void)d.doc.sortedInDocumentOrder(one);
        (void)d.doc.topLevel(one);
    }
    Document copy = d.doc;
    copy.remove(d.a);
    EXPECT_FALSE(copy.contains(d.a));
    EXPECT_FALSE(copy.contains(d.c));
}

TEST(DocumentTree, RepairBreaksCyclesAndDerivesChildrenFromParents) {
    Damaged d;
    const std::int64_t rewritten = d.doc.repairTree();
    EXPECT_GT(rewritten, 0);
    EXPECT_EQ(treeProblem(d.doc), "");
    EXPECT_FALSE(d.doc.find(d.self)->parent.has_value());
    EXPECT_TRUE(d.doc.children(d.self).empty());
    // The lowest id's walk meets the cycle first: A → B → A, so B's link to A closes it.
    EXPECT_EQ(d.doc.find(d.a)->parent, d.b);
    EXPECT_FALSE(d.doc.find(d.b)->parent.has_value());
    EXPECT_EQ(d.doc.children(d.b), std::vector<NodeID>{d.a});
    EXPECT_EQ(d.doc.children(d.a), std::vector<NodeID>{d.c});

    EXPECT_EQ(d.doc.repairTree(), 0) << "a sound tree is left alone";
}

TEST(DocumentTree, RepairListsUnlistedChildrenAndDropsStrangers) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID frame = add(doc, NodeKind::frame, page, "Frame");
    const NodeID listed = add(doc, NodeKind::rectangle, frame, "Listed");
    Node unlisted(doc.newID(), NodeKind::rectangle, "Unlisted");
    unlisted.parent = frame;
    unlisted.position = "Zz";
    doc.put(unlisted);
    Node damaged = *doc.find(frame);
    damaged.children = std::vector<NodeID>{listed, page, NodeID(5, 5), listed};
    doc.put(damaged);

    EXPECT_EQ(doc.repairTree(), 1);
    EXPECT_EQ(doc.children(frame), (std::vector<NodeID>{unlisted.id, listed}));
    EXPECT_EQ(treeProblem(doc), "");
}

// A list as long as the layers that name its parent can still be wrong: one child given twice in
// place of another. Short lists and long ones are checked apart.
TEST(DocumentTree, RepairReplacesARepeatedChildByTheMissingOne) {
    for (const std::size_t count : {std::size_t{2}, std::size_t{20}}) {
        Document doc;
        const NodeID page = firstPage(doc);
        const NodeID frame = add(doc, NodeKind::frame, page, "Frame");
        std::vector<NodeID> kids;
        for (std::size_t i = 0; i < count; ++i)
            kids.push_back(add(doc, NodeKind::rectangle, frame, "Kid"));
        Node damaged = *doc.find(frame);
        std::vector<NodeID> repeated = kids;
        repeated.back() = repeated.front();
        damaged.children = repeated;
        doc.put(damaged);

        EXPECT_EQ(doc.repairTree(), 1) << count;
        EXPECT_EQ(doc.children(frame), kids) << count;
        EXPECT_EQ(treeProblem(doc), "") << count;
    }
}

} // namespace documenttreetest
} // namespace pelto
