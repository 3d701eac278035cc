#include "core/document/tree/Document.h"

#include "DocumentChecks.h"

#include "core/model/OverrideKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace documentwritestest {

using testing::add;
using testing::describe;
using testing::firstPage;
using testing::namesOf;
using testing::treeProblem;

bool near(const AffineTransform& a, const AffineTransform& b) {
    const double eps = 1e-9;
    return std::abs(a.a - b.a) < eps && std::abs(a.b - b.b) < eps && std::abs(a.c - b.c) < eps &&
           std::abs(a.d - b.d) < eps && std::abs(a.tx - b.tx) < eps && std::abs(a.ty - b.ty) < eps;
}

// A page holding a frame with five rectangles, A to E.
struct Row {
    Document doc;
    NodeID page = firstPage(doc);
    NodeID frame = add(doc, NodeKind::frame, page, "Frame");
    std::vector<NodeID> items;

    Row() {
        for (const char* name : {"A", "B", "C", "D", "E"})
            items.push_back(add(doc, NodeKind::rectangle, frame, name));
        (void)doc.takeChanges();
    }
    [[nodiscard]] std::vector<std::string> order() const { return namesOf(doc, doc.children(frame)); }
};

TEST(DocumentWrites, MutateThatChangesNothingRecordsNothing) {
    Row row;
    const NodeID b = row.items[1];
    const NodeBox::Ptr box = row.doc.box(b);
    const std::uint64_t stamp = row.doc.subtreeStamp(b);
    const std::uint64_t frameStamp = row.doc.subtreeStamp(row.frame);

    EXPECT_FALSE(row.doc.mutate(b, [](Node&) {}));
    EXPECT_FALSE(row.doc.mutate(b, [](Node& n) { n.setX(n.x()); }));
    EXPECT_TRUE(row.doc.changes().isEmpty());
    EXPECT_EQ(row.doc.box(b), box);
    EXPECT_EQ(row.doc.subtreeStamp(b), stamp);
    EXPECT_EQ(row.doc.subtreeStamp(row.frame), frameStamp);

    EXPECT_FALSE(row.doc.mutate(NodeID(77, 77), [](Node& n) { n.name = "x"; })) << "not stored";
}

TEST(DocumentWrites, ALayerWhoseSharedRecordsHoldANaNIsUnchangedByAnEditThatChangesNothing) {
    // A NaN equals nothing, so field by field a layer holding one in its fills would differ from its
    // own copy: every edit of it, even one that changes nothing, would be recorded, stamped and sent,
    // and a retried batch would write it again. Storage the copy still shares is the same value.
    Row row;
    const NodeID b = row.items[1];
    ASSERT_TRUE(row.doc.mutate(b, [](Node& n) {
        n.fills = std::vector<Paint>{Paint::solid({std::nan(""), 0, 0, 1}, 1)};
    }));
    (void)row.doc.takeChanges();
    const NodeBox::Ptr box = row.doc.box(b);

    EXPECT_FALSE(row.doc.mutate(b, [](Node&) {}));
    EXPECT_TRUE(row.doc.changes().isEmpty());
    EXPECT_EQ(row.doc.box(b), box);
    EXPECT_TRUE(row.doc.mutate(b, [](Node& n) { n.name = "Renamed"; })) << "a real change still counts";
}

TEST(DocumentWrites, MutateRefusesAParentThatMakesACycle) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID outer = add(doc, NodeKind::frame, page, "Outer");
    const NodeID inner = add(doc, NodeKind::frame, outer, "Inner");
    const NodeID leaf = add(doc, NodeKind::rectangle, inner, "Leaf");
    (void)doc.takeChanges();

    for (NodeID newParent : {outer, inner, leaf}) {
        EXPECT_FALSE(doc.mutate(outer, [&](Node& n) {
            n.parent = newParent;
            n.name = "Changed too";
        })) << describe(newParent);
    }
    EXPECT_TRUE(doc.changes().isEmpty());
    EXPECT_EQ(doc.find(outer)->name, "Outer") << "the whole write is refused";
    EXPECT_EQ(treeProblem(doc), "");

    EXPECT_TRUE(doc.mutate(leaf, [&](Node& n) { n.parent = outer; })) << "a parent up the chain is fine";
    EXPECT_EQ(doc.children(outer), (std::vector<NodeID>{inner, leaf}));
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentWrites, MutatingParentAndKeyRelinks) {
    Row row;
    const NodeID other = add(row.doc, NodeKind::frame, row.page, "Other");
    ASSERT_TRUE(row.doc.mutate(row.items[0], [&](Node& n) { n.parent = other; }));
    EXPECT_EQ(row.order(), (std::vector<std::string>{"B", "C", "D", "E"}));
    EXPECT_EQ(row.doc.children(other), std::vector<NodeID>{row.items[0]});

    ASSERT_TRUE(row.doc.mutate(row.items[1], [&](Node& n) { n.position = "z"; }));
    EXPECT_EQ(row.order(), (std::vector<std::string>{"C", "D", "E", "B"}));
    EXPECT_EQ(treeProblem(row.doc), "");
}

TEST(DocumentWrites, MovingBetweenParentsStampsBothChains) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID left = add(doc, NodeKind::frame, page, "Left");
    const NodeID leftInner = add(doc, NodeKind::frame, left, "Left inner");
    const NodeID right = add(doc, NodeKind::frame, page, "Right");
    const NodeID layer = add(doc, NodeKind::rectangle, leftInner, "Layer");
    const NodeID bystander = add(doc, NodeKind::rectangle, page, "Bystander");
    const std::uint64_t before = doc.box(layer)->serial;
    const std::uint64_t bystanderStamp = doc.subtreeStamp(bystander);

    doc.move(layer, right, std::nullopt);

    for (NodeID id : {layer, leftInner, left, right, page})
        EXPECT_GT(doc.subtreeStamp(id), before) << describe(id);
    EXPECT_EQ(doc.subtreeStamp(bystander), bystanderStamp);
    EXPECT_EQ(doc.children(right), std::vector<NodeID>{layer});
    EXPECT_TRUE(doc.children(leftInner).empty());
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(DocumentWrites, CreateUnderAMissingParentStillUsesTheId) {
    Document doc;
    const std::uint32_t watermark = doc.idWatermark();
    const std::int64_t count = doc.nodeCount();
    const NodeID made = doc.create(NodeKind::rectangle, std::nullopt, NodeID(99, 99));
    EXPECT_EQ(made, NodeID(doc.clientID(), watermark));
    EXPECT_FALSE(doc.contains(made));
    EXPECT_EQ(doc.nodeCount(), count);
    EXPECT_EQ(doc.idWatermark(), watermark + 1);
}

TEST(DocumentWrites, CreateTakesDefaultsNameConfigurationAndSlot) {
    Row row;
    const NodeID made =
        row.doc.create(NodeKind::ellipse, std::nullopt, row.frame, 1, [](Node& n) { n.opacity = 0.25; });
    const Node& n = *row.doc.find(made);
    EXPECT_EQ(n.name, "Ellipse 1");
    EXPECT_EQ(n.opacity, 0.25);
    EXPECT_EQ(n.size, (Size{100, 100})) << "the kind's defaults";
    EXPECT_EQ(n.parent, row.frame);
    EXPECT_EQ(row.order(), (std::vector<std::string>{"A", "Ellipse 1", "B", "C", "D", "E"}));
    EXPECT_EQ(treeProblem(row.doc), "");
}

// Several new layers stored at once: the same keys, order and change log as inserting them one by
// one at consecutive slots, with the parent's list made once.
TEST(DocumentWrites, InsertAllMatchesInsertsAtConsecutiveSlots) {
    struct Case {
        const char* label;
        std::optional<std::int64_t> index;
        std::int64_t slot; // where single inserts start
    };
    const Case cases[] = {{"at the end", std::nullopt, 5}, {"first", 0, 0},         {"inside", 2, 2},
                          {"at the last slot", 5, 5},      {"past the end", 99, 5}, {"negative", -3, 0}};
    for (const Case& c : cases) {
        Row batch;
        Row single;
        std::vector<Node> nodes;
        for (const char* name : {"X", "Y", "Z"}) {
            nodes.push_back(Node::make(NodeKind::ellipse, batch.doc.newID(), name));
            ASSERT_EQ(single.doc.newID(), nodes.back().id);
        }
        for (std::size_t k = 0; k < nodes.size(); ++k)
            single.doc.insert(nodes[k], single.frame, c.slot + std::int64_t(k));
        batch.doc.insertAll(nodes, batch.frame, c.index);

        EXPECT_EQ(batch.order(), single.order()) << c.label;
        for (const NodeID id : batch.doc.children(batch.frame))
            EXPECT_EQ(batch.doc.find(id)->position, single.doc.find(id)->position) << c.label;
        EXPECT_EQ(batch.doc.changes().ids(), single.doc.changes().ids()) << c.label;
        EXPECT_EQ(treeProblem(batch.doc), "") << c.label;
    }
}

TEST(DocumentWrites, InsertAllListsWhatItStoredBeforeAnIdInUse) {
    Row row;
    std::vector<Node> nodes = {Node::make(NodeKind::ellipse, row.doc.newID(), "X"),
                               Node::make(NodeKind::ellipse, row.items[2], "Taken"),
                               Node::make(NodeKind::ellipse, row.doc.newID(), "Z")};
    EXPECT_THROW(row.doc.insertAll(std::move(nodes), row.frame, 1), TreeError);
    EXPECT_EQ(row.order(), (std::vector<std::string>{"A", "X", "B", "C", "D", "E"}));
    EXPECT_EQ(treeProblem(row.doc), "");
}

TEST(DocumentWrites, MoveToAnIndexCountsTheListThatHoldsTheLayer) {
    struct Case {
        const char* label;
        std::size_t moved;
        std::optional<std::int64_t> index;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"slot 1 to index 3", 1, 3, {"A", "C", "B", "D", "E"}},
        {"slot 3 to index 1", 3, 1, {"A", "D", "B", "C", "E"}},
        {"to the end", 0, std::nullopt, {"B", "C", "D", "E", "A"}},
        {"past the end", 0, 99, {"B", "C", "D", "E", "A"}},
        {"to the front", 4, 0, {"E", "A", "B", "C", "D"}},
        {"negative", 2, -5, {"C", "A", "B", "D", "E"}},
        {"onto its own slot", 2, 2, {"A", "B", "C", "D", "E"}},
    };
    for (const Case& c : cases) {
        Row row;
        row.doc.move(row.items[c.moved], row.frame, c.index);
        EXPECT_EQ(row.order(), c.expected) << c.label;
        EXPECT_EQ(treeProblem(row.doc), "") << c.label;
    }
}

TEST(DocumentWrites, MoveIntoItselfOrItsSubtreeDoesNothing) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID outer = add(doc, NodeKind::frame, page, "Outer");
    const NodeID inner = add(doc, NodeKind::frame, outer, "Inner");
    (void)doc.takeChanges();
    for (NodeID target : {outer, inner, NodeID(5, 5)})
        doc.move(outer, target, std::nullopt);
    doc.move(NodeID(5, 5), page, std::nullopt);
    EXPECT_TRUE(doc.changes().isEmpty());
    EXPECT_EQ(doc.find(outer)->parent, page);
}

TEST(DocumentWrites, MoveKeepsTheAbsolutePlaceOnlyWhenAsked) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID from = add(doc, NodeKind::frame, page, "From");
    const NodeID to = add(doc, NodeKind::frame, page, "To");
    doc.mutate(from, [](Node& n) { n.transform = AffineTransform::translation(100, 0); });
    doc.mutate(to, [](Node& n) {
        n.transform = AffineTransform::rotation(std::numbers::pi / 2)
                          .concatenating(AffineTransform::translation(30, 40));
    });
    const NodeID layer = add(doc, NodeKind::rectangle, from, "Layer");
    doc.mutate(layer, [](Node& n) { n.transform = AffineTransform::translation(10, 20); });
    const AffineTransform absolute = doc.absoluteTransform(layer);
    const AffineTransform local = doc.find(layer)->transform;

    Document kept = doc;
    kept.move(layer, to, std::nullopt, Document::Placement::keepAbsolute);
    EXPECT_TRUE(near(kept.absoluteTransform(layer), absolute));

    Document relative = doc;
    relative.move(layer, to, std::nullopt);
    EXPECT_EQ(relative.find(layer)->transform, local);

    Document same = doc;
    add(same, NodeKind::rectangle, from, "Sibling");
    same.move(layer, from, 5, Document::Placement::keepAbsolute);
    EXPECT_EQ(same.find(layer)->transform, local) << "within the same parent the transform stays";
}

TEST(DocumentWrites, ChangesInsideInstancesRecordOverridesUnlessTurnedOff) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID instance = add(doc, NodeKind::instance, page, "Instance");
    const NodeID mirrored = add(doc, NodeKind::rectangle, instance, "Mirrored");
    const NodeID plain = add(doc, NodeKind::rectangle, page, "Plain");
    doc.mutate(instance, [](Node& n) { n.sourceID = NodeID(9, 1); });
    doc.mutate(mirrored, [](Node& n) { n.sourceID = NodeID(9, 2); });
    auto recolor = [](Node& n) { n.fills = std::vector<Paint>{Paint::solid(RGBA::black(), 1)}; };
    auto overrides = [&](NodeID id) { return *doc.find(id)->overrides; };

    doc.withoutOverrides([&](Document& d) { d.mutate(mirrored, recolor); });
    EXPECT_TRUE(overrides(mirrored).empty());
    EXPECT_TRUE(doc.recordsOverrides()) << "put back after the body";

    doc.mutate(mirrored, [](Node& n) { n.fills = std::vector<Paint>{Paint::solid(RGBA::white(), 1)}; });
    EXPECT_EQ(overrides(mirrored), std::set<std::string>{std::string(OverrideKey::fills)});

    doc.mutate(plain, recolor);
    EXPECT_TRUE(overrides(plain).empty()) << "a layer that mirrors nothing has no overrides";

    doc.mutate(instance, [](Node& n) { n.size.width += 10; });
    EXPECT_TRUE(overrides(instance).contains(std::string(OverrideKey::size)));
}

TEST(DocumentWrites, ReorderMovesAmongSiblingsButNeverAPage) {
    Row row;
    row.doc.reorder(row.items[0], 2);
    EXPECT_EQ(row.order(), (std::vector<std::string>{"B", "C", "A", "D", "E"}));

    const NodeID second = row.doc.addPage("Second");
    const std::vector<NodeID> pages = row.doc.pages();
    (void)row.doc.takeChanges();
    row.doc.reorder(second, 0);
    EXPECT_EQ(row.doc.pages(), pages);
    EXPECT_TRUE(row.doc.changes().isEmpty());
    EXPECT_EQ(treeProblem(row.doc), "");
}

TEST(DocumentWrites, RemoveTakesTheSubtreeAndTheLogBringsItBack) {
    Row row;
    const NodeID b = row.items[1];
    const NodeID child = add(row.doc, NodeKind::rectangle, b, "Child");
    const NodeID grandchild = add(row.doc, NodeKind::rectangle, child, "Grandchild");
    (void)row.doc.takeChanges();
    const std::int64_t count = row.doc.nodeCount();

    row.doc.remove(b);
    for (NodeID id : {b, child, grandchild})
        EXPECT_FALSE(row.doc.contains(id)) << describe(id);
    EXPECT_EQ(row.doc.nodeCount(), count - 3);
    EXPECT_EQ(row.order(), (std::vector<std::string>{"A", "C", "D", "E"}));
    EXPECT_EQ(row.doc.changes().ids(), (std::set<NodeID>{row.frame, b, child, grandchild}));
    EXPECT_EQ(treeProblem(row.doc), "");

    row.doc.restore(row.doc.takeChanges().before);
    EXPECT_EQ(row.order(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(row.doc.children(child), std::vector<NodeID>{grandchild});
    EXPECT_EQ(treeProblem(row.doc), "");

    row.doc.remove(NodeID(123, 4));
    EXPECT_EQ(row.doc.nodeCount(), count);
}

} // namespace documentwritestest
} // namespace pelto
