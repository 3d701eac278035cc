// A component deleted on one peer while others still change it or place instances of it. The layers
// of instances never travel, so every peer must keep building them from the same component: the
// deleted one stays, out of the tree, until the last change to it has arrived everywhere.

#include "SyncPeers.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace synccomponentdeletetest {

using testing::describe;
using testing::documentDifference;
using testing::Peer;
using testing::Step;
using testing::treeProblem;

const std::vector<Paint> red{Paint::solid({1, 0, 0, 1}, 1)};

// Component C with an instance, and three peers that start from that document.
struct Trio : testing::ComponentBase, testing::Peers {
    Trio() : Peers(doc) {}
};

bool reachable(const Document& doc, NodeID id) {
    for (NodeID page : doc.pages()) {
        const std::vector<NodeID> all = doc.descendants(page);
        if (std::find(all.begin(), all.end(), id) != all.end())
            return true;
    }
    return false;
}

// The fills the instance layers mirroring `source` show, one per instance of `component` on the page.
std::vector<std::vector<Paint>> mirroredFills(const Document& doc, NodeID component, NodeID source) {
    std::vector<std::vector<Paint>> out;
    for (NodeID instance : Components::instances(doc, component)) {
        for (NodeID layer : doc.children(instance)) {
            if (doc.find(layer)->sourceID == source)
                out.push_back(*doc.find(layer)->fills);
        }
    }
    return out;
}

TEST(SyncComponentDelete, ConcurrentChangesToADeletedComponentEndTheSameEverywhere) {
    struct Case {
        const char* name;
        std::function<void(Document&, const Trio&)> edit;
        /// What every peer shows afterwards, beyond being equal.
        std::function<std::string(const Document&, const Trio&)> check;
    };
    const auto fillsOfR1 = [](const Document& d, const Trio& t) {
        const auto fills = mirroredFills(d, t.c, t.r1);
        if (fills.empty() || !std::all_of(fills.begin(), fills.end(), [](const auto& f) { return f == red; }))
            return std::string("an instance does not show the new fill of R1");
        return std::string();
    };
    const std::vector<Case> cases{
        {"a fill changed", [](Document& d, const Trio& t) { d.mutate(t.r1, [](Node& n) { n.fills = red; }); },
         fillsOfR1},
        {"a layer added", [](Document& d, const Trio& t) { d.create(NodeKind::ellipse, "E", t.c); },
         [](const Document& d, const Trio& t) {
             return d.children(t.i).size() == 3 ? "" : "the instance does not show the added layer";
         }},
        {"an instance placed", [](Document& d, const Trio& t) { (void)createInstance(d, t.c, t.f); },
         [](const Document& d, const Trio& t) {
             const std::vector<NodeID> placed = d.children(t.f);
             return placed.size() == 1 && d.children(placed.front()).size() == 2
                        ? ""
                        : "the placed instance does not show the component";
         }},
        {"an instance placed and a fill changed",
         [](Document& d, const Trio& t) {
             (void)createInstance(d, t.c, t.f);
             d.mutate(t.r1, [](Node& n) { n.fills = red; });
         },
         fillsOfR1},
        {"the component moved", [](Document& d, const Trio& t) { d.move(t.c, t.f, std::nullopt); },
         [](const Document& d, const Trio& t) {
             return d.children(t.f).empty() ? "" : "the component is back";
         }},
        {"a layer moved out", [](Document& d, const Trio& t) { d.move(t.r1, t.f, std::nullopt); },
         [](const Document& d, const Trio& t) {
             return d.children(t.f).empty() && d.children(t.i).size() == 1
                        ? ""
                        : "the layer moved out of the deleted component is still shown";
         }},
        {"a layer deleted", [](Document& d, const Trio& t) { d.remove(t.r2); },
         [](const Document& d, const Trio& t) {
             return d.children(t.i).size() == 1 ? "" : "the instance still shows the deleted layer";
         }},
    };
    // Whether the third peer hears of the delete before the concurrent change, or after it.
    for (const Case& c : cases) {
        for (const bool deleteFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (deleteFirst ? ", delete first" : ", change first"));
            Trio t;
            const Step deleted = t.at[0].edit([&](Document& d) { d.remove(t.c); });
            const Step changed = t.at[1].edit([&](Document& d) { c.edit(d, t); });
            t.send(deleteFirst ? deleted : changed, {2});
            t.send(deleteFirst ? changed : deleted, {2});
            t.send(changed, {0});
            t.send(deleted, {1});
            EXPECT_EQ(t.difference(), "");
            for (const Peer& p : t.at) {
                EXPECT_EQ(c.check(p.doc, t), "") << "client " << p.doc.clientID();
                EXPECT_FALSE(reachable(p.doc, t.c)) << "client " << p.doc.clientID();
            }
        }
    }
}

TEST(SyncComponentDelete, ALayerMovedIntoAComponentDeletedWithItGoesEverywhere) {
    // One peer deletes the component and a frame beside it; another moves the frame into the
    // component meanwhile. The deleter saw the frame outside and removed it, and drops the move that
    // comes after; a peer that took the move first sees the frame inside the deleted component, yet
    // must not keep it there with the component.
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "delete first" : "move first");
        Trio t;
        const Step deleted = t.at[0].edit([&](Document& d) {
            d.remove(t.c);
            d.remove(t.f);
        });
        const Step moved = t.at[1].edit([&](Document& d) { d.move(t.f, t.c, std::nullopt); });
        t.send(deleteFirst ? deleted : moved, {2});
        t.send(deleteFirst ? moved : deleted, {2});
        t.send(moved, {0});
        t.send(deleted, {1});
        EXPECT_EQ(t.difference(), "");
        for (const Peer& p : t.at) {
            EXPECT_FALSE(p.doc.contains(t.f)) << "client " << p.doc.clientID();
            EXPECT_TRUE(p.doc.contains(t.c)) << "client " << p.doc.clientID() << ": kept for its instance";
        }
    }
}

TEST(SyncComponentDelete, ADeletedComponentIsNeitherListedNorDrawnAndASavedFileKeepsItOutOfTheTree) {
    Trio t;
    const Step deleted = t.at[0].edit([&](Document& d) { d.remove(t.c); });
    t.send(deleted, {1});
    for (const Peer& p : {t.at[0], t.at[1]}) {
        SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
        const Document& d = p.doc;
        EXPECT_TRUE(Components::allComponents(d).empty());
        for (NodeID gone : {t.c, t.r1, t.r2}) {
            EXPECT_FALSE(reachable(d, gone)) << describe(gone);
            EXPECT_FALSE(d.page(gone)) << describe(gone);
        }
        // Saved, since peers may still change it and place instances of it; read back, it is again
        // out of the tree, where only the instances see it.
        const Document again = testing::reopened(d);
        EXPECT_EQ(again.sync().tombstones, d.sync().tombstones);
        EXPECT_TRUE(Components::allComponents(again).empty());
        for (NodeID gone : {t.c, t.r1, t.r2}) {
            EXPECT_TRUE(again.contains(gone)) << describe(gone);
            EXPECT_FALSE(again.page(gone)) << describe(gone);
        }
        EXPECT_EQ(documentDifference(d, again), "");
        // The instance still shows what the component last showed.
        EXPECT_EQ(d.children(t.i).size(), 2U);
        EXPECT_EQ(treeProblem(d), "");
    }
    EXPECT_EQ(documentDifference(t.at[0].doc, t.at[1].doc), "");
}

TEST(SyncComponentDelete, APeersGestureDoesNotShowADeletedComponent) {
    Trio t;
    t.send(t.at[0].edit([&](Document& d) { d.remove(t.c); }), {1});
    // Peer 2, not yet told of the delete, drags the component into the frame.
    Document& dragging = t.at[2].doc;
    const Document start = dragging;
    dragging.move(t.c, t.f, std::nullopt);
    const std::vector<SyncChange> gesture =
        DocumentSync::syncChanges(dragging, start, std::vector<NodeID>{t.c}, DocumentLevel::excluded);
    ASSERT_FALSE(gesture.empty());
    Document& shown = t.at[1].doc;
    const Document before = shown;
    const std::vector<PreviewEntry> entries = DocumentSync::applyPreview(shown, gesture);
    EXPECT_FALSE(reachable(shown, t.c));
    DocumentSync::revertPreview(shown, entries);
    EXPECT_EQ(documentDifference(before, shown), "");
}

TEST(SyncComponentDelete, UndoingTheDeleteBringsBackWhatPeersDidMeanwhile) {
    Trio t;
    const Step deleted = t.at[0].edit([&](Document& d) { d.remove(t.c); });
    const Step changed = t.at[1].edit([&](Document& d) {
        d.mutate(t.r1, [](Node& n) { n.fills = red; });
        d.create(NodeKind::ellipse, "E", t.c);
    });
    t.send(deleted, {1, 2});
    t.send(changed, {0, 2});
    const Step undone = t.at[0].revert(deleted.before, deleted.after, deleted.stamps());
    ASSERT_TRUE(undone.batch);
    t.send(undone, {1, 2});
    EXPECT_EQ(t.difference(), "");
    for (const Peer& p : t.at) {
        SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
        const Document& d = p.doc;
        EXPECT_EQ(Components::allComponents(d), std::vector<NodeID>{t.c});
        EXPECT_EQ(d.parent(t.c), t.page);
        EXPECT_EQ(d.children(t.c).size(), 3U);
        EXPECT_EQ(*d.find(t.r1)->fills, red);
        EXPECT_EQ(d.children(t.i).size(), 3U);
    }
}

TEST(SyncComponentDelete, LayersDeletedWithAComponentLeaveItWhenALayerAboveThemGoes) {
    // Peer 1 places E in group G of the component, peer 2 deletes G, and peer 0, which has E, deletes
    // the component. Where G's delete came first, E was out of any tombstone when the component's
    // delete named it; it stays stored, hidden, naming G as its place, wherever G's delete comes.
    Trio t;
    NodeID g;
    const Step grouped = t.at[0].edit([&](Document& d) { g = d.create(NodeKind::group, "G", t.c); });
    t.send(grouped, {1, 2});
    NodeID e;
    const Step placed = t.at[1].edit([&](Document& d) { e = d.create(NodeKind::ellipse, "E", g); });
    const Step ungrouped = t.at[2].edit([&](Document& d) { d.remove(g); });
    t.send(placed, {0});
    const Step deleted = t.at[0].edit([&](Document& d) { d.remove(t.c); });
    t.send(ungrouped, {0});
    t.send(placed, {2});
    t.send(deleted, {2});
    t.send(deleted, {1});
    t.send(ungrouped, {1});
    EXPECT_EQ(t.difference(), "");
    for (const Peer& p : t.at) {
        SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
        EXPECT_FALSE(p.doc.contains(g));
        ASSERT_TRUE(p.doc.contains(e));
        EXPECT_EQ(p.doc.parent(e), std::nullopt);
        EXPECT_EQ(p.doc.sync().tombstones.at(e), g);
        EXPECT_EQ(documentDifference(p.doc, testing::reopened(p.doc)), "");
    }
}

TEST(SyncComponentDelete, AComponentDeletedOnTwoPeersStaysDeleted) {
    Trio t;
    const Step first = t.at[0].edit([&](Document& d) { d.remove(t.c); });
    const Step second = t.at[1].edit([&](Document& d) {
        d.remove(t.f);
        d.remove(t.c);
    });
    t.send(first, {1, 2});
    t.send(second, {0, 2});
    EXPECT_EQ(t.difference(), "");
    for (const Peer& p : t.at) {
        EXPECT_TRUE(Components::allComponents(p.doc).empty());
        EXPECT_EQ(p.doc.children(t.i).size(), 2U);
    }
}

TEST(SyncComponentDelete, AnInstanceDetachedWhileDeletedInsideANewComponentGoesWithItsLayersEverywhere) {
    // Peer 0 wraps instance I (in frame F) in a new component K; peer 2, unaware, detaches I; peer 1
    // saw the wrap and deletes F, so I stays with K out of the tree until the detach reaches it. The
    // detach's move keeps I in F, which the delete removed; the layers the detach made under I were
    // never seen by the deleter and stay out of the tree, as on the peers that got the detach first.
    for (const bool detachFirst : {true, false}) {
        SCOPED_TRACE(detachFirst ? "detach first at the deleter" : "delete first at the deleter");
        Trio t;
        t.send(t.at[0].edit([&](Document& d) { d.move(t.i, t.f, std::nullopt); }), {1, 2});
        const Step wrapped = t.at[0].edit([&](Document& d) { ASSERT_TRUE(makeComponent(d, t.i)); });
        t.send(wrapped, {1});
        const Step detached = t.at[2].edit([&](Document& d) { detachInstance(d, t.i); });
        if (detachFirst)
            t.send(detached, {1});
        const Step deleted = t.at[1].edit([&](Document& d) { d.remove(t.f); });
        if (!detachFirst)
            t.send(detached, {1});
        t.send(wrapped, {2});
        t.send(detached, {0});
        t.send(deleted, {0, 2});
        EXPECT_EQ(t.difference(), "");
        for (const Peer& p : t.at) {
            EXPECT_FALSE(reachable(p.doc, t.i)) << "client " << p.doc.clientID();
            EXPECT_EQ(testing::reopened(p.doc).allNodeIDs(), p.doc.allNodeIDs())
                << "client " << p.doc.clientID();
        }
    }
}

TEST(SyncComponentDelete, AComponentInALayerMovedOutOfADeletedComponentStaysForItsInstances) {
    // Group G in frame F holds component K. Peer 2 wraps G in a new component W and deletes F, so G
    // and K stay in W's tombstone; peer 1, unaware, moves G to the page under a later stamp. Where
    // the move came first the delete found G outside any component and K the outermost deleted
    // component: K stays, out of the tree, for its instance, a tombstone of its own; G, which the
    // delete named, stays stored, hidden, naming the page its move put it on.
    for (const bool moveFirst : {true, false}) {
        SCOPED_TRACE(moveFirst ? "move first at peer 0" : "delete first at peer 0");
        Trio t;
        NodeID g, k;
        t.send(t.at[0].edit([&](Document& d) {
            g = d.create(NodeKind::group, "G", t.f);
            k = d.create(NodeKind::component, "K", g);
            d.create(NodeKind::ellipse, "E", k);
            (void)createInstance(d, k, t.page);
        }),
               {1, 2});
        const Step renamed =
            t.at[1].edit([&](Document& d) { d.mutate(t.f, [](Node& n) { n.name = "F2"; }); });
        const Step moved = t.at[1].edit([&](Document& d) { d.move(g, t.page, std::nullopt); });
        const Step wrapped = t.at[2].edit([&](Document& d) { ASSERT_TRUE(makeComponent(d, g)); });
        const Step deleted = t.at[2].edit([&](Document& d) { d.remove(t.f); });
        t.send(renamed, {0, 2});
        t.send(wrapped, {0, 1});
        if (moveFirst)
            t.send(moved, {0});
        t.send(deleted, {0, 1});
        if (!moveFirst)
            t.send(moved, {0});
        t.send(moved, {2});
        EXPECT_EQ(t.difference(), "");
        for (const Peer& p : t.at) {
            SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
            ASSERT_TRUE(p.doc.contains(g));
            EXPECT_FALSE(reachable(p.doc, g));
            EXPECT_EQ(p.doc.parent(g), std::nullopt);
            EXPECT_EQ(p.doc.sync().tombstones.at(g), t.page);
            EXPECT_TRUE(p.doc.contains(k));
            EXPECT_FALSE(reachable(p.doc, k));
            EXPECT_EQ(documentDifference(p.doc, testing::reopened(p.doc)), "");
        }
    }
}

TEST(SyncComponentDelete, ALayerWrappedInANewComponentInsideADeletedOneGoesEverywhere) {
    // Ellipse E in group G. Peer 0 wraps G in component W and deletes W; peer 1, before hearing of
    // either, wraps E in a new component K. The deleter never saw K, which lands in W's tombstone:
    // E, which the delete named, stays there under K, marked deleted, whichever came first.
    for (const bool wrapFirst : {true, false}) {
        SCOPED_TRACE(wrapFirst ? "K before the delete at peer 2" : "K after the delete at peer 2");
        Trio t;
        NodeID g, e;
        t.send(t.at[0].edit([&](Document& d) {
            g = d.create(NodeKind::group, "G", t.f);
            e = d.create(NodeKind::ellipse, "E", g);
        }),
               {1, 2});
        const Step wrapped = t.at[0].edit([&](Document& d) { ASSERT_TRUE(makeComponent(d, g)); });
        const Step deleted = t.at[0].edit([&](Document& d) { d.remove(*d.parent(g)); });
        std::optional<NodeID> k;
        const Step inner = t.at[1].edit([&](Document& d) { k = makeComponent(d, e); });
        ASSERT_TRUE(k);
        t.send(wrapped, {1, 2});
        t.send(deleted, {1});
        t.send(inner, {0});
        t.send(wrapFirst ? inner : deleted, {2});
        t.send(wrapFirst ? deleted : inner, {2});
        EXPECT_EQ(t.difference(), "");
        for (const Peer& p : t.at) {
            SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
            ASSERT_TRUE(p.doc.contains(e));
            EXPECT_EQ(p.doc.parent(e), k);
            EXPECT_EQ(p.doc.sync().tombstones.at(e), k);
            EXPECT_FALSE(reachable(p.doc, g));
            EXPECT_EQ(documentDifference(p.doc, testing::reopened(p.doc)), "");
        }
    }
}

TEST(SyncComponentDelete, AComponentDeletedOnItsOwnStaysItsOwnTombstoneWhenAPeerDeletesTheOneHoldingIt) {
    // Component K (with an instance) lies in component O, directly or in group G. Peer 0 deletes K
    // (or G with it), so K is the root of a tombstone of its own; peer 1 deletes O with everything
    // inside, so K stays in O's tombstone. Whatever arrives first, K ends as its own root on every
    // peer, outside O; G goes.
    for (const bool inGroup : {false, true}) {
        for (const bool innerFirst : {true, false}) {
            SCOPED_TRACE(std::string(inGroup ? "in a group, " : "") +
                         (innerFirst ? "peer 0's delete first at peer 2" : "O's delete first at peer 2"));
            Trio t;
            NodeID o, g, k, e;
            t.send(t.at[0].edit([&](Document& d) {
                o = d.create(NodeKind::component, "O", t.page);
                g = inGroup ? d.create(NodeKind::group, "G", o) : o;
                k = d.create(NodeKind::component, "K", g);
                e = d.create(NodeKind::ellipse, "E", k);
                (void)createInstance(d, k, t.page);
            }),
                   {1, 2});
            const Step inner = t.at[0].edit([&](Document& d) { d.remove(inGroup ? g : k); });
            const Step outer = t.at[1].edit([&](Document& d) { d.remove(o); });
            t.send(innerFirst ? inner : outer, {2});
            t.send(innerFirst ? outer : inner, {2});
            t.send(inner, {1});
            t.send(outer, {0});
            EXPECT_EQ(t.difference(), "");
            for (const Peer& p : t.at) {
                SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
                EXPECT_TRUE(p.doc.contains(o));
                EXPECT_EQ(p.doc.contains(g), !inGroup);
                EXPECT_TRUE(p.doc.contains(e));
                EXPECT_EQ(p.doc.parent(k), std::nullopt);
                EXPECT_TRUE(p.doc.children(o).empty());
                EXPECT_EQ(documentDifference(p.doc, testing::reopened(p.doc)), "");
            }
        }
    }
}

TEST(SyncComponentDelete,
     AComponentDeletedAloneInsideALayerOfADeletedComponentStaysItsOwnTombstoneEverywhere) {
    // Component K (with an instance) lies in group G inside component O. One peer deletes K alone,
    // another deletes O with everything inside, so one delete keeps K as a root of its own and the
    // other keeps it in O's tombstone, under G. Where O's delete came first, K's delete then made K a
    // root; where K's delete came first, O's found K out of the tree already. Whichever delete is the
    // earlier of the two, and whichever arrives first at the third peer, K ends as its own root,
    // naming G as its place, on every peer.
    struct Row {
        const char* name;
        std::size_t deletesK;
        bool kFirst;
    };
    for (const Row& row : {Row{"peer 0 deletes K, K's delete first at peer 2", 0, true},
                           Row{"peer 0 deletes K, O's delete first at peer 2", 0, false},
                           Row{"peer 1 deletes K, K's delete first at peer 2", 1, true},
                           Row{"peer 1 deletes K, O's delete first at peer 2", 1, false}}) {
        SCOPED_TRACE(row.name);
        Trio t;
        NodeID o, g, k, e;
        t.send(t.at[0].edit([&](Document& d) {
            o = d.create(NodeKind::component, "O", t.page);
            g = d.create(NodeKind::group, "G", o);
            d.create(NodeKind::rectangle, "R", g);
            k = d.create(NodeKind::component, "K", g);
            e = d.create(NodeKind::ellipse, "E", k);
            (void)createInstance(d, k, t.page);
        }),
               {1, 2});
        const std::size_t other = 1 - row.deletesK;
        const Step inner = t.at[row.deletesK].edit([&](Document& d) { d.remove(k); });
        const Step outer = t.at[other].edit([&](Document& d) { d.remove(o); });
        t.send(row.kFirst ? inner : outer, {2});
        t.send(row.kFirst ? outer : inner, {2});
        t.send(inner, {other});
        t.send(outer, {row.deletesK});
        EXPECT_EQ(t.difference(), "");
        for (const Peer& p : t.at) {
            SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
            EXPECT_TRUE(p.doc.contains(e));
            EXPECT_EQ(p.doc.parent(k), std::nullopt);
            EXPECT_EQ(p.doc.sync().tombstones.at(k), g);
            EXPECT_FALSE(reachable(p.doc, k));
            EXPECT_EQ(documentDifference(p.doc, testing::reopened(p.doc)), "");
        }
    }
}

TEST(SyncComponentDelete, AComponentMovedWithinWhatOneDeleteRemovesEndsInTheSameTombstoneEverywhere) {
    // Frame L holds components H (with frame P inside) and X, each with an instance on the page.
    // Peer 0 deletes L: H and X become tombstones of their own, P stays marked in H's. Peer 1, before
    // hearing of it, moves X into P. Where the move came first the delete found X on a chain of
    // deleted layers up to H and kept it there; so X ends in H's tombstone, under P, on every peer,
    // whatever the order, and the peers that reopen the file agree.
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "delete first at peer 2" : "move first at peer 2");
        Trio t;
        NodeID l, h, p, x;
        t.send(t.at[0].edit([&](Document& d) {
            l = d.create(NodeKind::frame, "L", t.page);
            h = d.create(NodeKind::component, "H", l);
            p = d.create(NodeKind::frame, "P", h);
            x = d.create(NodeKind::component, "X", l);
            d.create(NodeKind::ellipse, "E", x);
            (void)createInstance(d, h, t.page);
            (void)createInstance(d, x, t.page);
        }),
               {1, 2});
        const Step deleted = t.at[0].edit([&](Document& d) { d.remove(l); });
        const Step moved = t.at[1].edit([&](Document& d) { d.move(x, p, std::nullopt); });
        t.send(deleteFirst ? deleted : moved, {2});
        t.send(deleteFirst ? moved : deleted, {2});
        t.send(moved, {0});
        t.send(deleted, {1});
        EXPECT_EQ(t.difference(), "");
        for (const Peer& peer : t.at) {
            SCOPED_TRACE("client " + std::to_string(peer.doc.clientID()));
            EXPECT_FALSE(peer.doc.contains(l));
            EXPECT_EQ(peer.doc.parent(h), std::nullopt);
            EXPECT_EQ(peer.doc.parent(x), p);
            EXPECT_FALSE(reachable(peer.doc, x));
            EXPECT_EQ(documentDifference(peer.doc, testing::reopened(peer.doc)), "");
        }
    }
}

TEST(SyncComponentDelete, AComponentDeletedEarlierStaysItsOwnTombstoneWhenMovedIntoOneDeletedLater) {
    // Components X and H (with frame P inside) lie in frames A and B. Peer 0 deletes A, so X is a
    // tombstone of its own, and peer 2 hears of it. Then peer 1, which has not, moves X into P while
    // peer 2 deletes B. The later delete never named X, which was out of every tree when it came: X
    // stays its own root everywhere, its place now P.
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "later delete first at peer 0" : "move first at peer 0");
        Trio t;
        NodeID a, b, h, p, x;
        t.send(t.at[0].edit([&](Document& d) {
            a = d.create(NodeKind::frame, "A", t.page);
            b = d.create(NodeKind::frame, "B", t.page);
            h = d.create(NodeKind::component, "H", b);
            p = d.create(NodeKind::frame, "P", h);
            x = d.create(NodeKind::component, "X", a);
            d.create(NodeKind::ellipse, "E", x);
            (void)createInstance(d, h, t.page);
            (void)createInstance(d, x, t.page);
        }),
               {1, 2});
        const Step first = t.at[0].edit([&](Document& d) { d.remove(a); });
        t.send(first, {2});
        const Step moved = t.at[1].edit([&](Document& d) { d.move(x, p, std::nullopt); });
        const Step later = t.at[2].edit([&](Document& d) { d.remove(b); });
        t.send(deleteFirst ? later : moved, {0});
        t.send(deleteFirst ? moved : later, {0});
        t.send(later, {1});
        t.send(first, {1});
        t.send(moved, {2});
        EXPECT_EQ(t.difference(), "");
        for (const Peer& peer : t.at) {
            SCOPED_TRACE("client " + std::to_string(peer.doc.clientID()));
            EXPECT_EQ(peer.doc.parent(x), std::nullopt);
            EXPECT_EQ(peer.doc.parent(h), std::nullopt);
            EXPECT_EQ(documentDifference(peer.doc, testing::reopened(peer.doc)), "");
        }
    }
}

TEST(SyncComponentDelete,
     AComponentDeletedOnItsOwnStaysItsOwnTombstoneWhenMovedIntoOneDeletedFromTheSameFrame) {
    // Frame L holds components X and H (with frame P inside). Peer 0 deletes X alone, and peer 2,
    // having heard of it, deletes L: both tombstones name L as their place, yet two deletes made them.
    // Peer 1, which heard of neither, moves X into P. There X was out of every tree when the delete of
    // L came, which never named it: X stays its own root everywhere, its place now P. Also when peer 0
    // saves and reopens the document between the delete and the move.
    struct Order {
        const char* name;
        bool deleteFirst;
        bool reopenBetween;
    };
    for (const Order& order : {Order{"later delete first at peer 0", true, false},
                               Order{"later delete first at peer 0, reopened before the move", true, true},
                               Order{"move first at peer 0", false, false}}) {
        SCOPED_TRACE(order.name);
        const bool deleteFirst = order.deleteFirst;
        Trio t;
        NodeID l, h, p, x;
        t.send(t.at[0].edit([&](Document& d) {
            l = d.create(NodeKind::frame, "L", t.page);
            h = d.create(NodeKind::component, "H", l);
            p = d.create(NodeKind::frame, "P", h);
            x = d.create(NodeKind::component, "X", l);
            d.create(NodeKind::ellipse, "E", x);
            (void)createInstance(d, h, t.page);
            (void)createInstance(d, x, t.page);
        }),
               {1, 2});
        const Step first = t.at[0].edit([&](Document& d) { d.remove(x); });
        t.send(first, {2});
        const Step moved = t.at[1].edit([&](Document& d) { d.move(x, p, std::nullopt); });
        const Step later = t.at[2].edit([&](Document& d) { d.remove(l); });
        t.send(deleteFirst ? later : moved, {0});
        if (order.reopenBetween)
            t.at[0].doc = testing::reopened(t.at[0].doc);
        t.send(deleteFirst ? moved : later, {0});
        t.send(first, {1});
        t.send(later, {1});
        t.send(moved, {2});
        EXPECT_EQ(t.difference(), "");
        for (const Peer& peer : t.at) {
            SCOPED_TRACE("client " + std::to_string(peer.doc.clientID()));
            EXPECT_FALSE(peer.doc.contains(l));
            EXPECT_EQ(peer.doc.parent(x), std::nullopt);
            EXPECT_EQ(peer.doc.parent(h), std::nullopt);
            EXPECT_EQ(peer.doc.sync().tombstones.at(x), p);
            EXPECT_EQ(documentDifference(peer.doc, testing::reopened(peer.doc)), "");
        }
    }
}

TEST(SyncComponentDelete, AFrameMadeAComponentWhileAPeerDeletesItEndsTheSameEverywhere) {
    // Peer 0 makes frame F (holding rectangle R) a component in place and places an instance of it;
    // peer 1, which saw a frame, deletes F meanwhile. Peer 2 merges the two in either order. The
    // deleter never had the component, so the instance shows nothing there; nor anywhere else once
    // the delete arrives.
    for (const bool madeFirst : {true, false}) {
        SCOPED_TRACE(madeFirst ? "made a component first at peer 2" : "deleted first at peer 2");
        Trio t;
        t.send(t.at[0].edit([&](Document& d) { d.create(NodeKind::rectangle, "R", t.f); }), {1, 2});
        NodeID placed;
        const Step made = t.at[0].edit([&](Document& d) {
            ASSERT_EQ(makeComponent(d, t.f), t.f);
            placed = *createInstance(d, t.f, t.page);
        });
        const Step deleted = t.at[1].edit([&](Document& d) { d.remove(t.f); });
        t.send(madeFirst ? made : deleted, {2});
        t.send(madeFirst ? deleted : made, {2});
        t.send(made, {1});
        t.send(deleted, {0});
        EXPECT_EQ(t.difference(), "");
        for (const Peer& p : t.at) {
            SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
            EXPECT_FALSE(p.doc.contains(t.f));
            EXPECT_TRUE(p.doc.contains(placed));
            EXPECT_TRUE(p.doc.children(placed).empty());
            EXPECT_EQ(documentDifference(p.doc, testing::reopened(p.doc)), "");
        }
    }
}

TEST(SyncComponentDelete, AComponentWrappedWhileAPeerDeletesItsFrameStaysItsOwnTombstoneEverywhere) {
    // Frame P in component C holds ellipse E. Peer 1 wraps E in a new component K and then deletes C,
    // keeping K in C's tombstone, marked deleted under P. Peer 0, which never heard of K, deletes P
    // meanwhile. Where that delete came first, K waited under the missing P when C's delete named it,
    // and became a tombstone of its own; so it does wherever P's delete comes last, whatever the order,
    // also across a save and reopen.
    struct Order {
        const char* name;
        std::vector<int> atPeer2; ///< 0: the delete of P, 1: the wrap, 2: the delete of C
        bool reopenPeer1BeforeTheDeleteOfP;
    };
    for (const Order& order : {
             Order{"wrap, delete of C, delete of P", {1, 2, 0}, false},
             Order{"wrap, delete of P, delete of C", {1, 0, 2}, false},
             Order{"delete of P, wrap, delete of C", {0, 1, 2}, true},
         }) {
        SCOPED_TRACE(order.name);
        Trio t;
        NodeID p, e;
        t.send(t.at[0].edit([&](Document& d) {
            p = d.create(NodeKind::frame, "P", t.c);
            e = d.create(NodeKind::ellipse, "E", p);
        }),
               {1, 2});
        NodeID k;
        const Step wrapped = t.at[1].edit([&](Document& d) { k = *makeComponent(d, e); });
        const Step deletedC = t.at[1].edit([&](Document& d) { d.remove(t.c); });
        const Step deletedP = t.at[0].edit([&](Document& d) { d.remove(p); });
        const std::vector<const Step*> steps{&deletedP, &wrapped, &deletedC};
        for (const int i : order.atPeer2)
            t.send(*steps[static_cast<std::size_t>(i)], {2});
        if (order.reopenPeer1BeforeTheDeleteOfP)
            t.at[1].doc = testing::reopened(t.at[1].doc);
        t.send(deletedP, {1});
        t.send(wrapped, {0});
        t.send(deletedC, {0});

        EXPECT_EQ(t.difference(), "");
        for (const Peer& peer : t.at) {
            SCOPED_TRACE("client " + std::to_string(peer.doc.clientID()));
            EXPECT_FALSE(peer.doc.contains(p));
            EXPECT_FALSE(peer.doc.contains(e));
            ASSERT_TRUE(peer.doc.contains(k));
            EXPECT_EQ(peer.doc.parent(k), std::nullopt);
            EXPECT_EQ(peer.doc.sync().tombstones.at(k), p);
            EXPECT_EQ(documentDifference(peer.doc, testing::reopened(peer.doc)), "");
        }
    }
}

TEST(SyncComponentDelete, ALayerMovedBetweenComponentsOfOneDeleteStaysDeletedInItsNewPlaceEverywhere) {
    // Frame F holds components K1 and K2; K2 holds rectangle R. Peer 1 moves R into K1 while peer 0
    // deletes what holds K1 and K2, keeping R in K2's tombstone. Where the move came first, the
    // delete found R under K1 and kept it in K1's tombstone; so it does wherever the move comes
    // second. Where K1 and K2 went with two separate deletes, the one that named R found it under K1
    // and kept it, hidden, until K1's own delete took K1 into a tombstone: R ends under K1 there too.
    struct Case {
        const char* name;
        bool oneDelete;
        bool moveFirstAtPeer2;
        bool reopenTheDeleterBeforeTheMove;
    };
    for (const Case& c : {
             Case{"one delete, move first at peer 2", true, true, false},
             Case{"one delete, delete first at peer 2", true, false, false},
             Case{"one delete, the deleter reopened before the move", true, false, true},
             Case{"two deletes, move first at peer 2", false, true, false},
             Case{"two deletes first at peer 2, the deleter reopened before the move", false, false, true},
         }) {
        SCOPED_TRACE(c.name);
        Trio t;
        NodeID k1, k2, r;
        t.send(t.at[0].edit([&](Document& d) {
            k1 = d.create(NodeKind::component, "K1", t.f);
            k2 = d.create(NodeKind::component, "K2", t.f);
            r = d.create(NodeKind::rectangle, "R", k2);
            d.create(NodeKind::ellipse, "E", k1);
        }),
               {1, 2});
        const Step moved = t.at[1].edit([&](Document& d) { d.move(r, k1, std::nullopt); });
        std::vector<Step> deletes;
        if (c.oneDelete) {
            deletes.push_back(t.at[0].edit([&](Document& d) { d.remove(t.f); }));
        } else {
            deletes.push_back(t.at[0].edit([&](Document& d) { d.remove(k2); }));
            deletes.push_back(t.at[0].edit([&](Document& d) { d.remove(k1); }));
        }
        if (c.moveFirstAtPeer2)
            t.send(moved, {2});
        for (const Step& d : deletes)
            t.send(d, {1, 2});
        if (!c.moveFirstAtPeer2)
            t.send(moved, {2});
        if (c.reopenTheDeleterBeforeTheMove)
            t.at[0].doc = testing::reopened(t.at[0].doc);
        t.send(moved, {0});

        EXPECT_EQ(t.difference(), "");
        for (const Peer& p : t.at) {
            SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
            EXPECT_FALSE(reachable(p.doc, k1));
            EXPECT_FALSE(reachable(p.doc, r));
            ASSERT_TRUE(p.doc.contains(r));
            EXPECT_EQ(p.doc.parent(r), k1);
            EXPECT_EQ(p.doc.sync().tombstones.at(r), k1);
            EXPECT_TRUE(p.doc.children(k2).empty());
            EXPECT_EQ(documentDifference(p.doc, testing::reopened(p.doc)), "");
        }
    }
}

TEST(SyncComponentDelete, ALayerMovedOutOfADeletedComponentAndOnEndsWhereItsLastMovePutsItEverywhere) {
    // Peer 0 deletes component C, keeping R1 in its tombstone. Concurrently peer 1 moves R1 out to
    // frame F, and peer 2, having seen that move, moves it on: back into C, or onto the page. The
    // delete named R1, so every peer keeps it stored out of the tree, and its last move alone says
    // where: in C's tombstone, or a hidden layer of its own under the page. Where the first move
    // reached the deleter before the second, the deleter once removed R1 and had nothing left to
    // put back.
    enum class Order { outThenOn, outReopenOn, onThenOut };
    struct Case {
        const char* name;
        bool backIntoC;
        Order atDeleter;
        bool deleteFirstAtPeer1;
    };
    for (const Case& c : {
             Case{"back into C, out then back at the deleter", true, Order::outThenOn, false},
             Case{"back into C, the deleter reopened between", true, Order::outReopenOn, true},
             Case{"back into C, back before out at the deleter", true, Order::onThenOut, true},
             Case{"onto the page, out then on at the deleter", false, Order::outThenOn, false},
             Case{"onto the page, the deleter reopened between", false, Order::outReopenOn, true},
             Case{"onto the page, on before out at the deleter", false, Order::onThenOut, false},
         }) {
        SCOPED_TRACE(c.name);
        Trio t;
        const Step deleted = t.at[0].edit([&](Document& d) { d.remove(t.c); });
        const Step out = t.at[1].edit([&](Document& d) { d.move(t.r1, t.f, std::nullopt); });
        t.send(out, {2});
        const Step on = t.at[2].edit([&](Document& d) { d.move(t.r1, c.backIntoC ? t.c : t.page, 0); });
        t.send(deleted, {2});
        if (c.deleteFirstAtPeer1) {
            t.send(deleted, {1});
            t.send(on, {1});
        } else {
            t.send(on, {1});
            t.send(deleted, {1});
        }
        const Step& first = c.atDeleter == Order::onThenOut ? on : out;
        const Step& second = c.atDeleter == Order::onThenOut ? out : on;
        t.send(first, {0});
        if (c.atDeleter == Order::outReopenOn)
            t.at[0].doc = testing::reopened(t.at[0].doc);
        t.send(second, {0});

        EXPECT_EQ(t.difference(), "");
        for (Peer& p : t.at) {
            SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
            if (!p.doc.contains(t.r1)) {
                ADD_FAILURE() << "R1 is not stored";
                continue;
            }
            EXPECT_FALSE(reachable(p.doc, t.r1));
            EXPECT_FALSE(reachable(p.doc, t.c));
            if (c.backIntoC) {
                EXPECT_EQ(p.doc.parent(t.r1), t.c);
                EXPECT_EQ(p.doc.sync().tombstones.at(t.r1), t.c);
            } else {
                EXPECT_EQ(p.doc.parent(t.r1), std::nullopt);
                EXPECT_EQ(p.doc.sync().tombstones.at(t.r1), t.page);
            }
            const Document reopened = testing::reopened(p.doc);
            EXPECT_EQ(documentDifference(p.doc, reopened), "");
            EXPECT_EQ(reopened.sync().tombstones, p.doc.sync().tombstones);
        }
    }
}

TEST(SyncComponentDelete, ALayerTakenOutOfADeletedComponentAndBackByOtherWritesEndsInItsTombstoneEverywhere) {
    // Instance J of component K lies in component C, which peer 0 deletes. Concurrently peer 1 takes
    // J out of C's chain of deleted layers (wraps it in a new component W, or moves it to frame F),
    // and peer 2 writes J's place again: having seen that, it moves J back into C; or, unaware of
    // it, it detaches J, which sends J whole, place included, under a later stamp. Every peer then
    // holds J in C's tombstone, marked deleted. The deleter got the first write before the second,
    // and where it removed J then, it had nothing for the second to put back.
    enum class Out { wrap, moveToF };
    enum class Back { moveIntoC, detach };
    struct Case {
        const char* name;
        Out out;
        Back back;
        bool reopenDeleterBetween;
    };
    for (const Case& c : {
             Case{"wrapped in W, moved back into C", Out::wrap, Back::moveIntoC, false},
             Case{"wrapped in W, detached in C", Out::wrap, Back::detach, false},
             Case{"wrapped in W, detached in C, the deleter reopened between", Out::wrap, Back::detach, true},
             Case{"moved to F, detached in C", Out::moveToF, Back::detach, false},
         }) {
        SCOPED_TRACE(c.name);
        Trio t;
        NodeID k, j;
        t.send(t.at[0].edit([&](Document& d) {
            k = d.create(NodeKind::component, "K", t.page);
            d.create(NodeKind::ellipse, "E", k);
            j = *createInstance(d, k, t.c);
        }),
               {1, 2});
        const Step deleted = t.at[0].edit([&](Document& d) { d.remove(t.c); });
        const Step out = t.at[1].edit([&](Document& d) {
            if (c.out == Out::wrap)
                ASSERT_TRUE(makeComponent(d, j));
            else
                d.move(j, t.f, std::nullopt);
        });
        // Peer 2 moves J back after the first write, or detaches it without having seen it: at the
        // same clock its client number makes its write the later one.
        if (c.back == Back::moveIntoC)
            t.send(out, {2});
        const Step back = t.at[2].edit([&](Document& d) {
            if (c.back == Back::moveIntoC)
                d.move(j, t.c, 0);
            else
                detachInstance(d, j);
        });
        if (c.back == Back::detach)
            t.send(out, {2});
        t.send(deleted, {1, 2});
        t.send(back, {1});
        t.send(out, {0});
        if (c.reopenDeleterBetween)
            t.at[0].doc = testing::reopened(t.at[0].doc);
        t.send(back, {0});

        EXPECT_EQ(t.difference(), "");
        for (const Peer& p : t.at) {
            SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
            if (!p.doc.contains(j)) {
                ADD_FAILURE() << "J is not stored";
                continue;
            }
            EXPECT_FALSE(reachable(p.doc, j));
            EXPECT_EQ(p.doc.parent(j), t.c);
            EXPECT_EQ(p.doc.sync().tombstones.at(j), t.c);
            EXPECT_EQ(p.doc.sync().tombstones, t.at[0].doc.sync().tombstones);
            const Document reopened = testing::reopened(p.doc);
            EXPECT_EQ(documentDifference(p.doc, reopened), "");
            EXPECT_EQ(reopened.sync().tombstones, p.doc.sync().tombstones);
        }
    }
}

TEST(SyncComponentDelete, ALayerNamedByADeleteLeavesWithTheNewComponentAroundItWhenThatMovesOut) {
    // Peer 1 wraps R1 of component C in a new component W and then moves W out of C; peer 0, unaware,
    // deletes C. Where the delete came first, R1 lies marked under W in C's tombstone when W's move
    // takes it out; where the move came first, the delete found R1 under W in the tree. Either way R1
    // ends hidden, a root of its own naming W, and W stays where its move put it.
    struct Case {
        const char* name;
        bool toPage;
        bool deleteFirstAtPeer2;
        bool reopenDeleterBetween;
    };
    for (const Case& c : {
             Case{"W onto the page, the delete first at peer 2", true, true, false},
             Case{"W onto the page, the delete last at peer 2", true, false, false},
             Case{"W into F, the delete first at peer 2", false, true, false},
             Case{"W into F, the deleter reopened between", false, false, true},
         }) {
        SCOPED_TRACE(c.name);
        Trio t;
        NodeID w;
        const Step deleted = t.at[0].edit([&](Document& d) { d.remove(t.c); });
        const Step wrapped = t.at[1].edit([&](Document& d) { w = *makeComponent(d, t.r1); });
        const Step moved =
            t.at[1].edit([&](Document& d) { d.move(w, c.toPage ? t.page : t.f, std::nullopt); });
        if (c.deleteFirstAtPeer2)
            t.send(deleted, {2});
        t.send(wrapped, {0, 2});
        if (c.reopenDeleterBetween)
            t.at[0].doc = testing::reopened(t.at[0].doc);
        t.send(moved, {0, 2});
        if (!c.deleteFirstAtPeer2)
            t.send(deleted, {2});
        t.send(deleted, {1});

        EXPECT_EQ(t.difference(), "");
        for (const Peer& p : t.at) {
            SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
            EXPECT_TRUE(reachable(p.doc, w));
            if (!p.doc.contains(t.r1)) {
                ADD_FAILURE() << "R1 is not stored";
                continue;
            }
            EXPECT_FALSE(reachable(p.doc, t.r1));
            EXPECT_EQ(p.doc.parent(t.r1), std::nullopt);
            EXPECT_EQ(p.doc.sync().tombstones.at(t.r1), w);
            const Document reopened = testing::reopened(p.doc);
            EXPECT_EQ(documentDifference(p.doc, reopened), "");
            EXPECT_EQ(reopened.sync().tombstones, p.doc.sync().tombstones);
        }
    }
}

TEST(SyncComponentDelete, TheDeleterBuildsTheInstancesInADeletedComponentAsThePeersThatMergeItDo) {
    // Component K holds J, an instance of C; I2 is an instance of K. Peer 0 deletes K in a step that
    // also changes C; peer 1 fills frame F meanwhile, which no component holds. K stays, as a
    // tombstone, for I2; J inside it and I2's copy of J show C as the step left it on every peer, the
    // deleter too, whose step took K out of the document while it brought the instances of C in step
    // (nothing that arrives later makes C's instances follow it again).
    struct Case {
        const char* name;
        std::function<void(Document&, const Trio&)> alsoDone; ///< in the deleting step, beside K's delete
        std::size_t layersOfC;                                ///< what J and I2's copy of J show
    };
    const std::vector<Case> cases{
        {"a layer of C deleted", [](Document& d, const Trio& t) { d.remove(t.r1); }, 1},
        {"a layer added to C", [](Document& d, const Trio& t) { d.create(NodeKind::ellipse, "E", t.c); }, 3},
    };
    for (const Case& c : cases) {
        for (const bool deleteFirst : {true, false}) {
            for (const bool reopenEach : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (deleteFirst ? ", delete first" : ", fill first") +
                             (reopenEach ? ", every peer reopened after each merge" : ""));
                Trio t;
                NodeID k, j, i2;
                t.send(t.at[0].edit([&](Document& d) {
                    k = d.create(NodeKind::component, "K", t.page);
                    j = *createInstance(d, t.c, k);
                    i2 = *createInstance(d, k, t.page);
                }),
                       {1, 2});
                const Step deleted = t.at[0].edit([&](Document& d) {
                    d.remove(k);
                    c.alsoDone(d, t);
                });
                const Step filled =
                    t.at[1].edit([&](Document& d) { d.mutate(t.f, [](Node& n) { n.fills = red; }); });
                const auto deliver = [&](const Step& s, std::size_t to) {
                    t.send(s, {to});
                    if (reopenEach)
                        t.at[to].doc = testing::reopened(t.at[to].doc);
                };
                deliver(deleteFirst ? deleted : filled, 2);
                deliver(deleteFirst ? filled : deleted, 2);
                deliver(filled, 0);
                deliver(deleted, 1);

                EXPECT_EQ(t.difference(), "");
                for (const Peer& p : t.at) {
                    SCOPED_TRACE("client " + std::to_string(p.doc.clientID()));
                    EXPECT_FALSE(reachable(p.doc, k));
                    ASSERT_TRUE(p.doc.contains(j));
                    EXPECT_EQ(p.doc.children(j).size(), c.layersOfC);
                    ASSERT_EQ(p.doc.children(i2).size(), 1U);
                    EXPECT_EQ(p.doc.children(p.doc.children(i2).front()).size(), c.layersOfC);
                    EXPECT_EQ(documentDifference(p.doc, testing::reopened(p.doc)), "");
                }
            }
        }
    }
}

TEST(SyncComponentDelete, ALayerNamedByADeleteInsideAWrapEndsARootWhenTheFrameAroundGoesForGood) {
    // Frame P lies in component C. Peer 1 places ellipse E in P, peer 0 wraps E in a new component W,
    // and peer 1, unaware of W, deletes C, naming P and E. Peer 2, which never had E, deletes P, a
    // frame it removes for good. Where P's delete came first, W waits under the missing P, in no
    // tombstone, when C's delete names E: E becomes a hidden root of its own naming W. So it does where
    // C's delete came first and kept E marked under W in C's tombstone, once P goes for good.
    struct Order {
        const char* name;
        std::vector<int> atPeer0; ///< 0: the delete of C, 1: the delete of P
        std::vector<int> atPeer1; ///< 0: the wrap, 1: the delete of P
        std::vector<int> atPeer2; ///< 0: the ellipse, 1: the wrap, 2: the delete of C
        bool reopenBetween;       ///< every peer saved and reopened after each merge
    };
    for (const Order& order : {
             Order{"C then P; wrap then P; ellipse, wrap, C", {0, 1}, {0, 1}, {0, 1, 2}, false},
             Order{"P then C; P then wrap; ellipse, C, wrap", {1, 0}, {1, 0}, {0, 2, 1}, false},
             Order{"C then P; P then wrap; ellipse, wrap, C, reopened", {0, 1}, {1, 0}, {0, 1, 2}, true},
             Order{"P then C; wrap then P; ellipse, C, wrap, reopened", {1, 0}, {0, 1}, {0, 2, 1}, true},
         }) {
        SCOPED_TRACE(order.name);
        Trio t;
        NodeID p;
        t.send(t.at[0].edit([&](Document& d) { p = d.create(NodeKind::frame, "P", t.c); }), {1, 2});
        NodeID e;
        const Step placed = t.at[1].edit([&](Document& d) { e = d.create(NodeKind::ellipse, "E", p); });
        const Step deletedP = t.at[2].edit([&](Document& d) { d.remove(p); });
        t.send(placed, {0});
        NodeID w;
        const Step wrapped = t.at[0].edit([&](Document& d) { w = *makeComponent(d, e); });
        const Step deletedC = t.at[1].edit([&](Document& d) { d.remove(t.c); });

        const auto deliver = [&](const std::vector<const Step*>& steps, const std::vector<int>& sequence,
                                 std::size_t to) {
            for (const int i : sequence) {
                t.send(*steps[static_cast<std::size_t>(i)], {to});
                if (order.reopenBetween)
                    t.at[to].doc = testing::reopened(t.at[to].doc);
            }
        };
        deliver({&deletedC, &deletedP}, order.atPeer0, 0);
        deliver({&wrapped, &deletedP}, order.atPeer1, 1);
        deliver({&placed, &wrapped, &deletedC}, order.atPeer2, 2);

        EXPECT_EQ(t.difference(), "");
        for (const Peer& peer : t.at) {
            SCOPED_TRACE("client " + std::to_string(peer.doc.clientID()));
            EXPECT_FALSE(peer.doc.contains(p));
            EXPECT_FALSE(reachable(peer.doc, w));
            ASSERT_TRUE(peer.doc.contains(e));
            EXPECT_EQ(peer.doc.parent(e), std::nullopt);
            EXPECT_EQ(peer.doc.sync().tombstones.at(e), w);
            EXPECT_EQ(documentDifference(peer.doc, testing::reopened(peer.doc)), "");
        }
    }
}

} // namespace synccomponentdeletetest
} // namespace pelto
