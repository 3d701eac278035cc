#include "core/document/components/InstanceSwap.h"

#include "core/model/OverrideKey.h"

#include "ComponentFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace instanceswaptest {

using testing::ComponentDoc;
using testing::describe;
using testing::keys;
using testing::solid;
using testing::treeProblem;

const std::string componentKey(OverrideKey::component);

// The child of `parent` named `name`; fails the test when there is none.
NodeID named(const ComponentDoc& f, NodeID parent, const std::string& name) {
    for (NodeID c : f.kids(parent))
        if (f.at(c).name == name)
            return c;
    ADD_FAILURE() << "no child named " << name << " under " << describe(parent);
    return NodeID(0);
}

void expectUnchanged(const Document& before, const Document& after, const std::string& label) {
    EXPECT_EQ(after.nodeCount(), before.nodeCount()) << label;
    for (NodeID id : before.allNodeIDs())
        EXPECT_EQ(after.box(id), before.box(id)) << label << ": " << describe(id) << " was written";
}

TEST(InstanceSwap, SwapsThatChangeNothing) {
    ComponentDoc f;
    const NodeID a = f.component("A");
    const NodeID frame = f.layer(NodeKind::frame, f.page, "Frame");
    const NodeID i = f.instance(a);
    const NodeID k = f.component("K");
    struct Case {
        const char* name;
        NodeID instance, component;
    };
    const std::vector<Case> cases{
        {"to the component it shows", i, a},
        {"to a layer that is not a component", i, frame},
        {"to a missing component", i, NodeID(f.doc.clientID(), 999999)},
        {"a layer that is not an instance", frame, k},
        {"a missing instance", NodeID(f.doc.clientID(), 999998), k},
    };
    for (const Case& c : cases) {
        const Document before = f.doc;
        swapInstance(f.doc, c.instance, c.component);
        expectUnchanged(before, f.doc, c.name);
    }
}

TEST(InstanceSwap, OverridesCarryByNamePath) {
    ComponentDoc f;
    const NodeID a = f.component("A");
    f.text(a, "Title", u"Old");
    const NodeID aBox = f.layer(NodeKind::frame, a, "Box");
    f.rect(a, "Gone");
    const NodeID k = f.component("K");
    const NodeID kTitle = f.text(k, "Title", u"New");
    const NodeID kBox = f.layer(NodeKind::frame, k, "Box");
    f.doc.mutate(kBox, [](Node& n) { n.size = {60, 30}; });
    const NodeID i = f.instance(a);

    f.doc.mutate(i, [](Node& n) { n.opacity = 0.5; });
    f.doc.mutate(named(f, i, "Title"), [](Node& n) { n.text->write().characters = u"Mine"; });
    f.doc.mutate(named(f, i, "Box"), [](Node& n) {
        n.fills = std::vector{solid(RGBA::black())};
        n.layout.mode = LayoutMode::vertical;
    });
    f.doc.mutate(named(f, i, "Gone"), [](Node& n) { n.visible = false; });
    const std::vector<NodeID> oldLayers = f.doc.descendants(i);
    ASSERT_EQ(f.at(named(f, i, "Box")).sourceID, aBox);

    swapInstance(f.doc, i, k);
    EXPECT_EQ(f.at(i).componentID, k);
    EXPECT_EQ(f.at(i).sourceID, k) << "a top-level instance";
    EXPECT_EQ(f.at(i).opacity, 0.5) << "the instance's own override stays";
    for (NodeID old : oldLayers)
        EXPECT_FALSE(f.doc.contains(old)) << "every instance layer is new: " << describe(old);

    const NodeID title = f.mirrorOf(i, kTitle);
    EXPECT_EQ(f.characters(title), "Mine");
    EXPECT_EQ(*f.at(title).overrides, keys({OverrideKey::text}));
    const NodeID box = f.mirrorOf(i, kBox);
    EXPECT_EQ(*f.at(box).fills, std::vector{solid(RGBA::black())});
    EXPECT_EQ(f.at(box).layout.mode, LayoutMode::none) << "layout does not carry";
    EXPECT_EQ(f.at(box).size, (Size{60, 30}));
    EXPECT_EQ(*f.at(box).overrides, keys({OverrideKey::fills}));
    EXPECT_EQ(f.kids(i).size(), 2u) << "the layer without a counterpart is gone";
    EXPECT_TRUE(f.doc.recordsOverrides());
    EXPECT_EQ(treeProblem(f.doc), "");
}

TEST(InstanceSwap, TheNameFollowsUnlessOverridden) {
    struct Case {
        const char* name;
        bool renamed, inSet;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"plain", false, false, "K"},
        {"a variant", false, true, "Set"},
        {"renamed by the user", true, true, "Mine"},
    };
    for (const Case& c : cases) {
        ComponentDoc f;
        const NodeID a = f.component("A");
        const NodeID k =
            c.inSet ? f.component("K", f.layer(NodeKind::componentSet, f.page, "Set")) : f.component("K");
        const NodeID i = f.instance(a);
        if (c.renamed)
            f.doc.mutate(i, [](Node& n) { n.name = "Mine"; });
        swapInstance(f.doc, i, k);
        EXPECT_EQ(f.at(i).name, c.expected) << c.name;
    }
}

TEST(InstanceSwap, PropertyValuesFollowTheNewDefinitions) {
    ComponentDoc f;
    const auto def = [](const char* id, const char* value) {
        return ComponentPropertyDef(id, id, ComponentPropertyType::text, PropValue::makeString(value));
    };
    const NodeID a = f.component("A");
    const NodeID k = f.component("K");
    f.doc.mutate(a, [&](Node& n) { n.propDefs = std::vector{def("p1", "a1"), def("p2", "a2")}; });
    f.doc.mutate(k, [&](Node& n) { n.propDefs = std::vector{def("p2", "k2"), def("p3", "k3")}; });
    const NodeID i = f.instance(a);
    f.doc.mutate(i, [](Node& n) {
        n.propValues = std::map<std::string, PropValue>{{"p1", PropValue::makeString("mine1")},
                                                        {"p2", PropValue::makeString("mine2")}};
    });
    swapInstance(f.doc, i, k);
    EXPECT_EQ(*f.at(i).propValues, (std::map<std::string, PropValue>{{"p2", PropValue::makeString("mine2")},
                                                                     {"p3", PropValue::makeString("k3")}}));
}

TEST(InstanceSwap, ANestedInstanceKeepsItsSourceAndTheSwap) {
    ComponentDoc f;
    const NodeID b = f.component("B");
    const NodeID k = f.component("K");
    const NodeID kLayer = f.rect(k, "k");
    const NodeID c = f.component("C");
    const NodeID nested = f.instance(b, c);
    const NodeID i = f.instance(c);
    const NodeID copy = f.mirrorOf(i, nested);

    const std::string name = f.at(nested).name;
    ASSERT_NE(name, f.at(k).name);
    swapInstance(f.doc, copy, k);
    EXPECT_EQ(f.at(copy).componentID, k);
    EXPECT_EQ(f.at(copy).sourceID, nested);
    EXPECT_TRUE(f.at(copy).overrides->contains(componentKey));
    // Its name is the mirrored layer's, which the next synchronisation of the outer instance gives it
    // back anyway; taking K's name here would show one name on this peer until then and another on
    // the peers that applied the swap by synchronising.
    EXPECT_EQ(f.at(copy).name, name);
    syncInstance(f.doc, i);
    EXPECT_EQ(f.at(copy).componentID, k) << "the outer instance keeps the swap";
    EXPECT_EQ(f.at(copy).name, name);
    EXPECT_EQ(f.at(f.kids(copy).front()).sourceID, kLayer);
}

// A set whose variants carry (Size, State): (Small, Default), (Small, Hover), (Large, Default),
// (Large, Hover), (Large, Focus).
struct Variants : ComponentDoc {
    NodeID set = layer(NodeKind::componentSet, page, "Button");
    NodeID smallDefault = variant("Small", "Default");
    NodeID smallHover = variant("Small", "Hover");
    NodeID largeDefault = variant("Large", "Default");
    NodeID largeHover = variant("Large", "Hover");
    NodeID largeFocus = variant("Large", "Focus");

    Variants() {
        doc.mutate(set, [](Node& n) {
            ComponentPropertyDef size("size", "Size", ComponentPropertyType::variant,
                                      PropValue::makeString("Small"));
            ComponentPropertyDef state("state", "State", ComponentPropertyType::variant,
                                       PropValue::makeString("Default"));
            n.propDefs = std::vector{size, state};
        });
    }
    NodeID variant(const std::string& size, const std::string& state) {
        const NodeID v = component("Size=" + size + ", State=" + state, set);
        doc.mutate(v, [&](Node& n) {
            n.variantProps = std::map<std::string, std::string>{{"Size", size}, {"State", state}};
        });
        return v;
    }
};

TEST(InstanceSwap, VariantPropertiesPickTheBestVariant) {
    struct Case {
        const char* name;
        NodeID Variants::*from;
        const char* property;
        const char* value;
        NodeID Variants::*expected;
    };
    const std::vector<Case> cases{
        {"the only full match", &Variants::smallDefault, "size", "Large", &Variants::largeDefault},
        {"keeps the other values", &Variants::smallHover, "size", "Large", &Variants::largeHover},
        {"a value no variant has", &Variants::smallDefault, "size", "Huge", &Variants::smallDefault},
        {"the only variant with the value", &Variants::smallHover, "state", "Focus", &Variants::largeFocus},
        {"a property the set does not define", &Variants::smallDefault, "colour", "Red",
         &Variants::smallDefault},
    };
    for (const Case& c : cases) {
        Variants v;
        const NodeID i = v.instance(v.*c.from);
        setProp(v.doc, i, c.property, PropValue::makeString(c.value));
        EXPECT_EQ(v.at(i).componentID, v.*c.expected) << c.name;
    }

    // Wanted (Large, Hover): once the second Large variant carries Focus, all three Large variants score
    // 1, and the earliest of them wins.
    Variants v;
    const NodeID i = v.instance(v.smallHover);
    v.doc.mutate(v.largeHover, [](Node& n) { n.variantProps.write()["State"] = "Focus"; });
    setProp(v.doc, i, "size", PropValue::makeString("Large"));
    EXPECT_EQ(v.at(i).componentID, v.largeDefault) << "equal scores: the earlier child";
}

TEST(InstanceSwap, Scores) {
    using Values = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Values candidate, wanted;
        std::int64_t expected;
    };
    const Values wanted{{"Size", "Large"}, {"State", "Default"}};
    const std::vector<Case> cases{
        {"both agree", {{"Size", "Large"}, {"State", "Default"}}, wanted, 2},
        {"differs at the must name", {{"Size", "Small"}, {"State", "Default"}}, wanted, -1},
        {"lacks the must name", {{"State", "Default"}}, wanted, -1},
        {"holds the must name the wanted lack", {{"Size", "Large"}}, {{"State", "Default"}}, -1},
        {"neither holds it", {{"State", "Default"}}, {{"State", "Default"}}, 1},
        {"agrees at the must name only", {{"Size", "Large"}, {"State", "Hover"}, {"Extra", "x"}}, wanted, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(score(c.candidate, c.wanted, "Size"), c.expected) << c.name;
}

TEST(InstanceSwap, TextPropertiesStoreAndShow) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    f.doc.mutate(c, [](Node& n) {
        n.propDefs = std::vector{ComponentPropertyDef("t", "Title", ComponentPropertyType::text,
                                                      PropValue::makeString("Default"))};
    });
    const NodeID title = f.text(c, "Title", u"Hello");
    f.doc.mutate(title, [](Node& n) {
        n.propRefs = std::map<std::string, std::string>{{"characters", "t"}};
    });
    const NodeID i = f.instance(c);
    const NodeID copy = f.mirrorOf(i, title);
    EXPECT_EQ(f.characters(copy), "Default");

    setProp(f.doc, i, "t", PropValue::makeString("Chosen"));
    EXPECT_EQ(f.at(i).propValues->at("t"), PropValue::makeString("Chosen"));
    EXPECT_EQ(f.characters(copy), "Chosen");
    EXPECT_EQ(*f.at(i).overrides, keys({OverrideKey::propValues})) << "the user's choice is kept";
    EXPECT_TRUE(f.at(copy).overrides->empty());

    const Document before = f.doc;
    setProp(f.doc, i, "undefined", PropValue::makeString("x"));
    expectUnchanged(before, f.doc, "a property the component does not define");
}

TEST(InstanceSwap, ResetClearsASubtreeAndSynchronisesTheInstance) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    const NodeID a = f.rect(c, "A");
    const NodeID box = f.layer(NodeKind::frame, c, "Box");
    const NodeID inner = f.rect(box, "Inner");
    const NodeID i = f.instance(c);
    const NodeID aCopy = f.mirrorOf(i, a);
    const NodeID boxCopy = f.mirrorOf(i, box);
    const NodeID innerCopy = f.mirrorOf(boxCopy, inner);
    for (NodeID id : {aCopy, boxCopy, innerCopy})
        f.doc.mutate(id, [](Node& n) { n.fills = std::vector{solid(RGBA::black())}; });
    f.doc.mutate(i, [](Node& n) { n.opacity = 0.5; });

    resetOverrides(f.doc, boxCopy);
    for (NodeID id : {boxCopy, innerCopy}) {
        EXPECT_TRUE(f.at(id).overrides->empty()) << describe(id);
        EXPECT_EQ(*f.at(id).fills, *f.at(f.at(id).sourceID.value()).fills) << describe(id);
    }
    EXPECT_EQ(*f.at(aCopy).overrides, keys({OverrideKey::fills}));
    EXPECT_EQ(*f.at(aCopy).fills, std::vector{solid(RGBA::black())});
    EXPECT_EQ(f.at(i).opacity, 0.5);

    resetOverrides(f.doc, i);
    EXPECT_EQ(f.at(i).opacity, f.at(c).opacity);
    EXPECT_TRUE(f.at(aCopy).overrides->empty());

    const NodeID plain = f.rect(f.page, "Plain");
    f.doc.mutate(plain, [](Node& n) { n.overrides = std::set<std::string>{"fills"}; });
    const Document before = f.doc;
    resetOverrides(f.doc, plain);
    expectUnchanged(before, f.doc, "a layer outside instances");
}

TEST(InstanceSwap, NamePaths) {
    ComponentDoc f;
    const NodeID c = f.component("C");
    const NodeID box = f.layer(NodeKind::frame, c, "Box");
    const NodeID inner = f.rect(box, "Inner");
    const NodeID i = f.instance(c);
    const NodeID boxCopy = f.mirrorOf(i, box);
    const NodeID innerCopy = f.mirrorOf(boxCopy, inner);
    struct Case {
        const char* name;
        NodeID layer, instance;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"directly under the instance", boxCopy, i, "Box"},
        {"deeper", innerCopy, i, "Box\x1FInner"},
        {"the instance itself", i, i, ""},
        {"not below the instance", inner, i,
         "Page 1\x1F"
         "C\x1F"
         "Box\x1FInner"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(namePath(f.doc, k.layer, k.instance), k.expected) << k.name;
}

TEST(InstanceSwap, TakeOverridesCarriesTheVisibleGroups) {
    struct Case {
        std::string_view key;
        NodeKind kind;
        bool carried;
        std::function<bool(const Node&, const Node&)> same;
    };
    const auto sameFills = [](const Node& a, const Node& b) {
        return a.fills == b.fills && a.fillStyle == b.fillStyle;
    };
    const std::vector<Case> cases{
        {OverrideKey::name, NodeKind::rectangle, true,
         [](const Node& a, const Node& b) { return a.name == b.name; }},
        {OverrideKey::visible, NodeKind::rectangle, true,
         [](const Node& a, const Node& b) { return a.visible == b.visible; }},
        {OverrideKey::opacity, NodeKind::rectangle, true,
         [](const Node& a, const Node& b) { return a.opacity == b.opacity; }},
        {OverrideKey::fills, NodeKind::rectangle, true, sameFills},
        {OverrideKey::corners, NodeKind::rectangle, true,
         [](const Node& a, const Node& b) {
             return a.corners == b.corners && a.cornerSmoothing == b.cornerSmoothing;
         }},
        {OverrideKey::text, NodeKind::text, true,
         [](const Node& a, const Node& b) { return a.text == b.text; }},
        {OverrideKey::text, NodeKind::rectangle, false,
         [](const Node& a, const Node& b) { return a.text == b.text; }},
        {OverrideKey::reactions, NodeKind::rectangle, true,
         [](const Node& a, const Node& b) { return a.reactions == b.reactions; }},
        {OverrideKey::size, NodeKind::rectangle, false,
         [](const Node& a, const Node& b) { return a.size == b.size; }},
        {OverrideKey::layout, NodeKind::frame, false,
         [](const Node& a, const Node& b) { return a.layout == b.layout; }},
        {OverrideKey::component, NodeKind::instance, false,
         [](const Node& a, const Node& b) { return a.componentID == b.componentID; }},
        {OverrideKey::bindings, NodeKind::rectangle, false,
         [](const Node& a, const Node& b) { return a.bindings == b.bindings; }},
    };
    for (const Case& c : cases) {
        Node earlier(NodeID(1, 1), NodeKind::text, "Earlier");
        earlier.visible = false;
        earlier.opacity = 0.3;
        earlier.fills = std::vector{solid(RGBA::black())};
        earlier.fillStyle = "S:1";
        earlier.corners = CornerRadii::all(4);
        earlier.cornerSmoothing = 0.6;
        earlier.text = Cow<TextData>(TextData(u"Earlier", TextStyle()));
        earlier.reactions = std::vector{Reaction{}};
        earlier.size = {3, 4};
        earlier.layout.mode = LayoutMode::horizontal;
        earlier.componentID = NodeID(1, 9);
        earlier.bindings = std::map<std::string, std::string>{{"opacity", "V:1"}};
        earlier.overrides = std::set<std::string>{std::string(c.key)};
        Node layer(NodeID(1, 2), c.kind, "Layer");
        if (c.kind == NodeKind::text)
            layer.text = Cow<TextData>(TextData(u"Layer", TextStyle()));
        const Node untouched = layer;

        takeOverrides(layer, earlier);
        const std::string label(c.key);
        EXPECT_EQ(c.same(layer, earlier), c.carried) << label << " on " << toString(c.kind);
        EXPECT_EQ(layer.overrides->contains(label), c.carried) << label << " on " << toString(c.kind);
        if (!c.carried) {
            EXPECT_EQ(layer, untouched) << label << " on " << toString(c.kind);
        }
    }
}

} // namespace instanceswaptest
} // namespace pelto
