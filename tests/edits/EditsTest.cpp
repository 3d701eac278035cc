// The shared document operations: displacement, page transforms, vector normalising, copy names,
// grid placement, hugging and selecting children.

#include "edits/Edits.h"
#include "edits/Hug.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace editstest {
using namespace pelto;

struct Fixture {
    Document doc;
    NodeID page = doc.pages().front();
    NodeID make(NodeKind kind, NodeID parent, Rect frame) {
        return doc.create(kind, std::nullopt, parent, std::nullopt, [&](Node& n) {
            n.setX(frame.origin.x);
            n.setY(frame.origin.y);
            n.size = frame.size;
        });
    }
};

void expectNear(Point a, Point b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(EditsTest, TranslateAndTransformMoveOnThePageInsideScaledAndRotatedParents) {
    Fixture f;
    const NodeID outer = f.make(NodeKind::frame, f.page, {{100, 100}, {400, 400}});
    f.doc.mutate(outer,
                 [](Node& n) { n.transform = n.transform.concatenating(AffineTransform::rotation(0.5)); });
    const NodeID inner = f.make(NodeKind::rectangle, outer, {{10, 20}, {30, 40}});

    edits::translate(f.doc, inner, {5, -2});
    EXPECT_EQ(f.doc.find(inner)->transform.translation(), (Point{15, 18}));

    // A page translation by (7, 9) moves the layer's page origin by exactly that, through the rotation.
    const Point before = f.doc.absoluteTransform(inner).apply(Point{0, 0});
    edits::transform(f.doc, inner, AffineTransform::translation(7, 9));
    expectNear(f.doc.absoluteTransform(inner).apply(Point{0, 0}), before + Point{7, 9});

    // A page rotation about a pivot turns the layer about that pivot on the page.
    const Point pivot{200, 200};
    const Point corner = f.doc.absoluteTransform(inner).apply(Point{30, 40});
    edits::transform(f.doc, inner, AffineTransform::rotation(0.3, pivot));
    expectNear(f.doc.absoluteTransform(inner).apply(Point{30, 40}),
               AffineTransform::rotation(0.3, pivot).apply(corner));

    edits::translate(f.doc, NodeID(1, 999), {1, 1}); // missing: nothing, no throw
}

TEST(EditsTest, NormalizeVectorKeepsTheDrawingInPlace) {
    Fixture f;
    const NodeID v = f.make(NodeKind::vector, f.page, {{50, 60}, {10, 10}});
    f.doc.mutate(v, [](Node& n) {
        VectorNetwork net;
        net.vertices = {VectorVertex({20, 30}), VectorVertex({70, 90})};
        VectorSegment s;
        s.start = 0;
        s.end = 1;
        net.segments = {s};
        n.vector = Cow<VectorNetwork>(net);
    });
    const Point far = f.doc.absoluteTransform(v).apply(Point{70, 90});
    edits::normalizeVector(f.doc, v);
    const Node n = *f.doc.node(v);
    EXPECT_EQ(n.size, (Size{50, 60}));
    EXPECT_EQ((*n.vector)->vertices.front().position, (Point{0, 0}));
    expectNear(f.doc.absoluteTransform(v).apply((*n.vector)->vertices.back().position), far);

    // Already fitted: the call changes nothing.
    (void)f.doc.takeChanges();
    edits::normalizeVector(f.doc, v);
    EXPECT_TRUE(f.doc.changes().isEmpty());
}

TEST(EditsTest, IncrementedNameGoesOnePastTheHighestNumber) {
    struct Case {
        std::string name;
        std::vector<std::string> among;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"Frame 3", {"Frame 3"}, "Frame 4"},
        {"Frame 3", {"Frame 3", "Frame 4", "Frame 5"}, "Frame 6"},
        {"Frame 3", {"Frame 3", "Frame 5"}, "Frame 6"},
        {"Card 3", {"Card 3", "Card 7", "Card x"}, "Card 8"},
        {"Item 09", {"Item 09"}, "Item 10"},
        {"Card 3", {"Card 3", "Card 10b"}, "Card 4"},
        {"Frame 2", {"Frame 2", "Frame 5"}, "Frame 6"},
        {"Icon 1.9", {"Icon 1.12"}, "Icon 1.13"},
        {"Tab 1", {"Tab +4", "Tab -9", "Tab ", "Tab 99999999999999999999"}, "Tab 5"},
        {"Max 9223372036854775807", {}, std::nullopt},
        {"Max 1", {"Max 9223372036854775807"}, std::nullopt},
        {"Max 9223372036854775806", {}, "Max 9223372036854775807"},
        {"Icon9", {}, "Icon10"},
        {"Logo", {"Logo"}, std::nullopt},
        {"", {}, std::nullopt},
        {"Big 99999999999999999999999", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edits::incrementedName(c.name, c.among), c.expected) << c.name;
}

TEST(EditsTest, PlaceInGridFillsCellsFromThePointRowByRow) {
    Fixture f;
    const NodeID grid = f.make(NodeKind::frame, f.page, {{0, 0}, {300, 200}});
    f.doc.mutate(grid, [](Node& n) {
        n.layout.mode = LayoutMode::grid;
        n.layout.columns = {GridTrack{}, GridTrack{}, GridTrack{}};
        n.layout.rows = {GridTrack{}, GridTrack{}};
    });
    const NodeID a = f.make(NodeKind::rectangle, grid, {{0, 0}, {10, 10}});
    const NodeID b = f.make(NodeKind::rectangle, grid, {{0, 0}, {10, 10}});
    const NodeID outside = f.make(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const std::vector<NodeID> layers{a, outside, b};
    edits::placeInGrid(f.doc, grid, layers, {250, 50}); // third column, first row
    EXPECT_EQ(f.doc.find(a)->layoutChild.gridColumn, 2);
    EXPECT_EQ(f.doc.find(a)->layoutChild.gridRow, 0);
    EXPECT_EQ(f.doc.find(b)->layoutChild.gridColumn, 0);
    EXPECT_EQ(f.doc.find(b)->layoutChild.gridRow, 1);
    EXPECT_EQ(f.doc.find(outside)->layoutChild, LayoutChild{});

    // A frame without a grid layout is left alone.
    f.doc.mutate(grid, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
    (void)f.doc.takeChanges();
    edits::placeInGrid(f.doc, grid, layers, {10, 10});
    EXPECT_TRUE(f.doc.changes().isEmpty());
}

TEST(EditsTest, PlaceInGridTakesFreeCellsOrReflowsTheGrid) {
    // A grid of 3 fixed 100-point columns and 2 fixed 100-point rows holding A (0,0), B (1,0), C (2,0)
    // and H, hidden, at (1,1). Each case moves some layers over a point (in the grid's coordinates)
    // and checks the cells, the child order and the row tracks.
    using Cell = std::pair<std::int64_t, std::int64_t>; // column, row
    const GridTrack fixed{GridTrackSizing::fixed, 100};
    struct Case {
        std::string name;
        std::string moved;
        Point at;
        std::map<char, Cell> cells;
        std::string order;
        std::vector<GridTrack> rows;
        std::int64_t spanOfC = 1;
    };
    const std::vector<Case> cases{
        {"onto a free cell, the others stay",
         "A",
         {50, 150},
         {{'A', {0, 1}}, {'B', {1, 0}}, {'C', {2, 0}}},
         "BCAH",
         {fixed, fixed}},
        {"the next moved layer takes the next free cell",
         "AB",
         {50, 150},
         {{'A', {0, 1}}, {'B', {1, 1}}, {'C', {2, 0}}},
         "CABH",
         {fixed, fixed}},
        {"onto a taken cell, the grid re-flows with it at the target",
         "C",
         {50, 50},
         {{'A', {1, 0}}, {'B', {2, 0}}, {'C', {0, 0}}},
         "CABH",
         {fixed, fixed}},
        {"back onto its own cell, nothing changes",
         "B",
         {150, 50},
         {{'A', {0, 0}}, {'B', {1, 0}}, {'C', {2, 0}}},
         "ABCH",
         {fixed, fixed}},
        {"past the last row, a copy of the last row track",
         "AB",
         {250, 150},
         {{'A', {2, 1}}, {'B', {0, 2}}, {'C', {2, 0}}},
         "CABH",
         {fixed, fixed, fixed}},
        {"two columns wide never starts in the last column",
         "C",
         {250, 150},
         {{'A', {0, 0}}, {'B', {1, 0}}, {'C', {0, 2}}},
         "ABCH",
         {fixed, fixed, fixed},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const NodeID grid = f.make(NodeKind::frame, f.page, {{0, 0}, {300, 200}});
        f.doc.mutate(grid, [&](Node& n) {
            n.layout.mode = LayoutMode::grid;
            n.layout.columns = {fixed, fixed, fixed};
            n.layout.rows = {fixed, fixed};
        });
        std::map<char, NodeID> ids;
        for (const auto& [name, column, row] :
             {std::tuple{'A', 0, 0}, {'B', 1, 0}, {'C', 2, 0}, {'H', 1, 1}}) {
            ids[name] = f.make(NodeKind::rectangle, grid, {{0, 0}, {10, 10}});
            f.doc.mutate(ids[name], [&](Node& n) {
                n.name = std::string(1, name);
                n.visible = name != 'H';
                n.layoutChild.gridColumn = column;
                n.layoutChild.gridRow = row;
                n.layoutChild.columnSpan = name == 'C' ? c.spanOfC : 1;
            });
        }
        std::vector<NodeID> moved;
        for (const char m : c.moved)
            moved.push_back(ids[m]);
        edits::placeInGrid(f.doc, grid, moved, c.at);
        for (const auto& [name, cell] : c.cells) {
            const LayoutChild& child = f.doc.find(ids[name])->layoutChild;
            EXPECT_EQ(Cell(child.gridColumn, child.gridRow), cell) << name;
        }
        const LayoutChild& hidden = f.doc.find(ids['H'])->layoutChild;
        EXPECT_EQ(Cell(hidden.gridColumn, hidden.gridRow), Cell(1, 1)) << "a hidden child keeps its cell";
        std::string order;
        for (const NodeID id : f.doc.children(grid))
            order += f.doc.find(id)->name;
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(f.doc.find(grid)->layout.rows, c.rows);
    }
}

TEST(EditsTest, HugSelectionAndSelectChildrenAreEditorSteps) {
    Fixture f;
    const NodeID row = f.make(NodeKind::frame, f.page, {{0, 0}, {200, 100}});
    f.doc.mutate(row, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
    const NodeID plain = f.make(NodeKind::frame, f.page, {{300, 0}, {100, 100}});
    const NodeID child = f.make(NodeKind::rectangle, row, {{0, 0}, {10, 10}});
    const NodeID inner = f.make(NodeKind::rectangle, plain, {{20, 30}, {50, 40}});
    const NodeID leaf = f.make(NodeKind::rectangle, f.page, {{600, 0}, {10, 10}});
    (void)f.doc.takeChanges();
    Editor editor(f.doc, std::make_shared<FakeClock>());

    editor.select(std::vector<NodeID>{row, plain});
    edits::hugSelection(editor, true, false);
    EXPECT_EQ(editor.document().find(row)->sizingH, SizingMode::hug);
    EXPECT_EQ(editor.document().find(row)->sizingV, SizingMode::fixed);
    // A frame without auto layout is fitted to its children once.
    EXPECT_EQ(editor.document().absoluteBounds(plain), (Rect{{320, 0}, {50, 100}}));
    EXPECT_EQ(editor.document().absoluteBounds(inner), (Rect{{320, 30}, {50, 40}}));
    EXPECT_EQ(editor.undoName(), "Hug width");

    // Layers without children drop out of the selection.
    editor.select(std::vector<NodeID>{row, leaf, plain});
    edits::selectChildren(editor);
    EXPECT_EQ(editor.selection(), (std::vector<NodeID>{child, inner}));
}

} // namespace editstest
