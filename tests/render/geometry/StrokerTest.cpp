#include "render/path/Stroker.h"

#include "render/path/PathBoolean.h"

#include "PathChecks.h"
#include "PathText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace pelto {
namespace strokertest {

using test::build;
using test::expectProbes;
using test::expectRectNear;
using test::pathText;
using test::Probe;

double distanceToSegment(Point p, Point a, Point b) {
    const Point ab = b - a;
    const double length2 = ab.x * ab.x + ab.y * ab.y;
    double t = length2 == 0 ? 0 : ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / length2;
    t = std::clamp(t, 0.0, 1.0);
    return p.distance(a + ab * t);
}

// The distance from `p` to polylines (closed ones include their closing piece).
double distanceToLines(Point p, const std::vector<Polyline>& lines) {
    double best = std::numeric_limits<double>::infinity();
    for (const Polyline& line : lines) {
        const std::vector<Point>& q = line.points;
        if (q.size() == 1)
            best = std::min(best, p.distance(q[0]));
        for (std::size_t i = 1; i < q.size(); ++i)
            best = std::min(best, distanceToSegment(p, q[i - 1], q[i]));
        if (line.closed)
            best = std::min(best, distanceToSegment(p, q.back(), q.front()));
    }
    return best;
}

// The distance from `p` to the path drawn as a line.
double distanceToPath(Point p, const Path& path) {
    return distanceToLines(p, path.flattened(1e-6));
}

StrokeStyle style(double width, LineCap cap, LineJoin join, double miterLimit = 10) {
    return {width, cap, join, miterLimit};
}

TEST(Stroker, JoinsAtARightAngle) {
    // Right along y = 0, then down along x = 10; the outer corner is at (11, −1).
    const Path corner = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
        p.lineTo({10, 10});
    });
    const Point nearTip{10.95, -0.95}, belowBevel{10.45, -0.45}, roundOnly{10.65, -0.65};
    struct Case {
        LineJoin join;
        bool tip, bevel, round;
        Rect bounds;
    };
    const std::vector<Case> cases = {
        {LineJoin::miter, true, true, true, {{0, -1}, {11, 11}}},
        {LineJoin::bevel, false, true, false, {{0, -1}, {11, 11}}},
        {LineJoin::round, false, true, true, {{0, -1}, {11, 11}}},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(static_cast<int>(c.join));
        const Path outline = Geometry::strokeOutline(corner, style(2, LineCap::butt, c.join));
        expectProbes(outline,
                     {{nearTip, c.tip},
                      {belowBevel, c.bevel},
                      {roundOnly, c.round},
                      {{5, 0.9}, true},
                      {{9.1, 5}, true},
                      {{8.9, 1.1}, false},
                      {{5, 1.1}, false}},
                     name);
        expectRectNear(outline.bounds(), c.bounds, Geometry::areaTolerance, name);
    }
}

TEST(Stroker, MiterLimitBevelsSharpCorners) {
    // A corner of about 5.7°: the miter would reach 1 / sin(2.86°) ≈ 20.08 widths out.
    const Path sharp = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({20, 0});
        p.lineTo({0, 2});
    });
    const Point pastBevel{20.3, 0}, insideBevel{19.95, 0};
    struct Case {
        double limit;
        bool mitered;
    };
    for (const Case& c : std::vector<Case>{{4, false}, {20, false}, {21, true}, {100, true}}) {
        const std::string name = "limit " + std::to_string(c.limit);
        const Path outline =
            Geometry::strokeOutline(sharp, style(2, LineCap::butt, LineJoin::miter, c.limit));
        expectProbes(outline, {{pastBevel, c.mitered}, {insideBevel, true}}, name);
        if (c.mitered)
            EXPECT_GT(outline.bounds().maxX(), 39) << name;
        else
            EXPECT_LT(outline.bounds().maxX(), 20.2) << name;
    }
}

TEST(Stroker, PiecesShorterThanTheWidthStayCoveredAtTheirTurns) {
    // Pieces of length 4 turning 30° at a time under a width of 20: each piece's quadrilateral
    // reaches only partly past its neighbours', which must not open gaps where just one covers.
    const double turn = std::numbers::pi / 6;
    const Path fan = build([&](Path& p) {
        Point at{0, 0};
        p.moveTo(at);
        for (int i = 0; i < 3; ++i) {
            at = at + Point{std::cos(turn * i), std::sin(turn * i)} * 4;
            p.lineTo(at);
        }
    });
    for (LineJoin join : {LineJoin::miter, LineJoin::bevel, LineJoin::round}) {
        const Path outline = Geometry::strokeOutline(fan, style(20, LineCap::butt, join));
        expectProbes(outline,
                     {{{3.6, 9.5}, true},
                      {{-0.6, 8.4}, true},
                      {{2, -9.5}, true},
                      {{-2, 9.5}, false},
                      {{2, -10.5}, false}},
                     "join " + std::to_string(static_cast<int>(join)));
    }
}

TEST(Stroker, CapsOnAHorizontalLine) {
    const Path line = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
    });
    struct Case {
        LineCap cap;
        std::vector<Probe> probes;
        Rect bounds;
    };
    const std::vector<Case> cases = {
        {LineCap::butt,
         {{{-0.1, 0}, false}, {{10.1, 0}, false}, {{0.1, 0.95}, true}, {{9.9, -0.95}, true}},
         {{0, -1}, {10, 2}}},
        {LineCap::square,
         {{{-0.95, 0.95}, true}, {{10.95, -0.95}, true}, {{-1.05, 0}, false}, {{11.05, 0}, false}},
         {{-1, -1}, {12, 2}}},
        {LineCap::round,
         {{{-0.95, 0}, true}, {{10.6, 0.6}, true}, {{-0.8, 0.8}, false}, {{11.05, 0}, false}},
         {{-1, -1}, {12, 2}}},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(static_cast<int>(c.cap));
        const Path outline = Geometry::strokeOutline(line, style(2, c.cap, LineJoin::miter));
        expectProbes(outline, c.probes, name);
        expectRectNear(outline.bounds(), c.bounds, Geometry::areaTolerance, name);
    }
}

TEST(Stroker, ClosedSubpathsAreJoinedAtTheStartWithoutCaps) {
    const Rect square{{0, 0}, {10, 10}};
    const Path closed = Path::rect(square);
    const Path open = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
        p.lineTo({10, 10});
        p.lineTo({0, 10});
        p.lineTo({0, 0});
    });
    const Point startCorner{-0.95, -0.95}, otherCorner{10.95, 10.95}, hole{5, 5}, band{0.5, 5};
    struct Case {
        std::string name;
        Path path;
        LineCap cap;
        bool startCornerCovered;
    };
    const std::vector<Case> cases = {
        {"closed, square caps", closed, LineCap::square, true},
        {"closed, butt caps", closed, LineCap::butt, true},
        {"open, butt caps", open, LineCap::butt, false},
    };
    for (const Case& c : cases) {
        const Path outline = Geometry::strokeOutline(c.path, style(2, c.cap, LineJoin::miter));
        expectProbes(outline,
                     {{startCorner, c.startCornerCovered}, {otherCorner, true}, {hole, false}, {band, true}},
                     c.name);
    }
    // Square caps would stick out past the miter on a closed path if it had any.
    expectRectNear(Geometry::strokeOutline(closed, style(2, LineCap::square, LineJoin::miter)).bounds(),
                   {{-1, -1}, {12, 12}}, 1e-9, "closed bounds");
}

TEST(Stroker, ZeroLengthPiecesDrawTheirCapsAsDots) {
    const Point c{5, 5};
    const Path zeroLine = build([&](Path& p) {
        p.moveTo(c);
        p.lineTo(c);
    });
    const Path closedPoint = build([&](Path& p) {
        p.moveTo(c);
        p.close();
    });
    const Path loneMove = build([&](Path& p) { p.moveTo(c); });
    struct Case {
        std::string name;
        Path path;
        LineCap cap;
        std::vector<Probe> probes;
        bool empty;
    };
    const std::vector<Case> cases = {
        {"round dot",
         zeroLine,
         LineCap::round,
         {{{6.9, 5}, true}, {{5, 3.1}, true}, {{6.5, 6.5}, false}},
         false},
        {"square dot",
         zeroLine,
         LineCap::square,
         {{{6.9, 6.9}, true}, {{3.1, 3.1}, true}, {{7.1, 5}, false}},
         false},
        {"butt dot", zeroLine, LineCap::butt, {{c, false}}, true},
        {"closed point", closedPoint, LineCap::round, {{{6.9, 5}, true}}, false},
        {"lone move", loneMove, LineCap::round, {{c, false}}, true},
    };
    for (const Case& k : cases) {
        const Path outline = Geometry::strokeOutline(k.path, style(4, k.cap, LineJoin::miter));
        expectProbes(outline, k.probes, k.name);
        EXPECT_EQ(outline.isEmpty(), k.empty) << k.name;
    }
}

TEST(Stroker, WidthMustBeAFinitePositiveNumber) {
    const Path line = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
    });
    for (double width :
         {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(Geometry::strokeOutline(line, style(width, LineCap::round, LineJoin::round)).isEmpty())
            << width;
}

TEST(Stroker, RoundStrokeIsEveryPointWithinHalfTheWidth) {
    // With round caps and joins the stroke is exactly the set of points within half the width of
    // the path; probe a grid, skipping the thin shell where flattening may go either way.
    struct Case {
        std::string name;
        Path path;
        double width;
    };
    const std::vector<Case> cases = {
        {"s-curve", build([](Path& p) {
             p.moveTo({0, 0});
             p.curveTo({30, -20}, {-10, 40}, {30, 30});
         }),
         4},
        {"looping cubic", build([](Path& p) {
             p.moveTo({0, 20});
             p.curveTo({40, -10}, {-10, -10}, {30, 20});
         }),
         6},
        {"tight bend wider than its radius", build([](Path& p) {
             p.moveTo({0, 0});
             p.quadTo({30, 15}, {0, 30});
         }),
         24},
        {"polyline doubling back", build([](Path& p) {
             p.moveTo({0, 10});
             p.lineTo({30, 10});
             p.lineTo({5, 12});
             p.lineTo({20, 30});
         }),
         5},
        {"circle", Path::ellipse({{0, 0}, {30, 30}}), 3},
        // Every piece of the arc reaches past its centre, many times over.
        {"arc far narrower than the stroke", build([](Path& p) {
             p.addArc({0, 0}, 60, 0, 3);
         }),
         200},
    };
    for (const Case& c : cases) {
        const Path outline = Geometry::strokeOutline(c.path, style(c.width, LineCap::round, LineJoin::round));
        const Rect area = outline.bounds();
        const double half = c.width / 2;
        const std::vector<Polyline> centre = c.path.flattened(1e-6);
        int wrong = 0;
        for (int i = 0; i <= 40; ++i) {
            for (int j = 0; j <= 40; ++j) {
                const Point p{area.minX() - 1 + (area.width() + 2) * i / 40,
                              area.minY() - 1 + (area.height() + 2) * j / 40};
                const double d = distanceToLines(p, centre);
                if (std::abs(d - half) < 4 * Geometry::areaTolerance)
                    continue;
                if (outline.contains(p, FillRule::nonZero) != (d < half) ||
                    outline.contains(p, FillRule::evenOdd) != (d < half)) {
                    if (++wrong < 5)
                        ADD_FAILURE() << c.name << " at (" << p.x << ", " << p.y << "), distance " << d;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(Stroker, CurvesStayWithinTheTolerance) {
    // Every corner of the outline of a stroked circle lies half the width off the curve.
    const Path circle = Path::ellipse({{-50, -50}, {100, 100}});
    const Path outline = Geometry::strokeOutline(circle, style(2, LineCap::butt, LineJoin::miter));
    const std::vector<Polyline> centre = circle.flattened(1e-6);
    double worst = 0;
    for (Point p : outline.points())
        worst = std::max(worst, std::abs(distanceToLines(p, centre) - 1));
    EXPECT_LT(worst, 2 * Geometry::areaTolerance);
    expectProbes(outline, {{{0, 0}, false}, {{50, 0}, true}, {{0, -50.9}, true}, {{0, 48.9}, false}}, "ring");
}

TEST(Stroker, StrokeWiderThanTheCircleFillsItsMiddle) {
    const Path circle = Path::ellipse({{-100, -100}, {200, 200}});
    const Path outline = Geometry::strokeOutline(circle, style(400, LineCap::butt, LineJoin::miter));
    expectProbes(outline,
                 {{{0, 0}, true},
                  {{99, 0}, true},
                  {{-150, 10}, true},
                  {{0, -299}, true},
                  {{211, 211}, true},
                  {{301, 0}, false},
                  {{213, -213}, false}},
                 "wide ring");
    expectRectNear(outline.bounds(), {{-300, -300}, {600, 600}}, 2 * Geometry::areaTolerance, "wide ring");
}

// A band wide enough to be traced in runs must meet its neighbours without slits, and must add to
// the bands of other subpaths where they overlap, never cancel them.
TEST(Stroker, BandsTracedInRunsJoinWithoutGapsAndAddToOtherSubpaths) {
    const Path circle = Path::ellipse({{0, 0}, {100, 100}});
    const Path rest =
        Geometry::combine(circle, FillRule::nonZero,
                          Geometry::strokeOutline(circle, style(102, LineCap::round, LineJoin::round)),
                          FillRule::nonZero, BooleanOp::subtract);
    EXPECT_TRUE(rest.isEmpty()) << "the band covers the whole disc";

    for (const bool forwards : {true, false}) {
        Path both = circle;
        both.moveTo({forwards ? 20.0 : 80.0, 50});
        both.lineTo({forwards ? 80.0 : 20.0, 50});
        const Path outline = Geometry::strokeOutline(both, style(102, LineCap::butt, LineJoin::round));
        for (double x = 20; x <= 80; x += 5)
            EXPECT_TRUE(outline.contains({x, 50}, FillRule::nonZero))
                << x << (forwards ? " forwards" : " backwards");
    }
}

TEST(Stroker, FarAndBrokenPointsDoNotBreakTheRest) {
    const Path path = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
        p.moveTo({0, 20});
        p.curveTo({1e300, 0}, {std::numeric_limits<double>::quiet_NaN(), 5}, {10, 20});
        p.moveTo({0, 40});
        p.lineTo({std::numeric_limits<double>::infinity(), 40});
    });
    const Path outline = Geometry::strokeOutline(path, style(2, LineCap::round, LineJoin::round));
    expectProbes(outline, {{{5, 0.5}, true}, {{5, 5}, false}}, "far points");
}

// The dashes of a result as (start, end) pairs, one per subpath.
std::vector<std::pair<Point, Point>> dashEnds(const Path& path) {
    std::vector<std::pair<Point, Point>> out;
    for (const PathElement& e : path) {
        if (e.verb == PathVerb::move)
            out.push_back({e.end(), e.end()});
        else if (e.verb != PathVerb::close)
            out.back().second = e.end();
    }
    return out;
}

TEST(Dash, StraightLineWithPhase) {
    const Path line = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({100, 0});
    });
    struct Case {
        std::string name;
        std::vector<double> lengths;
        double phase;
        std::vector<std::pair<double, double>> dashes;
    };
    const std::vector<Case> cases = {
        {"no phase", {10, 5}, 0, {{0, 10}, {15, 25}, {30, 40}, {45, 55}, {60, 70}, {75, 85}, {90, 100}}},
        {"phase in the gap",
         {10, 5},
         12,
         {{3, 13}, {18, 28}, {33, 43}, {48, 58}, {63, 73}, {78, 88}, {93, 100}}},
        {"negative phase",
         {10, 5},
         -3,
         {{3, 13}, {18, 28}, {33, 43}, {48, 58}, {63, 73}, {78, 88}, {93, 100}}},
        {"phase inside a dash",
         {10, 5},
         4,
         {{0, 6}, {11, 21}, {26, 36}, {41, 51}, {56, 66}, {71, 81}, {86, 96}}},
        {"phase on the end of a dash",
         {10, 5},
         10,
         {{5, 15}, {20, 30}, {35, 45}, {50, 60}, {65, 75}, {80, 90}, {95, 100}}},
        {"odd count repeats", {20}, 0, {{0, 20}, {40, 60}, {80, 100}}},
        {"four lengths", {10, 5, 20, 5}, 0, {{0, 10}, {15, 35}, {40, 50}, {55, 75}, {80, 90}, {95, 100}}},
        {"zero-length dashes are dots", {0, 25}, 0, {{0, 0}, {25, 25}, {50, 50}, {75, 75}, {100, 100}}},
    };
    for (const Case& c : cases) {
        const Path result = Geometry::dashed(line, c.lengths, c.phase);
        const auto ends = dashEnds(result);
        ASSERT_EQ(ends.size(), c.dashes.size()) << c.name << ": " << pathText(result);
        for (std::size_t i = 0; i < ends.size(); ++i) {
            EXPECT_NEAR(ends[i].first.x, c.dashes[i].first, 1e-9) << c.name << " dash " << i;
            EXPECT_NEAR(ends[i].second.x, c.dashes[i].second, 1e-9) << c.name << " dash " << i;
        }
        for (const PathElement& e : result)
            EXPECT_TRUE(e.verb == PathVerb::move || e.verb == PathVerb::line) << c.name;
    }
}

TEST(Dash, ThePatternRestartsOnEverySubpath) {
    const Path two = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
        p.moveTo({0, 10});
        p.lineTo({10, 10});
    });
    const std::vector<double> lengths{6, 6};
    EXPECT_EQ(pathText(Geometry::dashed(two, lengths, 0)), "M0 0 L6 0 M0 10 L6 10");
}

TEST(Dash, DashesGoRoundCorners) {
    const Path corner = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
        p.lineTo({10, 10});
    });
    const std::vector<double> lengths{14, 2};
    EXPECT_EQ(pathText(Geometry::dashed(corner, lengths, 0)), "M0 0 L10 0 L10 4 M10 6 L10 10");
}

TEST(Dash, ClosedSubpaths) {
    const Path square = Path::rect({{0, 0}, {10, 10}});
    struct Case {
        std::string name;
        std::vector<double> lengths;
        double phase;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ends in a gap", {6, 4}, 0, "M0 0 L6 0 M10 0 L10 6 M10 10 L4 10 M0 10 L0 4"},
        // The last dash runs over the start into the first one, keeping the corner there.
        {"last dash joins the first",
         {5, 5},
         2,
         "M8 0 L10 0 L10 3 M10 8 L10 10 L7 10 M2 10 L0 10 L0 7 M0 2 L0 0 L3 0"},
        {"never off stays closed", {100, 1}, 0, "M0 0 L10 0 L10 10 L0 10 Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathText(Geometry::dashed(square, c.lengths, c.phase)), c.expected) << c.name;
}

TEST(Dash, CurvesStayCurves) {
    const Path curve = build([](Path& p) {
        p.moveTo({0, 0});
        p.curveTo({40, 0}, {40, 40}, {80, 40});
        p.quadTo({120, 40}, {120, 0});
    });
    const std::vector<double> lengths{10, 7};
    const Path result = Geometry::dashed(curve, lengths, 3);
    ASSERT_FALSE(result.isEmpty());
    bool sawCubic = false, sawQuad = false;
    for (const PathElement& e : result) {
        sawCubic |= e.verb == PathVerb::cubic;
        sawQuad |= e.verb == PathVerb::quad;
        EXPECT_NE(e.verb, PathVerb::line);
        // Each piece's end lies on the original curve.
        // (The reference flattening itself is only good to about 1e-4 on curves this size.)
        if (e.verb != PathVerb::close) {
            EXPECT_LT(distanceToPath(e.end(), curve), 1e-4);
        }
    }
    EXPECT_TRUE(sawCubic);
    EXPECT_TRUE(sawQuad);
    // Every dash but the last (cut by the end) is 10 long, measured along the curve.
    std::vector<double> dashLengths;
    for (const Polyline& line : result.flattened(1e-5)) {
        double length = 0;
        for (std::size_t i = 1; i < line.points.size(); ++i)
            length += line.points[i].distance(line.points[i - 1]);
        dashLengths.push_back(length);
    }
    ASSERT_GT(dashLengths.size(), 5u);
    EXPECT_NEAR(dashLengths.front(), 7, 1e-3);
    for (std::size_t i = 1; i + 1 < dashLengths.size(); ++i)
        EXPECT_NEAR(dashLengths[i], 10, 1e-3) << "dash " << i;
}

TEST(Dash, PatternsThatCannotDashLeaveThePathUnchanged) {
    const Path path = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({1000, 0});
        p.quadTo({1000, 100}, {0, 100});
    });
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::vector<double> lengths;
    };
    const std::vector<Case> cases = {
        {"empty", {}},          {"negative", {5, -1}},
        {"all zero", {0, 0}},   {"not a number", {5, nan}},
        {"infinite", {inf, 5}}, {"too fine to draw", {1e-6, 1e-6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::dashed(path, c.lengths, 0), path) << c.name;

    const Path unmeasurable = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({inf, 0});
    });
    const std::vector<double> lengths{5, 5};
    EXPECT_EQ(Geometry::dashed(unmeasurable, lengths, 0), unmeasurable);
}

TEST(Dash, DashedStrokeLeavesTheGapsEmpty) {
    const Path line = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({30, 0});
    });
    const std::vector<double> lengths{10, 5};
    const Path outline =
        Geometry::strokeOutline(Geometry::dashed(line, lengths, 0), style(2, LineCap::butt, LineJoin::miter));
    expectProbes(outline, {{{5, 0}, true}, {{12, 0}, false}, {{20, 0}, true}, {{27, 0}, false}}, "dashed");
}

} // namespace strokertest
} // namespace pelto
