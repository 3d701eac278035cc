#include "LayoutTestSupport.h"

#include "SolverTestPeer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace pelto {
namespace flexlayouttest {

using test::LayoutTree;

struct ChildDef {
    Size size;
    SizingMode h = SizingMode::fixed;
    SizingMode v = SizingMode::fixed;
    std::optional<double> minW = std::nullopt;
    std::optional<double> maxW = std::nullopt;
    std::optional<double> minH = std::nullopt;
    std::optional<double> maxH = std::nullopt;
    bool visible = true;
    bool absolute = false;
};

struct FlexCase {
    const char* name;
    AutoLayout layout;
    Size frameSize;
    SizingMode h, v;
    std::vector<ChildDef> children;
    Size expectedFrame;
    std::vector<Rect> expectedChildren; // in child order; hidden and absolute ones keep their place
    std::optional<double> frameMinW = std::nullopt;
};

AutoLayout row(double gap = 0, EdgeInsets4 padding = {}) {
    AutoLayout l;
    l.mode = LayoutMode::horizontal;
    l.gap = gap;
    l.padding = padding;
    return l;
}

AutoLayout column(double gap = 0, EdgeInsets4 padding = {}) {
    AutoLayout l = row(gap, padding);
    l.mode = LayoutMode::vertical;
    return l;
}

template <class F> AutoLayout with(AutoLayout l, F f) {
    f(l);
    return l;
}

constexpr auto fixed = SizingMode::fixed;
constexpr auto hug = SizingMode::hug;
constexpr auto fill = SizingMode::fill;

Rect R(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

TEST(FlexLayout, WorkedExamples) {
    const std::vector<FlexCase> cases = {
        {"hug row with gap and padding",
         row(10, EdgeInsets4::all(8)),
         {1, 1},
         hug,
         hug,
         {{{40, 20}}, {{60, 30}}},
         {126, 46},
         {R(8, 8, 40, 20), R(58, 8, 60, 30)}},
        {"fill children share the rest",
         row(10),
         {300, 50},
         fixed,
         fixed,
         {{{50, 50}}, {{10, 50}, fill}, {{10, 50}, fill}},
         {300, 50},
         {R(0, 0, 50, 50), R(60, 0, 115, 50), R(185, 0, 115, 50)}},
        {"a filler's maximum gives the rest to the other",
         row(10),
         {300, 50},
         fixed,
         fixed,
         {{{50, 50}}, {{10, 50}, fill, fixed, std::nullopt, 50.0}, {{10, 50}, fill}},
         {300, 50},
         {R(0, 0, 50, 50), R(60, 0, 50, 50), R(120, 0, 180, 50)}},
        {"a filler's minimum wins",
         row(0),
         {100, 50},
         fixed,
         fixed,
         {{{10, 50}, fill, fixed, 80.0}, {{10, 50}, fill}},
         {100, 50},
         {R(0, 0, 80, 50), R(80, 0, 20, 50)}},
        {"a fill child makes a hug row keep its stored width",
         row(0),
         {200, 10},
         hug,
         hug,
         {{{40, 10}}, {{10, 10}, fill}},
         {200, 10},
         {R(0, 0, 40, 10), R(40, 0, 160, 10)}},
        {"wrapping row breaks into lines",
         with(row(10),
              [](AutoLayout& l) {
                  l.wrap = true;
                  l.counterGap = 5;
              }),
         {100, 1},
         fixed,
         hug,
         {{{40, 20}}, {{40, 20}}, {{40, 20}}},
         {100, 45},
         {R(0, 0, 40, 20), R(50, 0, 40, 20), R(0, 25, 40, 20)}},
        {"a child over the remaining width by less than the tolerance stays on the line",
         with(row(0), [](AutoLayout& l) { l.wrap = true; }),
         {100, 1},
         fixed,
         hug,
         {{{50, 10}}, {{50.0000005, 10}}, {{10, 10}}},
         {100, 20},
         {R(0, 0, 50, 10), R(50, 0, 50.0000005, 10), R(0, 10, 10, 10)}},
        {"a vertical frame never wraps",
         with(column(10), [](AutoLayout& l) { l.wrap = true; }),
         {40, 50},
         fixed,
         fixed,
         {{{40, 40}}, {{40, 40}}},
         {40, 50},
         {R(0, 0, 40, 40), R(0, 50, 40, 40)}},
        {"space-between spreads the free space",
         with(row(10), [](AutoLayout& l) { l.primaryAlign = LayoutAlign::spaceBetween; }),
         {200, 20},
         fixed,
         fixed,
         {{{20, 20}}, {{20, 20}}, {{20, 20}}},
         {200, 20},
         {R(0, 0, 20, 20), R(90, 0, 20, 20), R(180, 0, 20, 20)}},
        {"space-between with one child puts it at the start",
         with(row(10), [](AutoLayout& l) { l.primaryAlign = LayoutAlign::spaceBetween; }),
         {200, 20},
         fixed,
         fixed,
         {{{20, 20}}},
         {200, 20},
         {R(0, 0, 20, 20)}},
        {"overflowing space-between uses no gap",
         with(row(10), [](AutoLayout& l) { l.primaryAlign = LayoutAlign::spaceBetween; }),
         {50, 20},
         fixed,
         fixed,
         {{{40, 20}}, {{40, 20}}},
         {50, 20},
         {R(0, 0, 40, 20), R(40, 0, 40, 20)}},
        {"centre and end alignment",
         with(row(10),
              [](AutoLayout& l) {
                  l.primaryAlign = LayoutAlign::center;
                  l.counterAlign = LayoutAlign::max;
              }),
         {100, 50},
         fixed,
         fixed,
         {{{20, 10}}, {{20, 30}}},
         {100, 50},
         {R(25, 40, 20, 10), R(55, 20, 20, 30)}},
        {"baseline in a column behaves like min",
         with(column(0), [](AutoLayout& l) { l.counterAlign = LayoutAlign::baseline; }),
         {100, 100},
         fixed,
         fixed,
         {{{20, 10}}, {{40, 10}}},
         {100, 100},
         {R(0, 0, 20, 10), R(0, 10, 40, 10)}},
        {"hidden and absolute children take no space",
         row(10),
         {1, 1},
         hug,
         hug,
         {{{40, 20}},
          {{99, 99}, fixed, fixed, {}, {}, {}, {}, false},
          {{99, 99}, fixed, fixed, {}, {}, {}, {}, true, true},
          {{60, 30}}},
         {110, 30},
         {R(0, 0, 40, 20), R(0, 0, 99, 99), R(0, 0, 99, 99), R(50, 0, 60, 30)}},
        {"an empty hug frame is its padding",
         row(10, EdgeInsets4{1, 2, 3, 4}),
         {50, 50},
         hug,
         hug,
         {},
         {6, 4},
         {}},
        {"an empty hug frame within its limits",
         row(10, EdgeInsets4{1, 2, 3, 4}),
         {50, 50},
         hug,
         hug,
         {},
         {30, 4},
         {},
         30.0},
        {"a column fills its width inside the padding",
         column(5, EdgeInsets4::all(10)),
         {200, 1},
         fixed,
         hug,
         {{{10, 20}, fill}, {{30, 20}}},
         {200, 65},
         {R(10, 10, 180, 20), R(10, 35, 30, 20)}},
        {"a fill child of a hug column stretches to the widest",
         column(0),
         {1, 1},
         hug,
         hug,
         {{{10, 20}, fill}, {{70, 20}}},
         {70, 40},
         {R(0, 0, 70, 20), R(0, 20, 70, 20)}},
        {"fill height within its limits",
         row(0),
         {100, 100},
         fixed,
         fixed,
         {{{10, 10}, fixed, fill, {}, {}, {}, 60.0}},
         {100, 100},
         {R(0, 0, 10, 60)}},
    };
    for (const FlexCase& c : cases) {
        LayoutTree t;
        const NodeID frame = t.frame(t.page, c.layout.mode, c.frameSize, [&](Node& n) {
            n.layout = c.layout;
            n.sizingH = c.h;
            n.sizingV = c.v;
            n.minWidth = c.frameMinW;
        });
        std::vector<NodeID> kids;
        for (const ChildDef& d : c.children)
            kids.push_back(t.rect(frame, d.size, [&](Node& n) {
                n.sizingH = d.h;
                n.sizingV = d.v;
                n.minWidth = d.minW;
                n.maxWidth = d.maxW;
                n.minHeight = d.minH;
                n.maxHeight = d.maxH;
                n.visible = d.visible;
                if (d.absolute)
                    n.layoutChild.positioning = LayoutPositioning::absolute;
            }));
        t.layout(frame);
        EXPECT_EQ(t.at(frame).size, c.expectedFrame) << c.name;
        for (std::size_t i = 0; i < kids.size() && i < c.expectedChildren.size(); ++i) {
            const Rect b = t.bounds(kids[i]);
            const Rect e = c.expectedChildren[i];
            EXPECT_NEAR(b.minX(), e.minX(), 1e-9) << c.name << ", child " << i;
            EXPECT_NEAR(b.minY(), e.minY(), 1e-9) << c.name << ", child " << i;
            EXPECT_NEAR(b.width(), e.width(), 1e-9) << c.name << ", child " << i;
            EXPECT_NEAR(b.height(), e.height(), 1e-9) << c.name << ", child " << i;
        }
    }
}

TEST(FlexLayout, BaselineAlignedRowLinesUpTexts) {
    LayoutTree t;
    const NodeID frame = t.frame(t.page, LayoutMode::horizontal, {1, 1}, [](Node& n) {
        n.layout.counterAlign = LayoutAlign::baseline;
        n.sizingH = SizingMode::hug;
        n.sizingV = SizingMode::hug;
    });
    // Approximate measurer: line heights 12 and 24, baselines 9.6 and 19.2.
    const NodeID small = t.text(frame, u"ab", 10);
    const NodeID large = t.text(frame, u"ab", 20);
    LayoutEngine::layoutAll(t.doc, LayoutContext::approximate());
    EXPECT_NEAR(t.bounds(small).minY(), 19.2 - 9.6, 1e-9);
    EXPECT_NEAR(t.bounds(large).minY(), 0, 1e-9);
    EXPECT_NEAR(t.at(frame).size.height, 24, 1e-9);
    EXPECT_NEAR(t.at(frame).size.width, 12 + 24, 1e-9);

    Solver solver(t.doc, &LayoutContext::approximateMeasure);
    SolverTestPeer s(solver);
    s.markAllDirty();
    EXPECT_NEAR(s.baselineLocal(frame, std::nullopt, std::nullopt), 19.2, 1e-9);
}

TEST(FlexLayout, QuarterTurnedChildSwapsAxes) {
    LayoutTree t;
    const NodeID frame =
        t.frame(t.page, LayoutMode::horizontal, {1, 100}, [](Node& n) { n.sizingH = SizingMode::hug; });
    const NodeID turned = t.rect(frame, {60, 20}, [](Node& n) {
        n.transform = AffineTransform::rotation(std::numbers::pi / 2);
        n.sizingV = SizingMode::fill;
        n.maxWidth = 50; // its width lies on the row's cross axis
    });
    t.layout(frame);
    EXPECT_NEAR(t.at(frame).size.width, 20, 1e-9);
    EXPECT_NEAR(t.at(turned).size.width, 50, 1e-9);
    EXPECT_NEAR(t.bounds(turned).minX(), 0, 1e-9);
    EXPECT_NEAR(t.bounds(turned).minY(), 0, 1e-9);
}

TEST(FlexLayout, FreelyRotatedChildIsNeverStretched) {
    LayoutTree t;
    const NodeID frame = t.frame(t.page, LayoutMode::horizontal, {300, 100});
    const NodeID child = t.rect(frame, {40, 40}, [](Node& n) {
        n.transform = AffineTransform::rotation(0.3);
        n.sizingH = SizingMode::fill;
        n.sizingV = SizingMode::fill;
    });
    t.layout(frame);
    EXPECT_EQ(t.at(child).size, (Size{40, 40}));
}

TEST(FlexLayout, DistributeHonoursLimits) {
    struct Case {
        const char* name;
        double total;
        std::vector<Solver::Limits> limits;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"equal shares", 90, {{}, {}, {}}, {30, 30, 30}},
        {"a maximum frees space for the others", 90, {{std::nullopt, 10.0}, {}, {}}, {10, 40, 40}},
        {"a minimum takes space from the others", 90, {{50.0, std::nullopt}, {}, {}}, {50, 20, 20}},
        {"negative totals give zero", -10, {{}, {}}, {0, 0}},
        {"minimum above maximum: the minimum wins", 10, {{30.0, 20.0}}, {30}},
    };
    for (const Case& c : cases) {
        const std::vector<double> got = Solver::distribute(c.total, c.limits);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.name << ", item " << i;
    }
}

TEST(FlexLayout, StrokesIncludedGrowThePadding) {
    LayoutTree t;
    const NodeID frame = t.frame(t.page, LayoutMode::horizontal, {1, 1}, [](Node& n) {
        n.sizingH = SizingMode::hug;
        n.sizingV = SizingMode::hug;
        n.layout.strokesIncluded = true;
        n.strokes.write().push_back(Paint());
        n.stroke.weight = 3;
    });
    const NodeID child = t.rect(frame, {10, 10});
    t.layout(frame);
    EXPECT_EQ(t.at(frame).size, (Size{16, 16}));
    EXPECT_EQ(t.bounds(child).origin, (Point{3, 3}));
}

} // namespace flexlayouttest
} // namespace pelto
