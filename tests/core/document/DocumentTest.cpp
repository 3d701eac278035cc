#include "core/document/tree/Document.h"

#include "DocumentChecks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace documenttest {

using testing::add;
using testing::describe;
using testing::firstPage;

TEST(Document, NewDocumentHasOnePageAndAnEmptyLog) {
    const Document doc;
    EXPECT_EQ(doc.name, "Untitled");
    ASSERT_EQ(doc.pages().size(), 1u);
    const NodeID page = doc.pages().front();
    EXPECT_EQ(page, NodeID(doc.clientID(), 1));
    EXPECT_EQ(doc.clientID(), NodeID::defaultClient());
    ASSERT_TRUE(doc.contains(page));
    EXPECT_EQ(doc.find(page)->name, "Page 1");
    EXPECT_EQ(doc.find(page)->kind, NodeKind::page);
    EXPECT_EQ(doc.find(page)->position, "a0");
    EXPECT_FALSE(doc.find(page)->parent.has_value());
    EXPECT_EQ(doc.idWatermark(), 2u);
    EXPECT_TRUE(doc.changes().isEmpty());
    EXPECT_NE(doc.subtreeStamp(page), 0u) << "the page keeps the stamp it was stored with";
    EXPECT_TRUE(doc.recordsOverrides());
    EXPECT_EQ(testing::treeProblem(doc), "");
}

TEST(Document, EmptyDocumentHasNoPage) {
    const Document doc = Document::empty();
    EXPECT_TRUE(doc.pages().empty());
    EXPECT_EQ(doc.nodeCount(), 0);
    EXPECT_EQ(doc.idWatermark(), 1u);
    EXPECT_TRUE(doc.changes().isEmpty());
}

TEST(Document, FirstTouchWinsInTheChangeLog) {
    Document doc;
    const NodeID frame = add(doc, NodeKind::frame, firstPage(doc), "F");
    (void)doc.takeChanges();
    const NodeBox::Ptr original = doc.box(frame);

    ASSERT_TRUE(doc.mutate(frame, [](Node& n) { n.setX(1); }));
    ASSERT_TRUE(doc.mutate(frame, [](Node& n) { n.setX(2); }));

    const ChangeLog log = doc.takeChanges();
    EXPECT_EQ(log.ids(), std::set<NodeID>{frame});
    EXPECT_EQ(log.before.at(frame), original) << "the box from before the first write";
    EXPECT_TRUE(doc.changes().isEmpty());
}

TEST(Document, RestoringAStepsLogUndoesIt) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID frame = add(doc, NodeKind::frame, page, "F");
    (void)doc.takeChanges();
    const NodeBox::Ptr pageBefore = doc.box(page);
    const NodeBox::Ptr frameBefore = doc.box(frame);

    const NodeID made = add(doc, NodeKind::rectangle, frame, "R");
    doc.mutate(frame, [](Node& n) { n.name = "Renamed"; });
    const ChangeLog step = doc.takeChanges();
    ASSERT_TRUE(step.before.contains(made));
    EXPECT_EQ(step.before.at(made), nullptr) << "a layer made in the step was not stored before it";

    doc.restore(step.before);
    EXPECT_FALSE(doc.contains(made));
    EXPECT_EQ(doc.box(frame), frameBefore) << "the very box comes back, with its serial";
    EXPECT_EQ(doc.box(page), pageBefore);
    EXPECT_EQ(testing::treeProblem(doc), "");
    EXPECT_EQ(doc.changes().ids(), step.ids()) << "restoring is itself a write the log records";
}

TEST(Document, AWriteStampsTheLayerAndItsAncestorsOnly) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID outer = add(doc, NodeKind::frame, page, "Outer");
    const NodeID inner = add(doc, NodeKind::group, outer, "Inner");
    const NodeID leaf = add(doc, NodeKind::rectangle, inner, "Leaf");
    const NodeID sibling = add(doc, NodeKind::rectangle, inner, "Sibling");
    const NodeID uncle = add(doc, NodeKind::rectangle, outer, "Uncle");

    std::map<NodeID, std::uint64_t> before;
    for (NodeID id : {page, outer, inner, leaf, sibling, uncle})
        before[id] = doc.subtreeStamp(id);
    const std::uint64_t lastBefore =
        std::max({before[page], before[outer], before[inner], before[leaf], before[sibling], before[uncle]});

    ASSERT_TRUE(doc.mutate(leaf, [](Node& n) { n.opacity = 0.5; }));

    for (NodeID id : {leaf, inner, outer, page})
        EXPECT_GT(doc.subtreeStamp(id), lastBefore) << describe(id);
    for (NodeID id : {sibling, uncle})
        EXPECT_EQ(doc.subtreeStamp(id), before[id]) << describe(id);
}

TEST(Document, SerialsOfOneWriteRunLayerNewChainOldChainBox) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID from = add(doc, NodeKind::frame, page, "From");
    const NodeID to = add(doc, NodeKind::frame, page, "To");
    const NodeID layer = add(doc, NodeKind::rectangle, from, "Layer");
    const NodeBox::Ptr old = doc.box(layer);

    // A parent change straight through the bookkeeping, without the re-linking that would stamp more.
    Node moved = *doc.find(layer);
    moved.parent = to;
    doc.put(moved);

    const std::uint64_t own = doc.subtreeStamp(layer);
    EXPECT_GT(own, old->serial);
    EXPECT_LT(own, doc.subtreeStamp(to));
    EXPECT_LT(doc.subtreeStamp(to), doc.subtreeStamp(from)) << "the new chain is stamped first";
    EXPECT_GT(doc.subtreeStamp(page), doc.subtreeStamp(to)) << "each chain from the nearest up";
    EXPECT_LT(doc.subtreeStamp(from), doc.box(layer)->serial) << "the box's serial is drawn last";
}

TEST(Document, PutRaisesTheCounterPastOwnIdsOnly) {
    struct Case {
        const char* label;
        bool ownClient;
        std::uint32_t local;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"own id above the counter", true, 40, 41},
        {"own id below the counter", true, 3, 7},
        {"own id at the counter", true, 7, 8},
        {"another client's id", false, 40, 7},
        {"own id with the last local", true, 0xFFFFFFFF, Document::exhaustedCounter},
    };
    for (const Case& c : cases) {
        Document doc = Document::empty();
        doc.setIdWatermark(7);
        const std::uint32_t client = c.ownClient ? doc.clientID() : doc.clientID() % 1000 + 1;
        doc.put(Node(NodeID(client, c.local), NodeKind::rectangle, "R"));
        EXPECT_EQ(doc.idWatermark(), c.expected) << c.label;
    }
}

TEST(Document, AnExhaustedClientMovesToAFreshOne) {
    Document doc = Document::empty();
    const std::uint32_t before = doc.clientID();
    doc.put(Node(NodeID(before, 0xFFFFFFFF), NodeKind::rectangle, "Last"));
    doc.put(Node(NodeID(before, 0xFFFFFFFE), NodeKind::rectangle, "Before last"));

    const NodeID made = doc.newID();
    EXPECT_NE(made.client(), before);
    EXPECT_TRUE(NodeID::isValidClient(made.client()));
    EXPECT_EQ(doc.clientID(), made.client());
    EXPECT_NE(made.local(), 0u);
    EXPECT_FALSE(doc.contains(made));
    EXPECT_EQ(doc.idCounters().at(before), Document::exhaustedCounter)
        << "the old client stays remembered as used up";
}

TEST(Document, NewIdNeverHasLocalZero) {
    Document doc = Document::empty();
    doc.setIdWatermark(0);
    EXPECT_EQ(doc.idCounters().at(doc.clientID()), 1u) << "no counter is written as 0";
    const NodeID first = doc.newID();
    const NodeID second = doc.newID();
    EXPECT_EQ(first.local(), 1u);
    EXPECT_EQ(second.local(), 2u);
    EXPECT_EQ(doc.idWatermark(), 3u);
}

TEST(Document, IdCountersCoverEveryKnownClientButZero) {
    Document doc = Document::empty();
    doc.setIdWatermark(12);
    const std::uint32_t own = doc.clientID();
    const std::uint32_t peer = own == 7 ? 8 : 7;
    const std::uint32_t damaged = own == 9 ? 10 : 9;
    doc.put(Node(NodeID(peer, 30), NodeKind::rectangle, "Peer"));
    doc.put(Node(NodeID(0, 5), NodeKind::rectangle, "Client zero"));
    doc.put(Node(NodeID(damaged, 0xFFFFFFFF), NodeKind::rectangle, "Far"));

    const std::map<std::uint32_t, std::uint32_t> expected{
        {peer, 31}, {own, 12}, {damaged, Document::exhaustedCounter}};
    EXPECT_EQ(doc.idCounters(), expected);
}

TEST(Document, RestoringCountersNeverLowersThem) {
    struct Case {
        const char* label;
        std::optional<std::uint32_t> ownRestored;
        std::optional<std::uint32_t> peerRestored;
        std::uint32_t expectedWatermark;
        std::uint32_t expectedPeer;
    };
    const Case cases[] = {
        {"higher own counter", 40, std::nullopt, 40, 50},
        {"lower own counter", 5, std::nullopt, 20, 50},
        {"higher peer counter", std::nullopt, 90, 20, 90},
        {"lower peer counter", std::nullopt, 10, 20, 50},
    };
    constexpr std::uint32_t peer = 3;
    for (const Case& c : cases) {
        Document doc = Document::empty();
        if (doc.clientID() == peer)
            doc.setClientID(peer + 1);
        const std::uint32_t own = doc.clientID();
        doc.setIdWatermark(20);
        doc.restoreIDCounters({{peer, 50}});

        std::map<std::uint32_t, std::uint32_t> restored{{0, 999}};
        if (c.ownRestored)
            restored[own] = *c.ownRestored;
        if (c.peerRestored)
            restored[peer] = *c.peerRestored;
        doc.restoreIDCounters(restored);

        EXPECT_EQ(doc.idWatermark(), c.expectedWatermark) << c.label;
        EXPECT_EQ(doc.idCounters().at(peer), c.expectedPeer) << c.label;
        EXPECT_FALSE(doc.idCounters().contains(0)) << c.label << ": client 0 is skipped";
    }
}

TEST(Document, SwitchingClientsRemembersEachCounter) {
    Document doc = Document::empty();
    const std::uint32_t a = doc.clientID();
    const std::uint32_t b = a == 100 ? 101 : 100;
    doc.setIdWatermark(25);

    doc.setClientID(b);
    EXPECT_EQ(doc.idWatermark(), 1u) << "a client with no ids and no counter starts at 1";
    doc.put(Node(NodeID(b, 60), NodeKind::rectangle, "B"));
    EXPECT_EQ(doc.newID(), NodeID(b, 61));

    doc.setClientID(a);
    EXPECT_EQ(doc.idWatermark(), 25u);
    doc.setClientID(b);
    EXPECT_EQ(doc.idWatermark(), 62u);
}

TEST(Document, ACopyIsIndependentAndSharesUnwrittenLayers) {
    Document doc;
    const NodeID page = firstPage(doc);
    const NodeID a = add(doc, NodeKind::rectangle, page, "A");
    const NodeID b = add(doc, NodeKind::rectangle, page, "B");
    (void)doc.takeChanges();

    Document copy = doc;
    EXPECT_EQ(copy.box(a), doc.box(a)) << "a copy shares the boxes";
    ASSERT_TRUE(copy.mutate(a, [](Node& n) { n.name = "Changed"; }));

    EXPECT_EQ(doc.find(a)->name, "A");
    EXPECT_EQ(copy.find(a)->name, "Changed");
    EXPECT_EQ(copy.box(b), doc.box(b));
    EXPECT_FALSE(doc.changes().ids().contains(a));

    copy.writeSync().clock = 5;
    copy.writeSync().nodeStamps[a]["fills"] = SyncStamp{5, 1};
    EXPECT_EQ(doc.sync().clock, 0u);
    EXPECT_TRUE(doc.sync().nodeStamps.empty());
}

// ---- Images

TEST(Document, AddingTheSameImageTwiceKeepsOneAsset) {
    Document doc;
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
    const ImageAssetPtr first = doc.addImage(bytes);
    const ImageAssetPtr second = doc.addImage(bytes);
    EXPECT_EQ(first, second);
    EXPECT_EQ(doc.images().size(), 1u);
    EXPECT_EQ(doc.images().at(first->hash()), first);

    const ImageAssetPtr other = doc.addImage(std::vector<std::uint8_t>{5});
    EXPECT_NE(other, first);
    EXPECT_EQ(doc.images().size(), 2u);

    // An asset read from a file under a name that is not its content's goes under its own hash.
    const ImageAssetPtr renamed = ImageAsset::make({9, 9}, "../../escape");
    EXPECT_EQ(doc.addImage(renamed), renamed);
    EXPECT_EQ(doc.images().at(ImageAsset::contentHash(std::vector<std::uint8_t>{9, 9})), renamed);
    EXPECT_EQ(doc.addImage(ImageAsset::make(bytes)), first) << "the stored asset for that content wins";
    for (const auto& [hash, asset] : doc.images())
        EXPECT_EQ(hash, asset->hash());
}

} // namespace documenttest
} // namespace pelto
