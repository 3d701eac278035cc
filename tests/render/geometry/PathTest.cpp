#include "render/path/Path.h"
#include "PathChecks.h"
#include "render/path/PathCairo.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace pelto {
namespace pathtest {

using test::build;
using test::expectRectNear;

using V = PathVerb;

Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    const double u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

double distanceToSegment(Point p, Point a, Point b) {
    const Point ab = b - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    double t = len2 == 0 ? 0 : ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2;
    t = std::clamp(t, 0.0, 1.0);
    return p.distance(a + ab * t);
}

TEST(Path, BuildingKeepsEverySubpathStartedByAMove) {
    struct Case {
        std::string name;
        std::function<void(Path&)> steps;
        std::vector<PathVerb> verbs;
        std::vector<Point> points;
        std::optional<Point> current;
    };
    const std::vector<Case> cases = {
        {"empty", [](Path&) {}, {}, {}, std::nullopt},
        {"line without a current point is dropped",
         [](Path& p) {
             p.lineTo({1, 1});
         },
         {},
         {},
         std::nullopt},
        {"curves without a current point are dropped",
         [](Path& p) {
             p.quadTo({1, 1}, {2, 2});
             p.curveTo({1, 1}, {2, 2}, {3, 3});
             p.close();
         },
         {},
         {},
         std::nullopt},
        {"lone move",
         [](Path& p) {
             p.moveTo({3, 4});
         },
         {V::move},
         {{3, 4}},
         Point{3, 4}},
        {"two moves are both kept",
         [](Path& p) {
             p.moveTo({0, 0});
             p.moveTo({5, 5});
         },
         {V::move, V::move},
         {{0, 0}, {5, 5}},
         Point{5, 5}},
        {"close returns the current point to the subpath start",
         [](Path& p) {
             p.moveTo({1, 2});
             p.lineTo({5, 2});
             p.close();
         },
         {V::move, V::line, V::close},
         {{1, 2}, {5, 2}},
         Point{1, 2}},
        {"a second close is ignored",
         [](Path& p) {
             p.moveTo({1, 2});
             p.lineTo({5, 2});
             p.close();
             p.close();
         },
         {V::move, V::line, V::close},
         {{1, 2}, {5, 2}},
         Point{1, 2}},
        {"drawing after a close starts a new subpath at the old start",
         [](Path& p) {
             p.moveTo({1, 2});
             p.lineTo({5, 2});
             p.close();
             p.lineTo({9, 9});
         },
         {V::move, V::line, V::close, V::move, V::line},
         {{1, 2}, {5, 2}, {1, 2}, {9, 9}},
         Point{9, 9}},
        {"curve after a close in a later subpath",
         [](Path& p) {
             p.moveTo({0, 0});
             p.close();
             p.moveTo({7, 7});
             p.lineTo({8, 7});
             p.close();
             p.quadTo({1, 1}, {2, 2});
         },
         {V::move, V::close, V::move, V::line, V::close, V::move, V::quad},
         {{0, 0}, {7, 7}, {8, 7}, {7, 7}, {1, 1}, {2, 2}},
         Point{2, 2}},
        {"rectangle",
         [](Path& p) {
             p.addRect({{1, 2}, {3, 4}});
         },
         {V::move, V::line, V::line, V::line, V::close},
         {{1, 2}, {4, 2}, {4, 6}, {1, 6}},
         Point{1, 2}},
        {"rectangle of negative size starts at its minimum corner",
         [](Path& p) {
             p.addRect({{4, 6}, {-3, -4}});
         },
         {V::move, V::line, V::line, V::line, V::close},
         {{1, 2}, {4, 2}, {4, 6}, {1, 6}},
         Point{1, 2}},
    };
    for (const Case& c : cases) {
        const Path p = build(c.steps);
        EXPECT_EQ(std::vector<PathVerb>(p.verbs().begin(), p.verbs().end()), c.verbs) << c.name;
        EXPECT_EQ(std::vector<Point>(p.points().begin(), p.points().end()), c.points) << c.name;
        EXPECT_EQ(p.currentPoint(), c.current) << c.name;
        EXPECT_EQ(p.isEmpty(), c.verbs.empty()) << c.name;
    }
}

TEST(Path, WalkYieldsEachElementWithItsPoints) {
    Path p;
    p.moveTo({0, 0});
    p.lineTo({1, 0});
    p.quadTo({2, 0}, {2, 1});
    p.curveTo({2, 2}, {1, 3}, {0, 3});
    p.close();
    std::vector<std::pair<PathVerb, std::vector<Point>>> walked;
    for (const PathElement& e : p)
        walked.push_back({e.verb, {e.points.begin(), e.points.end()}});
    const std::vector<std::pair<PathVerb, std::vector<Point>>> expected = {
        {V::move, {{0, 0}}},
        {V::line, {{1, 0}}},
        {V::quad, {{2, 0}, {2, 1}}},
        {V::cubic, {{2, 2}, {1, 3}, {0, 3}}},
        {V::close, {}},
    };
    EXPECT_EQ(walked, expected);
}

TEST(Path, TightBoundsReachCurveExtremaButNotControlPoints) {
    struct Case {
        std::string name;
        Path path;
        Rect bounds;
        Rect controlBounds;
    };
    const std::vector<Case> cases = {
        {"arch cubic",
         build([](Path& p) {
             p.moveTo({0, 0});
             p.curveTo({0, -10}, {10, -10}, {10, 0});
         }),
         {{0, -7.5}, {10, 7.5}},
         {{0, -10}, {10, 10}}},
        {"quad bump",
         build([](Path& p) {
             p.moveTo({0, 0});
             p.quadTo({5, 10}, {10, 0});
         }),
         {{0, 0}, {10, 5}},
         {{0, 0}, {10, 10}}},
        {"s-shaped cubic overshooting on x",
         build([](Path& p) {
             p.moveTo({0, 0});
             p.curveTo({30, 0}, {-20, 10}, {10, 10});
         }),
         // x(t) = 90t − 240t² + 160t³ turns at t = (240 ∓ √14400) / 480 = 1/4 and 3/4.
         {{cubicAt({0, 0}, {30, 0}, {-20, 10}, {10, 10}, 0.75).x, 0},
          {cubicAt({0, 0}, {30, 0}, {-20, 10}, {10, 10}, 0.25).x -
               cubicAt({0, 0}, {30, 0}, {-20, 10}, {10, 10}, 0.75).x,
           10}},
         {{-20, 0}, {50, 10}}},
        {"straight cubic with collinear controls",
         build([](Path& p) {
             p.moveTo({0, 0});
             p.curveTo({2, 2}, {4, 4}, {6, 6});
         }),
         {{0, 0}, {6, 6}},
         {{0, 0}, {6, 6}}},
        {"moves count",
         build([](Path& p) {
             p.moveTo({-5, 3});
             p.moveTo({5, 4});
         }),
         {{-5, 3}, {10, 1}},
         {{-5, 3}, {10, 1}}},
        {"ellipse", Path::ellipse({{10, 20}, {40, 30}}), {{10, 20}, {40, 30}}, {{10, 20}, {40, 30}}},
    };
    for (const Case& c : cases) {
        expectRectNear(c.path.bounds(), c.bounds, 1e-9, c.name + " bounds");
        expectRectNear(c.path.controlPointBounds(), c.controlBounds, 1e-9, c.name + " control bounds");
    }
    EXPECT_TRUE(Path().bounds().isNull());
    EXPECT_TRUE(Path().controlPointBounds().isNull());
}

TEST(Path, ContainmentFollowsTheFillRule) {
    // Two rectangles turning the same way overlap in (5…10, 5…10).
    const Path overlapping = build([](Path& p) {
        p.addRect({{0, 0}, {10, 10}});
        p.addRect({{5, 5}, {10, 10}});
    });
    // A ring: the outer circle clockwise, the inner one the other way round.
    const Path ring = build([](Path& p) {
        p.addArc({50, 50}, 40, 0, 2 * std::numbers::pi);
        p.close();
        p.moveTo({70, 50});
        p.addArc({50, 50}, 20, 0, -2 * std::numbers::pi);
        p.close();
    });
    const Path sameWayHoles = build([](Path& p) {
        p.addEllipse({{10, 10}, {80, 80}});
        p.addEllipse({{30, 30}, {40, 40}});
    });
    const Path openTriangle = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
        p.lineTo({0, 10});
    });
    const Path quadLens = build([](Path& p) {
        p.moveTo({0, 0});
        p.quadTo({50, 100}, {100, 0});
        p.quadTo({50, -100}, {0, 0});
    });
    struct Case {
        std::string name;
        const Path* path;
        Point point;
        bool nonZero;
        bool evenOdd;
    };
    const std::vector<Case> cases = {
        {"overlap, single cover", &overlapping, {2, 2}, true, true},
        {"overlap, double cover", &overlapping, {7, 7}, true, false},
        {"overlap, outside", &overlapping, {12, 2}, false, false},
        {"ring body", &ring, {15, 50}, true, true},
        {"ring hole", &ring, {50, 50}, false, false},
        {"ring outside", &ring, {95, 50}, false, false},
        {"ring hole near inner edge", &ring, {50, 31}, false, false},
        {"ring body near inner edge", &ring, {50, 29}, true, true},
        {"holes turning the same way", &sameWayHoles, {50, 50}, true, false},
        {"open triangle closed implicitly", &openTriangle, {2, 2}, true, true},
        {"open triangle, beyond the implied edge", &openTriangle, {6, 6}, false, false},
        {"lens inside near the lower curve", &quadLens, {50, 49}, true, true},
        {"lens outside below the lower curve", &quadLens, {50, 51}, false, false},
        {"lens inside near the upper curve", &quadLens, {50, -49}, true, true},
        {"lens outside above", &quadLens, {50, -51}, false, false},
        {"lens right of the tip", &quadLens, {101, 0}, false, false},
        {"lens at the curves' turning height", &quadLens, {25, 37}, true, true},
        {"lens outside at the same height", &quadLens, {10, 37}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.path->contains(c.point, FillRule::nonZero), c.nonZero) << c.name;
        EXPECT_EQ(c.path->contains(c.point, FillRule::evenOdd), c.evenOdd) << c.name;
    }
    EXPECT_FALSE(Path().contains({0, 0}, FillRule::nonZero));
}

TEST(Path, ContainmentAgreesWithCairoOnCurvedShapes) {
    // A cubic- and quad-heavy blob with a self-crossing, filled by Cairo with both rules.
    const Path blob = build([](Path& p) {
        p.moveTo({10, 50});
        p.curveTo({10, -20}, {90, 120}, {90, 40});
        p.quadTo({60, -10}, {30, 80});
        p.curveTo({20, 100}, {0, 70}, {40, 30});
        p.close();
    });
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    appendToCairo(blob, cr);
    int mismatches = 0;
    for (int yi = 0; yi <= 50; ++yi) {
        for (int xi = 0; xi <= 50; ++xi) {
            const Point p = {xi * 2.0 + 0.37, yi * 2.0 - 0.21};
            for (FillRule rule : {FillRule::nonZero, FillRule::evenOdd}) {
                cairo_set_fill_rule(cr, rule == FillRule::nonZero ? CAIRO_FILL_RULE_WINDING
                                                                  : CAIRO_FILL_RULE_EVEN_ODD);
                const bool cairoInside = cairo_in_fill(cr, p.x, p.y) != 0;
                if (cairoInside != blob.contains(p, rule)) {
                    // Cairo flattens with its own tolerance: only points very near the outline may differ.
                    double nearest = INFINITY;
                    for (const Polyline& line : blob.flattened(1e-4))
                        for (std::size_t i = 0; i < line.points.size(); ++i)
                            nearest = std::min(nearest,
                                               distanceToSegment(p, line.points[i],
                                                                 line.points[(i + 1) % line.points.size()]));
                    if (nearest > 0.2)
                        ++mismatches;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(Path, FlatteningStaysWithinTheTolerance) {
    struct Case {
        std::string name;
        Point p0, p1, p2, p3;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"quarter circle", {100, 0}, {100, 55.2}, {55.2, 100}, {0, 100}, 0.01},
        {"tight loop", {0, 0}, {200, 200}, {-100, 200}, {100, 0}, 0.05},
        {"cusp", {0, 0}, {100, 100}, {0, 100}, {100, 0}, 0.001},
        {"glyph-sized curve", {0.1, 0.2}, {0.5, 0.9}, {0.9, 0.9}, {1.2, 0.1}, 1e-3},
    };
    for (const Case& c : cases) {
        Path p;
        p.moveTo(c.p0);
        p.curveTo(c.p1, c.p2, c.p3);
        const std::vector<Polyline> lines = p.flattened(c.tolerance);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        const std::vector<Point>& pts = lines[0].points;
        EXPECT_EQ(pts.front(), c.p0) << c.name;
        EXPECT_EQ(pts.back(), c.p3) << c.name;
        EXPECT_FALSE(lines[0].closed) << c.name;
        double worst = 0;
        for (int i = 0; i <= 4000; ++i) {
            const Point q = cubicAt(c.p0, c.p1, c.p2, c.p3, i / 4000.0);
            double nearest = INFINITY;
            for (std::size_t k = 0; k + 1 < pts.size(); ++k)
                nearest = std::min(nearest, distanceToSegment(q, pts[k], pts[k + 1]));
            worst = std::max(worst, nearest);
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

TEST(Path, FlattenedSubpathsKeepTheirOpenOrClosedState) {
    Path p;
    p.moveTo({0, 0});
    p.lineTo({1, 0});
    p.close();
    p.lineTo({0, 1});
    p.moveTo({5, 5});
    const std::vector<Polyline> expected = {
        {{{0, 0}, {1, 0}}, true},
        {{{0, 0}, {0, 1}}, false},
        {{{5, 5}}, false},
    };
    EXPECT_EQ(p.flattened(0.1), expected);
}

TEST(Path, FlattenSegmentCountsAreBoundedForAnyInput) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<Point> curve;
        double tolerance;
        int expected;
    };
    const std::vector<Case> cases = {
        {"straight cubic", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0.1, 1},
        // Both second differences are (0, 100): √(0.75 × 100 / 0.01) = 86.6.
        {"cubic by Wang's bound", {{0, 0}, {50, 0}, {100, 100}, {150, 300}}, 0.01, 87},
        // √(0.25 × 200 / 0.5) = 10.
        {"quad by Wang's bound", {{0, 0}, {50, 100}, {100, 0}}, 0.5, 10},
        {"huge coordinates are capped",
         {{0, 0}, {0, 1e300}, {1e300, 1e300}, {1e300, 0}},
         1e-3,
         Path::maxFlattenSegments},
        {"overflowing differences are capped",
         {{-1e308, 0}, {1e308, 0}, {-1e308, 0}, {0, 0}},
         1,
         Path::maxFlattenSegments},
        {"infinite coordinate", {{0, 0}, {inf, 0}, {1, 1}, {2, 2}}, 0.1, 1},
        {"NaN coordinate", {{0, 0}, {nan, 0}, {1, 1}, {2, 2}}, 0.1, 1},
        {"zero tolerance", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 0, 1},
        {"NaN tolerance", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, nan, 1},
        {"tiny tolerance", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, 1e-300, Path::maxFlattenSegments},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Path::flattenSegmentCount(c.curve, c.tolerance), c.expected) << c.name;
}

TEST(Path, TransformedMapsEveryPoint) {
    Path p;
    p.moveTo({1, 0});
    p.quadTo({2, 2}, {3, 0});
    p.close();
    const AffineTransform t = AffineTransform::rotation(std::numbers::pi / 2);
    const Path q = p.transformed(AffineTransform::translation(10, 20).concatenating(t));
    std::vector<Point> expected;
    for (Point pt : p.points())
        expected.push_back(t.apply(pt + Point{10, 20}));
    ASSERT_EQ(q.points().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(q.points()[i].x, expected[i].x, 1e-12);
        EXPECT_NEAR(q.points()[i].y, expected[i].y, 1e-12);
    }
    EXPECT_TRUE(std::equal(q.verbs().begin(), q.verbs().end(), p.verbs().begin(), p.verbs().end()));
    EXPECT_EQ(p.transformed(AffineTransform::identity()), p);
}

TEST(Path, QuadraticsBecomeCubicsThatTraceTheSameCurve) {
    Path p;
    p.moveTo({0, 0});
    p.quadTo({30, 60}, {90, 0});
    p.close();
    p.quadTo({-10, -10}, {5, 5});
    const Path c = p.cubicsOnly();
    const std::vector<PathVerb> verbs = {V::move, V::cubic, V::close, V::move, V::cubic};
    EXPECT_EQ(std::vector<PathVerb>(c.verbs().begin(), c.verbs().end()), verbs);
    EXPECT_EQ(c.points()[1], (Point{20, 40}));
    EXPECT_EQ(c.points()[2], (Point{50, 40}));
    for (double t : {0.1, 0.5, 0.9}) {
        const double u = 1 - t;
        const Point quad = Point{0, 0} * (u * u) + Point{30, 60} * (2 * u * t) + Point{90, 0} * (t * t);
        const Point cubic = cubicAt({0, 0}, c.points()[1], c.points()[2], c.points()[3], t);
        EXPECT_NEAR(quad.x, cubic.x, 1e-12);
        EXPECT_NEAR(quad.y, cubic.y, 1e-12);
    }
    EXPECT_EQ(c.currentPoint(), p.currentPoint());
}

TEST(Path, ArcsLandOnTheirEndsAndTangentPoints) {
    struct Case {
        std::string name;
        std::function<void(Path&)> steps;
        std::vector<PathVerb> verbs;
        Point end;
    };
    const std::vector<Case> cases = {
        {"quarter arc from a move",
         [](Path& p) {
             p.addArc({0, 0}, 10, 0, std::numbers::pi / 2);
         },
         {V::move, V::cubic},
         {0, 10}},
        {"arc joined to the current point by a line",
         [](Path& p) {
             p.moveTo({-5, -5});
             p.addArc({0, 0}, 10, 0, -std::numbers::pi);
         },
         {V::move, V::line, V::cubic, V::cubic},
         {-10, 0}},
        {"sweeps past a full turn are cut to one",
         [](Path& p) {
             p.addArc({0, 0}, 10, 0, 7 * std::numbers::pi);
         },
         {V::move, V::cubic, V::cubic, V::cubic, V::cubic},
         {10, 0}},
        {"non-finite sweep adds nothing",
         [](Path& p) {
             p.addArc({0, 0}, 10, 0, std::numeric_limits<double>::quiet_NaN());
         },
         {},
         {}},
        {"rounded square corner",
         [](Path& p) {
             p.moveTo({0, 0});
             p.arcTo({10, 0}, {10, 10}, 4);
         },
         {V::move, V::line, V::cubic},
         {10, 4}},
        {"collinear tangent points give a line",
         [](Path& p) {
             p.moveTo({0, 0});
             p.arcTo({10, 0}, {20, 0}, 4);
         },
         {V::move, V::line},
         {10, 0}},
        {"zero radius gives a line",
         [](Path& p) {
             p.moveTo({0, 0});
             p.arcTo({10, 0}, {10, 10}, 0);
         },
         {V::move, V::line},
         {10, 0}},
    };
    for (const Case& c : cases) {
        const Path p = build(c.steps);
        EXPECT_EQ(std::vector<PathVerb>(p.verbs().begin(), p.verbs().end()), c.verbs) << c.name;
        if (!p.isEmpty()) {
            EXPECT_NEAR(p.currentPoint()->x, c.end.x, 1e-9) << c.name;
            EXPECT_NEAR(p.currentPoint()->y, c.end.y, 1e-9) << c.name;
        }
    }
    // The corner arc is a quarter circle about (6, 4): its midpoint lies at distance 4 from there.
    const Path corner = build([](Path& p) {
        p.moveTo({0, 0});
        p.arcTo({10, 0}, {10, 10}, 4);
    });
    const auto pts = corner.points();
    EXPECT_NEAR(pts[1].x, 6, 1e-12);
    EXPECT_EQ(pts[1].y, 0);
    EXPECT_NEAR(cubicAt(pts[1], pts[2], pts[3], pts[4], 0.5).distance({6, 4}), 4, 1e-3);
}

TEST(Path, AddPathAppendsTransformedSubpaths) {
    Path a = Path::rect({{0, 0}, {1, 1}});
    const Path b = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({1, 0});
        p.close();
    });
    a.addPath(b, AffineTransform::translation(10, 0));
    EXPECT_EQ(a.elementCount(), 8u);
    EXPECT_EQ(a.currentPoint(), (Point{10, 0}));
    a.lineTo({20, 20});
    EXPECT_EQ(a.points()[a.points().size() - 2], (Point{10, 0}));
}

TEST(Path, CairoReceivesTheSameElementsWithQuadsRaised) {
    Path p;
    p.moveTo({0, 0});
    p.lineTo({30, 0});
    p.quadTo({60, 0}, {60, 30});
    p.close();
    p.curveTo({1, 2}, {3, 4}, {5, 6});
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    appendToCairo(p, cr);
    cairo_path_t* copy = cairo_copy_path(cr);
    std::vector<std::pair<int, std::vector<Point>>> got;
    for (int i = 0; i < copy->num_data; i += copy->data[i].header.length) {
        const cairo_path_data_t* d = &copy->data[i];
        std::vector<Point> pts;
        for (int k = 1; k < d->header.length; ++k)
            pts.push_back({d[k].point.x, d[k].point.y});
        got.push_back({d->header.type, pts});
    }
    cairo_path_destroy(copy);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Cairo folds our move after the close into the one it adds itself.
    const std::vector<std::pair<int, std::vector<Point>>> expected = {
        {CAIRO_PATH_MOVE_TO, {{0, 0}}},
        {CAIRO_PATH_LINE_TO, {{30, 0}}},
        {CAIRO_PATH_CURVE_TO, {{50, 0}, {60, 10}, {60, 30}}},
        {CAIRO_PATH_CLOSE_PATH, {}},
        {CAIRO_PATH_MOVE_TO, {{0, 0}}},
        {CAIRO_PATH_CURVE_TO, {{1, 2}, {3, 4}, {5, 6}}},
    };
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, expected[i].first) << i;
        ASSERT_EQ(got[i].second.size(), expected[i].second.size()) << i;
        for (std::size_t k = 0; k < got[i].second.size(); ++k) {
            EXPECT_NEAR(got[i].second[k].x, expected[i].second[k].x, 1e-9) << i;
            EXPECT_NEAR(got[i].second[k].y, expected[i].second[k].y, 1e-9) << i;
        }
    }
}

} // namespace pathtest
} // namespace pelto
