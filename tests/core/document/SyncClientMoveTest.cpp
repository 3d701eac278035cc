// Two writers under one client number, and a peer beside them. Both writers make their batches under
// the same stamps; the store keeps the first writer's, and the second sends its batches not yet stored
// again under a fresh number. Every copy then ends with every layer of both writers, and the same
// values: the re-sent batches name what they create anew (their references inside follow), and the
// second writer's own document moves with them, its layers and the stamps it recorded alike.

#include "SyncPeers.h"

#include "core/document/sync/ClientMove.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelto::syncclientmovetest {

using testing::add;
using testing::documentDifference;
using testing::firstPage;
using testing::Peer;
using testing::reopened;
using testing::treeProblem;

constexpr std::uint32_t shared = 10; ///< the number both writers make their batches under
constexpr std::uint32_t peer = 20;   ///< between the shared number and the moved one
constexpr std::uint32_t moved = 30;

using Edit = std::function<void(Document&)>;

/// The layer named `name` anywhere in the document, or id 0.
NodeID named(const Document& doc, const std::string& name) {
    for (const NodeID id : doc.allNodeIDs())
        if (doc.find(id)->name == name)
            return id;
    return NodeID(0);
}

/// What the writer whose batch the store refused does: it moves to `to`, and its batches not yet
/// stored with it.
std::vector<SyncBatch> moveTo(Peer& writer, std::uint32_t to, const std::vector<SyncBatch>& unconfirmed) {
    writer.doc.setClientID(to);
    const ClientMove move = DocumentSync::planClientMove(writer.doc, unconfirmed);
    DocumentSync::moveClient(writer.doc, move);
    (void)writer.doc.takeChanges();
    std::vector<SyncBatch> out;
    for (const SyncBatch& batch : unconfirmed)
        out.push_back(DocumentSync::moveBatch(batch, move));
    return out;
}

TEST(SyncClientMove, EveryCopyEndsWithEveryLayerOfBothWritersAndTheSameValues) {
    struct Case {
        const char* what;
        std::vector<Edit> first;  ///< the steps of the writer whose batches the store kept
        std::vector<Edit> second; ///< the steps of the writer whose first batch it refused
        Edit fromPeer;            ///< a step of the peer, made before the second writer's batches arrive
        std::map<std::string, std::string> parents; ///< layer name → its parent's name, on every copy
        std::map<std::string, std::string> links;   ///< layer name → the name of its prototype link
        std::map<std::string, std::string> pins;    ///< comment thread → the name of its layer
    };
    const auto rectangle = [](const char* name, const char* in = nullptr) {
        return [=](Document& d) { add(d, NodeKind::rectangle, in ? named(d, in) : firstPage(d), name); };
    };
    const auto rename = [](const char* layer, const char* to) {
        return [=](Document& d) { d.mutate(named(d, layer), [&](Node& n) { n.name = to; }); };
    };
    const std::vector<Case> cases{
        {"each writer makes a layer",
         {rectangle("First's")},
         {rectangle("Second's")},
         {},
         {{"First's", "Page 1"}, {"Second's", "Page 1"}},
         {},
         {}},
        {"the second writer and the peer rename one layer",
         {rectangle("First's")},
         {rename("Shared", "Second's name")},
         rename("Shared", "Peer's name"),
         // The re-sent batch is the later one: its stamp counts the same, under a higher number.
         {{"First's", "Page 1"}, {"Second's name", "Page 1"}},
         {},
         {}},
        {"a frame with a layer in it, a link to the frame and a pin on the layer, over two batches",
         {rectangle("First's"), rectangle("First's again")},
         {[](Document& d) {
              const NodeID card = add(d, NodeKind::frame, firstPage(d), "Card");
              add(d, NodeKind::rectangle, card, "Button");
          },
          [](Document& d) {
              const NodeID button = named(d, "Button");
              d.mutate(button, [&](Node& n) {
                  Reaction r;
                  ProtoAction go;
                  go.destination = named(d, "Card");
                  r.actions.push_back(go);
                  n.reactions = Cow<std::vector<Reaction>>(std::vector<Reaction>{r});
              });
              d.comments.write().insert_or_assign(
                  "C:pin", CommentThread("C:pin", firstPage(d), button, {1, 1}, {1, 1}, {}, false, {}));
          }},
         {},
         {{"First's", "Page 1"}, {"First's again", "Page 1"}, {"Card", "Page 1"}, {"Button", "Card"}},
         {{"Button", "Card"}},
         {{"C:pin", "Button"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document base;
        add(base, NodeKind::rectangle, firstPage(base), "Shared");
        (void)base.takeChanges();
        Peer first(base, shared), second(base, shared), other(base, peer);

        std::vector<SyncBatch> kept, refused;
        for (const Edit& e : c.first)
            if (auto b = first.step(e).batch)
                kept.push_back(*b);
        for (const Edit& e : c.second)
            if (auto b = second.step(e).batch)
                refused.push_back(*b);
        ASSERT_FALSE(kept.empty());
        ASSERT_FALSE(refused.empty());
        ASSERT_EQ(kept.front().stamp, refused.front().stamp) << "the writers' batches are not named alike";
        std::vector<SyncBatch> fromPeer;
        if (c.fromPeer)
            if (auto b = other.step(c.fromPeer).batch)
                fromPeer.push_back(*b);

        const std::vector<SyncBatch> resent = moveTo(second, moved, refused);
        for (const SyncBatch& b : resent)
            EXPECT_EQ(b.stamp.client, moved);

        // Each copy takes the others' batches in stamp order, as the session sorts them.
        const auto deliver = [](Peer& to, std::vector<SyncBatch> batches) {
            std::sort(batches.begin(), batches.end(),
                      [](const SyncBatch& a, const SyncBatch& b) { return a.stamp < b.stamp; });
            for (const SyncBatch& b : batches)
                EXPECT_FALSE(to.receive(b)) << "the merge moved layers";
        };
        std::vector<SyncBatch> toFirst = fromPeer, toSecond = fromPeer, toOther = kept;
        toFirst.insert(toFirst.end(), resent.begin(), resent.end());
        toSecond.insert(toSecond.end(), kept.begin(), kept.end());
        toOther.insert(toOther.end(), resent.begin(), resent.end());
        deliver(first, toFirst);
        deliver(second, toSecond);
        deliver(other, toOther);

        for (const Peer* p : {&first, &second, &other}) {
            SCOPED_TRACE("client " + std::to_string(p->doc.clientID()));
            EXPECT_EQ(treeProblem(p->doc), "");
            EXPECT_EQ(documentDifference(first.doc, p->doc), "");
            EXPECT_EQ(documentDifference(first.doc, reopened(p->doc)), "");
            for (const auto& [layer, parent] : c.parents) {
                const NodeID id = named(p->doc, layer);
                ASSERT_NE(id, NodeID(0)) << layer << " is missing";
                EXPECT_EQ(p->doc.parent(id), named(p->doc, parent)) << layer;
            }
            for (const auto& [layer, target] : c.links) {
                const Node* n = p->doc.find(named(p->doc, layer));
                ASSERT_TRUE(n && !n->reactions->empty() && !n->reactions->front().actions.empty()) << layer;
                EXPECT_EQ(n->reactions->front().actions.front().destination, named(p->doc, target)) << layer;
            }
            for (const auto& [thread, layer] : c.pins) {
                const auto it = p->doc.comments.find(thread);
                ASSERT_NE(it, p->doc.comments.end()) << thread;
                EXPECT_EQ(it->second.anchor, named(p->doc, layer)) << thread;
            }
        }
    }
}

TEST(SyncClientMove, TheMovedWritersStampsAreThoseOfItsMovedBatches) {
    Document base;
    const NodeID shape = add(base, NodeKind::rectangle, firstPage(base), "Shared");
    (void)base.takeChanges();
    Peer writer(base, shared);
    const testing::Step made = writer.step([&](Document& d) {
        d.mutate(shape, [](Node& n) { n.opacity = 0.5; });
        add(d, NodeKind::ellipse, firstPage(d), "Made");
    });
    ASSERT_TRUE(made.batch);
    const NodeID before = named(writer.doc, "Made");
    const std::vector<SyncBatch> resent = moveTo(writer, moved, {*made.batch});
    ASSERT_EQ(resent.size(), 1u);
    const SyncStamp now{made.batch->stamp.counter, moved};
    EXPECT_EQ(resent[0].stamp, now);
    const NodeID after = named(writer.doc, "Made");
    EXPECT_EQ(after.client(), moved) << "the layer the batch made keeps the number another writer uses";
    EXPECT_FALSE(writer.doc.contains(before));
    ASSERT_TRUE(writer.doc.sync().nodeStamps.contains(after));
    EXPECT_FALSE(writer.doc.sync().nodeStamps.contains(before));
    std::vector<std::string> old;
    for (const NodeID id : {shape, after})
        for (const auto& [group, stamp] : writer.doc.sync().nodeStamps.at(id))
            if (stamp == made.batch->stamp)
                old.push_back(id.description() + " " + group);
    EXPECT_EQ(old, std::vector<std::string>{}) << "groups keep the old stamp";
    EXPECT_EQ(writer.doc.sync().nodeStamps.at(shape).at("opacity"), now);

    // A batch the store holds already is named as before: it is nobody else's.
    SyncBatch stored = *made.batch;
    stored.stamp.counter += 100;
    const ClientMove none = DocumentSync::planClientMove(writer.doc, {});
    EXPECT_EQ(DocumentSync::moveBatch(stored, none), stored);
}

// The layers inside the moved writer's instances were drawn under the shared number by that writer
// alone; the other writer's next layers take exactly those ids under it.
TEST(SyncClientMove, TheMovedWritersInstancesKeepTheirLayersWhenTheOtherWritersLayersTakeTheOldIds) {
    const testing::ComponentBase base;
    Peer first(base.doc, shared), second(base.doc, shared), other(base.doc, peer);
    NodeID instance;
    const testing::Step placed =
        second.edit([&](Document& d) { instance = *createInstance(d, base.c, base.page); });
    ASSERT_TRUE(placed.batch);
    ASSERT_EQ(second.doc.children(instance).size(), 2u);
    const testing::Step made = first.step([](Document& d) {
        for (const char* name : {"One", "Two", "Three"})
            add(d, NodeKind::rectangle, firstPage(d), name);
    });
    ASSERT_TRUE(made.batch);
    ASSERT_EQ(made.batch->stamp, placed.batch->stamp) << "the writers' batches are not named alike";
    for (const NodeID mirror : second.doc.children(instance))
        ASSERT_TRUE(first.doc.contains(mirror)) << "the other writer made no layer under a mirror's id";

    const std::vector<SyncBatch> resent = moveTo(second, moved, {*placed.batch});
    EXPECT_FALSE(second.receive(*made.batch));
    EXPECT_FALSE(other.receive(*made.batch));
    for (const SyncBatch& b : resent) {
        EXPECT_FALSE(first.receive(b));
        EXPECT_FALSE(other.receive(b));
    }
    for (const Peer* p : {&second, &first, &other})
        for (const Document& doc : {p->doc, reopened(p->doc)}) {
            SCOPED_TRACE("client " + std::to_string(p->doc.clientID()));
            EXPECT_EQ(treeProblem(doc), "");
            std::size_t instances = 0;
            for (const NodeID id : doc.children(firstPage(doc))) {
                if (doc.find(id)->kind != NodeKind::instance)
                    continue;
                ++instances;
                EXPECT_EQ(doc.children(id).size(), 2u) << "an instance lost its layers";
            }
            EXPECT_EQ(instances, 2u);
            for (const char* name : {"One", "Two", "Three"})
                EXPECT_NE(named(doc, name), NodeID(0)) << name;
            EXPECT_EQ(documentDifference(first.doc, doc), "");
        }
}

} // namespace pelto::syncclientmovetest
