// Auto-layout inference on the worked examples (rows, columns, gaps, padding, grids with spans),
// grid detection on generated grids, and the add, suggest and remove commands with their steps.

#include "CommandsFixture.h"

#include "commands/AutoLayoutInference.h"
#include "core/document/components/InstanceSync.h"

#include <algorithm>
#include <map>
#include <random>

namespace pelto::test::autolayoutinferencetest {

using namespace commands;

using Ids = std::vector<NodeID>;

std::vector<BoundsEntry> boxes(const std::vector<Rect>& rects) {
    std::vector<BoundsEntry> out;
    for (std::size_t i = 0; i < rects.size(); ++i)
        out.emplace_back(NodeID(1000 + i), rects[i]);
    return out;
}

TEST(AutoLayoutInferenceTest, RowsAndColumnsFromTheChildren) {
    struct Case {
        const char* label;
        std::vector<Rect> children; // in child order, inside a 400 × 400 frame
        LayoutMode mode;
        double gap;
        std::vector<int> order; // child indexes afterwards
        EdgeInsets4 padding;
    };
    const Case cases[] = {
        {"gaps 10 and 14 give 12",
         {{{134, 50}, {50, 50}}, {{10, 50}, {50, 50}}, {{70, 50}, {50, 50}}},
         LayoutMode::horizontal,
         12,
         {1, 2, 0},
         {50, 10, 50, 10}},
        {"gaps 10 and 11 give 10.5, rounded to 11",
         {{{10, 50}, {50, 50}}, {{70, 50}, {50, 50}}, {{131, 60}, {50, 50}}},
         LayoutMode::horizontal,
         11,
         {0, 1, 2},
         {50, 10, 50, 10}},
        {"a diagonal with equal extents is a row",
         {{{0, 0}, {10, 10}}, {{20, 20}, {10, 10}}, {{40, 40}, {10, 10}}},
         LayoutMode::horizontal,
         10,
         {0, 1, 2},
         {0, 0, 0, 0}},
        {"a diagonal taller than wide is a column",
         {{{40, 60}, {10, 10}}, {{20, 30}, {10, 10}}, {{0, 0}, {10, 10}}},
         LayoutMode::vertical,
         20,
         {2, 1, 0},
         {0, 0, 0, 0}},
        {"stacked children make a column",
         {{{10, 120}, {200, 40}}, {{20, 10}, {100, 50}}},
         LayoutMode::vertical,
         60,
         {1, 0},
         {10, 10, 10, 10}},
        {"overlap along the column gives a negative gap",
         {{{0, 0}, {100, 50}}, {{10, 40}, {100, 50}}},
         LayoutMode::vertical,
         -10,
         {0, 1},
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {400, 400}});
        Ids kids;
        for (const Rect& r : c.children)
            kids.push_back(f.add(NodeKind::rectangle, frame, r));
        inferAutoLayout(f.doc, frame, false);
        const Node& n = *f.doc.find(frame);
        EXPECT_EQ(n.layout.mode, c.mode) << c.label;
        EXPECT_EQ(n.layout.gap, c.gap) << c.label;
        Ids expected;
        for (const int i : c.order)
            expected.push_back(kids[static_cast<std::size_t>(i)]);
        EXPECT_EQ(*n.children, expected) << c.label;
        EXPECT_EQ(n.layout.padding, c.padding) << c.label;
        EXPECT_EQ(n.sizingH, SizingMode::hug) << c.label;
        EXPECT_EQ(n.sizingV, SizingMode::hug) << c.label;
    }
}

TEST(AutoLayoutInferenceTest, FewChildrenAndHiddenOnes) {
    CommandsFixture f;
    const NodeID one = f.add(NodeKind::frame, f.page, {{0, 0}, {300, 200}});
    (void)f.add(NodeKind::rectangle, one, {{30, 20}, {100, 100}});
    const NodeID hiddenFirst = f.add(NodeKind::rectangle, one, {{0, 0}, {300, 200}});
    f.change(hiddenFirst, [](Node& n) { n.visible = false; });
    f.doc.reorder(hiddenFirst, 0);
    const NodeID none = f.add(NodeKind::frame, f.page, {{400, 0}, {300, 200}});
    const NodeID hiddenOnly = f.add(NodeKind::rectangle, none, {{0, 0}, {10, 10}});
    f.change(hiddenOnly, [](Node& n) { n.visible = false; });
    f.change(none, [](Node& n) {
        n.layout.padding = EdgeInsets4::all(7);
        n.layout.primaryAlign = LayoutAlign::center;
    });

    inferAutoLayout(f.doc, one, false);
    const Node& a = *f.doc.find(one);
    EXPECT_EQ(a.layout.mode, LayoutMode::horizontal);
    EXPECT_EQ(a.layout.gap, 10);
    EXPECT_EQ(a.layout.padding, (EdgeInsets4{20, 30, 20, 30})) << "the tighter side on each axis";
    EXPECT_EQ(a.children->front(), hiddenFirst) << "with one entry the order stays";

    inferAutoLayout(f.doc, none, false);
    const Node& b = *f.doc.find(none);
    EXPECT_EQ(b.layout.mode, LayoutMode::horizontal);
    EXPECT_EQ(b.layout.gap, 10);
    EXPECT_EQ(b.layout.padding, EdgeInsets4::all(7)) << "no entries: the padding stays";
    EXPECT_EQ(b.layout.primaryAlign, LayoutAlign::center) << "alignment is never inferred";
    EXPECT_EQ(b.sizingH, SizingMode::fixed);
    EXPECT_EQ(b.sizingV, SizingMode::fixed);

    CommandsFixture g;
    const NodeID row = g.add(NodeKind::frame, g.page, {{0, 0}, {400, 100}});
    const NodeID hidden = g.add(NodeKind::rectangle, row, {{0, 0}, {10, 10}});
    g.change(hidden, [](Node& n) { n.visible = false; });
    const NodeID right = g.add(NodeKind::rectangle, row, {{200, 0}, {50, 50}});
    const NodeID left = g.add(NodeKind::rectangle, row, {{0, 0}, {50, 50}});
    inferAutoLayout(g.doc, row, false);
    EXPECT_EQ(*g.doc.find(row)->children, (Ids{left, right, hidden})) << "hidden children go last";
    EXPECT_EQ(g.doc.find(row)->layout.gap, 150) << "the hidden child is not measured";
}

TEST(AutoLayoutInferenceTest, GridsOnTheWorkedExamples) {
    struct Cell {
        std::int64_t column, row, span;
    };
    struct Case {
        const char* label;
        std::vector<Rect> children;
        std::optional<std::vector<Cell>> cells; // none: no grid
        std::int64_t columns = 0, rows = 0;
        double columnGap = 0, rowGap = 0;
    };
    const Case cases[] = {
        {"2 × 2 squares with gaps of 20",
         {{{120, 120}, {100, 100}}, {{0, 0}, {100, 100}}, {{120, 0}, {100, 100}}, {{0, 120}, {100, 100}}},
         std::vector<Cell>{{1, 1, 1}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
         2,
         2,
         20,
         20},
        {"three squares are never a grid",
         {{{0, 0}, {100, 100}}, {{120, 0}, {100, 100}}, {{0, 120}, {100, 100}}},
         std::nullopt},
        {"a square 10 below its row neighbour",
         {{{0, 0}, {100, 100}}, {{120, 10}, {100, 100}}, {{0, 120}, {100, 100}}, {{120, 120}, {100, 100}}},
         std::nullopt},
        {"a wide child spans two columns",
         {{{0, 0}, {100, 100}},
          {{120, 0}, {220, 100}},
          {{0, 120}, {100, 100}},
          {{120, 120}, {100, 100}},
          {{240, 120}, {100, 100}}},
         std::vector<Cell>{{0, 0, 1}, {1, 0, 2}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}},
         3,
         2,
         20,
         20},
        {"neighbours overlapping by 0.8 are still cells",
         {{{0, 0}, {100.8, 100}},
          {{100, 0}, {100, 100}},
          {{200, 0}, {100, 100}},
          {{0, 100}, {100, 100}},
          {{100, 100}, {100, 100}},
          {{200, 100}, {100, 100}}},
         std::vector<Cell>{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}},
         3,
         2,
         0,
         0},
        {"neighbours overlapping by 1.5 are no grid",
         {{{0, 0}, {101.5, 100}},
          {{100, 0}, {100, 100}},
          {{200, 0}, {100, 100}},
          {{0, 100}, {100, 100}},
          {{100, 100}, {100, 100}},
          {{200, 100}, {100, 100}}},
         std::nullopt},
        {"rows whose gaps differ by more than 4",
         {{{0, 0}, {100, 100}},
          {{120, 0}, {100, 100}},
          {{0, 120}, {100, 100}},
          {{120, 120}, {100, 100}},
          {{0, 250}, {100, 100}},
          {{120, 250}, {100, 100}}},
         std::nullopt},
        {"one column only",
         {{{0, 0}, {100, 100}}, {{0, 120}, {100, 100}}, {{0, 240}, {100, 100}}, {{0, 360}, {100, 100}}},
         std::nullopt},
        {"children at pitch points far apart ask for too many columns",
         {{{0, 0}, {100, 100}}, {{120, 0}, {100, 100}}, {{0, 120}, {100, 100}}, {{120'000, 120}, {100, 100}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<BoundsEntry> entries = boxes(c.children);
        const std::optional<DetectedGrid> grid = detectGrid(entries);
        ASSERT_EQ(grid.has_value(), c.cells.has_value()) << c.label;
        if (!grid)
            continue;
        EXPECT_EQ(grid->columns, c.columns) << c.label;
        EXPECT_EQ(grid->rows, c.rows) << c.label;
        EXPECT_EQ(grid->columnGap, c.columnGap) << c.label;
        EXPECT_EQ(grid->rowGap, c.rowGap) << c.label;
        ASSERT_EQ(grid->cells.size(), c.cells->size()) << c.label;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const GridPosition& got = grid->cells.at(entries[i].first);
            const Cell& want = (*c.cells)[i];
            EXPECT_EQ(got.column, want.column) << c.label << " child " << i;
            EXPECT_EQ(got.row, want.row) << c.label << " child " << i;
            EXPECT_EQ(got.span, want.span) << c.label << " child " << i;
        }
    }
}

TEST(AutoLayoutInferenceTest, GeneratedGridsAreFoundWithTheirCells) {
    std::mt19937 random(36);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int trial = 0; trial < 200; ++trial) {
        const int columns = pick(2, 6), rows = pick(2, 5);
        const double width = pick(20, 200), height = pick(20, 200);
        const double columnGap = pick(0, 40), rowGap = pick(0, 40);
        const double x0 = pick(-500, 500), y0 = pick(-500, 500);
        std::vector<BoundsEntry> entries;
        std::map<NodeID, GridPosition> expected;
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < columns; ++col) {
                const NodeID id(static_cast<std::uint64_t>(r * 100 + col + 1));
                entries.emplace_back(
                    id, Rect{{x0 + col * (width + columnGap), y0 + r * (height + rowGap)}, {width, height}});
                expected[id] = GridPosition{col, r, 1};
            }
        std::shuffle(entries.begin(), entries.end(), random);
        const std::optional<DetectedGrid> grid = detectGrid(entries);
        ASSERT_TRUE(grid) << "trial " << trial;
        EXPECT_EQ(grid->columns, columns) << "trial " << trial;
        EXPECT_EQ(grid->rows, rows) << "trial " << trial;
        EXPECT_EQ(grid->columnGap, columnGap) << "trial " << trial;
        EXPECT_EQ(grid->rowGap, rowGap) << "trial " << trial;
        for (const auto& [id, cell] : expected) {
            EXPECT_EQ(grid->cells.at(id).column, cell.column) << "trial " << trial;
            EXPECT_EQ(grid->cells.at(id).row, cell.row) << "trial " << trial;
            EXPECT_EQ(grid->cells.at(id).span, 1) << "trial " << trial;
        }
    }
}

TEST(AutoLayoutInferenceTest, AGridFrameOrdersAndPlacesItsChildren) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {400, 400}});
    const NodeID d = f.add(NodeKind::rectangle, frame, {{130, 130}, {100, 100}});
    const NodeID hidden = f.add(NodeKind::rectangle, frame, {{0, 0}, {5, 5}});
    const NodeID a = f.add(NodeKind::rectangle, frame, {{10, 10}, {100, 100}});
    const NodeID c = f.add(NodeKind::rectangle, frame, {{10, 130}, {100, 100}});
    const NodeID b = f.add(NodeKind::rectangle, frame, {{130, 10}, {100, 100}});
    f.change(hidden, [](Node& n) { n.visible = false; });
    f.change(a, [](Node& n) { n.layoutChild.alignH = LayoutAlign::max; });
    f.change(frame, [](Node& n) { n.layout.wrap = true; });
    inferAutoLayout(f.doc, frame, false);
    const Node& n = *f.doc.find(frame);
    EXPECT_EQ(n.layout.mode, LayoutMode::grid);
    EXPECT_FALSE(n.layout.wrap);
    EXPECT_EQ(n.layout.columns, (std::vector<GridTrack>(2, GridTrack{GridTrackSizing::hug, 1})));
    EXPECT_EQ(n.layout.rows, (std::vector<GridTrack>(2, GridTrack{GridTrackSizing::hug, 1})));
    EXPECT_EQ(n.layout.gap, 20);
    EXPECT_EQ(n.layout.counterGap, 20);
    EXPECT_EQ(n.layout.padding, EdgeInsets4::all(10));
    EXPECT_EQ(*n.children, (Ids{a, b, c, d, hidden}));
    const LayoutChild& placedD = f.doc.find(d)->layoutChild;
    EXPECT_EQ(placedD.gridColumn, 1);
    EXPECT_EQ(placedD.gridRow, 1);
    EXPECT_EQ(placedD.columnSpan, 1);
    EXPECT_EQ(placedD.rowSpan, 1);
    EXPECT_EQ(f.doc.find(a)->layoutChild.alignH, LayoutAlign::max) << "other child settings stay";
}

TEST(AutoLayoutCommandsTest, AddConvertsAFrameOrWrapsTheSelection) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {300, 100}});
    (void)f.add(NodeKind::rectangle, frame, {{10, 10}, {50, 50}});
    (void)f.add(NodeKind::rectangle, frame, {{80, 10}, {50, 50}});
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{500, 500}, {80, 40}});
    Editor& e = f.start();

    e.select(Ids{frame});
    addAutoLayout(e);
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.lastStep(), "Add auto layout");
    EXPECT_EQ(f.n(frame).layout.mode, LayoutMode::horizontal);
    EXPECT_EQ(f.n(frame).layout.gap, 20);
    EXPECT_EQ(e.selection(), Ids{frame});

    const Document before = e.document();
    e.select(Ids{rect});
    addAutoLayout(e);
    EXPECT_EQ(f.steps(), 2u) << "the wrap and the inference are one step";
    EXPECT_EQ(f.lastStep(), "Add auto layout");
    ASSERT_EQ(e.selection().size(), 1u);
    const Node& wrapper = f.n(e.selection().front());
    EXPECT_EQ(wrapper.kind, NodeKind::frame);
    EXPECT_TRUE(wrapper.fills->empty());
    EXPECT_FALSE(wrapper.clipsContent);
    EXPECT_EQ(wrapper.layout.padding, EdgeInsets4::all(10));
    EXPECT_EQ(wrapper.sizingH, SizingMode::hug);
    EXPECT_EQ(f.children(wrapper.id), Ids{rect});
    EXPECT_TRUE(near(f.bounds(wrapper.id), {{500, 500}, {100, 60}})) << "the rectangle with 10 around";
    EXPECT_TRUE(near(f.bounds(rect), {{510, 510}, {80, 40}})) << "the padding moves the content in";
    e.undo();
    EXPECT_EQ(e.document().allNodeIDs().size(), before.allNodeIDs().size());
    EXPECT_EQ(f.n(rect).parent, f.page) << "one undo reverts the wrap and the inference";
    EXPECT_EQ(f.n(frame).layout.mode, LayoutMode::horizontal) << "the earlier step stays";
}

TEST(AutoLayoutCommandsTest, SuggestGoesDeepestFirstAndFallsBackToAdd) {
    CommandsFixture f;
    const NodeID outer = f.add(NodeKind::frame, f.page, {{0, 0}, {600, 600}});
    const NodeID inner = f.add(NodeKind::frame, outer, {{10, 10}, {300, 100}});
    (void)f.add(NodeKind::rectangle, inner, {{0, 0}, {40, 40}});
    (void)f.add(NodeKind::rectangle, inner, {{60, 0}, {40, 40}});
    const NodeID column = f.add(NodeKind::component, outer, {{10, 200}, {100, 300}});
    (void)f.add(NodeKind::rectangle, column, {{0, 0}, {40, 40}});
    (void)f.add(NodeKind::rectangle, column, {{0, 100}, {40, 40}});
    const NodeID empty = f.add(NodeKind::frame, outer, {{400, 400}, {50, 50}});
    const NodeID lone = f.add(NodeKind::rectangle, f.page, {{900, 0}, {50, 50}});
    Editor& e = f.start();

    e.select(Ids{outer});
    suggestAutoLayout(e);
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.lastStep(), "Suggest auto layout");
    EXPECT_EQ(f.n(inner).layout.mode, LayoutMode::horizontal);
    EXPECT_EQ(f.n(inner).layout.gap, 20);
    EXPECT_EQ(f.n(column).layout.mode, LayoutMode::vertical);
    EXPECT_EQ(f.n(column).layout.gap, 60);
    EXPECT_EQ(f.n(empty).layout.mode, LayoutMode::none) << "a frame without children is left alone";
    EXPECT_NE(f.n(outer).layout.mode, LayoutMode::none);
    EXPECT_EQ(e.selection(), Ids{outer});

    e.select(Ids{lone});
    suggestAutoLayout(e);
    EXPECT_EQ(f.steps(), 2u);
    EXPECT_EQ(f.lastStep(), "Add auto layout") << "nothing to suggest for: add instead";
    EXPECT_EQ(f.n(lone).parent, e.selection().front());
}

TEST(AutoLayoutCommandsTest, RemoveTurnsHugIntoFixedAndKeepsFill) {
    CommandsFixture f;
    const NodeID outer = f.add(NodeKind::frame, f.page, {{0, 0}, {600, 600}});
    const NodeID inner = f.add(NodeKind::frame, outer, {{10, 10}, {300, 100}});
    const NodeID rect = f.add(NodeKind::rectangle, inner, {{10, 10}, {30, 30}});
    f.change(outer, [](Node& n) {
        n.layout.mode = LayoutMode::vertical;
        n.layout.gap = 8;
        n.sizingH = SizingMode::hug;
        n.sizingV = SizingMode::fixed;
    });
    f.change(inner, [](Node& n) {
        n.layout.mode = LayoutMode::horizontal;
        n.sizingH = SizingMode::fill;
        n.sizingV = SizingMode::hug;
    });
    const NodeID component = f.add(NodeKind::component, f.page, {{700, 0}, {100, 100}});
    const NodeID inComponent = f.add(NodeKind::frame, component, {{0, 0}, {50, 50}});
    f.change(inComponent, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
    const NodeID instance = *createInstance(f.doc, component, f.page);
    Editor& e = f.start();
    const NodeID mirror = f.children(instance).front();

    e.select(Ids{rect});
    EXPECT_FALSE(selectionHasAutoLayout(e));
    e.select(Ids{instance});
    EXPECT_TRUE(selectionHasAutoLayout(e)) << "layers inside instances count here";
    removeAllAutoLayout(e);
    EXPECT_EQ(f.steps(), 0u) << "but are never changed";
    e.select(Ids{mirror});
    removeAutoLayout(e);
    EXPECT_EQ(f.steps(), 0u);

    e.select(Ids{inner});
    removeAutoLayout(e);
    EXPECT_EQ(f.lastStep(), "Remove auto layout");
    EXPECT_EQ(f.n(inner).layout.mode, LayoutMode::none);
    EXPECT_EQ(f.n(inner).sizingH, SizingMode::fill) << "fill stays";
    EXPECT_EQ(f.n(inner).sizingV, SizingMode::fixed);
    EXPECT_EQ(f.n(outer).layout.mode, LayoutMode::vertical) << "only the selected layer";

    e.select(Ids{outer});
    EXPECT_TRUE(selectionHasAutoLayout(e));
    removeAllAutoLayout(e);
    EXPECT_EQ(f.lastStep(), "Remove all auto layout");
    EXPECT_EQ(f.n(outer).layout.mode, LayoutMode::none);
    EXPECT_EQ(f.n(outer).layout.gap, 8) << "the other layout settings stay";
    EXPECT_EQ(f.n(outer).sizingH, SizingMode::fixed);
    EXPECT_FALSE(selectionHasAutoLayout(e));
    e.clearSelection();
    EXPECT_FALSE(selectionHasAutoLayout(e));
}

} // namespace pelto::test::autolayoutinferencetest
