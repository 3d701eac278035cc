// Races between a change to the layers of an instance and a change that rebuilds them, or seems to: each
// peer merges the two in its own order and all must end with the same document.

#include "SyncPeers.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace syncinstanceracestest {

using testing::mirrorOf;
using testing::Peer;
using testing::Peers;
using testing::Step;

// Component C holds K, an instance of N swapped to M; M holds the ellipse "Other" and defines the
// boolean property "shown". I is an instance of C; K's copy in I shows M's layers.
struct SwappedSlot {
    Document doc = Document::empty();
    NodeID page, c, n, m, other, k, i;

    SwappedSlot() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        n = doc.create(NodeKind::component, "N", page);
        doc.create(NodeKind::rectangle, "Inner", n);
        m = doc.create(NodeKind::component, "M", page);
        other = doc.create(NodeKind::ellipse, "Other", m);
        doc.mutate(m, [](Node& x) {
            x.propDefs = std::vector{ComponentPropertyDef("shown", "Shown", ComponentPropertyType::boolean,
                                                          PropValue::makeBool(true))};
        });
        c = doc.create(NodeKind::component, "C", page);
        k = *createInstance(doc, n, c);
        i = *createInstance(doc, c, page);
        swapInstance(doc, mirrorOf(doc, i, k), m);
        (void)doc.takeChanges();
    }

    NodeID copyOfK(const Document& d) const { return mirrorOf(d, i, k); }
    NodeID copyOfOther(const Document& d) const { return mirrorOf(d, copyOfK(d), other); }
};

TEST(SyncInstanceRaces, AChangedOverrideSetOfASwappedInstanceKeepsTheOverridesBelowIt) {
    // One peer hides the layer below K's copy; a peer that had not seen that changes the overrides of
    // the copy itself, with a later stamp. That sends the copy's component again, unchanged: nothing
    // below the copy is rebuilt anywhere, so the hidden layer stays hidden on every peer, whichever
    // write arrived first.
    struct Case {
        const char* name;
        std::function<void(Document&, NodeID copy)> edit;
    };
    const std::vector<Case> cases{
        {"an opacity of its own",
         [](Document& d, NodeID copy) { d.mutate(copy, [](Node& x) { x.opacity = 0.5; }); }},
        {"a property value",
         [](Document& d, NodeID copy) { setProp(d, copy, "shown", PropValue::makeBool(false)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SwappedSlot s;
        Peers p(s.doc);
        const Step hide = p.at[0].edit(
            [&](Document& d) { d.mutate(s.copyOfOther(d), [](Node& x) { x.visible = false; }); });
        const Step own = p.at[2].edit([&](Document& d) { c.edit(d, s.copyOfK(d)); });
        ASSERT_LT(hide.batch->stamp, own.batch->stamp);
        p.send(own, {0, 1});
        p.send(hide, {1, 2});
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& layer = *peer.doc.find(s.copyOfOther(peer.doc));
            EXPECT_FALSE(layer.visible) << "client " << peer.doc.clientID();
            EXPECT_TRUE(layer.overrides->contains("visible")) << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncInstanceRaces, ACopyThatChoseAnotherComponentFollowsItsSourceDetachedMeanwhile) {
    // One peer detaches K inside C, so that K's copy in I becomes a plain frame; a peer that had not
    // seen that makes the copy show another component, by a swap or through a property. Wherever the
    // detach arrives last, the copy ends a frame that shows no component, as on the detaching peer.
    struct Case {
        const char* name;
        std::function<void(Document&, const SwappedSlot&)> choose;
    };
    const std::vector<Case> cases{
        {"a swap of the copy", [](Document& d, const SwappedSlot& s) { swapInstance(d, s.copyOfK(d), s.n); }},
        {"a property of C bound to K's component",
         [](Document& d, const SwappedSlot& s) {
             d.mutate(s.c, [&](Node& x) {
                 x.propDefs = std::vector{ComponentPropertyDef(
                     "icon", "Icon", ComponentPropertyType::instanceSwap, PropValue::makeNode(s.n))};
             });
             d.mutate(s.k, [](Node& x) {
                 x.propRefs = std::map<std::string, std::string>{{"mainComponent", "icon"}};
             });
             syncInstance(d, s.i);
             setProp(d, s.i, "icon", PropValue::makeNode(s.m));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SwappedSlot s;
        Peers p(s.doc);
        const Step detach = p.at[1].edit([&](Document& d) { detachInstance(d, s.k); });
        const Step choose = p.at[0].edit([&](Document& d) { c.choose(d, s); });
        p.send(choose, {1, 2});
        p.send(detach, {0, 2});
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(s.copyOfK(peer.doc));
            EXPECT_EQ(copy.kind, NodeKind::frame) << "client " << peer.doc.clientID();
            EXPECT_FALSE(copy.componentID.has_value()) << "client " << peer.doc.clientID();
            EXPECT_FALSE(copy.overrides->contains("component")) << "client " << peer.doc.clientID();
        }
    }
}

// Component C holds the slot S, an instance of N bound to C's instance-swap property "icon", and J, an
// instance of B, whose slot T is bound to B's property "icon" in the same way. N holds the rectangle
// "Inner"; M holds an ellipse. I is an instance of C.
struct PropertySlots {
    Document doc = Document::empty();
    NodeID page, n, inner, m, b, t, c, s, j, i;

    PropertySlots() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        n = doc.create(NodeKind::component, "N", page);
        inner = doc.create(NodeKind::rectangle, "Inner", n);
        m = doc.create(NodeKind::component, "M", page);
        doc.create(NodeKind::ellipse, "Other", m);
        const auto iconProperty = [&](NodeID component, NodeID slot) {
            doc.mutate(component, [&](Node& x) {
                x.propDefs = std::vector{ComponentPropertyDef(
                    "icon", "Icon", ComponentPropertyType::instanceSwap, PropValue::makeNode(n))};
            });
            doc.mutate(slot, [](Node& x) {
                x.propRefs = std::map<std::string, std::string>{{"mainComponent", "icon"}};
            });
        };
        b = doc.create(NodeKind::component, "B", page);
        t = *createInstance(doc, n, b);
        iconProperty(b, t);
        c = doc.create(NodeKind::component, "C", page);
        s = *createInstance(doc, n, c);
        iconProperty(c, s);
        j = *createInstance(doc, b, c);
        i = *createInstance(doc, c, page);
        (void)doc.takeChanges();
    }
};

TEST(SyncInstanceRaces, AnOverrideMadeBeforeAPropertyChoosesAnotherComponentAndBackIsGoneOnEveryPeer) {
    // One peer fills a layer of a slot's copy in I while another sets the property that chooses the
    // slot's component to M and back to N. The choices are the later writes: a peer that merged the
    // fill first loses it with the layers the first choice replaced, so the peer that chose, merging
    // the fill last, must not bring it back. The slot's copy in I shows the choice made on I itself,
    // or the one made on J inside C, which reaches J's copy in I through synchronisation alone.
    struct Case {
        const char* name;
        std::function<NodeID(const PropertySlots&)> chooser;
        std::function<NodeID(const Document&, const PropertySlots&)> slotCopy;
    };
    const std::vector<Case> cases{
        {"chosen on the instance", [](const PropertySlots& f) { return f.i; },
         [](const Document& d, const PropertySlots& f) { return mirrorOf(d, f.i, f.s); }},
        {"chosen inside the component", [](const PropertySlots& f) { return f.j; },
         [](const Document& d, const PropertySlots& f) {
             return mirrorOf(d, mirrorOf(d, f.i, f.j), mirrorOf(d, f.j, f.t));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertySlots f;
        Peers p(f.doc);
        // The slot's copy shows one layer, the copy of N's or M's.
        const auto innerCopy = [&](const Document& d) {
            const std::vector<NodeID> shown = d.children(c.slotCopy(d, f));
            return shown.size() == 1 ? shown.front() : NodeID(0);
        };
        const std::vector<Paint> red{Paint::solid({1, 0, 0, 1}, 1)};
        const Step fill =
            p.at[0].edit([&](Document& d) { d.mutate(innerCopy(d), [&](Node& x) { x.fills = red; }); });
        const Step away =
            p.at[2].edit([&](Document& d) { setProp(d, c.chooser(f), "icon", PropValue::makeNode(f.m)); });
        const Step back =
            p.at[2].edit([&](Document& d) { setProp(d, c.chooser(f), "icon", PropValue::makeNode(f.n)); });
        p.send(fill, {1});
        p.send(away, {0, 1});
        p.send(back, {0, 1});
        p.send(fill, {2});
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(innerCopy(peer.doc));
            EXPECT_FALSE(copy.overrides->contains("fills")) << "client " << peer.doc.clientID();
        }
    }
}

// Component C holds the rectangles R1 and R2 and the frame G; I is an instance of C.
struct Rearranged {
    Document doc = Document::empty();
    NodeID page, c, r1, r2, g, i;

    Rearranged() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        c = doc.create(NodeKind::component, "C", page);
        r1 = doc.create(NodeKind::rectangle, "R1", c);
        r2 = doc.create(NodeKind::rectangle, "R2", c);
        g = doc.create(NodeKind::frame, "G", c);
        i = *createInstance(doc, c, page);
        (void)doc.takeChanges();
    }
};

// Component C holds K, an instance of N (rectangle "Inner"); M holds the ellipse "Other". I is an
// instance of C, whose copy of K carries the name "Slot" of its own.
struct NestedSlot {
    Document doc = Document::empty();
    NodeID page, n, inner, m, c, k, i;

    NestedSlot() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        n = doc.create(NodeKind::component, "N", page);
        inner = doc.create(NodeKind::rectangle, "Inner", n);
        m = doc.create(NodeKind::component, "M", page);
        doc.create(NodeKind::ellipse, "Other", m);
        c = doc.create(NodeKind::component, "C", page);
        k = *createInstance(doc, n, c);
        i = *createInstance(doc, c, page);
        doc.mutate(copyOfK(doc), [](Node& x) { x.name = "Slot"; });
        (void)doc.takeChanges();
    }

    NodeID copyOfK(const Document& d) const { return mirrorOf(d, i, k); }
};

TEST(SyncInstanceRaces, ConcurrentChangesToOneOverrideSetBothStand) {
    // Peer 0 swaps K's copy to M, which adds "component" to the copy's overrides. Peer 2, which had
    // not seen the swap, fills the copy's Inner and then changes the copy's override set too, under
    // a later stamp. Each key follows the last write that touched it: the swap stands everywhere,
    // and no peer keeps an Inner the others rebuilt. (Taking the whole set from the later write
    // dropped "component": peer 0 rebuilt Inner without its fill, peer 2 kept its own.)
    struct Case {
        const char* name;
        std::function<void(Document&, NodeID copy)> edit;
        std::set<std::string> overrides; ///< of K's copy at the end
    };
    const std::vector<Case> cases{
        {"a new opacity",
         [](Document& d, NodeID copy) { d.mutate(copy, [](Node& x) { x.opacity = 0.5; }); },
         {"component", "name", "opacity"}},
        {"a reset of what it overrode",
         [](Document& d, NodeID copy) { resetOverrides(d, copy); },
         {"component"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NestedSlot s;
        Peers p(s.doc);
        const Step swap = p.at[0].edit([&](Document& d) { swapInstance(d, s.copyOfK(d), s.m); });
        const Step fill = p.at[2].edit([&](Document& d) {
            d.mutate(mirrorOf(d, s.copyOfK(d), mirrorOf(d, s.k, s.inner)), [](Node& x) {
                x.fills = std::vector<Paint>{Paint::solid({0, 0.5, 1, 1}, 1)};
            });
        });
        const Step own = p.at[2].edit([&](Document& d) { c.edit(d, s.copyOfK(d)); });
        ASSERT_LT(swap.batch->stamp, own.batch->stamp);
        p.send(swap, {1});
        p.send(fill, {0, 1});
        p.send(own, {0, 1});
        p.send(swap, {2});
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(s.copyOfK(peer.doc));
            EXPECT_EQ(copy.componentID, s.m) << "client " << peer.doc.clientID();
            EXPECT_EQ(*copy.overrides, c.overrides) << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncInstanceRaces, AKeptGroupWrittenLaterDecidesWhetherTheInstanceOverridesIt) {
    // An instance sends its property values whether it overrides them or not. Peer 1 sets a property
    // of I (so I overrides "propValues"); peer 2, which had not seen that, swaps I, which writes the
    // values afresh under a later stamp without overriding them. The later write decides on every
    // peer, which needs the set to travel with it.
    NestedSlot s;
    for (NodeID component : {s.c, s.m}) {
        s.doc.mutate(component, [](Node& x) {
            x.propDefs = std::vector{ComponentPropertyDef("shown", "Shown", ComponentPropertyType::boolean,
                                                          PropValue::makeBool(true))};
        });
    }
    (void)s.doc.takeChanges();
    Peers p(s.doc);
    const Step set = p.at[1].edit([&](Document& d) { setProp(d, s.i, "shown", PropValue::makeBool(false)); });
    const Step swap = p.at[2].edit([&](Document& d) { swapInstance(d, s.i, s.m); });
    ASSERT_LT(set.batch->stamp, swap.batch->stamp);
    p.send(set, {0, 2});
    p.send(swap, {0, 1});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at)
        EXPECT_FALSE(peer.doc.find(s.i)->overrides->contains("propValues"))
            << "client " << peer.doc.clientID();
}

TEST(SyncInstanceRaces, TwoSwapsToOneComponentKeepWhatTheLaterCarriedAcross) {
    // Clients 7 and 11 each change R1's copy in I and swap I to M, which holds a layer named R1 too:
    // each swap carries its own sender's override across. The later swap's layers stand everywhere,
    // with only what it carried; the peer that made the earlier one builds them again.
    testing::ComponentBase base;
    const NodeID m = base.doc.create(NodeKind::component, "M", base.page);
    const NodeID r1InM = base.doc.create(NodeKind::rectangle, "R1", m);
    (void)base.doc.takeChanges();
    Peers p(base.doc);
    const Step first = p.at[0].edit([&](Document& d) {
        d.mutate(mirrorOf(d, base.i, base.r1), [](Node& n) { n.opacity = 0.5; });
        swapInstance(d, base.i, m);
    });
    const Step later = p.at[2].edit([&](Document& d) {
        d.mutate(mirrorOf(d, base.i, base.r1), [](Node& n) { n.visible = false; });
        swapInstance(d, base.i, m);
    });
    ASSERT_LT(first.batch->stamp, later.batch->stamp);
    p.send(first, {1, 2});
    p.send(later, {0, 1});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at) {
        const Node& copy = *peer.doc.find(mirrorOf(peer.doc, base.i, r1InM));
        EXPECT_EQ(*copy.overrides, std::set<std::string>{"visible"}) << "client " << peer.doc.clientID();
        EXPECT_EQ(copy.opacity, 1) << "client " << peer.doc.clientID();
    }
}

TEST(SyncInstanceRaces, AnOverrideStampedAfterSwapsItsSenderHadNotSeenIsGoneOnEveryPeer) {
    // Client 11 swaps I to M and back to C; client 7, which has not heard of the swaps but has made
    // more steps, fills R1's copy in I under a later stamp. When the swaps reach client 7 they build
    // I's layers afresh, without the fill; so every peer that merges the fill after them drops it,
    // whatever its stamp, instead of applying it to layers client 7 no longer has.
    for (const bool thirdFirst : {true, false}) {
        SCOPED_TRACE(thirdFirst ? "client 9 merges the fill first" : "client 9 merges the swaps first");
        testing::ComponentBase base;
        const NodeID m = base.doc.create(NodeKind::component, "M", base.page);
        base.doc.create(NodeKind::ellipse, "E", m);
        (void)base.doc.takeChanges();
        Peers p(base.doc);
        std::vector<Step> renames;
        for (const char* name : {"F1", "F2", "F3"})
            renames.push_back(
                p.at[0].edit([&](Document& d) { d.mutate(base.f, [&](Node& n) { n.name = name; }); }));
        const std::vector<Paint> red{Paint::solid({1, 0, 0, 1}, 1)};
        const Step fill = p.at[0].edit(
            [&](Document& d) { d.mutate(mirrorOf(d, base.i, base.r1), [&](Node& n) { n.fills = red; }); });
        const Step away = p.at[2].edit([&](Document& d) { swapInstance(d, base.i, m); });
        const Step back = p.at[2].edit([&](Document& d) { swapInstance(d, base.i, base.c); });
        ASSERT_LT(back.batch->stamp, fill.batch->stamp);
        for (const Step& r : renames)
            p.send(r, {1, 2});
        if (thirdFirst)
            p.send(fill, {1});
        p.send(away, {0, 1});
        p.send(back, {0, 1});
        if (!thirdFirst)
            p.send(fill, {1});
        p.send(fill, {2});
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(mirrorOf(peer.doc, base.i, base.r1));
            EXPECT_FALSE(copy.overrides->contains("fills")) << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncInstanceRaces, TwoSwapsToOneComponentInsideAComponentKeepTheOverridesOfItsCopies) {
    // Component D holds K, an instance of N; J is an instance of D. Clients 7 and 11 both swap K to M
    // (ellipse E); client 9 merges client 7's swap, fades E's copy in J, then merges client 11's later
    // swap. That swap leaves K's own layers as it carried them, but the copies of them in J keep their
    // identity and the fade, on every peer.
    Document doc = Document::empty();
    doc.setClientID(1);
    const NodeID page = doc.addPage("Page 1");
    const NodeID n = doc.create(NodeKind::component, "N", page);
    doc.create(NodeKind::rectangle, "R", n);
    const NodeID m = doc.create(NodeKind::component, "M", page);
    const NodeID e = doc.create(NodeKind::ellipse, "E", m);
    const NodeID d = doc.create(NodeKind::component, "D", page);
    const NodeID k = *createInstance(doc, n, d);
    const NodeID j = *createInstance(doc, d, page);
    (void)doc.takeChanges();
    Peers p(doc);
    const Step first = p.at[0].edit([&](Document& w) { swapInstance(w, k, m); });
    const Step later = p.at[2].edit([&](Document& w) { swapInstance(w, k, m); });
    ASSERT_LT(first.batch->stamp, later.batch->stamp);
    p.send(first, {1, 2});
    const Step fade = p.at[1].edit([&](Document& w) {
        w.mutate(mirrorOf(w, mirrorOf(w, j, k), mirrorOf(w, k, e)), [](Node& x) { x.opacity = 0.5; });
    });
    p.send(fade, {0, 2});
    p.send(later, {0, 1});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at) {
        const Document& w = peer.doc;
        EXPECT_EQ(w.find(mirrorOf(w, mirrorOf(w, j, k), mirrorOf(w, k, e)))->opacity, 0.5)
            << "client " << w.clientID();
    }
}

TEST(SyncInstanceRaces, AMoveInsideAComponentAgainstAReorderEndsTheSameInEveryOrder) {
    // One peer moves R1 into G, another reorders C's children, a third fills I's copy of a layer of C.
    // Every peer merges the other two batches in either order. (Left out: the reorder of R1 itself
    // with a fill of R1's copy. Where the reorder wins, R1 stays in C, but the mover rebuilt R1's copy
    // under G's copy and cannot find the copy the fill names until the reorder arrives: the fill
    // stays only on the peers that merged it after the reorder.)
    struct Case {
        const char* name;
        std::function<void(Document&, const Rearranged&)> reorder;
        std::function<NodeID(const Rearranged&)> filled;
    };
    const std::vector<Case> cases{
        {"R2 reordered, R2's copy filled", [](Document& d, const Rearranged& f) { d.reorder(f.r2, 0); },
         [](const Rearranged& f) { return f.r2; }},
        {"R1 reordered, R2's copy filled", [](Document& d, const Rearranged& f) { d.reorder(f.r1, 2); },
         [](const Rearranged& f) { return f.r2; }},
        {"R2 reordered, R1's copy filled", [](Document& d, const Rearranged& f) { d.reorder(f.r2, 0); },
         [](const Rearranged& f) { return f.r1; }},
        {"G reordered, R2's copy filled", [](Document& d, const Rearranged& f) { d.reorder(f.g, 0); },
         [](const Rearranged& f) { return f.r2; }},
    };
    const std::vector<Paint> red{Paint::solid({1, 0, 0, 1}, 1)};
    for (const Case& c : cases) {
        for (int order = 0; order < 8; ++order) {
            SCOPED_TRACE(std::string(c.name) + ", order " + std::to_string(order));
            const Rearranged f;
            Peers p(f.doc);
            const Step move = p.at[0].edit([&](Document& d) { d.move(f.r1, f.g, std::nullopt); });
            const Step reorder = p.at[1].edit([&](Document& d) { c.reorder(d, f); });
            const Step fill = p.at[2].edit([&](Document& d) {
                d.mutate(mirrorOf(d, f.i, c.filled(f)), [&](Node& x) { x.fills = red; });
            });
            const Step* steps[] = {&move, &reorder, &fill};
            for (std::size_t q = 0; q < 3; ++q) {
                const bool flip = (order >> q) & 1;
                const Step& first = *steps[(q + (flip ? 2 : 1)) % 3];
                const Step& second = *steps[(q + (flip ? 1 : 2)) % 3];
                p.send(first, {q});
                p.send(second, {q});
            }
            EXPECT_EQ(p.difference(), "");
        }
    }
}

} // namespace syncinstanceracestest
} // namespace pelto
