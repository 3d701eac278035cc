#include "core/coding/Record.h"
#include "core/document/sync/DocumentSync.h"

#include "SyncPeers.h"
#include "core/document/sync/NodeSync.h"

#include "TextBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelto {
namespace syncmergetest {

using testing::add;
using testing::documentDifference;
using testing::firstPage;
using testing::keysOf;
using testing::namesOf;
using testing::Peer;
using testing::reopened;
using testing::treeProblem;
using testing::utf8;

SyncBatch batchOf(SyncStamp stamp, std::vector<NodeChange> changes) {
    SyncBatch b{stamp, {}};
    for (NodeChange& c : changes)
        b.changes.push_back(SyncChange::node(std::move(c)));
    return b;
}

NodeChange update(NodeID id, std::vector<std::string> groups, std::string_view values) {
    return {NodeChange::Kind::update, {id, {}}, std::move(groups), utf8(values), std::nullopt};
}

// Every peer has `layer` under `parent` in a sound tree, and all hold the same document.
void expectAllPlaced(std::initializer_list<const Peer*> peers, NodeID layer, NodeID parent) {
    for (const Peer* p : peers) {
        EXPECT_EQ(p->doc.parent(layer), parent) << "client " << p->doc.clientID();
        EXPECT_EQ(treeProblem(p->doc), "") << "client " << p->doc.clientID();
    }
    for (const Peer* p : peers)
        EXPECT_EQ(documentDifference((*peers.begin())->doc, p->doc), "") << "client " << p->doc.clientID();
}

// A shared page holding frame R, and the same document at two peers, clients 7 and 9.
struct TwoPeers {
    Document base;
    NodeID page, r;
    std::optional<Peer> a, b;

    TwoPeers() {
        page = firstPage(base);
        r = add(base, NodeKind::frame, page, "R");
        (void)base.takeChanges();
        a.emplace(base, 7);
        b.emplace(base, 9);
    }
};

TEST(SyncMerge, ASecondApplicationChangesNothing) {
    TwoPeers t;
    const testing::Step step = t.a->step([&](Document& d) {
        d.mutate(t.r, [](Node& n) { n.name = "Renamed"; });
        add(d, NodeKind::rectangle, t.r, "New");
    });
    ASSERT_TRUE(step.batch);
    t.b->receive(*step.batch);
    const Document once = t.b->doc;
    t.b->receive(*step.batch);
    EXPECT_EQ(documentDifference(once, t.b->doc), "");
    EXPECT_EQ(once.sync(), t.b->doc.sync());
    EXPECT_EQ(t.b->doc.box(t.r)->serial, once.box(t.r)->serial);
    EXPECT_EQ(documentDifference(t.a->doc, t.b->doc), "");
}

TEST(SyncMerge, EqualCountersGoToTheHigherClientInEitherOrder) {
    TwoPeers t;
    const SyncBatch from7 = batchOf({4, 7}, {update(t.r, {"name"}, R"({"name":"Seven"})")});
    const SyncBatch from9 = batchOf({4, 9}, {update(t.r, {"name"}, R"({"name":"Nine"})")});
    for (const bool sevenFirst : {true, false}) {
        Document doc = t.base;
        DocumentSync::apply(doc, sevenFirst ? from7 : from9);
        DocumentSync::apply(doc, sevenFirst ? from9 : from7);
        EXPECT_EQ(doc.find(t.r)->name, "Nine") << sevenFirst;
        EXPECT_EQ(doc.sync().nodeStamps.at(t.r).at("name"), (SyncStamp{4, 9}));
    }
}

TEST(SyncMerge, TheClockFollowsThePeersAndStopsAtImplausibleCounters) {
    struct Case {
        std::uint64_t clock;
        std::uint64_t counter;
        bool merged;
    };
    const Case cases[] = {
        {5, 1000, true},
        {5, 3, true},
        {5, 5 + (std::uint64_t{1} << 32), true},
        {5, 6 + (std::uint64_t{1} << 32), false},
        {0, std::uint64_t{1} << 63, false},
        {(std::uint64_t{1} << 63) - 2, (std::uint64_t{1} << 63) - 1, true},
        {0, std::numeric_limits<std::uint64_t>::max(), false},
    };
    for (const Case& c : cases) {
        TwoPeers t;
        Document& doc = t.a->doc;
        doc.writeSync().clock = c.clock;
        DocumentSync::apply(doc, batchOf({c.counter, 9}, {update(t.r, {"name"}, R"({"name":"X"})")}));
        EXPECT_EQ(doc.find(t.r)->name == "X", c.merged) << c.counter;
        EXPECT_EQ(doc.sync().clock, c.merged ? std::max(c.clock, c.counter) : c.clock) << c.counter;
    }
    TwoPeers t;
    t.a->doc.writeSync().clock = 5;
    DocumentSync::apply(t.a->doc, batchOf({1000, 9}, {}));
    const testing::Step next = t.a->step([](Document& d) { d.name = "Mine"; });
    EXPECT_EQ(next.batch->stamp, (SyncStamp{1001, 7}));
}

TEST(SyncMerge, WinningUpdatesTakeWholeGroups) {
    TwoPeers t;
    Document& doc = t.a->doc;
    doc.mutate(t.r, [](Node& n) {
        n.opacity = 0.25;
        n.fillStyle = "S:local";
    });
    struct Case {
        const char* label;
        NodeChange change;
        void (*check)(const Node&);
    };
    const Case cases[] = {
        {"empty values reset the group", update(t.r, {"opacity"}, "{}"),
         [](const Node& n) { EXPECT_EQ(n.opacity, 1); }},
        {"a group the table lacks takes nothing",
         update(t.r, {"colour", "name"}, R"({"name":"Named","colour":"red"})"),
         [](const Node& n) { EXPECT_EQ(n.name, "Named"); }},
        {"all fields of the group", update(t.r, {"fills"}, R"({"fills":[]})"),
         [](const Node& n) { EXPECT_EQ(n.fillStyle, std::nullopt); }},
        {"values that are no object", update(t.r, {"opacity"}, "[1]"),
         [](const Node& n) { EXPECT_EQ(n.opacity, 0.25); }},
        {"a value of the wrong form", update(t.r, {"opacity"}, R"({"opacity":"half"})"),
         [](const Node& n) { EXPECT_EQ(n.opacity, 0.25); }},
    };
    for (const Case& c : cases) {
        Document copy = doc;
        DocumentSync::apply(copy, batchOf({3, 9}, {c.change}));
        SCOPED_TRACE(c.label);
        c.check(*copy.find(t.r));
        EXPECT_EQ(treeProblem(copy), "");
    }
    Document copy = doc;
    DocumentSync::apply(copy, batchOf({3, 9}, {update(t.r, {"colour", "name"}, R"({"name":"N"})")}));
    EXPECT_EQ(copy.sync().nodeStamps.at(t.r).at("colour"), (SyncStamp{3, 9}));
}

TEST(SyncMerge, CreatesAreStoredUnderTheirReference) {
    TwoPeers t;
    Node incoming = Node::make(NodeKind::rectangle, NodeID(9, 77), "Other id");
    incoming.parent = t.r;
    incoming.position = "a0";
    const std::string values = writeJson(encodeJson(incoming));
    const NodeID x(9, 5);
    DocumentSync::apply(
        t.a->doc,
        batchOf({2, 9}, {{NodeChange::Kind::create, {x, {}}, {"tree", "kind"}, utf8(values), std::nullopt}}));
    ASSERT_TRUE(t.a->doc.contains(x));
    EXPECT_FALSE(t.a->doc.contains(NodeID(9, 77)));
    EXPECT_EQ(t.a->doc.children(t.r), std::vector<NodeID>{x});
    EXPECT_EQ(t.a->doc.find(x)->name, "Other id");
}

TEST(SyncMerge, CreatesWithoutKindOrPlaceAreSkipped) {
    TwoPeers t;
    struct Case {
        const char* label;
        std::string values;
        bool stored;
    };
    const Case cases[] = {
        {"the stand-in for an unwritable layer", "{}", false},
        {"no kind", R"({"id":5,"name":"A","parent":)" + t.r.description() + "}", false},
        {"a rectangle without parent", R"({"id":5,"kind":"rectangle","name":"A"})", false},
        {"a page", R"({"id":5,"kind":"page","name":"Page 2","position":"b0"})", true},
        {"a rectangle under R",
         R"({"id":5,"kind":"rectangle","name":"A","parent":)" + t.r.description() + "}", true},
    };
    for (const Case& c : cases) {
        Document doc = t.base;
        const NodeID x(9, 5);
        DocumentSync::apply(doc, batchOf({2, 9}, {{NodeChange::Kind::create,
                                                   {x, {}},
                                                   {"tree", "kind", "name"},
                                                   utf8(c.values),
                                                   std::nullopt}}));
        EXPECT_EQ(doc.contains(x), c.stored) << c.label;
        EXPECT_EQ(doc.pages().size(), doc.find(x) && doc.find(x)->kind == NodeKind::page ? 2u : 1u)
            << c.label;
        EXPECT_EQ(doc.sync().nodeStamps.contains(x), c.stored) << c.label;
        EXPECT_EQ(treeProblem(doc), "") << c.label;
    }
}

TEST(SyncMerge, ValuesThatAreNotJSONAreSkipped) {
    TwoPeers t;
    const std::string r = t.r.description();
    struct Case {
        const char* label;
        NodeChange change;
    };
    const Case cases[] = {
        {"an update with a number too large", update(t.r, {"name"}, R"({"name":"B","x":1e999})")},
        {"an update that breaks off", update(t.r, {"name"}, R"({"name":"B")")},
        {"a create with a number too large",
         {NodeChange::Kind::create,
          {NodeID(9, 5), {}},
          {"tree", "kind", "name"},
          utf8(R"({"id":5,"kind":"rectangle","name":"A","x":-1e999,"parent":)" + r + "}"),
          std::nullopt}},
    };
    for (const Case& c : cases) {
        Document doc = t.base;
        EXPECT_NO_THROW(DocumentSync::apply(doc, batchOf({2, 9}, {c.change}))) << c.label;
        EXPECT_EQ(doc.find(t.r)->name, "R") << c.label;
        EXPECT_FALSE(doc.contains(NodeID(9, 5))) << c.label;
        EXPECT_EQ(treeProblem(doc), "") << c.label;
    }
}

TEST(SyncMerge, DeletesAlwaysApplyAndForgetStamps) {
    TwoPeers t;
    const testing::Step made = t.a->step([&](Document& d) { add(d, NodeKind::rectangle, t.r, "Child"); });
    t.b->receive(*made.batch);
    // b renames R later than a deletes it; the delete still wins everywhere.
    const testing::Step renamed =
        t.b->step([&](Document& d) { d.mutate(t.r, [](Node& n) { n.name = "B"; }); });
    const testing::Step deleted = t.a->step([&](Document& d) { d.remove(t.r); });
    t.a->receive(*renamed.batch);
    t.b->receive(*deleted.batch);
    for (const Peer* p : {&*t.a, &*t.b}) {
        EXPECT_FALSE(p->doc.contains(t.r));
        EXPECT_TRUE(p->doc.children(t.page).empty());
        EXPECT_FALSE(p->doc.sync().nodeStamps.contains(t.r));
    }
    EXPECT_EQ(documentDifference(t.a->doc, t.b->doc), "");
}

TEST(SyncMerge, ADeleteLeavesWhatAConcurrentMoveTookOutOfIt) {
    // A moves D into F, B (later) moves D into G, and C, having seen neither, deletes F. Wherever D
    // stood in F when the delete arrived, B's later move must still win: every peer ends with D in G.
    Document base;
    const NodeID page = firstPage(base);
    const NodeID f = add(base, NodeKind::frame, page, "F");
    const NodeID g = add(base, NodeKind::frame, page, "G");
    const NodeID d = add(base, NodeKind::rectangle, page, "D");
    (void)base.takeChanges();
    Peer a(base, 7), b(base, 9), c(base, 11);
    const SyncBatch intoF = *a.step([&](Document& doc) { doc.move(d, f, std::nullopt); }).batch;
    const SyncBatch intoG = *b.step([&](Document& doc) { doc.move(d, g, std::nullopt); }).batch;
    const SyncBatch deleteF = *c.step([&](Document& doc) { doc.remove(f); }).batch;
    a.receive(deleteF);
    a.receive(intoG);
    b.receive(intoF);
    b.receive(deleteF);
    c.receive(intoF);
    c.receive(intoG);
    expectAllPlaced({&a, &b, &c}, d, g);
}

TEST(SyncMerge, ALayerWhoseParentIsGoneWaitsDetachedUntilItIsPlacedAgain) {
    // A layer moved or created under a parent this peer has deleted stays out of the tree with its
    // stamps, so that a later winning move can bring it back as every other peer has it.
    TwoPeers t;
    const NodeID gone(9, 900);
    Node child = Node::make(NodeKind::rectangle, NodeID(9, 901), "Child");
    child.parent = gone;
    child.position = "a0";
    Document& doc = t.a->doc;
    DocumentSync::apply(doc, batchOf({3, 9}, {{NodeChange::Kind::create,
                                               {child.id, {}},
                                               {"tree", "kind", "name"},
                                               utf8(writeJson(encodeJson(child))),
                                               std::nullopt}}));
    ASSERT_TRUE(doc.contains(child.id));
    EXPECT_FALSE(doc.page(child.id));
    EXPECT_EQ(doc.sync().nodeStamps.at(child.id).at("tree"), (SyncStamp{3, 9}));
    EXPECT_EQ(treeProblem(doc), "");
    DocumentSync::apply(
        doc, batchOf({4, 9}, {update(child.id, {"tree"},
                                     R"({"parent":)" + t.r.description() + R"(,"position":"a1"})")}));
    EXPECT_EQ(doc.children(t.r), std::vector<NodeID>{child.id});
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(SyncMerge, AMoveUnderADeletedParentIsKeptForALaterMoveEvenAcrossASave) {
    // A deletes F; B moves D into F; C, later, moves D into G. Where B's move reaches A after the
    // delete, D's parent is missing. Dropping D there (and forgetting its stamps) would make A drop
    // C's later move as an update of a layer it lacks, while B and C end with D in G. So D waits out
    // of the tree with its stamps, and it must still be there after A saves and reopens the file.
    Document base;
    const NodeID page = firstPage(base);
    const NodeID f = add(base, NodeKind::frame, page, "F");
    const NodeID g = add(base, NodeKind::frame, page, "G");
    const NodeID d = add(base, NodeKind::rectangle, page, "D");
    (void)base.takeChanges();
    Peer a(base, 7), b(base, 9), c(base, 11);
    const SyncBatch deleteF = *a.step([&](Document& doc) { doc.remove(f); }).batch;
    const SyncBatch intoF = *b.step([&](Document& doc) { doc.move(d, f, std::nullopt); }).batch;
    const SyncBatch intoG = *c.step([&](Document& doc) { doc.move(d, g, std::nullopt); }).batch;
    ASSERT_LT(intoF.stamp, intoG.stamp);
    a.receive(intoF);
    ASSERT_TRUE(a.doc.contains(d));
    EXPECT_FALSE(a.doc.page(d));
    Document again = reopened(a.doc);
    EXPECT_EQ(documentDifference(a.doc, again), "");
    a.doc = std::move(again);
    a.receive(intoG);
    b.receive(deleteF);
    b.receive(intoG);
    c.receive(intoF);
    c.receive(deleteF);
    expectAllPlaced({&a, &b, &c}, d, g);
}

TEST(SyncMerge, AMoveThatWouldCloseACycleMovesTheOtherBranchOut) {
    // R holds P and X (and for the deeper case, X holds C). This peer moved P (or C's parent X's
    // child) into X; the other peer moved X into P.
    struct Case {
        const char* label;
        bool deeper;
    };
    for (const Case c : {Case{"direct", false}, Case{"deeper", true}}) {
        Document base;
        const NodeID page = firstPage(base);
        const NodeID r = add(base, NodeKind::frame, page, "R");
        const NodeID p = add(base, NodeKind::frame, r, "P");
        const NodeID x = add(base, NodeKind::frame, r, "X");
        const NodeID after = add(base, NodeKind::frame, r, "After");
        const NodeID inner = c.deeper ? add(base, NodeKind::frame, x, "C") : x;
        (void)base.takeChanges();
        Peer mine(base, 7), theirs(base, 9);
        const SyncBatch mineMove = *mine.step([&](Document& d) { d.move(p, inner, std::nullopt); }).batch;
        const SyncBatch theirMove = *theirs.step([&](Document& d) { d.move(x, p, std::nullopt); }).batch;
        const std::optional<SyncBatch> followUp = mine.receive(theirMove);
        const NodeID out = c.deeper ? inner : p;
        ASSERT_TRUE(followUp) << c.label;
        EXPECT_EQ(mine.doc.parent(x), p) << c.label;
        EXPECT_EQ(mine.doc.parent(out), r) << c.label;
        EXPECT_EQ(mine.doc.children(r), (std::vector<NodeID>{out, after})) << c.label;
        EXPECT_EQ(treeProblem(mine.doc), "") << c.label;

        // The other side resolves the same cycle its way; the follow-ups settle both alike.
        const std::optional<SyncBatch> theirFollowUp = theirs.receive(mineMove);
        theirs.receive(*followUp);
        if (theirFollowUp)
            mine.receive(*theirFollowUp);
        EXPECT_EQ(documentDifference(mine.doc, theirs.doc), "") << c.label;
        EXPECT_EQ(treeProblem(theirs.doc), "") << c.label;
    }
}

TEST(SyncMerge, ALayerMovedOutOfACycleLeavesItsNewSiblingsKeysAlone) {
    // R holds P; three peers add X, Y and Z at its end at once, so the three share a key. Then client
    // 7 moves P into X while client 9 moves X into P. A peer on which X's move closes a cycle moves P
    // out to just after X, between two equal keys. Only P's move is sent, so finding it a key must not
    // re-key Y or Z: their new keys would stay on that peer alone and the peers would list R's
    // children in different orders. The cases vary the order of arrival and who saves and reopens.
    struct Delivery {
        std::size_t to;   ///< 0, 1, 2 for clients 7, 9, 11
        std::string what; ///< "mine", "theirs", "follow-up of N" (N a peer's index) or "reopen"
    };
    struct Case {
        const char* label;
        std::vector<Delivery> order;
    };
    const std::vector<Case> cases = {
        {"the movers first; the third takes mine, then theirs",
         {{0, "theirs"}, {1, "mine"}, {2, "mine"}, {2, "theirs"}}},
        {"the movers first; the third takes theirs, then mine",
         {{0, "theirs"}, {1, "mine"}, {2, "theirs"}, {2, "mine"}}},
        {"the third takes client 7's follow-up before the moves",
         {{0, "theirs"}, {2, "follow-up of 0"}, {2, "mine"}, {2, "theirs"}, {1, "mine"}}},
        {"client 7 reopens after its follow-up", {{0, "theirs"}, {0, "reopen"}, {2, "mine"}, {1, "mine"}}},
        {"client 11 reopens before anything arrives",
         {{2, "reopen"}, {1, "mine"}, {2, "theirs"}, {0, "theirs"}, {2, "mine"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Document base;
        const NodeID page = firstPage(base);
        const NodeID r = add(base, NodeKind::frame, page, "R");
        const NodeID p = add(base, NodeKind::frame, r, "P");
        (void)base.takeChanges();
        std::vector<Peer> peers = {Peer(base, 7), Peer(base, 9), Peer(base, 11)};
        // Each peer adds one layer at R's end at once: X, Y and Z share a key and sort by id.
        std::vector<NodeID> added;
        std::vector<SyncBatch> adds;
        for (std::size_t q = 0; q < peers.size(); ++q)
            adds.push_back(
                *peers[q]
                     .step([&](Document& d) { added.push_back(add(d, NodeKind::frame, r, "Added")); })
                     .batch);
        for (std::size_t q = 0; q < peers.size(); ++q)
            for (std::size_t from = 0; from < peers.size(); ++from)
                if (from != q)
                    peers[q].receive(adds[from]);
        const NodeID x = added[0];
        ASSERT_EQ(peers[0].doc.children(r), (std::vector<NodeID>{p, added[0], added[1], added[2]}));
        const std::string sharedKey = peers[0].doc.find(x)->position;

        // Batches by name, in the order they were sent.
        std::vector<std::pair<std::string, SyncBatch>> sent;
        sent.emplace_back("mine", *peers[0].step([&](Document& d) { d.move(p, x, std::nullopt); }).batch);
        sent.emplace_back("theirs", *peers[1].step([&](Document& d) { d.move(x, p, std::nullopt); }).batch);
        std::vector<std::set<std::string>> merged = {{"mine"}, {"theirs"}, {}};
        const auto deliver = [&](std::size_t q, const std::string& what) {
            const auto batch =
                std::find_if(sent.begin(), sent.end(), [&](const auto& s) { return s.first == what; });
            ASSERT_NE(batch, sent.end()) << what;
            if (!merged[q].insert(what).second)
                return;
            if (std::optional<SyncBatch> followUp = peers[q].receive(batch->second)) {
                std::string name = "follow-up of " + std::to_string(q);
                while (merged[q].contains(name))
                    name += " again";
                merged[q].insert(name);
                sent.emplace_back(std::move(name), std::move(*followUp));
            }
        };
        for (const Delivery& d : c.order) {
            if (d.what == "reopen")
                peers[d.to].doc = reopened(peers[d.to].doc);
            else
                deliver(d.to, d.what);
        }
        // Everything still in flight, follow-ups included, in the order it was sent.
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const std::string name = sent[i].first;
            for (std::size_t q = 0; q < peers.size(); ++q)
                deliver(q, name);
        }

        for (const Peer& peer : peers) {
            const std::string client = "client " + std::to_string(peer.doc.clientID());
            EXPECT_EQ(treeProblem(peer.doc), "") << client;
            for (NodeID untouched : {added[1], added[2]})
                EXPECT_EQ(peer.doc.find(untouched)->position, sharedKey) << client;
            EXPECT_EQ(documentDifference(peers[0].doc, peer.doc), "") << client;
            EXPECT_EQ(documentDifference(peer.doc, reopened(peer.doc)), "") << client;
        }
    }
}

TEST(SyncMerge, StylesFollowTheLaterStamp) {
    TwoPeers t;
    t.base.styles["S:1"] = Style("S:1", StyleKind::paint, "Base");
    Peer a(t.base, 7), b(t.base, 9);
    const testing::Step deleted = b.step([](Document& d) { d.styles.erase("S:1"); });
    a.receive(*deleted.batch);
    EXPECT_FALSE(a.doc.styles.contains("S:1"));

    // Changed here after the peer's deletion (a newer local stamp): the change survives.
    Peer late(t.base, 11);
    late.doc.writeSync().clock = 10;
    late.step([](Document& d) { d.styles["S:1"].name = "Late"; });
    late.receive(*deleted.batch);
    EXPECT_EQ(late.doc.styles.at("S:1").name, "Late");
}

TEST(SyncMerge, CommentThreadsKeepTheMessagesOfBothSides) {
    TwoPeers t;
    const CommentMessage first("M1", "Ann", "ann", false, "Start", Date::fromUnixTime(1));
    t.base.comments["T"] = CommentThread("T", t.page, std::nullopt, {1, 1}, {1, 1}, {first}, false, {});
    Peer a(t.base, 7), b(t.base, 9);
    const testing::Step fromA = a.step([](Document& d) {
        d.comments["T"].messages.push_back(
            CommentMessage("M2", "Ann", "ann", false, "A", Date::fromUnixTime(2)));
    });
    const testing::Step fromB = b.step([](Document& d) {
        d.comments["T"].messages.push_back(
            CommentMessage("M3", "Bo", "bo", false, "B", Date::fromUnixTime(3)));
        d.comments["T"].resolved = true;
    });
    a.receive(*fromB.batch);
    b.receive(*fromA.batch);
    for (const Peer* p : {&a, &b}) {
        ASSERT_EQ(p->doc.comments.at("T").messages.size(), 3u);
        EXPECT_TRUE(p->doc.comments.at("T").resolved);
    }
    EXPECT_EQ(documentDifference(a.doc, b.doc), "");
}

TEST(SyncMerge, ImagesAreStoredUnderTheirOwnHashOnce) {
    Document doc;
    const ImageAssetPtr held = doc.addImage(std::vector<std::uint8_t>{1, 2, 3});
    SyncBatch batch{
        {1, 9},
        {SyncChange::image(held->hash(), utf8("other bytes")), SyncChange::image("0000", Bytes{{9, 9}})}};
    DocumentSync::apply(doc, batch);
    EXPECT_EQ(doc.images().at(held->hash()), held);
    const std::string real = ImageAsset::contentHash(std::vector<std::uint8_t>{9, 9});
    EXPECT_TRUE(doc.images().contains(real));
    EXPECT_FALSE(doc.images().contains("0000"));
    EXPECT_EQ(doc.images().size(), 2u);
}

TEST(SyncMerge, CollectionsAndTheNameFollowTheirStamps) {
    Document doc;
    VariableCollection a("C:1", "A"), b("C:2", "B"), c("C:1", "Again");
    doc.collections = {a, b, c};
    DocumentSync::apply(
        doc, SyncBatch{{1, 9},
                       {SyncChange::collection("C:1", std::nullopt), SyncChange::documentName("Peer"),
                        SyncChange::collection("C:3", VariableCollection("C:3", "New"))}});
    ASSERT_EQ(doc.collections.size(), 2u);
    EXPECT_EQ(doc.collections[0].id, "C:2");
    EXPECT_EQ(doc.collections[1].id, "C:3");
    EXPECT_EQ(doc.name, "Peer");
    DocumentSync::apply(doc, SyncBatch{{1, 8}, {SyncChange::documentName("Older")}});
    EXPECT_EQ(doc.name, "Peer");
}

TEST(SyncMerge, OverriddenInstanceLayersArriveLast) {
    Document base;
    const NodeID page = firstPage(base);
    const NodeID component = add(base, NodeKind::component, page, "Button");
    const NodeID label = add(base, NodeKind::rectangle, component, "Label");
    const NodeID instance = base.create(NodeKind::instance, "Button", page, std::nullopt, [&](Node& n) {
        n.componentID = component;
        n.sourceID = component;
    });
    const NodeID mirror = base.create(NodeKind::rectangle, "Label", instance, std::nullopt,
                                      [&](Node& n) { n.sourceID = label; });
    (void)base.takeChanges();
    Peer a(base, 7), b(base, 9);
    const testing::Step step = b.step([&](Document& d) {
        d.mutate(mirror, [](Node& n) { n.fills = std::vector<Paint>{Paint::solid({1, 0, 0, 1}, 1)}; });
    });
    ASSERT_TRUE(step.batch);
    const NodeChange& change = *step.batch->changes.at(0).nodeChange();
    EXPECT_TRUE(change.ref.isInstanceLayer());
    a.receive(*step.batch);
    EXPECT_EQ(*a.doc.find(mirror)->fills, *b.doc.find(mirror)->fills);
    EXPECT_TRUE(a.doc.find(mirror)->overrides->contains("fills"));

    // Without "overrides" among the winners, the winning groups join the override set.
    Document c = base;
    NodeChange fillsOnly = change;
    fillsOnly.groups = {"fills"};
    DocumentSync::apply(c, batchOf({5, 9}, {fillsOnly}));
    EXPECT_EQ(*c.find(mirror)->overrides, std::set<std::string>{"fills"});
    // A reference that does not resolve here is skipped.
    NodeChange lost = change;
    lost.ref.path = {NodeID(9, 999)};
    Document d = base;
    DocumentSync::apply(d, batchOf({5, 9}, {lost}));
    EXPECT_EQ(documentDifference(d, base), "");
}

TEST(SyncMerge, LayersPlacedBetweenEqualKeysStayInKeyOrder) {
    // Two peers insert into R at one place at the same time: X and Y arrive with one key. Placing a
    // layer between them re-keys the siblings first; the list must follow the keys in every case.
    TwoPeers t;
    const NodeID a = add(t.base, NodeKind::rectangle, t.r, "A");
    const NodeID b = add(t.base, NodeKind::rectangle, t.r, "B");
    (void)t.base.takeChanges();
    Peer seven(t.base, 7), nine(t.base, 9);
    const testing::Step x = seven.step([&](Document& d) { d.create(NodeKind::ellipse, "X", t.r, 1); });
    const testing::Step y = nine.step([&](Document& d) { d.create(NodeKind::ellipse, "Y", t.r, 1); });
    seven.receive(*y.batch);
    ASSERT_EQ(namesOf(seven.doc, seven.doc.children(t.r)), (std::vector<std::string>{"A", "X", "Y", "B"}));
    ASSERT_EQ(keysOf(seven.doc, seven.doc.children(t.r))[1], keysOf(seven.doc, seven.doc.children(t.r))[2]);

    struct Case {
        const char* name;
        NodeID layer;
        std::int64_t index; // among the siblings without the layer
        bool byMove;
    };
    const Case cases[] = {
        {"A between X and Y", a, 1, false},       {"A after Y", a, 2, false},
        {"B between X and Y", b, 1, false},       {"B first", b, 0, false},
        {"A between X and Y, moved", a, 2, true},
    };
    // The re-keyed slot may give the layer its own key again: B at "a2" before the pair at "a3",
    // placed between them, where the pair's first is re-keyed to "a1".
    Document own = t.base;
    const NodeID p = add(own, NodeKind::frame, t.r, "P");
    std::vector<NodeID> kids;
    for (const char* key : {"a0V", "a2", "a3", "a3"}) {
        const NodeID k = add(own, NodeKind::rectangle, p, key);
        own.mutate(k, [&](Node& n) { n.position = key; });
        kids.push_back(k);
    }
    ASSERT_EQ(own.children(p), kids);
    own.reorder(kids[1], 2);
    EXPECT_EQ(treeProblem(own), "");
    EXPECT_EQ(own.children(p).at(2), kids[1]);

    for (const Case& c : cases) {
        Document doc = seven.doc;
        if (c.byMove)
            doc.move(c.layer, t.r, c.index); // an index into the list that still holds the layer
        else
            doc.reorder(c.layer, c.index);
        EXPECT_EQ(treeProblem(doc), "") << c.name;
        const std::vector<NodeID> kids = doc.children(t.r);
        const std::int64_t expected = c.byMove ? c.index - 1 : c.index;
        EXPECT_EQ(kids.at(static_cast<std::size_t>(expected)), c.layer) << c.name;
    }
}

} // namespace syncmergetest
} // namespace pelto
