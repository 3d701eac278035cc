// Detaching an instance that a peer has meanwhile put inside a component: every peer must end with the
// same layers and overrides as the detaching peer.

#include "SyncPeers.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pelto {
namespace syncdetachtest {

using testing::mirrorOf;
using testing::Peer;
using testing::Peers;
using testing::Step;

// Made under client 1: component N holds the rectangle G; component A holds K, an instance of N, in
// which G's copy is gInK.
struct NestedInA {
    Document doc = Document::empty();
    NodeID page, n, g, a, k, gInK;

    NestedInA() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        n = doc.create(NodeKind::component, "N", page);
        g = doc.create(NodeKind::rectangle, "G", n);
        a = doc.create(NodeKind::component, "A", page);
        k = *createInstance(doc, n, a);
        gInK = mirrorOf(doc, k, g);
        (void)doc.takeChanges();
    }
};

TEST(SyncDetach, OverridesBelowANestedInstanceSurviveADetachInsideANewComponent) {
    // N holds the rectangle G; A holds K, an instance of N. Client 9 places X, an instance of A, and
    // renames G's copy in K's copy; client 7 wraps X in a new component; client 9 then detaches X.
    const NestedInA base;
    const Document& doc = base.doc;
    const NodeID page = base.page, n = base.n, g = base.g, a = base.a, k = base.k, gInK = base.gInK;

    // The detaching peer has merged the wrap or not; the third peer merges the two in either order.
    struct Case {
        const char* name;
        bool detacherSawWrap;
        bool thirdGetsWrapFirst;
    };
    for (const Case& c : {Case{"after the wrap", true, true}, Case{"alongside the wrap", false, true},
                          Case{"alongside the wrap, arriving first", false, false}}) {
        SCOPED_TRACE(c.name);
        Peers p(doc);
        NodeID x;
        const Step place = p.at[1].edit([&](Document& d) { x = *createInstance(d, a, page); });
        p.send(place, {0, 2});
        const Step rename = p.at[1].edit([&](Document& d) {
            const NodeID copy = mirrorOf(d, mirrorOf(d, x, k), gInK);
            d.mutate(copy, [](Node& l) { l.name = "Renamed"; });
        });
        p.send(rename, {0, 2});
        const Step wrap = p.at[0].edit([&](Document& d) { ASSERT_TRUE(makeComponent(d, x)); });
        if (c.detacherSawWrap)
            p.send(wrap, {1});
        const Step detach = p.at[1].edit([&](Document& d) { detachInstance(d, x); });
        if (!c.detacherSawWrap)
            p.send(wrap, {1});
        p.send(detach, {0});
        if (c.thirdGetsWrapFirst) {
            p.send(wrap, {2});
            p.send(detach, {2});
        } else {
            p.send(detach, {2});
            p.send(wrap, {2});
        }
        EXPECT_EQ(p.difference(), "");
        // X's copy of K is now an instance of N in its own right (mirroring N), whose layers mirror N's.
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(mirrorOf(peer.doc, mirrorOf(peer.doc, x, n), g));
            EXPECT_EQ(copy.name, "Renamed") << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncDetach, OverridesBelowASwappedNestedInstanceSurviveTheDetachOfItsOuterInstance) {
    // Component A holds frame F, which holds K, an instance of N. Client 9 places X, an instance of A,
    // and swaps K's copy in X to M (ellipse E); client 11 changes the opacity of E's copy; client 7
    // detaches X, so that K's copy becomes an instance of its own, which the peers name and build
    // anew. The layers below a swapped instance keep their sources, so the detach wrote none of them;
    // their overrides must travel all the same.
    Document doc = Document::empty();
    doc.setClientID(1);
    const NodeID page = doc.addPage("Page 1");
    const NodeID n = doc.create(NodeKind::component, "N", page);
    doc.create(NodeKind::rectangle, "G", n);
    const NodeID m = doc.create(NodeKind::component, "M", page);
    const NodeID e = doc.create(NodeKind::ellipse, "E", m);
    const NodeID a = doc.create(NodeKind::component, "A", page);
    const NodeID f = doc.create(NodeKind::frame, "F", a);
    const NodeID k = *createInstance(doc, n, f);
    (void)doc.takeChanges();

    Peers p(doc);
    NodeID x;
    const auto copyOfK = [&](const Document& d) { return mirrorOf(d, mirrorOf(d, x, f), k); };
    const Step place = p.at[1].edit([&](Document& d) {
        x = *createInstance(d, a, page);
        swapInstance(d, copyOfK(d), m);
    });
    p.send(place, {0, 2});
    const Step fade = p.at[2].edit(
        [&](Document& d) { d.mutate(mirrorOf(d, copyOfK(d), e), [](Node& l) { l.opacity = 0.5; }); });
    p.send(fade, {0, 1});
    const Step detach = p.at[0].edit([&](Document& d) { detachInstance(d, x); });
    p.send(detach, {1, 2});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at) {
        // X is a frame now, holding F's copy, which holds K's copy, an instance of M.
        const NodeID copyOfF = peer.doc.children(x).at(0);
        const NodeID nowTop = peer.doc.children(copyOfF).at(0);
        ASSERT_EQ(peer.doc.find(nowTop)->componentID, m);
        const Node& copy = *peer.doc.find(mirrorOf(peer.doc, nowTop, e));
        EXPECT_EQ(copy.opacity, 0.5) << "client " << peer.doc.clientID();
        EXPECT_TRUE(copy.overrides->contains("opacity")) << "client " << peer.doc.clientID();
    }
}

TEST(SyncDetach, AnOverrideSetWrittenAroundADetachEndsTheSameEverywhere) {
    // Client 7 fades instance I (override "opacity"), client 9 detaches it, client 11 sets one of its
    // properties (override "propValues"), in that order of stamps; each peer merges the other two as
    // they come. The set of the frame I becomes is decided key by key on every peer, as it was while
    // I was an instance: the detach clears the opacity, the later property value stays.
    testing::ComponentBase base;
    base.doc.mutate(base.c, [](Node& n) {
        n.propDefs = std::vector{ComponentPropertyDef("shown", "Shown", ComponentPropertyType::boolean,
                                                      PropValue::makeBool(true))};
    });
    syncInstance(base.doc, base.i);
    (void)base.doc.takeChanges();
    Peers p(base.doc);
    const Step fade = p.at[0].edit([&](Document& d) { d.mutate(base.i, [](Node& n) { n.opacity = 0.5; }); });
    const Step detach = p.at[1].edit([&](Document& d) { detachInstance(d, base.i); });
    const Step set =
        p.at[2].edit([&](Document& d) { setProp(d, base.i, "shown", PropValue::makeBool(false)); });
    ASSERT_LT(fade.batch->stamp, detach.batch->stamp);
    ASSERT_LT(detach.batch->stamp, set.batch->stamp);
    p.send(fade, {2});
    p.send(detach, {0, 2});
    p.send(set, {0, 1});
    p.send(fade, {1});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at) {
        const Node& frame = *peer.doc.find(base.i);
        EXPECT_EQ(frame.kind, NodeKind::frame) << "client " << peer.doc.clientID();
        EXPECT_EQ(*frame.overrides, std::set<std::string>{"propValues"}) << "client " << peer.doc.clientID();
    }
}

TEST(SyncDetach, AResizeOfTheDetachedFrameDecidesItsSizeOverrideEverywhere) {
    // Client 9 resizes instance I (override "size") while client 7 detaches it and then resizes the
    // frame, under a later stamp, without touching its override set. The later write of the size
    // decides the key on every peer: the detaching peer never overrode it.
    testing::ComponentBase base;
    Peers p(base.doc);
    const Step detach = p.at[0].edit([&](Document& d) { detachInstance(d, base.i); });
    const Step resize =
        p.at[1].edit([&](Document& d) { d.mutate(base.i, [](Node& n) { n.size.width = 85; }); });
    ASSERT_TRUE(p.at[1].doc.find(base.i)->overrides->contains("size"));
    const Step frameResize =
        p.at[0].edit([&](Document& d) { d.mutate(base.i, [](Node& n) { n.size.width = 72; }); });
    ASSERT_LT(resize.batch->stamp, frameResize.batch->stamp);
    p.send(resize, {0, 2});
    p.send(detach, {1, 2});
    p.send(frameResize, {1, 2});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at) {
        const Node& frame = *peer.doc.find(base.i);
        EXPECT_EQ(frame.size.width, 72) << "client " << peer.doc.clientID();
        EXPECT_FALSE(frame.overrides->contains("size")) << "client " << peer.doc.clientID();
    }
}

TEST(SyncDetach, AnInstanceMadeAComponentInPlaceWhileAPeerDetachesItEndsTheSameEverywhere) {
    // Peer 0 detaches instance I, makes the frame a component in place and places an instance P of
    // it; peer 1 detaches I meanwhile, under the later stamp, so I ends a frame. Peer 1 never had the
    // component and built nothing in P; so P shows nothing on every peer, whatever arrives first at
    // peer 2.
    for (const bool madeFirst : {true, false}) {
        SCOPED_TRACE(madeFirst ? "made a component first at peer 2" : "detached first at peer 2");
        testing::ComponentBase base;
        Peers p(base.doc);
        NodeID placed;
        const Step ownDetach = p.at[0].edit([&](Document& d) { detachInstance(d, base.i); });
        const Step made = p.at[0].edit([&](Document& d) {
            ASSERT_EQ(makeComponent(d, base.i), base.i);
            placed = *createInstance(d, base.i, base.page);
        });
        const Step renamed =
            p.at[1].edit([&](Document& d) { d.mutate(base.f, [](Node& n) { n.name = "G"; }); });
        const Step detach = p.at[1].edit([&](Document& d) { detachInstance(d, base.i); });
        ASSERT_LT(made.batch->stamp, detach.batch->stamp);
        p.send(renamed, {0, 2});
        p.send(ownDetach, {2});
        p.send(madeFirst ? made : detach, {2});
        p.send(madeFirst ? detach : made, {2});
        p.send(ownDetach, {1});
        p.send(made, {1});
        p.send(detach, {0});
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            EXPECT_EQ(peer.doc.find(base.i)->kind, NodeKind::frame) << "client " << peer.doc.clientID();
            EXPECT_TRUE(peer.doc.children(placed).empty()) << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncDetach, AnOverrideRacingADetachInsideAComponentEndsTheSameEverywhere) {
    // As above, but client 7 renames G's copy after wrapping X, while client 9 detaches X: client 9
    // merges the rename after its detach, client 7 the detach after its rename.
    const NestedInA base;
    const Document& doc = base.doc;
    const NodeID page = base.page, a = base.a, k = base.k, gInK = base.gInK;

    Peers p(doc);
    NodeID x;
    const Step place = p.at[1].edit([&](Document& d) { x = *createInstance(d, a, page); });
    p.send(place, {0, 2});
    const Step wrap = p.at[0].edit([&](Document& d) { ASSERT_TRUE(makeComponent(d, x)); });
    p.send(wrap, {1, 2});
    const Step rename = p.at[0].edit([&](Document& d) {
        const NodeID copy = mirrorOf(d, mirrorOf(d, x, k), gInK);
        d.mutate(copy, [](Node& l) { l.name = "Renamed"; });
    });
    const Step detach = p.at[1].edit([&](Document& d) { detachInstance(d, x); });
    p.send(rename, {1, 2});
    p.send(detach, {0, 2});
    EXPECT_EQ(p.difference(), "");
}

TEST(SyncDetach, AnOverrideOnTheCopyOfAnInstanceTwoPeersDetachEndsTheSameEverywhere) {
    // Component C holds K, an instance of N; I is an instance of C. Clients 7 and 9 both detach K
    // inside C, while client 11 renames K's copy in I; every peer merges the three in its own order.
    Document doc = Document::empty();
    doc.setClientID(1);
    const NodeID page = doc.addPage("Page 1");
    const NodeID n = doc.create(NodeKind::component, "N", page);
    doc.create(NodeKind::rectangle, "G", n);
    const NodeID c = doc.create(NodeKind::component, "C", page);
    const NodeID k = *createInstance(doc, n, c);
    const NodeID i = *createInstance(doc, c, page);
    (void)doc.takeChanges();

    struct Order {
        const char* name;
        std::vector<std::size_t> atRenamer; // which detaches client 11 merges, in order (0: client 7's)
        bool renameBeforeDetachesAtOthers;
    };
    for (const Order& o :
         {Order{"renamer merges 9 then 7", {1, 0}, false}, Order{"renamer merges 7 then 9", {0, 1}, false},
          Order{"rename first everywhere", {1, 0}, true}}) {
        SCOPED_TRACE(o.name);
        Peers p(doc);
        const Step first = p.at[1].edit([&](Document& d) { detachInstance(d, k); });
        const Step second = p.at[0].edit([&](Document& d) { detachInstance(d, k); });
        const Step rename = p.at[2].edit(
            [&](Document& d) { d.mutate(mirrorOf(d, i, k), [](Node& l) { l.name = "Renamed"; }); });
        if (o.renameBeforeDetachesAtOthers)
            p.send(rename, {0, 1});
        p.send(first, {0});
        p.send(second, {1});
        for (std::size_t which : o.atRenamer)
            p.send(which == 0 ? second : first, {2});
        if (!o.renameBeforeDetachesAtOthers)
            p.send(rename, {0, 1});
        EXPECT_EQ(p.difference(), "");
    }
}

TEST(SyncDetach, AChangeBelowANestedInstanceADetachMadeOutermostStandsOnEveryPeer) {
    // Client 9 places X, an instance of A; client 7 swaps K in A to M, so each peer's copy of K in X
    // shows M; client 9 detaches X, which makes its copy of K an instance of its own, new to the
    // others; client 11 then fills a layer of it. The swap of K's copy happened on each peer's own
    // copy, before the copy was shared: no peer may weigh the fill against it.
    NestedInA base;
    const NodeID m = base.doc.create(NodeKind::component, "M", base.page);
    const NodeID e = base.doc.create(NodeKind::ellipse, "E", m);
    (void)base.doc.takeChanges();
    Peers p(base.doc);
    NodeID x;
    p.send(p.at[1].edit([&](Document& d) { x = *createInstance(d, base.a, base.page); }), {0, 2});
    p.send(p.at[0].edit([&](Document& d) { swapInstance(d, base.k, m); }), {1, 2});
    NodeID slot;
    p.send(p.at[1].edit([&](Document& d) {
        slot = mirrorOf(d, x, base.k);
        detachInstance(d, x);
    }),
           {0, 2});
    const std::vector<Paint> red{Paint::solid({1, 0, 0, 1}, 1)};
    p.send(
        p.at[2].edit([&](Document& d) { d.mutate(mirrorOf(d, slot, e), [&](Node& l) { l.fills = red; }); }),
        {0, 1});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at)
        EXPECT_EQ(*peer.doc.find(mirrorOf(peer.doc, slot, e))->fills, red)
            << "client " << peer.doc.clientID();
}

} // namespace syncdetachtest
} // namespace pelto
