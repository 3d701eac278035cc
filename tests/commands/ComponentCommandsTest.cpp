// Components, variants and instances made from the selection, and the refusal to place or swap an
// instance where its component would come to contain itself.

#include "CommandsFixture.h"

#include "commands/ComponentCommands.h"
#include "commands/DeleteDuplicate.h"
#include "commands/Order.h"
#include "core/document/components/InstanceSync.h"

namespace pelto::test {
namespace {

using namespace commands;

TEST(ComponentCommandsTest, FrameTurnsInPlaceAndOtherLayersAreWrapped) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {100, 100}}, "Card");
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{200, 50}, {40, 30}}, "Badge");
    const NodeID front = f.add(NodeKind::ellipse, f.page, {{400, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{rect, frame});
    createComponent(e);
    EXPECT_EQ(f.lastStep(), "Create component");
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.n(frame).kind, NodeKind::component);
    ASSERT_EQ(e.selection().size(), 2u);
    EXPECT_EQ(e.selection()[0], frame);
    const NodeID wrapper = e.selection()[1];
    EXPECT_EQ(f.n(wrapper).kind, NodeKind::component);
    EXPECT_EQ(f.n(wrapper).name, "Badge");
    EXPECT_EQ(f.children(f.page), (std::vector<NodeID>{frame, wrapper, front}));
    EXPECT_TRUE(near(f.bounds(wrapper), Rect{{200, 50}, {40, 30}}));
}

TEST(ComponentCommandsTest, NothingToMakeLeavesNoStepAndEmptiesTheSelection) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {100, 100}});
    f.add(NodeKind::rectangle, component, {{10, 10}, {20, 20}});
    const NodeID instance = *createInstance(f.doc, component, f.page);
    Editor& e = f.start();
    const NodeID inner = f.children(instance).front();
    e.select(std::vector<NodeID>{inner});
    createComponent(e);
    EXPECT_EQ(f.steps(), 0u);
    EXPECT_TRUE(e.selection().empty());
    // An instance that is not inside another is wrapped.
    e.select(std::vector<NodeID>{instance});
    createComponent(e);
    ASSERT_EQ(e.selection().size(), 1u);
    EXPECT_EQ(f.n(e.selection().front()).kind, NodeKind::component);
    EXPECT_EQ(f.n(instance).parent, e.selection().front());
}

TEST(ComponentCommandsTest, ComponentFromSeveralLayersIsTwoSteps) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID b = f.add(NodeKind::rectangle, f.page, {{30, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{a, b});
    createComponentFromSelection(e);
    ASSERT_EQ(f.steps(), 2u);
    EXPECT_EQ(e.undoStack()[0].name, "Create component");
    EXPECT_EQ(e.undoStack()[1].name, "Create component");
    ASSERT_EQ(e.selection().size(), 1u);
    const NodeID made = e.selection().front();
    EXPECT_EQ(f.n(made).kind, NodeKind::component);
    EXPECT_EQ(f.children(made), (std::vector<NodeID>{a, b}));
    e.undo();
    EXPECT_EQ(f.n(made).kind, NodeKind::frame);
    EXPECT_EQ(f.n(a).parent, made);
}

TEST(ComponentCommandsTest, CombiningIgnoresLayersThatAreNoComponents) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {50, 50}}, "Button");
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{100, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{rect, component});
    combineAsVariants(e);
    ASSERT_EQ(e.selection().size(), 1u);
    const NodeID set = e.selection().front();
    EXPECT_EQ(f.n(set).kind, NodeKind::componentSet);
    EXPECT_EQ(f.children(set), std::vector<NodeID>{component});
    EXPECT_EQ(f.n(rect).parent, f.page);
    EXPECT_EQ(f.lastStep(), "Combine as variants");
}

TEST(ComponentCommandsTest, InsertedInstanceIsCentredOnWholeUnitsInTheDropContainer) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{-500, -500}, {41, 21}});
    f.change(component, [](Node& n) { n.setRotation(0.3); });
    const NodeID frame = f.add(NodeKind::frame, f.page, {{1000, 1000}, {400, 400}});
    const NodeID other = f.add(NodeKind::rectangle, frame, {{300, 300}, {10, 10}});
    const NodeID set = f.add(NodeKind::componentSet, f.page, {{-900, 0}, {10, 10}});
    Editor& e = f.start();
    // Without a point: the centre of the view (600, 400 for the default view).
    const std::optional<NodeID> a = insertInstance(e, component);
    ASSERT_TRUE(a);
    EXPECT_EQ(f.n(*a).parent, f.page);
    EXPECT_EQ(f.n(*a).transform,
              AffineTransform::translation(std::round(600 - 20.5), std::round(400 - 10.5)));
    EXPECT_EQ(e.selection(), std::vector<NodeID>{*a});
    EXPECT_EQ(f.lastStep(), "Insert instance");
    // Over a frame: inside it, on top, in its coordinates.
    const std::optional<NodeID> b = insertInstance(e, component, Point{1100.2, 1050});
    ASSERT_TRUE(b);
    EXPECT_EQ(f.children(frame), (std::vector<NodeID>{other, *b}));
    EXPECT_EQ(f.n(*b).transform, AffineTransform::translation(80, 40));
    // Ids that are no component make nothing.
    const std::size_t steps = f.steps();
    EXPECT_FALSE(insertInstance(e, set));
    EXPECT_FALSE(insertInstance(e, frame));
    EXPECT_EQ(f.steps(), steps);
}

// A component C holding a frame, an instance of C outside it, and a component D whose design shows
// an instance of C.
struct LoopScene {
    CommandsFixture f;
    NodeID c, inner, d, cInD, cOutside, dInC;
    LoopScene() {
        c = f.add(NodeKind::component, f.page, {{0, 0}, {200, 200}}, "C");
        inner = f.add(NodeKind::frame, c, {{50, 50}, {100, 100}}, "Inner");
        d = f.add(NodeKind::component, f.page, {{400, 0}, {200, 200}}, "D");
        cInD = *createInstance(f.doc, c, d);
        cOutside = *createInstance(f.doc, c, f.page);
        f.change(cOutside, [](Node& n) { n.transform = AffineTransform::translation(800, 0); });
        const NodeID e = f.add(NodeKind::component, f.page, {{0, 600}, {50, 50}}, "E");
        dInC = *createInstance(f.doc, e, inner);
        f.start();
    }
};

TEST(ComponentCommandsTest, InstancesNeverLandInsideTheirOwnComponent) {
    struct Case {
        const char* label;
        std::function<bool(LoopScene&)> command; // whether something was made
        bool allowed;
    };
    const Case cases[] = {
        {"instance of C dropped on C",
         [](LoopScene& s) {
             return insertInstance(s.f.editor(), s.c, Point{10, 10}).has_value();
         },
         false},
        {"instance of C dropped on a frame inside C",
         [](LoopScene& s) {
             return insertInstance(s.f.editor(), s.c, Point{130, 130}).has_value();
         },
         false},
        {"instance of D dropped inside C, D shows C",
         [](LoopScene& s) {
             return insertInstance(s.f.editor(), s.d, Point{130, 130}).has_value();
         },
         false},
        {"instance of D dropped on D",
         [](LoopScene& s) {
             return insertInstance(s.f.editor(), s.d, Point{450, 50}).has_value();
         },
         false},
        {"instance of C dropped on the page",
         [](LoopScene& s) {
             return insertInstance(s.f.editor(), s.c, Point{100, 900}).has_value();
         },
         true},
        {"instance of C dropped on D",
         [](LoopScene& s) {
             return insertInstance(s.f.editor(), s.c, Point{450, 50}).has_value();
         },
         true},
        {"instance inside C swapped to C",
         [](LoopScene& s) {
             s.f.editor().select(std::vector<NodeID>{s.dInC});
             swapInstance(s.f.editor(), s.c);
             return s.f.n(s.dInC).componentID == s.c;
         },
         false},
        {"instance inside C swapped to D, which shows C",
         [](LoopScene& s) {
             s.f.editor().select(std::vector<NodeID>{s.dInC});
             swapInstance(s.f.editor(), s.d);
             return s.f.n(s.dInC).componentID == s.d;
         },
         false},
        {"instance on the page swapped to D",
         [](LoopScene& s) {
             s.f.editor().select(std::vector<NodeID>{s.cOutside});
             swapInstance(s.f.editor(), s.d);
             return s.f.n(s.cOutside).componentID == s.d;
         },
         true},
    };
    for (const Case& c : cases) {
        LoopScene s;
        const Document before = s.f.d();
        EXPECT_EQ(c.command(s), c.allowed) << c.label;
        EXPECT_EQ(s.f.steps(), c.allowed ? 1u : 0u) << c.label;
        if (!c.allowed) {
            EXPECT_EQ(s.f.d().allNodeIDs().size(), before.allNodeIDs().size()) << c.label;
        }
    }
}

TEST(ComponentCommandsTest, DetachTakesEachOutermostInstanceOnceAndKeepsTheSelection) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {100, 100}});
    f.add(NodeKind::rectangle, component, {{0, 0}, {10, 10}});
    f.add(NodeKind::rectangle, component, {{20, 0}, {10, 10}});
    const NodeID instance = *createInstance(f.doc, component, f.page);
    Editor& e = f.start();
    const std::vector<NodeID> layers = f.children(instance);
    e.select(layers);
    detachInstances(e);
    EXPECT_EQ(f.lastStep(), "Detach instance");
    EXPECT_EQ(f.n(instance).kind, NodeKind::frame);
    EXPECT_EQ(f.children(instance), layers);
    EXPECT_EQ(e.selection(), layers);
}

TEST(ComponentCommandsTest, GoingToTheMainComponentSwitchesPageWithoutAStep) {
    CommandsFixture f;
    const NodeID page2 = f.doc.addPage("Page 2");
    const NodeID component = f.add(NodeKind::component, page2, {{3000, 3000}, {100, 100}});
    f.add(NodeKind::frame, component, {{0, 0}, {50, 50}});
    const NodeID instance = *createInstance(f.doc, component, f.page);
    Editor& e = f.start();
    const NodeID deep = f.children(instance).front();
    e.select(std::vector<NodeID>{deep});
    goToMainComponent(e);
    EXPECT_EQ(e.currentPage(), page2);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{component});
    EXPECT_GT(e.viewport().origin.x, 2000);
    EXPECT_EQ(f.steps(), 0u);
}

/// A set "Button" of two variants, Default and Variant2, and a loose component beside it.
struct VariantScene {
    CommandsFixture f;
    NodeID first;
    NodeID second;
    NodeID loose;
    NodeID set;
    VariantScene() {
        first = f.add(NodeKind::component, f.page, {{0, 0}, {100, 40}}, "Button");
        second = f.add(NodeKind::component, f.page, {{0, 60}, {100, 40}}, "Button");
        loose = f.add(NodeKind::component, f.page, {{400, 0}, {100, 40}}, "Ghost");
        Editor& e = f.start();
        e.select(std::vector<NodeID>{first, second});
        combineAsVariants(e);
        set = e.selection().front();
    }
    std::vector<std::string> options() const {
        const std::vector<ComponentPropertyDef>& defs = *f.n(set).propDefs;
        EXPECT_EQ(defs.size(), 1u);
        return defs.empty() ? std::vector<std::string>{} : defs.front().options;
    }
    std::string value(NodeID c) const { return f.n(c).variantProps->at("Property 1"); }
};

TEST(ComponentCommandsTest, DuplicatingAVariantMakesAnotherVariantOfItsSet) {
    VariantScene v;
    Editor& e = v.f.editor();
    ASSERT_EQ(v.options(), (std::vector<std::string>{"Default", "Variant2"}));
    e.select(v.second);
    duplicateSelection(e);
    ASSERT_EQ(e.selection().size(), 1u);
    const NodeID copy = e.selection().front();
    EXPECT_EQ(v.f.n(copy).kind, NodeKind::component) << "a variant, not an instance inside the set";
    EXPECT_EQ(v.f.n(copy).parent, v.set);
    EXPECT_EQ(v.value(copy), "Variant3");
    EXPECT_EQ(v.f.n(copy).name, "Property 1=Variant3");
    EXPECT_EQ(v.options(), (std::vector<std::string>{"Default", "Variant2", "Variant3"}));
    EXPECT_EQ(v.f.lastStep(), "Duplicate");

    // A component outside a set still duplicates as an instance of it.
    e.select(v.loose);
    duplicateSelection(e);
    EXPECT_EQ(v.f.n(e.selection().front()).kind, NodeKind::instance);
}

TEST(ComponentCommandsTest, AComponentMovedIntoASetBecomesOneOfItsOptions) {
    VariantScene v;
    Editor& e = v.f.editor();
    moveLayers(e, {v.loose}, v.set, std::nullopt);
    EXPECT_EQ(v.f.n(v.loose).parent, v.set);
    EXPECT_EQ(v.value(v.loose), "Variant3");
    EXPECT_EQ(v.options(), (std::vector<std::string>{"Default", "Variant2", "Variant3"}));
    e.undo();
    EXPECT_EQ(v.options(), (std::vector<std::string>{"Default", "Variant2"}));
    EXPECT_EQ(v.f.n(v.loose).parent, v.f.page);
}

} // namespace
} // namespace pelto::test
