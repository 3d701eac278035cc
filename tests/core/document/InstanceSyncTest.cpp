#include "core/document/components/InstanceSync.h"

#include "core/document/components/InstanceSwap.h"
#include "core/document/styles/Bindings.h"
#include "core/model/OverrideKey.h"

#include "ComponentFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace instancesynctest {

using testing::ComponentDoc;
using testing::describe;
using testing::keys;
using testing::namesOf;
using testing::solid;
using testing::treeProblem;

std::vector<NodeID> sourcesOf(const Document& doc, NodeID parent) {
    std::vector<NodeID> out;
    for (NodeID c : doc.children(parent))
        out.push_back(doc.find(c)->sourceID.value_or(NodeID(0)));
    return out;
}

TEST(InstanceSync, CreateInstanceOfAVariant) {
    ComponentDoc f;
    const NodeID set = f.layer(NodeKind::componentSet, f.page, "Buttons");
    const NodeID small = f.component("Size=Small", set);
    f.doc.mutate(small, [](Node& n) {
        n.size = {80, 40};
        n.sizingH = SizingMode::fill;
        n.sizingV = SizingMode::hug;
        n.opacity = 0.5;
    });
    f.doc.mutate(set, [](Node& n) {
        n.propDefs = std::vector{
            ComponentPropertyDef("label", "Label", ComponentPropertyType::text, PropValue::makeString("OK")),
            ComponentPropertyDef("icon", "Icon", ComponentPropertyType::boolean, PropValue::makeBool(true))};
    });
    const NodeID title = f.text(small, "Title", u"Hello");
    f.doc.mutate(title, [](Node& n) {
        n.propRefs = std::map<std::string, std::string>{{"characters", "label"}};
    });
    const NodeID before = f.rect(f.page, "Before");
    f.rect(f.page, "After");

    const std::optional<NodeID> i = createInstance(f.doc, small, f.page, f.doc.index(before).value() + 1);
    ASSERT_TRUE(i.has_value());
    const Node& n = f.at(*i);
    EXPECT_EQ(n.kind, NodeKind::instance);
    EXPECT_EQ(n.name, "Buttons") << "named after the set";
    EXPECT_EQ(n.componentID, small);
    EXPECT_EQ(n.sourceID, small);
    EXPECT_EQ(n.size, (Size{80, 40}));
    EXPECT_EQ(n.sizingH, SizingMode::fixed) << "fill becomes fixed";
    EXPECT_EQ(n.sizingV, SizingMode::hug);
    EXPECT_EQ(n.opacity, 0.5);
    EXPECT_TRUE(n.transform.isIdentity());
    EXPECT_TRUE(n.overrides->empty());
    EXPECT_EQ(*n.propValues, (std::map<std::string, PropValue>{{"label", PropValue::makeString("OK")},
                                                               {"icon", PropValue::makeBool(true)}}));
    EXPECT_EQ(f.doc.index(*i), f.doc.index(before).value() + 1);
    ASSERT_EQ(sourcesOf(f.doc, *i), std::vector{title});
    EXPECT_EQ(f.characters(f.kids(*i).front()), "OK") << "the property's default is applied";
    EXPECT_EQ(treeProblem(f.doc), "");
}

TEST(InstanceSync, CreateInstanceRefuses) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    const NodeID frame = f.layer(NodeKind::frame, f.page, "Frame");
    struct Case {
        const char* name;
        NodeID component, parent;
    };
    const std::vector<Case> cases{
        {"a layer that is not a component", frame, f.page},
        {"a missing component", NodeID(f.doc.clientID(), 999999), f.page},
        {"a parent that does not resolve", c, NodeID(f.doc.clientID(), 999999)},
        {"the component itself as parent", c, c},
    };
    for (const Case& k : cases) {
        const std::int64_t count = f.doc.nodeCount();
        EXPECT_EQ(createInstance(f.doc, k.component, k.parent), std::nullopt) << k.name;
        EXPECT_EQ(f.doc.nodeCount(), count) << k.name;
    }
}

TEST(InstanceSync, InstancesFollowAddedReorderedAndRemovedLayers) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    const NodeID a = f.rect(c, "A");
    const NodeID box = f.layer(NodeKind::frame, c, "Box");
    const NodeID inner = f.rect(box, "Inner");
    const NodeID i1 = f.instance(c);
    const NodeID i2 = f.instance(c);
    const NodeID a1 = f.mirrorOf(i1, a);
    f.doc.mutate(a1, [](Node& n) { n.fills = std::vector{solid(RGBA::black())}; });
    ASSERT_EQ(*f.at(a1).overrides, keys({OverrideKey::fills}));

    const NodeID added = f.layer(NodeKind::rectangle, c, "Added", {});
    f.doc.reorder(added, 1);
    f.follow({added});
    for (NodeID i : {i1, i2}) {
        ASSERT_EQ(sourcesOf(f.doc, i), (std::vector{a, added, box})) << describe(i);
        const NodeID copy = f.kids(i)[1];
        EXPECT_NE(copy, added);
        EXPECT_TRUE(f.at(copy).overrides->empty()) << "synchronisation records no override";
    }

    f.doc.reorder(a, 2);
    f.follow({a});
    EXPECT_EQ(sourcesOf(f.doc, i1), (std::vector{added, box, a}));
    EXPECT_EQ(f.kids(i1).back(), a1) << "a mirror keeps its id";
    EXPECT_EQ(*f.at(a1).overrides, keys({OverrideKey::fills}));
    EXPECT_EQ(*f.at(a1).fills, std::vector{solid(RGBA::black())});

    const NodeID boxCopy = f.mirrorOf(i2, box);
    const NodeID innerCopy = f.mirrorOf(boxCopy, inner);
    f.doc.remove(box);
    f.follow({c});
    EXPECT_EQ(sourcesOf(f.doc, i2), (std::vector{added, a}));
    EXPECT_FALSE(f.doc.contains(boxCopy));
    EXPECT_FALSE(f.doc.contains(innerCopy)) << "with its subtree";
    EXPECT_TRUE(f.doc.recordsOverrides());
    EXPECT_EQ(treeProblem(f.doc), "");
}

TEST(InstanceSync, OverriddenGroupsKeepTheirValues) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    const NodeID a = f.rect(c, "A");
    const NodeID i = f.instance(c);
    const NodeID copy = f.mirrorOf(i, a);
    f.doc.mutate(copy, [](Node& n) { n.fills = std::vector{solid(RGBA::black())}; });

    f.doc.mutate(a, [](Node& n) {
        n.fills = std::vector{solid(RGBA::white())};
        n.opacity = 0.25;
    });
    f.follow({a});
    EXPECT_EQ(*f.at(copy).fills, std::vector{solid(RGBA::black())});
    EXPECT_EQ(f.at(copy).opacity, 0.25);
}

TEST(InstanceSync, TheInstanceItselfKeepsItsOwnPlaceAndPolicy) {
    struct Case {
        const char* name;
        std::function<void(Node&)> change;
        std::function<bool(const Node&, const Node&)> same;
        bool follows;
    };
    const std::vector<Case> cases{
        {"name", [](Node& n) { n.name = "Renamed"; },
         [](const Node& a, const Node& b) { return a.name == b.name; }, false},
        {"position", [](Node& n) { n.setX(300); },
         [](const Node& a, const Node& b) { return a.transform == b.transform; }, false},
        {"visibility", [](Node& n) { n.visible = false; },
         [](const Node& a, const Node& b) { return a.visible == b.visible; }, false},
        {"lock", [](Node& n) { n.locked = true; },
         [](const Node& a, const Node& b) { return a.locked == b.locked; }, false},
        {"sizing", [](Node& n) { n.sizingV = SizingMode::hug; },
         [](const Node& a, const Node& b) { return a.sizingV == b.sizingV; }, false},
        {"export settings", [](Node& n) { n.exportSettings = std::vector{ExportSetting{}}; },
         [](const Node& a, const Node& b) { return a.exportSettings == b.exportSettings; }, false},
        {"reactions", [](Node& n) { n.reactions = std::vector{Reaction{}}; },
         [](const Node& a, const Node& b) { return a.reactions == b.reactions; }, false},
        {"size",
         [](Node& n) {
             n.size = {10, 20};
         },
         [](const Node& a, const Node& b) { return a.size == b.size; }, true},
        {"opacity", [](Node& n) { n.opacity = 0.5; },
         [](const Node& a, const Node& b) { return a.opacity == b.opacity; }, true},
        {"corners", [](Node& n) { n.corners = CornerRadii::all(8); },
         [](const Node& a, const Node& b) { return a.corners == b.corners; }, true},
        {"layout", [](Node& n) { n.layout.mode = LayoutMode::vertical; },
         [](const Node& a, const Node& b) { return a.layout == b.layout; }, true},
    };
    for (const Case& k : cases) {
        ComponentDoc f;
        const NodeID c = f.component("C");
        const NodeID i = f.instance(c);
        f.doc.mutate(c, k.change);
        f.follow({c});
        EXPECT_EQ(k.same(f.at(i), f.at(c)), k.follows) << k.name;
    }
}

TEST(InstanceSync, AnOverriddenSizeStays) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    const NodeID i = f.instance(c);
    f.doc.mutate(i, [](Node& n) { n.size = {40, 40}; });
    EXPECT_TRUE(f.at(i).overrides->contains(std::string(OverrideKey::size)));
    f.doc.mutate(c, [](Node& n) { n.size = {200, 50}; });
    f.follow({c});
    EXPECT_EQ(f.at(i).size, (Size{40, 40}));
}

TEST(InstanceSync, InnerLayersAlwaysTakeTheirPlaceAndSize) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    const NodeID a = f.rect(c, "A");
    const NodeID i = f.instance(c);
    const NodeID copy = f.mirrorOf(i, a);
    f.doc.mutate(copy, [](Node& n) {
        n.setX(50);
        n.size = {5, 5};
        n.overrides.write().insert(std::string(OverrideKey::size));
    });
    f.doc.mutate(a, [](Node& n) { n.setY(7); });
    f.follow({a});
    EXPECT_EQ(f.at(copy).transform, f.at(a).transform);
    EXPECT_EQ(f.at(copy).size, f.at(a).size);
}

TEST(InstanceSync, LayersAddedByHandLeave) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    const NodeID box = f.layer(NodeKind::frame, c, "Box");
    const NodeID i = f.instance(c);
    const NodeID boxCopy = f.mirrorOf(i, box);
    const NodeID extra = f.rect(i, "Extra");
    const NodeID deeper = f.rect(boxCopy, "Deeper");
    syncInstance(f.doc, i);
    EXPECT_FALSE(f.doc.contains(extra));
    EXPECT_FALSE(f.doc.contains(deeper));
    EXPECT_EQ(f.kids(i), std::vector{boxCopy});
    EXPECT_EQ(treeProblem(f.doc), "");
}

TEST(InstanceSync, AnUnchangedInstanceIsNotWritten) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    f.rect(f.layer(NodeKind::frame, c, "Box"), "A");
    const NodeID i = f.instance(c);
    f.doc.takeChanges();
    syncInstance(f.doc, i);
    EXPECT_TRUE(f.doc.changes().before.empty());
}

TEST(InstanceSync, ASwappedNestedInstanceMirrorsItsOwnComponent) {
    ComponentDoc f;
    const NodeID b = f.component("B");
    const NodeID bLayer = f.rect(b, "b");
    const NodeID k = f.component("K");
    const NodeID kLayer = f.rect(k, "k");
    const NodeID c = f.component("C");
    const NodeID nested = f.instance(b, c);
    const NodeID i = f.instance(c);
    const NodeID copy = f.mirrorOf(i, nested);
    EXPECT_EQ(sourcesOf(f.doc, copy), std::vector{f.kids(nested).front()})
        << "without the override it mirrors the component's nested instance";
    EXPECT_EQ(f.at(f.kids(nested).front()).sourceID, bLayer);

    f.doc.mutate(copy, [&](Node& n) { n.componentID = k; });
    ASSERT_TRUE(f.at(copy).overrides->contains(std::string(OverrideKey::component)));
    syncInstance(f.doc, i);
    EXPECT_EQ(f.at(copy).componentID, k);
    EXPECT_EQ(sourcesOf(f.doc, copy), std::vector{kLayer});

    f.doc.mutate(kLayer, [](Node& n) { n.opacity = 0.3; });
    f.follow({kLayer});
    EXPECT_EQ(f.at(f.kids(copy).front()).opacity, 0.3) << "it follows its own component";
}

TEST(InstanceSync, PropertiesReachTheBoundLayers) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    f.doc.mutate(c, [](Node& n) {
        n.propDefs = std::vector{
            ComponentPropertyDef("t", "Title", ComponentPropertyType::text, PropValue::makeString("Default")),
            ComponentPropertyDef("v", "Shown", ComponentPropertyType::boolean, PropValue::makeBool(true))};
    });
    auto bound = [&](NodeID id, std::map<std::string, std::string> refs) {
        f.doc.mutate(id, [&](Node& n) { n.propRefs = refs; });
        return id;
    };
    const NodeID title = bound(f.text(c, "Title", u"Hello"), {{"characters", "t"}});
    f.doc.mutate(title, [](Node& n) { n.text->write().runs = {TextRun{2, TextStyle()}}; });
    const NodeID icon = bound(f.rect(c, "Icon"), {{"visible", "v"}});
    const NodeID wrongCase = bound(f.text(c, "WrongCase", u"Stays"), {{"visible", "t"}});
    const NodeID noText = bound(f.rect(c, "NoText"), {{"characters", "t"}});
    const NodeID unknown = bound(f.text(c, "Unknown", u"Stays"), {{"characters", "nothing"}});
    const NodeID i = f.instance(c);

    f.doc.mutate(i, [](Node& n) {
        n.propValues = std::map<std::string, PropValue>{{"t", PropValue::makeString("Chosen")},
                                                        {"v", PropValue::makeBool(false)}};
    });
    applyProps(f.doc, i);
    const NodeID titleCopy = f.mirrorOf(i, title);
    EXPECT_EQ(f.characters(titleCopy), "Chosen");
    EXPECT_TRUE((*f.at(titleCopy).text)->runs.empty()) << "the styled runs go";
    EXPECT_FALSE(f.at(f.mirrorOf(i, icon)).visible);
    EXPECT_EQ(f.characters(f.mirrorOf(i, wrongCase)), "Stays");
    EXPECT_TRUE(f.at(f.mirrorOf(i, wrongCase)).visible);
    EXPECT_FALSE(f.at(f.mirrorOf(i, noText)).text.has_value());
    EXPECT_EQ(f.characters(f.mirrorOf(i, unknown)), "Stays");
    EXPECT_TRUE(f.at(titleCopy).overrides->empty()) << "applying a property is no override";
}

TEST(InstanceSync, ComponentsUsedInsideOthersFollowFirst) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    const NodeID r = f.rect(c, "R");
    const NodeID d = f.component("D");
    const NodeID cInD = f.instance(c, d);
    const NodeID iC = f.instance(c);
    const NodeID iD = f.instance(d);
    const NodeID deepCopy = f.mirrorOf(f.mirrorOf(iD, cInD), f.mirrorOf(cInD, r));

    f.doc.mutate(r, [](Node& n) { n.opacity = 0.4; });
    f.follow({r});
    for (NodeID copy : {f.mirrorOf(iC, r), f.mirrorOf(cInD, r), deepCopy})
        EXPECT_EQ(f.at(copy).opacity, 0.4) << describe(copy);
}

TEST(InstanceSync, BindingsResolveInTheInstancesModes) {
    ComponentDoc f;
    const std::string theme = addCollection(f.doc, "Theme");
    const std::string dark = *addMode(f.doc, theme, "Dark");
    const std::string v =
        *addVariable(f.doc, "fade", theme, VariableType::number, VariableValue::makeNumber(50));
    ASSERT_TRUE(setVariableValue(f.doc, v, dark, VariableValue::makeNumber(20)));
    const NodeID c = f.component("C");
    const NodeID a = f.rect(c, "A");
    bindVariable(f.doc, a, "opacity", v);
    const NodeID i = f.instance(c);
    EXPECT_EQ(f.at(f.mirrorOf(i, a)).opacity, 0.5);

    f.doc.mutate(i, [&](Node& n) { n.explicitModes = std::map<std::string, std::string>{{theme, dark}}; });
    syncInstance(f.doc, i);
    EXPECT_EQ(f.at(f.mirrorOf(i, a)).opacity, 0.2);
    EXPECT_EQ(f.at(a).opacity, 0.5);
}

// ---- Components that contain themselves

// Builds a document whose components contain instances of themselves, as a peer, an import or an agent
// could leave it, and returns the components to synchronise.
struct Loop {
    const char* name;
    std::function<std::set<NodeID>(ComponentDoc&)> build;
};

TEST(InstanceSync, SelfContainingComponentsStop) {
    const std::vector<Loop> loops{
        {"an instance inside its own component",
         [](ComponentDoc& f) {
             const NodeID k = f.component("K");
             f.rect(k, "R");
             f.rawInstance(k, f.layer(NodeKind::frame, k, "Box"));
             f.instance(k);
             return std::set{k};
         }},
        {"two components holding instances of each other",
         [](ComponentDoc& f) {
             const NodeID a = f.component("A");
             const NodeID b = f.component("B");
             f.rect(a, "RA");
             f.rect(b, "RB");
             f.rawInstance(b, a);
             f.rawInstance(a, b);
             f.instance(a);
             return std::set{a, b};
         }},
        {"a nested instance swapped to the component around it",
         [](ComponentDoc& f) {
             const NodeID b = f.component("B");
             f.rect(b, "RB");
             const NodeID a = f.component("A");
             const NodeID x = f.instance(b, a);
             const NodeID k = f.component("K");
             const NodeID inK = f.instance(a, k);
             f.doc.mutate(f.mirrorOf(inK, x), [&](Node& n) { n.componentID = k; });
             f.instance(k);
             return std::set{a, b, k};
         }},
        {"a three-step loop through nested instances",
         [](ComponentDoc& f) {
             const NodeID a = f.component("A");
             const NodeID b = f.component("B");
             const NodeID c = f.component("C");
             f.rect(c, "RC");
             f.instance(c, b);
             f.instance(b, a);
             f.rawInstance(a, c);
             f.instance(a);
             return std::set{a, b, c};
         }},
    };
    for (const Loop& loop : loops) {
        ComponentDoc f;
        const std::set<NodeID> components = loop.build(f);
        // Every further edit synchronises again; the copies must settle instead of growing.
        bool settled = false;
        for (int round = 0; round < 6 && !settled; ++round) {
            f.doc.takeChanges();
            syncInstances(f.doc, components);
            settled = f.doc.changes().before.empty();
        }
        EXPECT_TRUE(settled) << loop.name;
        EXPECT_EQ(treeProblem(f.doc), "") << loop.name;
        EXPECT_TRUE(f.doc.recordsOverrides()) << loop.name;
    }
}

TEST(InstanceSync, ALayerIsNeverFilledFromALayerAroundIt) {
    // Filling a layer with copies of a layer that contains it would copy the copies without end.
    ComponentDoc f;
    const NodeID outer = f.layer(NodeKind::frame, f.page, "Outer");
    f.rect(outer, "A");
    const NodeID middle = f.layer(NodeKind::frame, outer, "Middle");
    const NodeID inner = f.layer(NodeKind::frame, middle, "Inner");
    f.rect(inner, "Keep");
    for (NodeID target : {inner, outer}) {
        const Document before = f.doc;
        syncChildren(f.doc, target, outer);
        EXPECT_EQ(f.doc.nodeCount(), before.nodeCount()) << describe(target);
        for (NodeID id : before.allNodeIDs())
            EXPECT_EQ(f.doc.box(id), before.box(id))
                << describe(target) << ": " << describe(id) << " was written";
    }
}

TEST(InstanceSync, AComponentCannotBePutIntoItself) {
    ComponentDoc f;
    const NodeID b = f.component("B");
    const NodeID a = f.component("A");
    const NodeID bInA = f.instance(b, a);
    const NodeID box = f.layer(NodeKind::frame, b, "Box");
    f.doc.mutate(a, [&](Node& n) {
        n.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                      PropValue::makeNode(b))};
    });
    const NodeID k = f.component("K");
    const NodeID aInK = f.instance(a, k);

    struct Case {
        const char* name;
        std::function<void()> attempt;
    };
    const std::vector<Case> cases{
        {"an instance of A inside B, which A shows", [&] { createInstance(f.doc, a, box); }},
        {"an instance of B inside itself", [&] { createInstance(f.doc, b, box); }},
        {"swapping the instance of B in A to A", [&] { swapInstance(f.doc, bInA, a); }},
        {"swapping the instance of A in K to K", [&] { swapInstance(f.doc, aInK, k); }},
        {"a property of the instance in K choosing K",
         [&] { setProp(f.doc, aInK, "icon", PropValue::makeNode(k)); }},
    };
    for (const Case& c : cases) {
        const Document before = f.doc;
        c.attempt();
        EXPECT_EQ(f.doc.nodeCount(), before.nodeCount()) << c.name;
        for (NodeID id : before.allNodeIDs())
            EXPECT_EQ(f.doc.box(id), before.box(id)) << c.name << ": " << describe(id) << " was written";
    }
}

TEST(InstanceSync, AChosenComponentThatWouldContainItselfIsNotApplied) {
    ComponentDoc f;
    const NodeID b = f.component("B");
    const NodeID a = f.component("A");
    f.doc.mutate(a, [&](Node& n) {
        n.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                      PropValue::makeNode(b))};
    });
    const NodeID slot = f.instance(b, a);
    f.doc.mutate(slot, [](Node& n) {
        n.propRefs = std::map<std::string, std::string>{{"mainComponent", "icon"}};
    });
    const NodeID k = f.component("K");
    const NodeID inK = f.instance(a, k);
    // A value written as a peer would: the nested instance inside K must not come to show K.
    f.doc.mutate(inK, [&](Node& n) { n.propValues.write()["icon"] = PropValue::makeNode(k); });
    syncInstance(f.doc, inK);
    EXPECT_EQ(f.at(f.mirrorOf(inK, slot)).componentID, b);
    EXPECT_EQ(treeProblem(f.doc), "");
}

TEST(InstanceSync, AnInstanceMayShowItsOwnComponentInsideItself) {
    // Not a loop: the instance is on the page, and the component's own nested instance still shows B.
    ComponentDoc f;
    const NodeID b = f.component("B");
    const NodeID rb = f.rect(b, "RB");
    const NodeID c = f.component("C");
    const NodeID x = f.instance(b, c);
    const NodeID i = f.instance(c);
    const NodeID copy = f.mirrorOf(i, x);
    swapInstance(f.doc, copy, c);
    ASSERT_EQ(f.at(copy).componentID, c);
    const NodeID inner = f.mirrorOf(copy, x);
    EXPECT_EQ(f.at(inner).componentID, b);
    EXPECT_EQ(sourcesOf(f.doc, inner), std::vector{f.kids(x).front()});
    EXPECT_EQ(f.at(f.kids(x).front()).sourceID, rb);
    EXPECT_EQ(namesOf(f.doc, f.kids(inner)), std::vector<std::string>{"RB"});
}

} // namespace instancesynctest
} // namespace pelto
