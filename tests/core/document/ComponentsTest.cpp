#include "core/document/components/Components.h"

#include "ComponentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace componentstest {

using testing::ComponentDoc;
using testing::describe;
using testing::treeProblem;

// A page holding: Card (component) > Body (frame) > Badge (nested component) > Dot; Button
// (component) > Label; Card also holds an instance of Button; and an instance of Card on the page.
struct Library : ComponentDoc {
    NodeID button = component("Button");
    NodeID label = rect(button, "Label");
    NodeID card = component("Card");
    NodeID body = layer(NodeKind::frame, card, "Body");
    NodeID badge = component("Badge", body);
    NodeID dot = rect(badge, "Dot");
    NodeID buttonInCard = instance(button, card);
    NodeID cardCopy = instance(card);
    NodeID bodyCopy = mirrorOf(cardCopy, body);
    NodeID badgeCopy = mirrorOf(bodyCopy, badge);
    NodeID dotCopy = mirrorOf(badgeCopy, dot);
    NodeID buttonCopy = mirrorOf(cardCopy, buttonInCard);
    NodeID labelCopy = mirrorOf(buttonCopy, mirrorOf(buttonInCard, label));
};

TEST(Components, AncestorQueries) {
    Library l;
    const NodeID missing(l.doc.clientID(), 999999);
    struct Case {
        const char* name;
        NodeID id;
        std::optional<NodeID> component, enclosing, outermost;
    };
    const std::vector<Case> cases{
        {"a component is its own", l.card, l.card, std::nullopt, std::nullopt},
        {"a layer in a component", l.body, l.card, std::nullopt, std::nullopt},
        {"the nearer of two components", l.dot, l.badge, std::nullopt, std::nullopt},
        {"an instance inside a component", l.buttonInCard, l.card, std::nullopt, l.buttonInCard},
        {"a top-level instance", l.cardCopy, std::nullopt, std::nullopt, l.cardCopy},
        {"a mirror of a nested component", l.badgeCopy, l.badgeCopy, l.cardCopy, l.cardCopy},
        {"a layer of a nested instance", l.labelCopy, std::nullopt, l.buttonCopy, l.cardCopy},
        {"a nested instance", l.buttonCopy, std::nullopt, l.cardCopy, l.cardCopy},
        {"the page", l.page, std::nullopt, std::nullopt, std::nullopt},
        {"a missing id", missing, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Components::enclosingComponent(l.doc, c.id), c.component) << c.name;
        EXPECT_EQ(Components::enclosingInstance(l.doc, c.id), c.enclosing) << c.name;
        EXPECT_EQ(Components::isInsideInstance(l.doc, c.id), c.enclosing.has_value()) << c.name;
        EXPECT_EQ(Components::outermostInstance(l.doc, c.id), c.outermost) << c.name;
    }
}

TEST(Components, WalksStopAtAParentThatIsGone) {
    Library l;
    // A layer whose parent is not stored: the walk ends there, whatever the missing parent was.
    Node orphan(l.doc.newID(), NodeKind::rectangle, "Orphan");
    orphan.parent = NodeID(l.doc.clientID(), 999999);
    l.doc.put(orphan);
    EXPECT_EQ(Components::enclosingComponent(l.doc, orphan.id), std::nullopt);
    EXPECT_EQ(Components::outermostInstance(l.doc, orphan.id), std::nullopt);
    EXPECT_TRUE(componentsContaining(l.doc, std::vector{orphan.id}).empty());
}

TEST(Components, InstancesAreFoundEverywhereInIdOrder) {
    Library l;
    const NodeID second = l.instance(l.button);
    // Inside the component, inside the instance of Card (a nested instance layer), and on the page.
    std::vector<NodeID> expected{l.buttonInCard, l.buttonCopy, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Components::instances(l.doc, l.button), expected);
    EXPECT_EQ(Components::instances(l.doc, l.card), std::vector<NodeID>{l.cardCopy});
    EXPECT_TRUE(Components::instances(l.doc, l.label).empty());
}

TEST(Components, AllComponentsByPageThenDescendantOrder) {
    Library l;
    const NodeID second = l.doc.addPage("Second");
    const NodeID other = l.component("Other", second);
    // Page 1's descendants take the last child first: the instance of Card (whose mirror of Badge is a
    // component too), Card, then Button.
    EXPECT_EQ(Components::allComponents(l.doc),
              (std::vector<NodeID>{l.badgeCopy, l.card, l.badge, l.button, other}));
}

TEST(Components, ComponentsContainingEveryLayer) {
    Library l;
    const NodeID missing(l.doc.clientID(), 999999);
    const std::vector<NodeID> ids{l.dot, l.label, missing, l.page};
    const std::set<NodeID> expected{l.badge, l.card, l.button};
    EXPECT_EQ(componentsContaining(l.doc, ids), expected);
    EXPECT_EQ(componentsContaining(l.doc, std::set<NodeID>(ids.begin(), ids.end())), expected) << "set form";
    EXPECT_TRUE(componentsContaining(l.doc, std::vector{l.cardCopy, l.page}).empty());
}

TEST(Components, PropertyDefinitionsComeFromTheSet) {
    ComponentDoc f;
    const ComponentPropertyDef own("p", "Own", ComponentPropertyType::boolean, PropValue::makeBool(true));
    const ComponentPropertyDef shared("q", "Shared", ComponentPropertyType::text, PropValue::makeString("x"));
    const NodeID set = f.layer(NodeKind::componentSet, f.page, "Set");
    const NodeID variant = f.component("Variant", set);
    const NodeID alone = f.component("Alone");
    for (NodeID c : {variant, alone})
        f.doc.mutate(c, [&](Node& n) { n.propDefs = std::vector{own}; });

    EXPECT_EQ(Components::componentSet(f.doc, variant), set);
    EXPECT_EQ(Components::componentSet(f.doc, alone), std::nullopt);
    EXPECT_TRUE(propDefinitions(f.doc, variant).empty()) << "the set's, even when empty";
    EXPECT_EQ(propDefinitions(f.doc, alone), std::vector{own});
    f.doc.mutate(set, [&](Node& n) { n.propDefs = std::vector{shared}; });
    EXPECT_EQ(propDefinitions(f.doc, variant), std::vector{shared});
    EXPECT_TRUE(propDefinitions(f.doc, NodeID(f.doc.clientID(), 999999)).empty());
}

TEST(Components, MakeComponentOfAFrameKeepsIt) {
    ComponentDoc f;
    const NodeID frame = f.layer(NodeKind::frame, f.page, "Frame", [](Node& n) {
        n.setX(30);
        n.setY(40);
        n.size = {120, 80};
    });
    const NodeID inside = f.rect(frame, "Inside");
    const Node before = f.at(frame);

    EXPECT_EQ(makeComponent(f.doc, frame), frame);
    Node expected = before;
    expected.kind = NodeKind::component;
    EXPECT_EQ(f.at(frame), expected) << "only the kind changes";
    EXPECT_EQ(f.kids(frame), std::vector{inside});
    EXPECT_EQ(makeComponent(f.doc, frame), frame) << "a component stays";
}

TEST(Components, MakeComponentWrapsARotatedShapeWhereItIs) {
    ComponentDoc f;
    const NodeID before = f.rect(f.page, "Before");
    const NodeID shape = f.rect(f.page, "Shape", [](Node& n) {
        n.size = {100, 100};
        n.transform = AffineTransform::translation(200, 100);
        n.setRotation(std::numbers::pi / 4);
        n.constraints.horizontal = Constraint::stretch;
    });
    f.rect(f.page, "After");
    const Rect onPage = f.doc.absoluteBounds(shape);

    const std::optional<NodeID> c = makeComponent(f.doc, shape);
    ASSERT_TRUE(c.has_value());
    ASSERT_NE(*c, shape);
    const Node& wrapper = f.at(*c);
    EXPECT_EQ(wrapper.kind, NodeKind::component);
    EXPECT_EQ(wrapper.name, "Shape");
    EXPECT_TRUE(wrapper.fills->empty());
    EXPECT_FALSE(wrapper.clipsContent);
    EXPECT_EQ(wrapper.transform, AffineTransform::translation(onPage.minX(), onPage.minY())) << "unrotated";
    EXPECT_NEAR(wrapper.size.width, 100 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(wrapper.size.height, 100 * std::sqrt(2.0), 1e-9);
    EXPECT_EQ(wrapper.constraints.horizontal, Constraint::stretch);
    EXPECT_EQ(f.doc.index(*c), f.doc.index(before).value() + 1) << "in the shape's place";
    EXPECT_EQ(f.kids(*c), std::vector{shape});
    const Rect after = f.doc.absoluteBounds(shape);
    EXPECT_NEAR(after.minX(), onPage.minX(), 1e-9);
    EXPECT_NEAR(after.minY(), onPage.minY(), 1e-9);
    EXPECT_NEAR(f.at(shape).rotation(), std::numbers::pi / 4, 1e-9);
    EXPECT_EQ(treeProblem(f.doc), "");
}

TEST(Components, MakeComponentRefuses) {
    Library l;
    Node loose(l.doc.newID(), NodeKind::frame, "Loose");
    l.doc.put(loose);
    struct Case {
        const char* name;
        NodeID id;
    };
    const std::vector<Case> cases{
        {"a layer inside an instance", l.bodyCopy},
        {"a page", l.page},
        {"a layer without a parent", loose.id},
        {"a missing id", NodeID(l.doc.clientID(), 999999)},
    };
    for (const Case& c : cases) {
        const Document before = l.doc;
        EXPECT_EQ(makeComponent(l.doc, c.id), std::nullopt) << c.name;
        EXPECT_EQ(l.doc.idWatermark(), before.idWatermark()) << c.name;
        for (NodeID id : before.allNodeIDs())
            EXPECT_EQ(l.doc.box(id), before.box(id)) << c.name << ": " << describe(id) << " was written";
    }
}

TEST(Components, ComponentsUsedFollowNestedInstances) {
    Library l;
    // Card shows Button through its instance, and Badge is part of Card's own design.
    EXPECT_EQ(componentsUsedBy(l.doc, l.card), (std::set<NodeID>{l.card, l.button}));
    EXPECT_EQ(componentsUsedBy(l.doc, l.button), std::set<NodeID>{l.button});
    const NodeID panel = l.component("Panel");
    l.instance(l.card, panel);
    EXPECT_EQ(componentsUsedBy(l.doc, panel), (std::set<NodeID>{panel, l.card, l.button}));
}

TEST(Components, InstanceCycleNamesTheLoop) {
    Library l;
    struct Case {
        const char* name;
        NodeID component, target;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases{
        {"into itself", l.card, l.card, "An instance of \"Card\" cannot be placed inside \"Card\" itself."},
        {"deep inside itself", l.card, l.dot,
         "An instance of \"Card\" cannot be placed inside \"Card\" itself."},
        {"into a component it shows", l.card, l.button,
         "An instance of \"Card\" cannot be placed inside \"Button\", because \"Card\" contains an instance "
         "of "
         "\"Button\"."},
        {"the other way round", l.button, l.card, std::nullopt},
        {"onto the page", l.card, l.page, std::nullopt},
        {"into an instance on the page", l.card, l.bodyCopy, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(instanceCycle(l.doc, c.component, c.target), c.problem) << c.name;
        EXPECT_EQ(closesComponentLoop(l.doc, c.component, c.target), c.problem.has_value()) << c.name;
    }
}

} // namespace componentstest
} // namespace pelto
