#include "LayoutTestSupport.h"

#include "layout/LayoutEngine.h"

#include <gtest/gtest.h>

namespace pelto {
namespace insertiontest {

using test::LayoutTree;

// A column of three 20-high children at y = 0, 30, 60 (gap 10), with a hidden child between the
// first two.
struct Column {
    LayoutTree t;
    NodeID frame;
    std::vector<NodeID> kids;
    Column() {
        frame = t.frame(t.page, LayoutMode::vertical, {100, 80}, [](Node& n) { n.layout.gap = 10; });
        kids.push_back(t.rect(frame, {50, 20}));
        kids.push_back(t.rect(frame, {50, 20}, [](Node& n) { n.visible = false; }));
        kids.push_back(t.rect(frame, {50, 20}));
        kids.push_back(t.rect(frame, {50, 20}));
        t.layout(frame);
    }
};

TEST(Insertion, IndexTable) {
    Column c;
    struct Case {
        const char* name;
        Point at;
        std::set<NodeID> excluding;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {"above the first middle", {10, 5}, {}, 0},
        {"just above the second middle: before the second flow child, past the hidden one", {10, 39}, {}, 2},
        {"below the last middle: after the last flow child", {10, 75}, {}, 4},
        {"the dragged child itself does not count", {10, 39}, {c.kids[2]}, 3},
    };
    for (const Case& k : cases)
        EXPECT_EQ(LayoutEngine::insertionIndex(c.frame, k.at, c.t.doc, k.excluding), k.expected) << k.name;
    EXPECT_EQ(LayoutEngine::insertionIndex(NodeID(424242), {0, 0}, c.t.doc, {}), 0);
    EXPECT_EQ(LayoutEngine::flowChildren(c.frame, c.t.doc),
              (std::vector<NodeID>{c.kids[0], c.kids[2], c.kids[3]}));
}

TEST(Insertion, WrappingRowPointBelowFirstRowMiddleGoesToSecondRow) {
    LayoutTree t;
    const NodeID frame = t.frame(t.page, LayoutMode::horizontal, {100, 100}, [](Node& n) {
        n.layout.wrap = true;
        n.layout.gap = 10;
    });
    for (int i = 0; i < 3; ++i)
        t.rect(frame, {40, 20});
    t.layout(frame);
    EXPECT_EQ(LayoutEngine::insertionIndex(frame, {5, 15}, t.doc, {}), 2);
    EXPECT_EQ(LayoutEngine::insertionIndex(frame, {60, 5}, t.doc, {}), 1);
    EXPECT_EQ(LayoutEngine::insertionIndex(frame, {80, 25}, t.doc, {}), 3);
}

TEST(Insertion, GridCellsAndIndices) {
    LayoutTree t;
    const NodeID frame = t.frame(t.page, LayoutMode::grid, {200, 100}, [](Node& n) {
        n.layout.columns = {{GridTrackSizing::flex, 1}, {GridTrackSizing::flex, 1}};
        n.layout.rows = {{GridTrackSizing::hug, 0}, {GridTrackSizing::hug, 0}};
    });
    for (int i = 0; i < 3; ++i)
        t.rect(frame, {10, 10}, [&](Node& n) {
            n.layoutChild.gridColumn = -1;
            n.layoutChild.gridRow = -1;
        });
    t.layout(frame);
    // Cells 0, 1, 2 are taken; cell (1, 1) is number 3.
    EXPECT_EQ(LayoutEngine::insertionIndex(frame, {150, 80}, t.doc, {}), 3);
    EXPECT_EQ(LayoutEngine::insertionIndex(frame, {150, 5}, t.doc, {}), 1);

    EXPECT_EQ(LayoutEngine::gridCell(frame, {-50, 5}, t.doc), (LayoutEngine::GridCell{0, 0}));
    EXPECT_EQ(LayoutEngine::gridCell(frame, {150, 500}, t.doc), (LayoutEngine::GridCell{1, 1}));
    EXPECT_EQ(LayoutEngine::gridCellRect(frame, 1, 1, t.doc), (Rect{{100, 10}, {100, 10}}));
    EXPECT_EQ(LayoutEngine::gridCellRect(frame, 2, 0, t.doc), std::nullopt);
    EXPECT_EQ(LayoutEngine::gridCell(t.page, {0, 0}, t.doc), std::nullopt);
}

TEST(Insertion, EmptyHugRowReceivesTheLeftoverHeight) {
    LayoutTree t;
    const NodeID frame = t.frame(t.page, LayoutMode::grid, {100, 100}, [](Node& n) {
        n.layout.rows = {{GridTrackSizing::hug, 0}, {GridTrackSizing::hug, 0}};
        n.layout.counterGap = 10;
    });
    t.rect(frame, {10, 30});
    t.layout(frame);
    EXPECT_EQ(LayoutEngine::gridCellRect(frame, 0, 1, t.doc), (Rect{{0, 40}, {100, 60}}));
    EXPECT_EQ(LayoutEngine::gridCell(frame, {5, 80}, t.doc), (LayoutEngine::GridCell{0, 1}));
}

TEST(Insertion, IndicatorTable) {
    Column c;
    LayoutTree r;
    const NodeID row = r.frame(r.page, LayoutMode::horizontal, {200, 40}, [](Node& n) {
        n.layout.gap = 10;
        n.layout.padding = EdgeInsets4::all(4);
    });
    r.rect(row, {30, 20});
    r.rect(row, {30, 20});
    r.layout(row);
    const NodeID empty = r.frame(r.page, LayoutMode::horizontal, {100, 40}, [](Node& n) {
        n.layout.primaryAlign = LayoutAlign::center;
        n.layout.padding = {5, 10, 5, 10};
    });
    struct Case {
        const char* name;
        const Document* doc;
        NodeID frame;
        std::int64_t index;
        LayoutEngine::Segment expected;
    };
    const std::vector<Case> cases = {
        {"column before the first child, never above the frame", &c.t.doc, c.frame, 0, {{0, 0}, {100, 0}}},
        {"column between two children", &c.t.doc, c.frame, 2, {{0, 25}, {100, 25}}},
        {"column after the last child, never below the frame", &c.t.doc, c.frame, 4, {{0, 80}, {100, 80}}},
        {"row before the first child: half a gap to its left, within the frame",
         &r.doc,
         row,
         0,
         {{0, 4}, {0, 36}}},
        {"row halfway between children", &r.doc, row, 1, {{39, 4}, {39, 36}}},
        {"row after the last child", &r.doc, row, 2, {{79, 4}, {79, 36}}},
        {"empty centred row: the middle of its padding box", &r.doc, empty, 0, {{50, 5}, {50, 35}}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(LayoutEngine::insertionIndicator(k.frame, k.index, *k.doc, {}), k.expected) << k.name;
}

} // namespace insertiontest
} // namespace pelto
