#include "render/path/PathBoolean.h"
#include "PathChecks.h"
#include "render/path/Stroker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace pelto {
namespace pathbooleantest {

using test::expectProbes;
using test::expectRectNear;
using test::Probe;

// The distance from `p` to polylines, such as a fine flattening of a curve.
double distanceToLines(Point p, const std::vector<Polyline>& lines) {
    double best = std::numeric_limits<double>::infinity();
    for (const Polyline& line : lines) {
        const std::vector<Point>& q = line.points;
        for (std::size_t i = 1; i < q.size(); ++i) {
            const Point ab = q[i] - q[i - 1];
            const double length2 = ab.x * ab.x + ab.y * ab.y;
            const double t =
                length2 == 0
                    ? 0
                    : std::clamp(((p.x - q[i - 1].x) * ab.x + (p.y - q[i - 1].y) * ab.y) / length2, 0.0, 1.0);
            best = std::min(best, p.distance(q[i - 1] + ab * t));
        }
    }
    return best;
}

// Only moves, lines and closes, and every subpath closed.
void expectClosedPolygons(const Path& path, const std::string& name) {
    PathVerb previous = PathVerb::close;
    for (const PathElement& e : path) {
        EXPECT_TRUE(e.verb == PathVerb::move || e.verb == PathVerb::line || e.verb == PathVerb::close)
            << name;
        if (e.verb == PathVerb::move) {
            EXPECT_EQ(previous, PathVerb::close) << name << ": a subpath is left open";
        }
        previous = e.verb;
    }
    EXPECT_EQ(previous, PathVerb::close) << name;
}

TEST(PathBoolean, OverlappingSquares) {
    // a = (0, 0)–(10, 10), b = (5, 5)–(15, 15).
    const Path a = Path::rect({{0, 0}, {10, 10}});
    const Path b = Path::rect({{5, 5}, {10, 10}});
    const Point onlyA{2, 2}, both{7, 7}, onlyB{12, 12}, neither{12, 2};
    struct Case {
        BooleanOp op;
        bool inOnlyA, inBoth, inOnlyB;
        Rect bounds;
    };
    const std::vector<Case> cases = {
        {BooleanOp::union_, true, true, true, {{0, 0}, {15, 15}}},
        {BooleanOp::subtract, true, false, false, {{0, 0}, {10, 10}}},
        {BooleanOp::intersect, false, true, false, {{5, 5}, {5, 5}}},
        {BooleanOp::exclude, true, false, true, {{0, 0}, {15, 15}}},
    };
    for (const Case& c : cases) {
        const std::string name(toString(c.op));
        const Path result = Geometry::combine(a, FillRule::nonZero, b, FillRule::nonZero, c.op);
        expectClosedPolygons(result, name);
        expectProbes(result, {{onlyA, c.inOnlyA}, {both, c.inBoth}, {onlyB, c.inOnlyB}, {neither, false}},
                     name);
        expectRectNear(result.bounds(), c.bounds, 1e-9, name);
    }
}

// Twice the signed area of each contour, positive when it turns clockwise on a y-down screen.
std::vector<double> turnings(const Path& path) {
    std::vector<double> out;
    std::vector<Point> contour;
    auto finish = [&] {
        double sum = 0;
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const Point a = contour[i], b = contour[(i + 1) % contour.size()];
            sum += a.x * b.y - b.x * a.y;
        }
        if (!contour.empty())
            out.push_back(sum);
        contour.clear();
    };
    for (const PathElement& e : path) {
        if (e.verb == PathVerb::move)
            finish();
        if (e.verb != PathVerb::close)
            contour.push_back(e.end());
    }
    finish();
    return out;
}

TEST(PathBoolean, OuterContoursTurnClockwiseAndHolesTheOtherWay) {
    // Wide and tall shapes alike (the work may run on swapped axes), each a frame with a hole.
    struct Case {
        std::string name;
        Rect outer, hole;
    };
    const std::vector<Case> cases = {
        {"wide", {{0, 0}, {100, 10}}, {{10, 2}, {20, 6}}},
        {"tall", {{0, 0}, {10, 100}}, {{2, 10}, {6, 20}}},
    };
    for (const Case& c : cases) {
        Path frame = Path::rect(c.outer);
        frame.addRect(c.hole);
        // The same frame with its outer contour drawn the other way round; even-odd fills both alike.
        const std::array<Point, 4> corners = c.outer.corners();
        Path reversed;
        reversed.moveTo(corners[3]);
        reversed.lineTo(corners[2]);
        reversed.lineTo(corners[1]);
        reversed.lineTo(corners[0]);
        reversed.close();
        reversed.addRect(c.hole);
        for (const Path& operand : {frame, reversed}) {
            const std::vector<double> t = turnings(Geometry::normalized(operand, FillRule::evenOdd));
            ASSERT_EQ(t.size(), 2u) << c.name;
            const double outerArea = 2 * c.outer.width() * c.outer.height();
            const double holeArea = 2 * c.hole.width() * c.hole.height();
            EXPECT_TRUE((std::abs(t[0] - outerArea) < 1e-6 && std::abs(t[1] + holeArea) < 1e-6) ||
                        (std::abs(t[1] - outerArea) < 1e-6 && std::abs(t[0] + holeArea) < 1e-6))
                << c.name << ": " << t[0] << ", " << t[1];
        }
    }
}

TEST(PathBoolean, EmptyOperands) {
    const Path square = Path::rect({{0, 0}, {10, 10}});
    struct Case {
        std::string name;
        Path a, b;
        BooleanOp op;
        bool squareCovered;
    };
    const std::vector<Case> cases = {
        {"union with nothing", square, {}, BooleanOp::union_, true},
        {"nothing united with it", {}, square, BooleanOp::union_, true},
        {"minus nothing", square, {}, BooleanOp::subtract, true},
        {"nothing minus it", {}, square, BooleanOp::subtract, false},
        {"meets nothing", square, {}, BooleanOp::intersect, false},
        {"differs from nothing", square, {}, BooleanOp::exclude, true},
    };
    for (const Case& c : cases) {
        const Path result = Geometry::combine(c.a, FillRule::nonZero, c.b, FillRule::nonZero, c.op);
        expectProbes(result, {{{5, 5}, c.squareCovered}, {{20, 20}, false}}, c.name);
        EXPECT_EQ(result.isEmpty(), !c.squareCovered) << c.name;
    }
}

// A five-pointed star drawn in one stroke: its pentagon centre winds twice.
Path pentagram(Point centre, double radius) {
    Path p;
    for (int i = 0; i < 5; ++i) {
        const double angle = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        const Point q{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
        if (i == 0)
            p.moveTo(q);
        else
            p.lineTo(q);
    }
    p.close();
    return p;
}

TEST(PathBoolean, NormalizedKeepsTheRuleOfTheOperand) {
    const Path star = pentagram({0, 0}, 10);
    ASSERT_EQ(std::abs(star.windingNumber({0, 0})), 2);
    // A tip of the star and its centre; the centre is a hole only under even-odd.
    const Point tip{0, -8}, centre{0, 0}, outside{9, 9};
    struct Case {
        FillRule rule;
        bool centreCovered;
    };
    for (const Case& c : std::vector<Case>{{FillRule::evenOdd, false}, {FillRule::nonZero, true}}) {
        const std::string name = c.rule == FillRule::evenOdd ? "even-odd" : "non-zero";
        const Path result = Geometry::normalized(star, c.rule);
        expectClosedPolygons(result, name);
        expectProbes(result, {{tip, true}, {centre, c.centreCovered}, {outside, false}}, name);
    }
}

TEST(PathBoolean, EachOperandIsReadWithItsOwnRule) {
    // Two nested squares turning the same way: a frame under even-odd, a full square under non-zero.
    Path frame = Path::rect({{0, 0}, {30, 30}});
    frame.addRect({{10, 10}, {10, 10}});
    const Path bar = Path::rect({{-5, 12}, {40, 6}});
    const Point hole{15, 15}, barOutside{-2, 15}, frameOnly{5, 5};
    struct Case {
        std::string name;
        FillRule frameRule;
        bool holeCovered;
    };
    const std::vector<Case> cases = {{"frame even-odd", FillRule::evenOdd, false},
                                     {"frame non-zero", FillRule::nonZero, true}};
    for (const Case& c : cases) {
        // Intersect: the bar survives only where the frame fills.
        const Path result =
            Geometry::combine(bar, FillRule::nonZero, frame, c.frameRule, BooleanOp::intersect);
        expectProbes(result,
                     {{hole, c.holeCovered}, {barOutside, false}, {{5, 15}, true}, {frameOnly, false}},
                     c.name);
    }
}

TEST(PathBoolean, SelfOverlappingOperandUnderNonZero) {
    // A figure eight: one loop clockwise, the other anticlockwise; both loops fill under non-zero.
    Path eight;
    eight.moveTo({0, 0});
    eight.lineTo({10, 10});
    eight.lineTo({10, 0});
    eight.lineTo({0, 10});
    eight.close();
    const Path result = Geometry::normalized(eight, FillRule::nonZero);
    expectProbes(result, {{{2, 5}, true}, {{8, 5}, true}, {{5, 2}, false}, {{5, 8}, false}}, "figure eight");

    // The same square twice in one operand winds 2: still covered once after normalising.
    Path twice = Path::rect({{0, 0}, {10, 10}});
    twice.addRect({{0, 0}, {10, 10}});
    expectProbes(Geometry::normalized(twice, FillRule::nonZero), {{{5, 5}, true}}, "square twice");
    expectProbes(Geometry::normalized(twice, FillRule::evenOdd), {{{5, 5}, false}}, "square twice even-odd");
}

TEST(PathBoolean, OpenSubpathsCountAsClosed) {
    Path open;
    open.moveTo({0, 0});
    open.lineTo({10, 0});
    open.lineTo({10, 10});
    open.lineTo({0, 10});
    const Path result = Geometry::combine(open, FillRule::nonZero, {}, FillRule::nonZero, BooleanOp::union_);
    expectClosedPolygons(result, "open square");
    expectProbes(result, {{{5, 5}, true}, {{15, 5}, false}}, "open square");
}

TEST(PathBoolean, CurvesAreFollowedWithinTheTolerance) {
    const Path circle = Path::ellipse({{-50, -50}, {100, 100}});
    const Path result = Geometry::normalized(circle, FillRule::nonZero);
    expectClosedPolygons(result, "circle");
    // Every corner of the polygon lies on the curve (up to the integer grid), and the polygon's
    // edges stay within the tolerance of it: the midpoints of its edges are probed.
    const std::vector<Polyline> fine = circle.flattened(1e-7);
    double worst = 0;
    const std::span<const Point> points = result.points();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point a = points[i], b = points[(i + 1) % points.size()];
        const Point mid = (a + b) * 0.5;
        worst = std::max(worst, distanceToLines(a, fine));
        worst = std::max(worst, distanceToLines(mid, fine));
    }
    EXPECT_LT(worst, Geometry::areaTolerance + 1e-4);
    expectRectNear(result.bounds(), {{-50, -50}, {100, 100}}, 2 * Geometry::areaTolerance, "circle");
}

TEST(PathBoolean, SubpathsOffTheGridAreDroppedNotFatal) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Path square = Path::rect({{0, 0}, {10, 10}});
    struct Case {
        std::string name;
        Rect bad;
    };
    const std::vector<Case> cases = {
        {"huge", {{1e300, 0}, {10, 10}}},
        {"infinite", {{0, 0}, {inf, 10}}},
        {"not a number", {{nan, 0}, {10, 10}}},
        {"past the grid", {{0, 0}, {1e15, 10}}},
    };
    for (const Case& c : cases) {
        Path operand = square;
        operand.addRect(c.bad);
        const Path result =
            Geometry::combine(operand, FillRule::nonZero, {}, FillRule::nonZero, BooleanOp::union_);
        expectProbes(result, {{{5, 5}, true}, {{5, 50}, false}}, c.name);
        expectRectNear(result.bounds(), {{0, 0}, {10, 10}}, 1e-9, c.name);
    }
}

TEST(PathBoolean, StrokeOutlinesCombine) {
    // A stroke outline crosses itself where the path does; united with a disjoint square it stays
    // whole, and the square is added.
    Path cross;
    cross.moveTo({0, 5});
    cross.lineTo({10, 5});
    cross.moveTo({5, 0});
    cross.lineTo({5, 10});
    const Path stroke = Geometry::strokeOutline(cross, {2, LineCap::butt, LineJoin::miter, 10});
    const Path square = Path::rect({{20, 20}, {5, 5}});
    const Path result =
        Geometry::combine(stroke, FillRule::nonZero, square, FillRule::nonZero, BooleanOp::union_);
    expectProbes(result, {{{5, 5}, true}, {{1, 5}, true}, {{5, 9}, true}, {{22, 22}, true}, {{2, 2}, false}},
                 "cross and square");
}

} // namespace pathbooleantest
} // namespace pelto
