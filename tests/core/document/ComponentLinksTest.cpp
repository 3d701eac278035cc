#include "core/document/components/ComponentLinks.h"

#include "core/document/components/InstanceSwap.h"
#include "core/model/OverrideKey.h"

#include "ComponentFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace componentlinkstest {

using testing::ComponentDoc;
using testing::describe;
using testing::namesOf;
using testing::solid;
using testing::treeProblem;

const std::string componentKey(OverrideKey::component);

TEST(ComponentLinks, DetachKeepsEveryLayerAndItsLook) {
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
    const NodeID r = f.rect(c, "R");
    const NodeID i = f.instance(c);
    const NodeID titleCopy = f.mirrorOf(i, title);
    const NodeID rCopy = f.mirrorOf(i, r);
    f.doc.mutate(rCopy, [](Node& n) { n.fills = std::vector{solid(RGBA::black())}; });
    setProp(f.doc, i, "t", PropValue::makeString("Chosen"));
    f.doc.mutate(i, [](Node& n) { n.opacity = 0.5; });
    const std::vector<NodeID> layers = f.kids(i);

    detachInstance(f.doc, i);
    const Node& frame = f.at(i);
    EXPECT_EQ(frame.kind, NodeKind::frame);
    EXPECT_EQ(frame.componentID, std::nullopt);
    EXPECT_EQ(frame.sourceID, std::nullopt);
    EXPECT_TRUE(frame.overrides->empty());
    EXPECT_TRUE(frame.propValues->empty());
    EXPECT_EQ(frame.opacity, 0.5);
    EXPECT_EQ(f.kids(i), layers);
    for (NodeID id : layers) {
        EXPECT_EQ(f.at(id).sourceID, std::nullopt) << describe(id);
        EXPECT_TRUE(f.at(id).overrides->empty()) << describe(id);
        EXPECT_TRUE(f.at(id).propRefs->empty()) << describe(id);
    }
    EXPECT_EQ(*f.at(rCopy).fills, std::vector{solid(RGBA::black())});
    EXPECT_EQ(f.characters(titleCopy), "Chosen");

    f.doc.mutate(r, [](Node& n) { n.opacity = 0.1; });
    f.doc.mutate(title, [](Node& n) { n.text->write().characters = u"Changed"; });
    f.follow({r, title});
    EXPECT_EQ(f.at(rCopy).opacity, 1) << "the component no longer reaches it";
    EXPECT_EQ(f.characters(titleCopy), "Chosen");
    EXPECT_EQ(treeProblem(f.doc), "");

    const Document before = f.doc;
    detachInstance(f.doc, i);
    EXPECT_EQ(f.doc.box(i), before.box(i)) << "a frame is no instance";
}

TEST(ComponentLinks, NestedInstancesBecomeTopLevel) {
    ComponentDoc f;
    const NodeID b = f.component("B");
    const NodeID rb = f.rect(b, "RB");
    const NodeID c = f.component("C");
    const NodeID x = f.instance(b, c);
    const NodeID i = f.instance(c);
    const NodeID nested = f.mirrorOf(i, x);
    const NodeID inner = f.kids(nested).front();
    f.doc.mutate(nested, [](Node& n) { n.opacity = 0.5; });
    f.doc.mutate(inner, [](Node& n) { n.fills = std::vector{solid(RGBA::black())}; });

    detachInstance(f.doc, i);
    EXPECT_EQ(f.at(nested).kind, NodeKind::instance);
    EXPECT_EQ(f.at(nested).componentID, b);
    EXPECT_EQ(f.at(nested).sourceID, b) << "a top-level instance of what it showed";
    EXPECT_EQ(f.at(inner).sourceID, rb) << "its layers mirror the component's layers";
    EXPECT_TRUE(f.at(inner).overrides->contains(std::string(OverrideKey::fills)));

    f.doc.mutate(rb, [](Node& n) { n.opacity = 0.3; });
    f.follow({rb});
    EXPECT_EQ(f.kids(nested), std::vector{inner}) << "the layer stays the same mirror";
    EXPECT_EQ(f.at(inner).opacity, 0.3);
    EXPECT_EQ(*f.at(inner).fills, std::vector{solid(RGBA::black())});
    EXPECT_EQ(f.at(nested).opacity, 0.5);
    EXPECT_EQ(treeProblem(f.doc), "");
}

TEST(ComponentLinks, ASwappedNestedInstanceKeepsItsLayersAndSwaps) {
    // C holds an instance of B, and B an instance of D. In an instance of C, the nested B is swapped to
    // K, and inside another instance of C the nested D is swapped to K: after detaching, each keeps what
    // it shows and the overrides of its layers through the next synchronisation.
    ComponentDoc f;
    const NodeID d = f.component("D");
    f.rect(d, "RD");
    const NodeID k = f.component("K");
    const NodeID rk = f.rect(k, "RK");
    const NodeID b = f.component("B");
    const NodeID y = f.instance(d, b);
    const NodeID c = f.component("C");
    const NodeID x = f.instance(b, c);

    const NodeID i = f.instance(c);
    const NodeID nested = f.mirrorOf(i, x);
    swapInstance(f.doc, nested, k);
    const NodeID kCopy = f.mirrorOf(nested, rk);
    f.doc.mutate(kCopy, [](Node& n) { n.fills = std::vector{solid(RGBA::black())}; });
    detachInstance(f.doc, i);
    EXPECT_EQ(f.at(nested).componentID, k);
    EXPECT_EQ(f.at(nested).sourceID, k);
    EXPECT_FALSE(f.at(nested).overrides->contains(componentKey));
    f.follow({rk});
    ASSERT_EQ(f.kids(nested), std::vector{kCopy});
    EXPECT_EQ(*f.at(kCopy).fills, std::vector{solid(RGBA::black())});

    const NodeID j = f.instance(c);
    const NodeID outer = f.mirrorOf(j, x);
    const NodeID deep = f.mirrorOf(outer, f.mirrorOf(x, y));
    swapInstance(f.doc, deep, k);
    detachInstance(f.doc, j);
    EXPECT_EQ(f.at(outer).sourceID, b);
    EXPECT_EQ(f.at(deep).sourceID, y) << "one step on, to the component's nested instance";
    EXPECT_TRUE(f.at(deep).overrides->contains(componentKey)) << "still swapped inside its outer instance";
    syncInstance(f.doc, outer);
    EXPECT_EQ(f.at(deep).componentID, k);
    EXPECT_EQ(namesOf(f.doc, f.kids(deep)), std::vector<std::string>{"RK"});
    EXPECT_EQ(treeProblem(f.doc), "");
}

TEST(ComponentLinks, CombiningNamesTheSetAndItsVariants) {
    struct Case {
        std::vector<std::string> names;
        std::string set;
        std::vector<std::string> values;
    };
    const std::vector<Case> cases{
        {{"Button/Primary", "Button/Secondary"}, "Button", {"Primary", "Secondary"}},
        {{"Card", "Card"}, "Card", {"Default", "Variant2"}},
        {{"Card", "Card", "Card"}, "Card", {"Default", "Variant2", "Variant3"}},
        {{"Solo/Only"}, "Solo", {"Default"}},
        {{"A", "B"}, "A", {"Default", "B"}},
        {{"//", "Icon/"}, "//", {"Variant", "Icon"}},
        {{"Nav/Tab/On", "Nav/Tab/On"}, "Nav", {"On", "On"}},
    };
    for (const Case& c : cases) {
        const std::string label = c.names.front() + " ...";
        ComponentDoc f;
        std::vector<NodeID> components;
        for (const std::string& name : c.names)
            components.push_back(f.component(name));
        const std::optional<NodeID> set = combineAsVariants(f.doc, components);
        ASSERT_TRUE(set.has_value()) << label;
        const Node& s = f.at(*set);
        EXPECT_EQ(s.kind, NodeKind::componentSet) << label;
        EXPECT_EQ(s.name, c.set) << label;
        EXPECT_EQ(f.kids(*set), components) << label;
        ASSERT_EQ(s.propDefs->size(), 1u) << label;
        const ComponentPropertyDef& def = s.propDefs->front();
        EXPECT_EQ(def.id, "Property 1") << label;
        EXPECT_EQ(def.name, "Property 1") << label;
        EXPECT_EQ(def.type, ComponentPropertyType::variant) << label;
        EXPECT_EQ(def.defaultValue, PropValue::makeString(c.values.front())) << label;
        EXPECT_EQ(def.options, c.values) << label;
        EXPECT_TRUE(def.preferred.empty()) << label;
        for (std::size_t j = 0; j < components.size(); ++j) {
            const Node& n = f.at(components[j]);
            EXPECT_EQ(n.name, "Property 1=" + c.values[j]) << label;
            EXPECT_EQ(*n.variantProps, (std::map<std::string, std::string>{{"Property 1", c.values[j]}}))
                << label;
        }
        EXPECT_EQ(treeProblem(f.doc), "") << label;
    }
}

TEST(ComponentLinks, TheSetTakesTheFirstPlaceAndEnclosesItsVariants) {
    ComponentDoc f;
    const NodeID before = f.rect(f.page, "Before");
    const NodeID first = f.component("Button/Primary");
    f.doc.mutate(first, [](Node& n) { n.transform = AffineTransform::translation(100, 50); });
    f.rect(f.page, "Between");
    const NodeID second = f.component("Button/Secondary");
    f.doc.mutate(second, [](Node& n) {
        n.transform = AffineTransform::translation(300, 80);
        n.size = {50, 50};
    });
    const Rect firstOnPage = f.doc.absoluteBounds(first);
    const Rect secondOnPage = f.doc.absoluteBounds(second);

    const std::vector<NodeID> ids{second, before, first};
    const std::optional<NodeID> set = combineAsVariants(f.doc, ids);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(f.kids(*set), (std::vector{first, second})) << "in document order";
    EXPECT_EQ(f.doc.index(*set), f.doc.index(before).value() + 1);
    EXPECT_EQ(f.at(*set).transform, AffineTransform::translation(84, 34));
    EXPECT_EQ(f.at(*set).size, (Size{282, 132}));
    EXPECT_EQ(f.doc.absoluteBounds(first), firstOnPage);
    EXPECT_EQ(f.doc.absoluteBounds(second), secondOnPage);
    EXPECT_EQ(*f.at(*set).strokes, *Node::make(NodeKind::componentSet, NodeID(1, 1)).strokes);
}

TEST(ComponentLinks, ASetGrowsToKeepItsMarginAroundAVariantPlacedPastAnEdge) {
    // Each case moves the second variant (in the set's space) and names the set's frame afterwards on
    // the page; the set never shrinks, and every variant keeps its place on the page.
    struct Case {
        const char* name;
        Point moveTo;
        Rect setOnPage;
    };
    const Case cases[] = {
        {"where combining put it: nothing changes", {16, 96}, {{84, 34}, {152, 172}}},
        {"below the bottom edge", {16, 200}, {{84, 34}, {152, 276}}},
        {"past the right and the bottom", {200, 150}, {{84, 34}, {336, 226}}},
        {"above and left of the origin", {-40, -30}, {{28, -12}, {208, 218}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComponentDoc f;
        const NodeID first = f.component("Card");
        const NodeID second = f.component("Card");
        f.doc.mutate(first, [](Node& n) {
            n.transform = AffineTransform::translation(100, 50);
            n.size = {120, 60};
        });
        f.doc.mutate(second, [](Node& n) {
            n.transform = AffineTransform::translation(100, 130);
            n.size = {120, 60};
        });
        const std::vector<NodeID> ids{first, second};
        const NodeID set = *combineAsVariants(f.doc, ids);
        f.doc.mutate(second,
                     [&](Node& n) { n.transform = AffineTransform::translation(c.moveTo.x, c.moveTo.y); });
        const Rect firstOnPage = f.doc.absoluteBounds(first);
        const Rect secondOnPage = f.doc.absoluteBounds(second);
        growSetToVariants(f.doc, set);
        EXPECT_EQ(f.doc.absoluteBounds(set), c.setOnPage);
        EXPECT_EQ(f.doc.absoluteBounds(first), firstOnPage);
        EXPECT_EQ(f.doc.absoluteBounds(second), secondOnPage);
    }
}

TEST(ComponentLinks, VariantsFromDifferentParentsStayInsideTheSet) {
    ComponentDoc f;
    const NodeID holder = f.layer(NodeKind::frame, f.page, "Holder", [](Node& n) {
        n.transform = AffineTransform::translation(1000, 200);
        n.size = {400, 400};
    });
    const NodeID inHolder = f.component("Tab/On", holder);
    f.doc.mutate(inHolder, [](Node& n) { n.transform = AffineTransform::translation(10, 10); });
    const NodeID onPage = f.component("Tab/Off");
    f.doc.mutate(onPage, [](Node& n) { n.transform = AffineTransform::translation(0, 0); });
    const std::vector<NodeID> ids{inHolder, onPage};
    const Rect expected = f.doc.absoluteBounds(ids);

    const std::optional<NodeID> set = combineAsVariants(f.doc, ids);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(f.doc.parent(*set), holder) << "under the first component's parent";
    const Rect setOnPage = f.doc.absoluteBounds(*set);
    EXPECT_EQ(setOnPage.minX(), expected.minX() - 16);
    EXPECT_EQ(setOnPage.minY(), expected.minY() - 16);
    EXPECT_EQ(setOnPage.maxX(), expected.maxX() + 16);
    EXPECT_EQ(setOnPage.maxY(), expected.maxY() + 16);
    EXPECT_EQ(f.doc.absoluteBounds(ids), expected) << "the variants keep their places";
}

TEST(ComponentLinks, CombiningWithoutComponentsChangesNothing) {
    ComponentDoc f;
    const NodeID frame = f.layer(NodeKind::frame, f.page, "Frame");
    Node loose = Node::make(NodeKind::component, f.doc.newID(), "Loose");
    f.doc.put(loose);
    struct Case {
        const char* name;
        std::vector<NodeID> ids;
    };
    const std::vector<Case> cases{
        {"no ids", {}},
        {"no component among them", {frame, f.page, NodeID(f.doc.clientID(), 999999)}},
        {"the first component has no parent", {loose.id}},
    };
    for (const Case& c : cases) {
        const Document before = f.doc;
        EXPECT_EQ(combineAsVariants(f.doc, c.ids), std::nullopt) << c.name;
        EXPECT_EQ(f.doc.idWatermark(), before.idWatermark()) << c.name;
        for (NodeID id : before.allNodeIDs())
            EXPECT_EQ(f.doc.box(id), before.box(id)) << c.name << ": " << describe(id) << " was written";
    }
}

} // namespace componentlinkstest
} // namespace pelto
