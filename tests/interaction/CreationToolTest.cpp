// Every creation tool by click and by drag: the layer made, its numbered name, its geometry, the undo
// name, the tool afterwards.

#include "InteractionFixture.h"

#include <cmath>

namespace creationtooltest {
using namespace pelto;
using namespace pelto::test;

struct Case {
    Tool tool;
    NodeKind kind;
    std::string name;
    std::string undo;
};

const std::vector<Case> tools{
    {Tool::frame, NodeKind::frame, "Frame 1", "Create frame"},
    {Tool::section, NodeKind::section, "Section 1", "Create section"},
    {Tool::slice, NodeKind::slice, "Slice 1", "Create slice"},
    {Tool::rectangle, NodeKind::rectangle, "Rectangle 1", "Create rectangle"},
    {Tool::line, NodeKind::line, "Line 1", "Create line"},
    {Tool::arrow, NodeKind::line, "Arrow 1", "Create line"},
    {Tool::ellipse, NodeKind::ellipse, "Ellipse 1", "Create ellipse"},
    {Tool::polygon, NodeKind::polygon, "Polygon 1", "Create polygon"},
    {Tool::star, NodeKind::star, "Star 1", "Create star"},
    {Tool::text, NodeKind::text, "Text", "Create text"},
};

struct Empty : Canvas {
    Empty() {
        open();
        editor->setSnapToObjects(false);
    }
    NodeID made() const { return editor->selection().at(0); }
};

TEST(CreationToolTest, AClickMakesTheDefaultLayer) {
    for (const Case& c : tools) {
        Empty p;
        p.editor->setTool(c.tool);
        p.run({press({20.4, 30.6}), release({20.4, 30.6})});
        ASSERT_EQ(p.editor->selection().size(), 1u) << c.name;
        const Node& n = p.node(p.made());
        EXPECT_EQ(n.kind, c.kind);
        EXPECT_EQ(n.name, c.name);
        EXPECT_EQ(p.undoName(), c.undo);
        EXPECT_EQ(p.editor->tool(), Tool::move) << c.name;
        if (c.kind == NodeKind::line) {
            EXPECT_EQ(n.size, (Size{100, 0})) << c.name;
            EXPECT_EQ(n.transform.translation(), (Point{20, 31}));
            EXPECT_EQ(n.stroke.endCap == StrokeCap::lineArrow, c.tool == Tool::arrow);
        } else if (c.kind == NodeKind::text) {
            // The exact press point, vertically centred on one line.
            EXPECT_EQ(n.sizingH, SizingMode::hug);
            EXPECT_EQ(n.transform.tx, 20.4);
            EXPECT_NEAR(n.transform.ty + n.size.height / 2, 30.6, 0.5);
        } else {
            EXPECT_EQ(p.bounds(n.id), (Rect{{20, 31}, {100, 100}})) << c.name;
        }
        p.editor->undo();
        EXPECT_EQ(p.editor->document().children(p.page).size(), 0u) << c.name;
    }
}

TEST(CreationToolTest, ADragSpansFromThePressAndIsOneUndoStep) {
    for (const Case& c : tools) {
        Empty p;
        p.editor->setTool(c.tool);
        p.run(dragSession({10, 10}, {70, 50}));
        const Node& n = p.node(p.made());
        EXPECT_EQ(n.name, c.name);
        if (c.kind == NodeKind::line) {
            EXPECT_NEAR(n.size.width, std::hypot(60, 40), 1e-9) << c.name;
            EXPECT_NEAR(n.rotation(), std::atan2(40, 60), 1e-9);
        } else if (c.kind == NodeKind::text) {
            // A text box takes the dragged width; its height follows the text.
            EXPECT_EQ(p.bounds(n.id).origin, (Point{10, 10}));
            EXPECT_EQ(n.size.width, 60);
            EXPECT_EQ(n.sizingV, SizingMode::hug);
        } else {
            EXPECT_EQ(p.bounds(n.id), (Rect{{10, 10}, {60, 40}})) << c.name;
        }
        EXPECT_EQ(p.undoName(), c.undo);
        EXPECT_EQ(p.editor->undoStack().size(), 1u) << c.name;
        p.editor->undo();
        EXPECT_TRUE(p.editor->document().children(p.page).empty()) << c.name;
    }
}

TEST(CreationToolTest, ShiftOptionAndFlatDrags) {
    struct Shape {
        Tool tool;
        Point to;
        int modifiers;
        Rect expected;
    };
    const std::vector<Shape> cases{
        {Tool::rectangle, {-30, 10}, Modifiers::shift, {{-30, 0}, {30, 30}}},
        {Tool::rectangle, {-30, 10}, Modifiers::shift | Modifiers::option, {{-30, -30}, {60, 60}}},
        {Tool::rectangle, {40, 0}, 0, {{0, 0}, {40, 1}}},
    };
    for (const Shape& s : cases) {
        Empty p;
        p.editor->setViewport({1, {-100, -100}});
        p.editor->setTool(s.tool);
        const auto view = [&](Point q) { return p.editor->viewport().toView(q); };
        p.run(dragSession(view({0, 0}), view(s.to), s.modifiers));
        EXPECT_EQ(p.bounds(p.made()), s.expected);
    }
    // Lines turn to the nearest 45 degrees with shift, keeping their length.
    for (const double degrees : {30.0, 20.0}) {
        Empty p;
        p.editor->setTool(Tool::line);
        const double a = degrees * M_PI / 180;
        const Point end{10 + 100 * std::cos(a), 10 + 100 * std::sin(a)};
        p.editor->setSnapToPixelGrid(false);
        p.run(dragSession({10, 10}, end, Modifiers::shift));
        EXPECT_NEAR(p.node(p.made()).rotation(), degrees > 22.5 ? M_PI / 4 : 0, 1e-9);
        EXPECT_NEAR(p.node(p.made()).size.width, 100, 1e-9);
    }
}

TEST(CreationToolTest, NumberingArrowsSectionsAndNestedFrames) {
    Canvas c;
    c.add(NodeKind::line, {{0, 500}, {10, 0}}, "Line 4");
    const NodeID inside = c.add(NodeKind::rectangle, {{220, 220}, {20, 20}});
    const NodeID sticking = c.add(NodeKind::rectangle, {{290, 220}, {50, 20}});
    const NodeID outer = c.add(NodeKind::frame, {{600, 0}, {300, 300}});
    c.open();
    c.editor->setSnapToObjects(false);
    c.editor->setTool(Tool::arrow);
    c.run({press({0, 600}), release({0, 600})});
    EXPECT_EQ(c.node(c.editor->selection().front()).name, "Arrow 5");

    c.editor->setTool(Tool::section);
    c.run(dragSession({200, 200}, {300, 300}));
    const NodeID section = c.editor->selection().front();
    EXPECT_EQ(c.node(inside).parent, section);
    EXPECT_EQ(c.node(sticking).parent, c.page);

    c.editor->setTool(Tool::frame);
    c.run(dragSession({650, 50}, {700, 100}));
    const Node& nested = c.node(c.editor->selection().front());
    EXPECT_EQ(nested.parent, outer);
    ASSERT_EQ(nested.fills->size(), 1u);
    EXPECT_EQ(nested.fills->front().color, RGBA::white());
    EXPECT_EQ(c.bounds(nested.id), (Rect{{650, 50}, {50, 50}}));

    // Keeping the tool: a click leaves the rectangle tool active.
    c.interaction->preferences.keepToolSelected = true;
    c.editor->setTool(Tool::rectangle);
    c.run({press({0, 700}), release({0, 700})});
    EXPECT_EQ(c.editor->tool(), Tool::rectangle);
}

TEST(CreationToolTest, AViewOnlyEditorMakesNothing) {
    // The editor falls back to a viewing tool when it turns view-only; presses then only select.
    Empty p;
    p.editor->setTool(Tool::rectangle);
    p.editor->setCanEdit(false);
    p.editor->setTool(Tool::rectangle);
    p.run({press({10, 10}), release({10, 10})});
    p.run(dragSession({10, 10}, {50, 50}));
    EXPECT_TRUE(p.editor->document().children(p.page).empty());
    EXPECT_TRUE(p.editor->undoStack().empty());
}

TEST(CreationToolTest, NewLayersTakeTheDefaultLookInTheCreationStep) {
    struct Gesture {
        std::string name;
        Tool tool;
        std::vector<Event> events;
    };
    const std::vector<Gesture> gestures{
        {"click", Tool::rectangle, {press({10, 10}), release({10, 10})}},
        {"drag", Tool::ellipse, dragSession({10, 10}, {50, 50})},
        {"text", Tool::text, {press({10, 10}), release({10, 10})}},
    };
    for (const Gesture& g : gestures) {
        Empty p;
        std::vector<NodeID> given;
        p.interaction->preferences.applyDefaults = [&](Document& doc, NodeID id) {
            given.push_back(id);
            doc.mutate(id, [](Node& n) { n.opacity = 0.5; });
        };
        p.editor->setTool(g.tool);
        p.run(g.events);
        ASSERT_EQ(given, std::vector<NodeID>{p.made()}) << g.name;
        EXPECT_EQ(p.node(p.made()).opacity, 0.5) << g.name;
        if (g.tool == Tool::text)
            continue; // the text session keeps the step open for typing
        EXPECT_EQ(p.editor->undoStack().size(), 1u) << g.name;
        p.editor->undo();
        EXPECT_TRUE(p.editor->document().children(p.page).empty()) << g.name;
    }
}

} // namespace creationtooltest
