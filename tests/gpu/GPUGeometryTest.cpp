#include "gpu/GPUGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace gpugeometrytest {

using El = Path::El;

Path pathOf(std::vector<El> els) {
    Path p;
    p.setEls(std::move(els));
    return p;
}

// Half the shoelace sum: the signed area the loops enclose (positive when they turn clockwise on a
// y-down screen).
double area(const std::vector<Edge>& edges) {
    double sum = 0;
    for (const Edge& e : edges)
        sum += double(e.x0) * e.y1 - double(e.x1) * e.y0;
    return sum / 2;
}

// The winding number of `p`: signed crossings of the edges with a ray towards +x.
int winding(const std::vector<Edge>& edges, Point p) {
    int w = 0;
    for (const Edge& e : edges) {
        const bool down = e.y0 <= p.y && e.y1 > p.y, up = e.y1 <= p.y && e.y0 > p.y;
        if (!down && !up)
            continue;
        const double x = e.x0 + (p.y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
        if (x > p.x)
            w += down ? 1 : -1;
    }
    return w;
}

// Every loop is closed: each edge's end is the start of some other edge, as often as it is an end.
bool closedLoops(const std::vector<Edge>& edges) {
    std::map<std::pair<float, float>, int> balance;
    for (const Edge& e : edges) {
        ++balance[{e.x0, e.y0}];
        --balance[{e.x1, e.y1}];
    }
    for (const auto& [point, count] : balance)
        if (count != 0)
            return false;
    return true;
}

TEST(GPUGeometryTest, CubicStepsFollowWangsBound) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::array<Point, 4> p;
        double tolerance;
        std::int64_t steps;
    };
    const std::vector<Case> cases = {
        {"arch", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, 0.05, 15},
        {"coarser tolerance", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, 0.5, 5},
        {"evenly spaced on a line", {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, 0.05, 1},
        {"not finite", {{{0, 0}, {inf, 0}, {1, 1}, {2, 2}}}, 0.05, 1},
        {"zero tolerance", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, 0, 1},
        {"negative tolerance", {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}}, -1, 1},
        {"huge curve is capped",
         {{{0, 0}, {0, 1e15}, {1e15, 1e15}, {1e15, 0}}},
         0.05,
         Geometry::maxCubicSteps},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::cubicSteps(c.p[0], c.p[1], c.p[2], c.p[3], c.tolerance), c.steps) << c.name;
}

TEST(GPUGeometryTest, FillClosesEverySubpathAndSkipsEmptyEdges) {
    struct Case {
        std::string name;
        std::vector<El> els;
        std::vector<Edge> edges;
    };
    const std::vector<Case> cases = {
        {"open triangle",
         {El::move({0, 0}), El::line({10, 0}), El::line({0, 10})},
         {{0, 0, 10, 0}, {10, 0, 0, 10}, {0, 10, 0, 0}}},
        {"closed triangle",
         {El::move({0, 0}), El::line({10, 0}), El::line({0, 10}), El::close()},
         {{0, 0, 10, 0}, {10, 0, 0, 10}, {0, 10, 0, 0}}},
        {"repeated point",
         {El::move({0, 0}), El::line({0, 0}), El::line({10, 0}), El::close()},
         {{0, 0, 10, 0}, {10, 0, 0, 0}}},
        {"two moves", {El::move({0, 0}), El::move({5, 5})}, {}},
        {"close first is ignored",
         {El::close(), El::move({0, 0}), El::line({4, 0}), El::line({4, 4})},
         {{0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 0, 0}}},
        {"line after close continues from the start",
         {El::move({0, 0}), El::line({4, 0}), El::line({4, 4}), El::close(), El::line({0, 4})},
         {{0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 0, 0}, {0, 0, 0, 4}, {0, 4, 0, 0}}},
        {"line without a move starts a subpath",
         {El::line({1, 1}), El::line({5, 1}), El::line({5, 5})},
         {{1, 1, 5, 1}, {5, 1, 5, 5}, {5, 5, 1, 1}}},
        {"two subpaths",
         {El::move({0, 0}), El::line({2, 0}), El::line({2, 2}), El::move({5, 5}), El::line({6, 5}),
          El::line({6, 6})},
         {{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 0}, {5, 5, 6, 5}, {6, 5, 6, 6}, {6, 6, 5, 5}}},
    };
    for (const Case& c : cases) {
        std::vector<Edge> edges;
        Geometry::fill(pathOf(c.els), AffineTransform::identity(), 0.05, edges);
        EXPECT_EQ(edges, c.edges) << c.name;
    }
}

TEST(GPUGeometryTest, FillFlattensCurvesInPageSpace) {
    const Path arch = pathOf({El::move({0, 0}), El::cubic({0, 10}, {10, 10}, {10, 0}), El::close()});
    std::vector<Edge> unscaled, scaled;
    Geometry::fill(arch, AffineTransform::identity(), 0.05, unscaled);
    EXPECT_EQ(unscaled.size(), 16u); // 15 chords and the closing edge
    EXPECT_EQ(unscaled[14].x1, 10.0f);
    EXPECT_EQ(unscaled[14].y1, 0.0f);
    // The same tolerance in page units asks for more chords when the curve is ten times larger.
    Geometry::fill(arch, AffineTransform::scale(10, 10), 0.05, scaled);
    EXPECT_EQ(scaled.size(), 48u);
    EXPECT_NEAR(std::abs(area(scaled)), 100 * std::abs(area(unscaled)), 0.01 * std::abs(area(scaled)));

    // A cubic that opens a subpath starts from the origin and its first sample becomes the start.
    std::vector<Edge> orphan;
    Geometry::fill(pathOf({El::cubic({0, 3}, {0, 6}, {0, 9})}), AffineTransform::identity(), 0.05, orphan);
    EXPECT_TRUE(orphan.empty());
}

TEST(GPUGeometryTest, PolylinesSplitSubpathsAndKeepClosedOnes) {
    const std::vector<Polyline> lines =
        Geometry::polylines(pathOf({El::move({0, 0}), El::line({5, 0}), El::close(), El::line({5, 5}),
                                    El::move({9, 9}), El::move({7, 7}), El::line({8, 8})}),
                            AffineTransform::translation(1, 0), 0.05);
    const std::vector<Polyline> expected = {
        {{{1, 0}, {6, 0}}, true},
        {{{1, 0}, {6, 5}}, false},
        {{{8, 7}, {9, 8}}, false},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(Geometry::polylines(pathOf({El::move({0, 0}), El::move({1, 1})}), {}, 0.05).empty());
}

TEST(GPUGeometryTest, DashesWalkThePatternFromThePhase) {
    const std::vector<Point> line = {{0, 0}, {30, 0}};
    struct Case {
        std::string name;
        std::vector<double> pattern;
        double phase;
        std::vector<std::pair<double, double>> dashes;
    };
    const std::vector<Case> cases = {
        {"phase 0", {10, 5}, 0, {{0, 10}, {15, 25}}},
        {"phase 12 starts inside a gap", {10, 5}, 12, {{3, 13}, {18, 28}}},
        {"a negative phase counts back", {10, 5}, -3, {{3, 13}, {18, 28}}},
        {"phase beyond one period", {10, 5}, 27, {{3, 13}, {18, 28}}},
        {"phase inside a dash", {10, 5}, 4, {{0, 6}, {11, 21}, {26, 30}}},
    };
    for (const Case& c : cases) {
        const std::vector<Polyline> dashes = Geometry::dash(line, false, c.pattern, c.phase);
        ASSERT_EQ(dashes.size(), c.dashes.size()) << c.name;
        for (std::size_t i = 0; i < dashes.size(); ++i) {
            EXPECT_FALSE(dashes[i].closed) << c.name;
            EXPECT_NEAR(dashes[i].points.front().x, c.dashes[i].first, 1e-9) << c.name << " dash " << i;
            EXPECT_NEAR(dashes[i].points.back().x, c.dashes[i].second, 1e-9) << c.name << " dash " << i;
        }
    }
}

TEST(GPUGeometryTest, DashesFollowCornersAndDoNotJoinAroundClosedPolylines) {
    const std::vector<Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<Polyline> dashes = Geometry::dash(square, true, std::vector<double>{15, 5}, 0);
    ASSERT_EQ(dashes.size(), 2u);
    const std::vector<Point> first = {{0, 0}, {10, 0}, {10, 5}};
    const std::vector<Point> second = {{10, 10}, {0, 10}, {0, 5}};
    EXPECT_EQ(dashes[0].points, first);
    EXPECT_EQ(dashes[1].points, second);
    EXPECT_TRUE(Geometry::dash(std::vector<Point>{{1, 1}}, false, std::vector<double>{1, 1}, 0).empty());
}

std::vector<Edge> stroked(std::vector<El> els, StrokeStyle style, AffineTransform t = {},
                          double tolerance = 0.05) {
    std::vector<Edge> edges;
    Geometry::stroke(pathOf(std::move(els)), style, t, tolerance, edges);
    return edges;
}

TEST(GPUGeometryTest, StrokeOutlinesCoverTheBandWithItsCaps) {
    const std::vector<El> line = {El::move({0, 0}), El::line({100, 0})};
    const double pi = std::numbers::pi;
    struct Case {
        std::string name;
        StrokeStyle style;
        std::size_t edges;
        double area;
        double areaTolerance;
    };
    const std::vector<Case> cases = {
        {"butt", {10, LineJoin::miter, 4, LineCap::butt}, 4, 1000, 1e-3},
        {"square", {10, LineJoin::miter, 4, LineCap::square}, 8, 1100, 1e-3},
        // Half width 5: step 2·acos(0.99) ≈ 0.2838, so each cap is ceil(π / step) = 12 chords.
        // The caps are polygons of N chords with their corners on the circle: 2 × N/2·h²·sin(π/N).
        {"round",
         {10, LineJoin::miter, 4, LineCap::round},
         2 + 2 * 12,
         1000 + 12 * 25 * std::sin(pi / 12),
         1e-3},
        // Half width 10: 16 chords per cap; half width 1: 5.
        {"round and wide",
         {20, LineJoin::miter, 4, LineCap::round},
         2 + 2 * 16,
         2000 + 16 * 100 * std::sin(pi / 16),
         1e-3},
        {"round and thin",
         {2, LineJoin::miter, 4, LineCap::round},
         2 + 2 * 5,
         200 + 5 * std::sin(pi / 5),
         1e-3},
    };
    for (const Case& c : cases) {
        const std::vector<Edge> edges = stroked(line, c.style);
        EXPECT_EQ(edges.size(), c.edges) << c.name;
        EXPECT_NEAR(std::abs(area(edges)), c.area, c.areaTolerance) << c.name;
        EXPECT_TRUE(closedLoops(edges)) << c.name;
        EXPECT_EQ(winding(edges, {50, 0.5}) != 0, true) << c.name;
        EXPECT_EQ(winding(edges, {50, c.style.width / 2 + 1}), 0) << c.name;
    }
}

TEST(GPUGeometryTest, ClosedStrokesJoinTheirCornersByStyle) {
    const std::vector<El> rect = {El::move({0, 0}), El::line({100, 0}), El::line({100, 50}),
                                  El::line({0, 50}), El::close()};
    const double pi = std::numbers::pi;
    struct Case {
        std::string name;
        StrokeStyle style;
        double area;
        double areaTolerance;
    };
    const std::vector<Case> cases = {
        {"miter", {10, LineJoin::miter, 4}, 110 * 60 - 90 * 40, 1e-3},
        {"miter limit below √2 bevels", {10, LineJoin::miter, 1.4}, 3000 - 4 * 12.5, 1e-3},
        {"bevel", {10, LineJoin::bevel}, 3000 - 4 * 12.5, 1e-3},
        // Each corner is a fan of ceil((π/2) / step) = 6 triangles.
        {"round", {10, LineJoin::round}, 3000 - 4 * (25 - 0.5 * 6 * 25 * std::sin(pi / 12)), 1e-3},
    };
    for (const Case& c : cases) {
        const std::vector<Edge> edges = stroked(rect, c.style);
        EXPECT_NEAR(std::abs(area(edges)), c.area, c.areaTolerance) << c.name;
        EXPECT_TRUE(closedLoops(edges)) << c.name;
        EXPECT_NE(winding(edges, {50, 2}), 0) << c.name;
        EXPECT_EQ(winding(edges, {50, 25}), 0) << c.name;
        EXPECT_EQ(winding(edges, {50, -6}), 0) << c.name;
    }
}

TEST(GPUGeometryTest, CircleStrokeIsAnAnnulus) {
    Path circle = Path::ellipse({{-50, -50}, {100, 100}});
    std::vector<Edge> edges;
    Geometry::stroke(circle, {4}, AffineTransform::identity(), 0.05, edges);
    EXPECT_NEAR(std::abs(area(edges)), 2 * std::numbers::pi * 50 * 4, 2);
    EXPECT_NE(winding(edges, {50, 0}), 0);
    EXPECT_EQ(winding(edges, {0, 0}), 0);
    EXPECT_EQ(winding(edges, {53, 0}), 0);
}

TEST(GPUGeometryTest, StrokeScalesWithTheTransformAndDrawsNothingWhenFlat) {
    const std::vector<El> line = {El::move({0, 0}), El::line({10, 0})};
    EXPECT_NEAR(std::abs(area(stroked(line, {2}, AffineTransform::scale(3, 3)))), 30 * 6, 1e-3);
    EXPECT_TRUE(stroked(line, {0}).empty());
    EXPECT_TRUE(stroked(line, {-2}).empty());
    EXPECT_TRUE(stroked(line, {2}, AffineTransform{1, 2, 2, 4, 0, 0}).empty()); // determinant 0
    EXPECT_TRUE(stroked({El::move({3, 3})}, {2, LineJoin::round, 4, LineCap::round}).empty());
}

TEST(GPUGeometryTest, DashedStrokesAreCutByTheScaledPattern) {
    const std::vector<El> line = {El::move({0, 0}), El::line({30, 0})};
    struct Case {
        std::string name;
        std::vector<double> dashes;
        double phase;
        AffineTransform transform;
        std::size_t rectangles;
    };
    const std::vector<Case> cases = {
        {"two dashes", {10, 5}, 0, {}, 2},
        {"odd patterns repeat", {4}, 0, {}, 4},
        {"phase", {10, 5}, 12, {}, 2},
        {"pattern scales with the transform", {5, 2.5}, 0, AffineTransform::scale(2, 2), 4},
        {"sum 0 stays solid", {0, 0}, 0, {}, 1},
        {"negative lengths stay solid", {10, -5}, 0, {}, 1},
        {"not finite stays solid", {std::numeric_limits<double>::infinity(), 5}, 0, {}, 1},
        {"too fine a pattern stays solid", {0.0001, 0.0001}, 0, {}, 1},
    };
    for (const Case& c : cases) {
        StrokeStyle style{2};
        style.dashes = c.dashes;
        style.dashPhase = c.phase;
        EXPECT_EQ(stroked(line, style, c.transform).size(), 4 * c.rectangles) << c.name;
    }
}

TEST(GPUGeometryTest, OutlineJoinsByCornerShape) {
    StrokeStyle miter{2, LineJoin::miter, 4};
    // A right angle with long arms: one mitred point outside, one meeting point inside.
    std::vector<Edge> right;
    Geometry::outline(std::vector<Point>{{0, 0}, {10, 0}, {10, 10}}, false, 1, miter, 0.1, right);
    EXPECT_EQ(right.size(), 6u);
    const auto touches = [](const std::vector<Edge>& edges, float x, float y) {
        for (const Edge& e : edges)
            if ((e.x0 == x && e.y0 == y) || (e.x1 == x && e.y1 == y))
                return true;
        return false;
    };
    EXPECT_TRUE(touches(right, 11, -1)); // the miter tip
    EXPECT_TRUE(touches(right, 9, 1));   // the inner meeting point
    EXPECT_FALSE(touches(right, 10, 0));

    // A hairpin whose arms are shorter than the inner offset: the inner side runs through the vertex
    // instead of spiking past the arms.
    std::vector<Edge> hairpin;
    Geometry::outline(std::vector<Point>{{0, 0}, {10, 0}, {0, 1}}, false, 5, miter, 0.1, hairpin);
    EXPECT_TRUE(touches(hairpin, 10, 0));
    EXPECT_TRUE(closedLoops(hairpin));

    // A closed polyline of two points turns back on itself at both ends: no caps, degenerate joins.
    for (const LineJoin join : {LineJoin::miter, LineJoin::bevel, LineJoin::round}) {
        std::vector<Edge> back;
        Geometry::outline(std::vector<Point>{{0, 0}, {10, 0}}, true, 1, {2, join}, 0.5, back);
        EXPECT_TRUE(closedLoops(back)) << int(join);
        EXPECT_NE(winding(back, {5, 0.5}), 0) << int(join);
        EXPECT_NE(winding(back, {5, -0.5}), 0) << int(join);
        EXPECT_EQ(winding(back, {5, 1.5}), 0) << int(join);
        EXPECT_TRUE(touches(back, 0, 0)) << int(join);
        // Round joins round the ends like caps; the others cut them flat.
        EXPECT_EQ(winding(back, {-0.5, 0}) != 0, join == LineJoin::round) << int(join);
        EXPECT_EQ(winding(back, {10.5, 0}) != 0, join == LineJoin::round) << int(join);
    }

    std::vector<Edge> none;
    Geometry::outline(std::vector<Point>{{1, 1}}, false, 1, miter, 0.1, none);
    EXPECT_TRUE(none.empty());
}

} // namespace gpugeometrytest
} // namespace pelto::GPU
