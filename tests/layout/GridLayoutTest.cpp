#include "LayoutTestSupport.h"

#include "layout/GridMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace pelto {
namespace gridlayouttest {

using test::LayoutTree;

GridTrack fixedTrack(double v) {
    return {GridTrackSizing::fixed, v};
}
GridTrack flexTrack(double v) {
    return {GridTrackSizing::flex, v};
}
GridTrack hugTrack() {
    return {GridTrackSizing::hug, 0};
}

TEST(GridMath, SizeTracksTable) {
    struct Case {
        const char* name;
        std::vector<GridTrack> tracks;
        double gap;
        std::optional<double> available;
        std::vector<GridMath::TrackItem> items;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"flex 1, flex 2, fixed 100 in 400",
         {flexTrack(1), flexTrack(2), fixedTrack(100)},
         0,
         400,
         {},
         {100, 200, 100}},
        {"gaps come off the flex space", {flexTrack(1), flexTrack(1)}, 10, 110, {}, {50, 50}},
        {"hugging: fr from the spanning item",
         {flexTrack(1), flexTrack(2)},
         0,
         std::nullopt,
         {{0, 1, 90}},
         {90, 180}},
        {"hug track grows to the tallest single item",
         {hugTrack(), hugTrack()},
         0,
         std::nullopt,
         {{0, 1, 30}, {0, 1, 50}, {1, 1, 20}},
         {50, 20}},
        {"a span over two hug tracks splits its excess",
         {hugTrack(), hugTrack()},
         10,
         std::nullopt,
         {{0, 1, 20}, {1, 1, 30}, {0, 2, 100}},
         {40, 50}},
        {"negative lengths and weights count as 0",
         {fixedTrack(-5), flexTrack(-1), flexTrack(1)},
         0,
         50,
         {},
         {0, 0, 50}},
        {"a span over a flex track leaves hug tracks alone",
         {hugTrack(), flexTrack(1)},
         0,
         100,
         {{0, 2, 300}},
         {0, 100}},
    };
    for (const Case& c : cases) {
        const std::vector<double> got = GridMath::sizeTracks(c.tracks, c.gap, c.available, c.items);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.name << ", track " << i;
    }
}

TEST(GridMath, ResolveTable) {
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::vector<GridPlacement> placements;
        std::int64_t columns, rows;
        std::vector<GridPlacement> expected;
        std::int64_t expectedRows;
    };
    const std::vector<Case> cases = {
        {"two children at (0, 0): the second moves",
         {{0, 0, 1, 1}, {0, 0, 1, 1}},
         2,
         1,
         {{0, 0, 1, 1}, {1, 0, 1, 1}},
         1},
        {"spans 1, 2, 1 in two columns",
         {{-1, -1, 1, 1}, {-1, -1, 2, 1}, {-1, -1, 1, 1}},
         2,
         1,
         {{0, 0, 1, 1}, {0, 1, 2, 1}, {1, 0, 1, 1}},
         2},
        {"five children in two columns grow to three rows",
         {{-1, -1, 1, 1}, {-1, -1, 1, 1}, {-1, -1, 1, 1}, {-1, -1, 1, 1}, {-1, -1, 1, 1}},
         2,
         1,
         {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {0, 2, 1, 1}},
         3},
        {"a column span wider than the grid is cut", {{0, 0, 9, 0}}, 3, 1, {{0, 0, 3, 1}}, 1},
        {"a cell beyond the declared rows is placed automatically", {{1, 5, 1, 1}}, 2, 2, {{0, 0, 1, 1}}, 2},
        {"huge cells do not overflow",
         {{huge, huge, huge, huge}},
         2,
         1,
         {{0, 0, 2, GridMath::maxRowSpan}},
         GridMath::maxRowSpan},
        {"a huge row span is capped",
         {{0, 0, 1, 50'000'000}},
         1,
         1,
         {{0, 0, 1, GridMath::maxRowSpan}},
         GridMath::maxRowSpan},
        {"spans that would grow the grid past the bound are placed one row tall",
         {{-1, -1, 1, 1000}, {-1, -1, 1, 1000}, {-1, -1, 1, 1000}},
         1,
         1,
         {{0, 0, 1, 1000}, {0, 1000, 1, 1}, {0, 1001, 1, 1}},
         1002},
        {"declared rows past the bound keep their room",
         {{-1, -1, 1, 1000}, {-1, -1, 1, 1000}},
         1,
         1500,
         {{0, 0, 1, 1000}, {0, 1000, 1, 1}},
         1500},
    };
    for (const Case& c : cases) {
        const GridMath::Resolved r = GridMath::resolve(c.placements, c.columns, c.rows);
        EXPECT_EQ(r.cells, c.expected) << c.name;
        EXPECT_EQ(r.rows, c.expectedRows) << c.name;
    }
}

TEST(GridMath, TracksRepeatTheLast) {
    EXPECT_EQ(GridMath::tracks({}, 1), (std::vector<GridTrack>{flexTrack(1)}));
    EXPECT_EQ(GridMath::tracks({fixedTrack(10), hugTrack()}, 4),
              (std::vector<GridTrack>{fixedTrack(10), hugTrack(), hugTrack(), hugTrack()}));
    EXPECT_EQ(GridMath::starts({10, 20, 30}, 5, 2), (std::vector<double>{2, 17, 42}));
}

struct GridFixture {
    LayoutTree t;
    NodeID frame;

    explicit GridFixture(Size size, const test::Configure& configure = {}) {
        frame = t.frame(t.page, LayoutMode::grid, size, configure);
    }
    NodeID child(Size size, std::int64_t col = -1, std::int64_t row = -1,
                 const test::Configure& configure = {}) {
        return t.rect(frame, size, [&](Node& n) {
            n.layoutChild.gridColumn = col;
            n.layoutChild.gridRow = row;
            if (configure)
                configure(n);
        });
    }
    void layout() { t.layout(frame); }
};

TEST(GridLayout, WithoutColumnTracksOneFlexColumnTakesTheWidth) {
    GridFixture g({300, 100});
    const NodeID c = g.child({10, 10}, 0, 0, [](Node& n) { n.sizingH = SizingMode::fill; });
    g.layout();
    EXPECT_EQ(g.t.at(c).size, (Size{300, 10}));
}

TEST(GridLayout, FlexAndFixedColumnsPlaceChildren) {
    GridFixture g({400, 100}, [](Node& n) {
        n.layout.columns = {flexTrack(1), flexTrack(2), fixedTrack(100)};
        n.layout.primaryAlign = LayoutAlign::max;
    });
    const NodeID a = g.child({10, 10}, 0, 0);
    const NodeID b = g.child({10, 10}, 1, 0, [](Node& n) { n.layoutChild.alignH = LayoutAlign::center; });
    const NodeID c = g.child({10, 10}, 2, 0, [](Node& n) { n.layoutChild.alignH = LayoutAlign::min; });
    g.layout();
    EXPECT_EQ(g.t.bounds(a).minX(), 90); // the frame's alignment: the right edge of its cell
    EXPECT_EQ(g.t.bounds(b).minX(), 100 + 95);
    EXPECT_EQ(g.t.bounds(c).minX(), 300);
}

TEST(GridLayout, HuggingGridSizesFlexColumnsFromContent) {
    GridFixture g({1, 1}, [](Node& n) {
        n.layout.columns = {flexTrack(1), flexTrack(2)};
        n.sizingH = SizingMode::hug;
        n.sizingV = SizingMode::hug;
        n.layout.padding = EdgeInsets4::all(5);
    });
    g.child({90, 40}, 0, 0);
    g.layout();
    EXPECT_EQ(g.t.at(g.frame).size, (Size{5 + 90 + 180 + 5, 50}));
}

TEST(GridLayout, AutoPlacedChildrenGrowAndWriteBackTheRows) {
    GridFixture g({200, 300}, [](Node& n) {
        n.layout.columns = {flexTrack(1), flexTrack(1)};
        n.layout.rows = {fixedTrack(40)};
        n.layout.counterGap = 10;
    });
    std::vector<NodeID> kids;
    for (int i = 0; i < 5; ++i)
        kids.push_back(g.child({10, 10}));
    g.layout();
    EXPECT_EQ(g.t.at(g.frame).layout.rows, (std::vector<GridTrack>(3, fixedTrack(40))));
    EXPECT_EQ(g.t.at(kids[4]).layoutChild.gridRow, 2);
    EXPECT_EQ(g.t.at(kids[4]).layoutChild.gridColumn, 0);
    EXPECT_EQ(g.t.bounds(kids[4]).minY(), 100);
    EXPECT_EQ(g.t.bounds(kids[3]).minX(), 100);
}

TEST(GridLayout, SpanningChildSplitsItsExcessOverHugRows) {
    GridFixture g({200, 1}, [](Node& n) {
        n.layout.columns = {flexTrack(1), flexTrack(1)};
        n.layout.rows = {hugTrack(), hugTrack()};
        n.sizingV = SizingMode::hug;
    });
    g.child({10, 30}, 0, 0);
    g.child({10, 10}, 0, 1);
    g.child({10, 100}, 1, 0, [](Node& n) { n.layoutChild.rowSpan = 2; });
    g.layout();
    EXPECT_EQ(g.t.at(g.frame).size.height, 100); // rows 30 + 30 and 10 + 30
}

TEST(GridLayout, HugeRowSpanFromAFileIsCapped) {
    GridFixture g({100, 100});
    const NodeID c = g.child({10, 10}, 0, 0, [](Node& n) { n.layoutChild.rowSpan = 100'000'000; });
    g.layout();
    EXPECT_EQ(g.t.at(c).layoutChild.rowSpan, GridMath::maxRowSpan);
    EXPECT_EQ(static_cast<std::int64_t>(g.t.at(g.frame).layout.rows.size()), GridMath::maxRowSpan);
}

// A thousand small children that each ask for a thousand rows: the grid grows by the span bound and
// a row a child, not by a thousand rows a child.
TEST(GridLayout, RowSpansBoundTheGridNotEachChild) {
    GridFixture g({100, 100});
    constexpr int children = 1000;
    for (int i = 0; i < children; ++i)
        g.child({1, 1}, -1, -1, [](Node& n) { n.layoutChild.rowSpan = GridMath::maxRowSpan; });
    g.layout();
    EXPECT_LE(static_cast<std::int64_t>(g.t.at(g.frame).layout.rows.size()), GridMath::maxRowSpan + children);
}

} // namespace gridlayouttest
} // namespace pelto
