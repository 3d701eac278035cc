// Components and their instances on several peers: every peer builds the layers of its instances for
// itself, under ids of its own, and all must still end with the same document.

#include "SyncPeers.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace syncinstancestest {

using testing::describe;
using testing::documentDifference;
using testing::keysOf;
using testing::mirrorOf;
using testing::Peer;
using testing::Peers;
using testing::Step;
using testing::treeProblem;

const std::vector<Paint> red{Paint::solid({1, 0, 0, 1}, 1)};

using Base = testing::ComponentBase;

TEST(SyncInstances, ComponentChangesReachTheInstancesOfEveryPeer) {
    struct Case {
        const char* name;
        std::function<void(Document&, const Base&)> edit;
    };
    const std::vector<Case> cases{
        {"a fill", [](Document& d, const Base& b) { d.mutate(b.r1, [](Node& n) { n.fills = red; }); }},
        {"a new layer", [](Document& d, const Base& b) { d.create(NodeKind::ellipse, "E", b.c, 1); }},
        {"a deleted layer", [](Document& d, const Base& b) { d.remove(b.r1); }},
        {"a layer moved out", [](Document& d, const Base& b) { d.move(b.r2, b.f, std::nullopt); }},
        {"a layer moved in",
         [](Document& d, const Base& b) { d.move(d.create(NodeKind::text, "T", b.f), b.c, 0); }},
        {"a new order", [](Document& d, const Base& b) { d.reorder(b.r2, 0); }},
    };
    for (const Case& c : cases) {
        const Base b;
        Peers p(b.doc);
        p.send(p.at[0].edit([&](Document& d) { c.edit(d, b); }), {1, 2});
        EXPECT_EQ(p.difference(), "") << c.name;
        const Document& there = p.at[1].doc;
        EXPECT_EQ(there.children(b.i).size(), there.children(b.c).size()) << c.name;
    }
}

TEST(SyncInstances, EveryComponentAroundAChangedInstanceFollows) {
    // Component D holds component E, which holds an instance of C; D has an instance on the page. A
    // change in C reaches the copy in D's instance however the set names them and whatever their ids.
    struct Case {
        const char* name;
        std::function<std::set<NodeID>(NodeID c, NodeID d, NodeID e)> components;
    };
    const std::vector<Case> cases{
        {"the changed component", [](NodeID c, NodeID, NodeID) { return std::set{c}; }},
        {"with the outer one, taken first",
         [](NodeID c, NodeID d, NodeID) {
             return std::set{c, d};
         }},
        {"all three",
         [](NodeID c, NodeID d, NodeID e) {
             return std::set{c, d, e};
         }},
    };
    for (const Case& k : cases) {
        const Base b;
        Document doc = b.doc;
        const NodeID d = doc.create(NodeKind::component, "D", b.page);
        const NodeID e = doc.create(NodeKind::component, "E", d);
        const NodeID inE = *createInstance(doc, b.c, e);
        const NodeID outer = *createInstance(doc, d, b.page);
        doc.mutate(b.r1, [](Node& n) { n.opacity = 0.25; });
        syncInstances(doc, k.components(b.c, d, e));
        const NodeID copyOfE = mirrorOf(doc, outer, e);
        const NodeID copyOfInstance = mirrorOf(doc, copyOfE, inE);
        const NodeID copyOfR1 = mirrorOf(doc, copyOfInstance, mirrorOf(doc, inE, b.r1));
        EXPECT_EQ(doc.find(copyOfR1)->opacity, 0.25) << k.name;
    }
}

TEST(SyncInstances, MirrorsOfLayersWithEqualKeysTakeTheSameKeysEverywhere) {
    // Peers that insert at one place at the same time leave two layers with one key, ordered by id.
    // An instance that mirrored one of them before the other arrived holds mirrors whose ids run the
    // other way; it must still end with the keys of an instance made afterwards.
    const Base b;
    Document doc = b.doc;
    doc.setClientID(9);
    const NodeID second = doc.create(NodeKind::ellipse, "Second", b.c);
    const NodeID early = *createInstance(doc, b.c, b.page);
    doc.setClientID(7);
    const NodeID twin = doc.create(NodeKind::ellipse, "Twin", b.c);
    doc.mutate(twin, [&](Node& n) { n.position = doc.find(second)->position; });
    ASSERT_EQ(doc.children(b.c).back(), second) << "the twin's smaller id puts it first";
    doc.setClientID(9); // the twin's mirror gets a larger id than the mirror of the second
    syncInstances(doc, {b.c});
    const NodeID late = *createInstance(doc, b.c, b.page);
    ASSERT_EQ(doc.children(early).size(), 4u);
    EXPECT_EQ(keysOf(doc, doc.children(early)), keysOf(doc, doc.children(late)));
    EXPECT_EQ(treeProblem(doc), "");
}

TEST(SyncInstances, MirrorsFollowTheGroupsNoOneOverrides) {
    struct Case {
        const char* field;
        std::function<void(Node&)> change;
        std::function<bool(const Node&, const Node&)> same;
    };
    const std::vector<Case> cases{
        {"flowName", [](Node& n) { n.flowName = "Flow"; },
         [](const Node& a, const Node& m) { return a.flowName == m.flowName; }},
        {"componentDescription", [](Node& n) { n.componentDescription = "About"; },
         [](const Node& a, const Node& m) { return a.componentDescription == m.componentDescription; }},
        {"background",
         [](Node& n) {
             n.background = RGBA{0.5, 0.5, 0.5, 1};
         },
         [](const Node& a, const Node& m) { return a.background == m.background; }},
    };
    for (const Case& c : cases) {
        const Base b;
        Document doc = b.doc;
        doc.mutate(b.r1, c.change);
        syncInstances(doc, {b.c});
        EXPECT_TRUE(c.same(*doc.find(b.r1), *doc.find(mirrorOf(doc, b.i, b.r1)))) << c.field;
    }
}

TEST(SyncInstances, AChangedOverrideSetCarriesTheValuesItKeeps) {
    // Client 9 overrides the fills of R1's copy in I; client 7, having seen that, resets the copy,
    // which takes the component's fills again; client 9, before hearing of the reset, overrides the
    // copy's opacity too, later. Its set {fills, opacity} is the last written, so the fills stay
    // overridden everywhere; the peers that applied the reset hold the component's fills under that
    // key unless client 9's write carries its fills again.
    const Base b;
    Peers p(b.doc);
    const auto copyOfR1 = [&](const Document& d) { return mirrorOf(d, b.i, b.r1); };
    const Step filled =
        p.at[1].edit([&](Document& d) { d.mutate(copyOfR1(d), [](Node& n) { n.fills = red; }); });
    p.send(filled, {0, 2});
    const Step reset = p.at[0].edit([&](Document& d) { resetOverrides(d, copyOfR1(d)); });
    p.send(reset, {2});
    const Step faded =
        p.at[1].edit([&](Document& d) { d.mutate(copyOfR1(d), [](Node& n) { n.opacity = 0.5; }); });
    ASSERT_LT(reset.batch->stamp, faded.batch->stamp);
    p.send(faded, {0, 2});
    p.send(reset, {1});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at) {
        const Node& copy = *peer.doc.find(copyOfR1(peer.doc));
        EXPECT_EQ(*copy.fills, red) << "client " << peer.doc.clientID();
        EXPECT_EQ(*copy.overrides, (std::set<std::string>{"fills", "opacity"}))
            << "client " << peer.doc.clientID();
    }
}

TEST(SyncInstances, AnInstanceKeepsItsOwnPropertyBindings) {
    // The nested instance in C is bound to C's property "icon": synchronising it with its own component
    // must not take that component's bindings instead.
    const Base b;
    Document doc = b.doc;
    const NodeID icon = doc.create(NodeKind::component, "Icon", b.page);
    const NodeID star = doc.create(NodeKind::component, "Star", b.page);
    doc.create(NodeKind::star, "S", star);
    const NodeID slot = *createInstance(doc, icon, b.c);
    doc.mutate(b.c, [&](Node& n) {
        n.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                      PropValue::makeNode(icon))};
    });
    doc.mutate(slot, [](Node& n) {
        n.propRefs = std::map<std::string, std::string>{{"mainComponent", "icon"}};
    });
    syncInstances(doc, {icon, b.c});
    EXPECT_EQ(*doc.find(slot)->propRefs, (std::map<std::string, std::string>{{"mainComponent", "icon"}}));

    setProp(doc, b.i, "icon", PropValue::makeNode(star));
    const NodeID copy = mirrorOf(doc, b.i, slot);
    EXPECT_EQ(doc.find(copy)->componentID, star);
    syncInstances(doc, {icon, b.c});
    EXPECT_EQ(doc.find(copy)->componentID, star) << "the choice holds through later synchronisations";
}

// An instance K of component N placed in C, with one layer of the copy of K in I overridden.
struct Nested {
    Base b;
    NodeID n, inN, k, copyOfK, deep;

    Nested() {
        Document& doc = b.doc;
        n = doc.create(NodeKind::component, "N", b.page);
        inN = doc.create(NodeKind::ellipse, "Inner", n);
        k = *createInstance(doc, n, b.c);
        syncInstances(doc, {b.c});
        copyOfK = mirrorOf(doc, b.i, k);
        deep = mirrorOf(doc, copyOfK, mirrorOf(doc, k, inN));
        doc.mutate(deep, [](Node& x) { x.fills = red; });
        (void)doc.takeChanges();
    }
};

TEST(SyncInstances, OverridesInsideNestedInstancesTravel) {
    // The copy of a nested instance mirrors layers each peer built for itself; a reference names them
    // by the component layers they finally mirror, which every peer shares.
    const Nested s;
    Peers p(s.b.doc);
    const Step step = p.at[1].edit([&](Document& d) { d.mutate(s.deep, [](Node& x) { x.opacity = 0.5; }); });
    ASSERT_TRUE(step.batch);
    const NodeRef r = s.b.doc.contains(s.deep) ? *DocumentSync::ref(p.at[1].doc, s.deep) : NodeRef{};
    EXPECT_EQ(r.path, (std::vector{s.k, s.inN}));
    Document other = p.at[2].doc;
    const NodeID rebuilt = *createInstance(other, s.b.c, s.b.page); // another copy, other ids
    EXPECT_NE(DocumentSync::resolve(other, NodeRef{rebuilt, r.path}), std::nullopt);
    p.send(step, {0, 2});
    EXPECT_EQ(p.difference(), "");
    EXPECT_EQ(p.at[0].doc.find(s.deep)->opacity, 0.5);
}

TEST(SyncInstances, ANestedSwapLeavesThePropertyValuesItMirrorsEverywhere) {
    // K (in C) shows N, which defines "shown", set to false on K; peer 0 swaps K's copy in C's
    // instance to M, which defines "label" and "shown". The copy's values follow K's, as every
    // synchronisation of the instance puts them back: rebuilt from M's definitions on the swapping
    // peer alone, they would differ from the peers' until the next one there.
    const ComponentPropertyDef shown("shown", "Shown", ComponentPropertyType::boolean,
                                     PropValue::makeBool(true));
    const ComponentPropertyDef label("label", "Label", ComponentPropertyType::text,
                                     PropValue::makeString("L"));
    Nested s;
    s.b.doc.mutate(s.n, [&](Node& x) { x.propDefs = std::vector{shown}; });
    s.b.doc.mutate(s.k, [&](Node& x) { x.propValues.write()["shown"] = PropValue::makeBool(false); });
    syncInstances(s.b.doc, {s.b.c});
    const NodeID m = s.b.doc.create(NodeKind::component, "M", s.b.page);
    s.b.doc.create(NodeKind::rectangle, "Box", m);
    s.b.doc.mutate(m, [&](Node& x) { x.propDefs = std::vector{shown, label}; });
    (void)s.b.doc.takeChanges();
    Peers p(s.b.doc);
    const Step swap = p.at[0].edit([&](Document& d) { swapInstance(d, s.copyOfK, m); });
    ASSERT_TRUE(swap.batch);
    p.send(swap, {1, 2});
    EXPECT_EQ(p.difference(), "");
    const std::map<std::string, PropValue> mirrored{{"shown", PropValue::makeBool(false)}};
    for (Peer& peer : p.at) {
        EXPECT_EQ(peer.doc.find(s.copyOfK)->componentID, m) << "client " << peer.doc.clientID();
        EXPECT_EQ(*peer.doc.find(s.copyOfK)->propValues, mirrored) << "client " << peer.doc.clientID();
        syncInstance(peer.doc, s.b.i);
        EXPECT_EQ(*peer.doc.find(s.copyOfK)->propValues, mirrored) << "client " << peer.doc.clientID();
    }
}

TEST(SyncInstances, ASwapOfANestedInstanceAPropertyChoosesEndsWithThePropertysChoiceEverywhere) {
    // K, an instance of N inside C, shows the component C's property "icon" chooses (N). Peer 0 swaps
    // K's copy in C's instance to M by hand; every synchronisation of the instance puts the
    // property's choice back, on the peers as they merge the swap, so it does on peer 0 at once.
    Base b;
    Document& doc = b.doc;
    const NodeID n = doc.create(NodeKind::component, "N", b.page);
    doc.create(NodeKind::ellipse, "Dot", n);
    const NodeID m = doc.create(NodeKind::component, "M", b.page);
    doc.create(NodeKind::rectangle, "Box", m);
    const NodeID k = *createInstance(doc, n, b.c);
    doc.mutate(b.c, [&](Node& x) {
        x.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                      PropValue::makeNode(n))};
    });
    doc.mutate(k, [](Node& x) { x.propRefs.write()["mainComponent"] = "icon"; });
    syncInstances(doc, {b.c});
    const NodeID copyOfK = mirrorOf(doc, b.i, k);
    (void)doc.takeChanges();
    Peers p(doc);
    const Step swap = p.at[0].edit([&](Document& d) { swapInstance(d, copyOfK, m); });
    p.send(swap, {1, 2});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at)
        EXPECT_EQ(peer.doc.find(copyOfK)->componentID, n) << "client " << peer.doc.clientID();
}

TEST(SyncInstances, DetachedInstancesArriveWhole) {
    // The detaching peer keeps its layers; the others take them from its batch in place of their own
    // copies, overridden looks included. The nested instance that became top-level follows its own
    // component at once and keeps the overrides of its layers.
    Nested s;
    s.b.doc.mutate(s.k, [](Node& n) { n.opacity = 0.5; }); // K's look inside C, which I's copy shows
    syncInstances(s.b.doc, {s.b.c});
    Peers p(s.b.doc);
    p.send(p.at[0].edit([&](Document& d) { detachInstance(d, s.b.i); }), {1, 2});
    EXPECT_EQ(p.difference(), "");
    const Document& there = p.at[1].doc;
    EXPECT_EQ(there.find(s.b.i)->kind, NodeKind::frame);
    EXPECT_EQ(there.children(s.b.i), p.at[0].doc.children(s.b.i));
    ASSERT_TRUE(there.contains(s.copyOfK));
    ASSERT_EQ(there.find(s.copyOfK)->sourceID, s.n) << "a top-level instance now";
    EXPECT_EQ(there.find(s.copyOfK)->opacity, 1) << "N's look, not K's";
    EXPECT_EQ(*there.find(mirrorOf(there, s.copyOfK, s.inN))->fills, red);

    // An instance made after the peers parted: each built its layers under ids of its own.
    const Step made = p.at[2].edit([&](Document& d) { (void)createInstance(d, s.b.c, s.b.page); });
    p.send(made, {0, 1});
    const NodeID late = made.batch->changes.front().nodeChange()->ref.root;
    ASSERT_NE(p.at[0].doc.children(late), p.at[2].doc.children(late));
    p.send(p.at[2].edit([&](Document& d) { detachInstance(d, late); }), {0, 1});
    EXPECT_EQ(p.difference(), "");
    EXPECT_EQ(p.at[0].doc.children(late), p.at[2].doc.children(late));
}

TEST(SyncInstances, AnInstanceDetachedInsideAComponentEndsTheSameOnEveryPeer) {
    // J, an instance of N placed in C after the peers parted, holds a layer each peer built under an id
    // of its own, and so does J's copy in I, whose layer one peer fills red. Then J is detached: its
    // layer becomes part of C's design under the detaching peer's id, and the copy in I mirrors that
    // layer afresh on every peer, taking its look.
    struct Case {
        const char* name;
        std::size_t detacher;
        bool overrideFirst; ///< whether the detaching peer had merged the fill before detaching
    };
    const std::vector<Case> cases{
        {"detached by the peer that filled the copy", 1, true},
        {"detached by a peer that had merged the fill", 2, true},
        {"detached by the peer that placed J", 0, true},
        {"detached while the fill was on its way", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Nested s;
        Peers p(s.b.doc);
        NodeID j{0};
        p.send(p.at[0].edit([&](Document& d) { j = *createInstance(d, s.n, s.b.c); }), {1, 2});
        ASSERT_EQ(p.difference(), "");
        const auto copiedLayer = [&](const Document& d) {
            const std::vector<NodeID> layers = d.children(mirrorOf(d, s.b.i, j));
            return layers.size() == 1 ? layers.front() : NodeID(0);
        };
        const Step fill =
            p.at[1].edit([&](Document& d) { d.mutate(copiedLayer(d), [](Node& x) { x.fills = red; }); });
        const auto sendFrom = [&](const Step& step, std::size_t from) {
            for (std::size_t q = 0; q < p.at.size(); ++q) {
                if (q != from)
                    p.send(step, {q});
            }
        };
        if (c.overrideFirst)
            sendFrom(fill, 1);
        const Step detach = p.at[c.detacher].edit([&](Document& d) { detachInstance(d, j); });
        sendFrom(detach, c.detacher);
        if (!c.overrideFirst)
            sendFrom(fill, 1);
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const NodeID copy = copiedLayer(peer.doc);
            ASSERT_TRUE(peer.doc.contains(copy)) << "client " << peer.doc.clientID();
            const NodeID layer = *peer.doc.find(copy)->sourceID;
            EXPECT_EQ(peer.doc.find(layer)->parent, j) << "client " << peer.doc.clientID();
            EXPECT_EQ(*peer.doc.find(copy)->fills, *peer.doc.find(layer)->fills)
                << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncInstances, AnOverrideMadeBeforeASwapAwayAndBackIsGoneOnEveryPeer) {
    // One peer fills I's copy of R1 while another swaps I to M and back to C. The swaps are the later
    // writes: a peer that merged the fill first loses it with the layers the swap away replaced, so
    // the peer that swapped, merging the fill last, must not bring it back.
    Base b;
    const NodeID m = b.doc.create(NodeKind::component, "M", b.page);
    b.doc.create(NodeKind::ellipse, "Other", m);
    (void)b.doc.takeChanges();
    Peers p(b.doc);
    const Step fill =
        p.at[0].edit([&](Document& d) { d.mutate(mirrorOf(d, b.i, b.r1), [](Node& n) { n.fills = red; }); });
    const Step away = p.at[2].edit([&](Document& d) { swapInstance(d, b.i, m); });
    const Step back = p.at[2].edit([&](Document& d) { swapInstance(d, b.i, b.c); });
    p.send(fill, {1});
    p.send(away, {0, 1});
    p.send(back, {0, 1});
    p.send(fill, {2});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at) {
        const Node& copy = *peer.doc.find(mirrorOf(peer.doc, b.i, b.r1));
        EXPECT_EQ(*copy.fills, *peer.doc.find(b.r1)->fills) << "client " << peer.doc.clientID();
        EXPECT_FALSE(copy.overrides->contains("fills")) << "client " << peer.doc.clientID();
    }
}

TEST(SyncInstances, InstancesPlacedInAComponentShowTheirLayersInItsInstances) {
    // The new instance of N inside C reaches the copy of C in I with N's layers, although the batch
    // changes neither N nor anything I holds.
    const Nested s;
    Peers p(s.b.doc);
    p.send(p.at[0].edit([&](Document& d) { (void)createInstance(d, s.n, s.b.c); }), {1, 2});
    EXPECT_EQ(p.difference(), "");
    for (NodeID copy : p.at[1].doc.children(s.b.i)) {
        if (p.at[1].doc.find(copy)->kind == NodeKind::instance) {
            EXPECT_EQ(p.at[1].doc.children(copy).size(), 1u) << describe(copy);
        }
    }
}

TEST(SyncInstances, ASwappedNestedInstanceTakesTheCarriedOverridesOnEveryPeer) {
    // The swapping peer carries the overridden fill of "Inner" to M's layer of that name; the other
    // peers must first build the copy of M before they can find that layer.
    Nested s;
    const NodeID m = s.b.doc.create(NodeKind::component, "M", s.b.page);
    const NodeID inM = s.b.doc.create(NodeKind::ellipse, "Inner", m);
    (void)s.b.doc.takeChanges();
    Peers p(s.b.doc);
    p.send(p.at[0].edit([&](Document& d) { swapInstance(d, s.copyOfK, m); }), {1, 2});
    EXPECT_EQ(p.difference(), "");
    const Document& there = p.at[1].doc;
    EXPECT_EQ(*there.find(mirrorOf(there, s.copyOfK, inM))->fills, red);
}

TEST(SyncInstances, PropertiesOfNestedInstancesReachTheirLayersOnEveryPeer) {
    // N and M each show a layer bound to their property "shown". The property values of the copy of K
    // in I, set there or taken from K, must reach the layers of that copy however it was brought in
    // step: by the step itself on one peer, by the instance synchronisation of a merge on the others.
    struct Case {
        const char* name;
        std::function<void(Document&, const Nested&, NodeID m)> edit;
    };
    const PropValue hidden = PropValue::makeBool(false);
    const std::vector<Case> cases{
        {"a value set on the copy",
         [&](Document& d, const Nested& s, NodeID) { setProp(d, s.copyOfK, "shown", hidden); }},
        {"the copy swapped, K's value kept",
         [&](Document& d, const Nested& s, NodeID m) { swapInstance(d, s.copyOfK, m); }},
    };
    for (const Case& c : cases) {
        Nested s;
        Document& doc = s.b.doc;
        const auto shown = [](Document& d, NodeID component, NodeID layer) {
            d.mutate(component, [](Node& n) {
                n.propDefs = std::vector{ComponentPropertyDef(
                    "shown", "Shown", ComponentPropertyType::boolean, PropValue::makeBool(true))};
            });
            d.mutate(layer, [](Node& n) {
                n.propRefs = std::map<std::string, std::string>{{"visible", "shown"}};
            });
        };
        shown(doc, s.n, s.inN);
        const NodeID m = doc.create(NodeKind::component, "M", s.b.page);
        shown(doc, m, doc.create(NodeKind::ellipse, "Inner", m));
        syncInstances(doc, {s.n, m});
        if (std::string(c.name) != "a value set on the copy")
            setProp(doc, s.k, "shown", hidden); // K's value, which its copy in I takes
        syncInstances(doc, {s.b.c});
        (void)doc.takeChanges();

        Peers p(doc);
        p.send(p.at[0].edit([&](Document& d) { c.edit(d, s, m); }), {1, 2});
        EXPECT_EQ(p.difference(), "") << c.name;
        for (const Peer& peer : p.at) {
            const std::vector<NodeID> layers = peer.doc.children(s.copyOfK);
            ASSERT_EQ(layers.size(), 1u) << c.name;
            EXPECT_FALSE(peer.doc.find(layers.front())->visible)
                << c.name << " at client " << peer.doc.clientID();
        }
        // A later change of C brings I in step again on every peer; the value still holds.
        p.send(p.at[1].edit([&](Document& d) { d.mutate(s.b.r1, [](Node& n) { n.opacity = 0.5; }); }),
               {0, 2});
        EXPECT_EQ(p.difference(), "") << c.name << ", after a change of C";
        EXPECT_FALSE(p.at[0].doc.find(p.at[0].doc.children(s.copyOfK).front())->visible) << c.name;
    }
}

TEST(SyncInstances, AFieldOverriddenOnALayerBeatsTheBoundProperty) {
    // R1 shows or hides with C's property "shown"; the user hides R1's copy in I by hand, and changes
    // the text of a bound label. The edits stand against the property's value on every peer, also
    // after a later synchronisation.
    Base b;
    Document& doc = b.doc;
    doc.mutate(b.c, [](Node& n) {
        n.propDefs = std::vector{
            ComponentPropertyDef("shown", "Shown", ComponentPropertyType::boolean, PropValue::makeBool(true)),
            ComponentPropertyDef("label", "Label", ComponentPropertyType::text,
                                 PropValue::makeString("Label"))};
    });
    doc.mutate(b.r1, [](Node& n) { n.propRefs = std::map<std::string, std::string>{{"visible", "shown"}}; });
    const NodeID t = doc.create(NodeKind::text, "T", b.c, std::nullopt, [](Node& n) {
        n.text = Cow<TextData>(TextData(u"Text", TextStyle()));
        n.propRefs = std::map<std::string, std::string>{{"characters", "label"}};
    });
    syncInstances(doc, {b.c});
    (void)doc.takeChanges();
    Peers p(doc);
    p.send(p.at[0].edit([&](Document& d) {
        d.mutate(mirrorOf(d, b.i, b.r1), [](Node& n) { n.visible = false; });
        d.mutate(mirrorOf(d, b.i, t), [](Node& n) { n.text->write().characters = u"Mine"; });
    }),
           {1, 2});
    p.send(p.at[1].edit([&](Document& d) { d.mutate(b.r2, [](Node& n) { n.opacity = 0.5; }); }), {0, 2});
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at) {
        const Document& d = peer.doc;
        EXPECT_FALSE(d.find(mirrorOf(d, b.i, b.r1))->visible) << "client " << d.clientID();
        EXPECT_EQ((*d.find(mirrorOf(d, b.i, t))->text)->characters, u"Mine") << "client " << d.clientID();
    }
}

TEST(SyncInstances, APropertyThatChoosesTheComponentAroundItIsNotApplied) {
    // A holds the slot X, an instance of B bound to A's property "icon", whose default is A itself.
    // Applied, every copy of A would hold another copy of A through the slot, without end.
    Document doc = Document::empty();
    doc.setClientID(1);
    const NodeID page = doc.addPage("Page 1");
    const NodeID a = doc.create(NodeKind::component, "A", page);
    const NodeID b = doc.create(NodeKind::component, "B", page);
    doc.create(NodeKind::rectangle, "RB", b);
    const NodeID x = *createInstance(doc, b, a);
    doc.mutate(a, [&](Node& n) {
        n.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                      PropValue::makeNode(a))};
    });
    doc.mutate(x, [](Node& n) {
        n.propRefs = std::map<std::string, std::string>{{"mainComponent", "icon"}};
    });
    const std::optional<NodeID> i = createInstance(doc, a, page);
    ASSERT_TRUE(i);
    const NodeID copy = mirrorOf(doc, *i, x);
    EXPECT_EQ(doc.find(copy)->componentID, b);
    EXPECT_EQ(doc.children(copy).size(), 1u);
    syncInstances(doc, {a, b});
    EXPECT_EQ(doc.find(copy)->componentID, b);
    EXPECT_EQ(treeProblem(doc), "");
}

// Component A holds the slot X, an instance of B bound to A's property "icon"; component P holds I, an
// instance of A. J and K are further components the property may choose.
struct IconSlot {
    Document base = Document::empty();
    NodeID b, j, k, x, holder, i;
};

IconSlot iconSlot() {
    IconSlot s;
    Document& base = s.base;
    base.setClientID(1);
    const NodeID page = base.addPage("Page 1");
    const NodeID a = base.create(NodeKind::component, "A", page);
    s.b = base.create(NodeKind::component, "B", page);
    base.create(NodeKind::rectangle, "RB", s.b);
    s.j = base.create(NodeKind::component, "J", page);
    base.create(NodeKind::star, "RJ", s.j);
    s.k = base.create(NodeKind::component, "K", page);
    base.create(NodeKind::ellipse, "RK", s.k);
    s.x = *createInstance(base, s.b, a);
    base.mutate(a, [&](Node& n) {
        n.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                      PropValue::makeNode(s.b))};
    });
    base.mutate(s.x, [](Node& n) {
        n.propRefs = std::map<std::string, std::string>{{"mainComponent", "icon"}};
    });
    s.holder = base.create(NodeKind::component, "P", page);
    s.i = *createInstance(base, a, s.holder);
    (void)base.takeChanges();
    return s;
}

TEST(SyncInstances, AChosenComponentThatComesToHoldTheInstanceIsWithdrawnEverywhere) {
    // One peer sets I's icon to K while another makes K hold I. Merged, showing K in I's slot would make
    // K contain itself: the copy of X in I shows B on every peer, whether the peer applied the choice
    // before the other change arrived or never.
    const IconSlot s = iconSlot();
    const std::vector<std::pair<const char*, std::function<void(Document&)>>> closings{
        {"I moved into K", [&](Document& d) { d.move(s.i, s.k, std::nullopt); }},
        {"an instance of P placed in K", [&](Document& d) { (void)createInstance(d, s.holder, s.k); }},
    };
    for (const auto& [name, close] : closings) {
        for (const bool chooseFirst : {true, false}) {
            Peers p(s.base);
            const Step choose =
                p.at[0].edit([&](Document& d) { setProp(d, s.i, "icon", PropValue::makeNode(s.k)); });
            ASSERT_EQ(p.at[0].doc.find(mirrorOf(p.at[0].doc, s.i, s.x))->componentID, s.k);
            const Step closing = p.at[1].edit(close);
            p.send(closing, {0});
            p.send(choose, {1});
            p.send(chooseFirst ? choose : closing, {2});
            p.send(chooseFirst ? closing : choose, {2});
            EXPECT_EQ(p.difference(), "") << name << (chooseFirst ? ", chosen first" : ", chosen last");
            for (const Peer& peer : p.at)
                EXPECT_EQ(peer.doc.find(mirrorOf(peer.doc, s.i, s.x))->componentID, s.b)
                    << name << ", client " << peer.doc.clientID();
        }
    }
}

TEST(SyncInstances, AnEarlierChoiceGivesWayWhenTheNewOneClosesALoop) {
    // As above, but I's icon first chooses J, which every peer shows in I's slot. Then peer 1 chooses
    // K while peer 2 makes K hold I. Peer 0, merging the two in either order, ends like the others:
    // the slot shows B, whether it showed K or still J when the loop closed.
    const IconSlot s = iconSlot();
    for (const bool chooseFirst : {true, false}) {
        SCOPED_TRACE(chooseFirst ? "K chosen first at peer 0" : "the loop first at peer 0");
        Peers p(s.base);
        p.send(p.at[0].edit([&](Document& d) { setProp(d, s.i, "icon", PropValue::makeNode(s.j)); }), {1, 2});
        ASSERT_EQ(p.at[0].doc.find(mirrorOf(p.at[0].doc, s.i, s.x))->componentID, s.j);
        const Step choose =
            p.at[1].edit([&](Document& d) { setProp(d, s.i, "icon", PropValue::makeNode(s.k)); });
        const Step closing = p.at[2].edit([&](Document& d) { d.move(s.i, s.k, std::nullopt); });
        p.send(chooseFirst ? choose : closing, {0});
        p.send(chooseFirst ? closing : choose, {0});
        p.send(closing, {1});
        p.send(choose, {2});
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at)
            EXPECT_EQ(peer.doc.find(mirrorOf(peer.doc, s.i, s.x))->componentID, s.b)
                << "client " << peer.doc.clientID();
    }
}

TEST(SyncInstances, ConcurrentEditsOfInstancesAgreeInEveryOrder) {
    // Two peers edit at the same time; a third peer sees the batches in the other order.
    struct Case {
        const char* name;
        std::function<void(Document&, const Nested&)> first;  // at client 7
        std::function<void(Document&, const Nested&)> second; // at client 9
    };
    const auto mirrorR1 = [](const Document& d, const Nested& s) { return mirrorOf(d, s.b.i, s.b.r1); };
    const std::vector<Case> cases{
        {"overrides of two groups of one layer",
         [&](Document& d, const Nested& s) { d.mutate(mirrorR1(d, s), [](Node& n) { n.opacity = 0.5; }); },
         [&](Document& d, const Nested& s) { d.mutate(mirrorR1(d, s), [](Node& n) { n.visible = false; }); }},
        {"an override and a reset",
         [&](Document& d, const Nested& s) { d.mutate(mirrorR1(d, s), [](Node& n) { n.fills = red; }); },
         [&](Document& d, const Nested& s) { resetOverrides(d, s.b.i); }},
        {"a reset and a further change of an overridden group",
         [&](Document& d, const Nested& s) { resetOverrides(d, s.b.i); },
         [&](Document& d, const Nested& s) { d.mutate(s.deep, [](Node& n) { n.opacity = 0.75; }); }},
        {"a detach and a change of the component",
         [&](Document& d, const Nested& s) { detachInstance(d, s.b.i); },
         [&](Document& d, const Nested& s) { d.mutate(s.b.c, [](Node& n) { n.opacity = 0.5; }); }},
        {"a swap and an override", [&](Document& d, const Nested& s) { swapInstance(d, s.b.i, s.n); },
         [&](Document& d, const Nested& s) { d.mutate(mirrorR1(d, s), [](Node& n) { n.name = "Mine"; }); }},
    };
    for (const Case& c : cases) {
        const Nested s;
        Peers p(s.b.doc);
        const Step a = p.at[0].edit([&](Document& d) { c.first(d, s); });
        const Step b = p.at[1].edit([&](Document& d) { c.second(d, s); });
        p.send(a, {1, 2});
        p.send(b, {2});
        p.send(b, {0});
        EXPECT_EQ(p.difference(), "") << c.name;
        Peers q(s.b.doc);
        const Step a2 = q.at[0].edit([&](Document& d) { c.first(d, s); });
        const Step b2 = q.at[1].edit([&](Document& d) { c.second(d, s); });
        q.send(b2, {0, 2});
        q.send(a2, {1, 2});
        EXPECT_EQ(q.difference(), "") << c.name << ", the other order";
    }
}

TEST(SyncInstances, ASwapTwoInstancesDeepReachesPeersThatBuiltTheirOwnCopies) {
    // D holds J, an instance of C, made after the peers parted, so each peer built J's copy of K under
    // ids of its own; the copy of that copy in I is swapped. The swap names the component, never the
    // sender's layers, and a second delivery changes nothing.
    Nested s;
    const NodeID m = s.b.doc.create(NodeKind::component, "M", s.b.page);
    s.b.doc.create(NodeKind::ellipse, "Other", m);
    const NodeID d = s.b.doc.create(NodeKind::component, "D", s.b.page);
    (void)s.b.doc.takeChanges();
    Peers p(s.b.doc);
    NodeID j{0}, i{0};
    p.send(p.at[0].edit([&](Document& doc) {
        j = *createInstance(doc, s.b.c, d);
        i = *createInstance(doc, d, s.b.page);
    }),
           {1, 2});
    ASSERT_EQ(p.difference(), "");
    const Document& here = p.at[0].doc;
    const NodeID deep = mirrorOf(here, mirrorOf(here, i, j), mirrorOf(here, j, s.k));
    const Step swap = p.at[0].edit([&](Document& doc) { swapInstance(doc, deep, m); });
    p.send(swap, {1, 2});
    EXPECT_EQ(p.difference(), "");
    const Document once = p.at[1].doc;
    p.send(swap, {1});
    EXPECT_EQ(documentDifference(once, p.at[1].doc), "");
}

TEST(SyncInstances, ComponentsThatComeToHoldEachOtherEndTheSameEverywhere) {
    // Each step alone is sound: one peer places an instance of A in B, the other moves B into A. Merged,
    // A holds an instance of itself; the expansion stops there on every peer with the same result.
    Document base = Document::empty();
    base.setClientID(1);
    const NodeID page = base.addPage("Page 1");
    const NodeID a = base.create(NodeKind::component, "A", page);
    base.create(NodeKind::rectangle, "RA", a);
    const NodeID b = base.create(NodeKind::component, "B", page);
    base.create(NodeKind::rectangle, "RB", b);
    (void)createInstance(base, a, page);
    (void)base.takeChanges();
    for (const bool placeFirst : {true, false}) {
        Peers p(base);
        const Step place = p.at[0].edit([&](Document& d) { (void)createInstance(d, a, b); });
        const Step move = p.at[1].edit([&](Document& d) { d.move(b, a, std::nullopt); });
        p.send(place, {1});
        p.send(move, {0});
        p.send(placeFirst ? place : move, {2});
        p.send(placeFirst ? move : place, {2});
        EXPECT_EQ(p.difference(), "") << (placeFirst ? "placed first" : "moved first");
        EXPECT_TRUE(closesComponentLoop(p.at[2].doc, a, b)) << "the loop is there";
    }
}

} // namespace syncinstancestest
} // namespace pelto
