#include "render/geometry/ShapePath.h"

#include "render/geometry/PathText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace pelto {
namespace shapepathtest {

using test::pathText;
constexpr double pi = std::numbers::pi;

std::size_t countVerb(const Path& path, PathVerb verb) {
    std::size_t n = 0;
    for (const PathElement& e : path)
        n += e.verb == verb ? 1 : 0;
    return n;
}

// The largest turn, in radians, between the direction in which one element ends and the next begins,
// over every joint inside each subpath (zero-length pieces skipped). 0 for a smooth outline.
double largestKink(const Path& path) {
    double worst = 0;
    Point current{}, lastDirection{};
    bool haveDirection = false;
    for (const PathElement& e : path) {
        if (e.verb == PathVerb::move || e.verb == PathVerb::close) {
            haveDirection = false;
            if (e.verb == PathVerb::move)
                current = e.points[0];
            continue;
        }
        std::vector<Point> pts = {current};
        pts.insert(pts.end(), e.points.begin(), e.points.end());
        Point first{}, last{};
        for (std::size_t i = 1; i < pts.size() && first == Point{}; ++i)
            if (pts[i].distance(pts[0]) > 1e-9)
                first = pts[i] - pts[0];
        for (std::size_t i = pts.size() - 1; i-- > 0 && last == Point{};)
            if (pts.back().distance(pts[i]) > 1e-9)
                last = pts.back() - pts[i];
        current = e.end();
        if (first == Point{})
            continue;
        if (haveDirection) {
            const double angle = std::abs(std::atan2(lastDirection.x * first.y - lastDirection.y * first.x,
                                                     lastDirection.x * first.x + lastDirection.y * first.y));
            worst = std::max(worst, angle);
        }
        lastDirection = last;
        haveDirection = true;
    }
    return worst;
}

TEST(RoundedRect, CornersFollowTheirRadiiAndSmoothing) {
    const Rect box = {{0, 0}, {100, 50}};
    struct Case {
        std::string name;
        CornerRadii radii;
        double smoothing;
        std::vector<Point> inside;
        std::vector<Point> outside;
        std::vector<Point> onPath; // points the path must pass through as element ends
    };
    const std::vector<Case> cases = {
        {"circular corners",
         CornerRadii::all(10),
         0,
         {{3, 3}, {50, 1}, {97, 47}},
         {{1.5, 1.5}, {98.5, 48.5}},
         {{90, 0}, {100, 10}, {100, 40}, {90, 50}, {10, 50}, {0, 40}, {0, 10}, {10, 0}}},
        {"radius cut to half the shorter side",
         CornerRadii::all(1000),
         0,
         {{50, 25}, {25, 1}, {8, 25}},
         {{7, 7}, {93, 43}},
         {{75, 0}, {100, 25}, {25, 50}, {0, 25}}},
        {"sharp corner between rounded ones",
         {10, 10, 0, 10},
         0,
         {{99.5, 49.5}},
         {{0.5, 49.5}},
         {{100, 50}, {10, 50}}},
        {"all sharp",
         CornerRadii::zero(),
         0.5,
         {{0.5, 0.5}, {99.5, 49.5}},
         {},
         {{100, 0}, {100, 50}, {0, 50}, {0, 0}}},
        {"full smoothing takes twice the radius of each edge",
         CornerRadii::all(10),
         1,
         {{50, 25}, {5, 5}},
         {{1.5, 1.5}, {98.5, 1.5}},
         {{80, 0}, {100, 20}, {100, 30}, {80, 50}}},
    };
    for (const Case& c : cases) {
        const Path path = Geometry::roundedRect(box, c.radii, c.smoothing);
        const Rect b = path.bounds();
        EXPECT_NEAR(b.minX(), 0, 1e-12) << c.name;
        EXPECT_NEAR(b.minY(), 0, 1e-12) << c.name;
        EXPECT_NEAR(b.maxX(), 100, 1e-12) << c.name;
        EXPECT_NEAR(b.maxY(), 50, 1e-12) << c.name;
        EXPECT_EQ(path.verbs().back(), PathVerb::close) << c.name;
        EXPECT_EQ(countVerb(path, PathVerb::move), 1u) << c.name;
        for (Point p : c.inside)
            EXPECT_TRUE(path.contains(p, FillRule::nonZero)) << c.name << " " << p.x << "," << p.y;
        for (Point p : c.outside)
            EXPECT_FALSE(path.contains(p, FillRule::nonZero)) << c.name << " " << p.x << "," << p.y;
        for (Point p : c.onPath) {
            bool found = false;
            for (const PathElement& e : path)
                found = found || (e.verb != PathVerb::close && e.end().distance(p) < 1e-9);
            EXPECT_TRUE(found) << c.name << " passes " << p.x << "," << p.y;
        }
    }
}

TEST(RoundedRect, RoundedCornersAreSmoothAtEverySmoothing) {
    for (double s : {0.0, 0.2, 0.6, 1.0}) {
        for (double r : {5.0, 20.0, 25.0, 60.0}) {
            const Path path = Geometry::roundedRect({{10, 20}, {100, 50}}, CornerRadii::all(r), s);
            // Corners are tangent to both edges, so the whole outline is smooth, closing joint aside.
            EXPECT_LT(largestKink(path), 1e-6) << "smoothing " << s << " radius " << r;
        }
    }
}

TEST(RoundedRect, CircularCornersLieOnTheirCircle) {
    const Path path = Geometry::roundedRect({{0, 0}, {100, 50}}, CornerRadii::all(20), 0);
    // The top-right corner: centre (80, 20), radius 20.
    for (const Polyline& line : path.flattened(1e-6))
        for (Point p : line.points)
            if (p.x > 80 && p.y < 20) {
                EXPECT_NEAR(p.distance({80, 20}), 20, 20 * 2.8e-4) << p.x << "," << p.y;
            }
}

TEST(RoundedRect, FullySmoothedCornerIsTwoCubics) {
    // r = 10, s = 1: c = d = 10 tan(22.5°) cos 45° = 10 − 5√2, b = (20 − 2c) / 3, a = 2b; no arc is
    // left, only a zero-length line between the entry and the exit cubic.
    const Path path = Geometry::roundedRect({{0, 0}, {100, 50}}, CornerRadii::all(10), 1);
    const std::string firstCorner =
        "M80 0 C89.4281 0 94.1421 0 97.0711 2.92893 L97.0711 2.92893 C100 5.85786 100 10.5719 100 20 ";
    EXPECT_EQ(pathText(path).substr(0, firstCorner.size()), firstCorner);
}

TEST(RoundedRect, EquivalentArguments) {
    const Rect box = {{0, 0}, {100, 50}};
    struct Case {
        std::string name;
        Path actual;
        Path expected;
    };
    const std::vector<Case> cases = {
        {"no width gives the plain rectangle",
         Geometry::roundedRect({{0, 0}, {0, 10}}, CornerRadii::all(4), 0), Path::rect({{0, 0}, {0, 10}})},
        {"no height gives the plain rectangle",
         Geometry::roundedRect({{5, 5}, {10, 0}}, CornerRadii::all(4), 1), Path::rect({{5, 5}, {10, 0}})},
        {"smoothing below 0 is 0", Geometry::roundedRect(box, CornerRadii::all(10), -3),
         Geometry::roundedRect(box, CornerRadii::all(10), 0)},
        {"smoothing above 1 is 1", Geometry::roundedRect(box, CornerRadii::all(10), 7),
         Geometry::roundedRect(box, CornerRadii::all(10), 1)},
        {"NaN smoothing is 0", Geometry::roundedRect(box, CornerRadii::all(10), std::nan("")),
         Geometry::roundedRect(box, CornerRadii::all(10), 0)},
        {"a radius of maxR drops the smoothing", Geometry::roundedRect(box, CornerRadii::all(25), 0.6),
         Geometry::roundedRect(box, CornerRadii::all(25), 0)},
        {"radii past maxR act as maxR", Geometry::roundedRect(box, CornerRadii::all(500), 0),
         Geometry::roundedRect(box, CornerRadii::all(25), 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathText(c.actual), pathText(c.expected)) << c.name;
}

TEST(EllipseShape, ArcsWedgesAndRings) {
    const Rect box = {{0, 0}, {100, 100}};
    struct Case {
        std::string name;
        ArcData arc;
        std::string expected; // empty: only the checks below
        std::vector<PathVerb> verbs;
        std::vector<Point> inside;
        std::vector<Point> outside;
    };
    using V = PathVerb;
    const std::vector<Case> cases = {
        {"quarter wedge", {0, pi / 2, 0}, "M100 50 C100 77.6142 77.6142 100 50 100 L50 50 Z", {}, {}, {}},
        {"backwards quarter wedge",
         {0, -pi / 2, 0},
         "M100 50 C100 22.3858 77.6142 0 50 0 L50 50 Z",
         {},
         {},
         {}},
        {"zero sweep is a degenerate wedge",
         {1, 1, 0},
         "",
         {V::move, V::cubic, V::line, V::close},
         {},
         {{50, 50}}},
        {"full ring",
         {0, 2 * pi, 0.5},
         "",
         {V::move, V::cubic, V::cubic, V::cubic, V::cubic, V::close, V::move, V::cubic, V::cubic, V::cubic,
          V::cubic, V::close},
         {{10, 50}, {50, 90}},
         {{50, 50}, {30, 50}}},
        {"half ring",
         {0, pi, 0.5},
         "",
         {V::move, V::cubic, V::cubic, V::line, V::cubic, V::cubic, V::close},
         {{50, 90}},
         {{50, 60}, {50, 10}}},
        {"more than a turn is one turn",
         {0, 5 * pi, 0.5},
         "",
         {V::move, V::cubic, V::cubic, V::cubic, V::cubic, V::line, V::cubic, V::cubic, V::cubic, V::cubic,
          V::close},
         {{10, 50}},
         {}},
        {"inner ratio above 1 is 1",
         {0, pi, 3},
         "",
         {V::move, V::cubic, V::cubic, V::line, V::cubic, V::cubic, V::close},
         {},
         {{50, 90}}},
        {"NaN start cannot be drawn", {std::nan(""), 1, 0}, "", {}, {}, {}},
        {"infinite end cannot be drawn", {0, std::numeric_limits<double>::infinity(), 0}, "", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const Path path = Geometry::ellipse(box, c.arc);
        if (!c.expected.empty())
            EXPECT_EQ(pathText(path), c.expected) << c.name;
        else
            EXPECT_EQ(std::vector<PathVerb>(path.verbs().begin(), path.verbs().end()), c.verbs) << c.name;
        for (Point p : c.inside)
            EXPECT_TRUE(path.contains(p, FillRule::nonZero)) << c.name << " " << p.x << "," << p.y;
        for (Point p : c.outside)
            EXPECT_FALSE(path.contains(p, FillRule::nonZero)) << c.name << " " << p.x << "," << p.y;
    }
    EXPECT_EQ(Geometry::ellipse(box, {0, 2 * pi, 0}), Path::ellipse(box));
    EXPECT_EQ(Geometry::ellipse(box, {1, 1 - 2 * pi, 0}), Path::ellipse(box));
}

TEST(PolygonShape, PointsAreStretchedOntoTheBox) {
    struct Case {
        std::string name;
        Rect box;
        std::vector<Point> points;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"regular triangle touches all four sides",
         {{0, 0}, {100, 100}},
         Geometry::regularPolygonPoints(3),
         "M50 0 L100 100 L0 100 Z"},
        {"two points make a triangle",
         {{0, 0}, {100, 100}},
         Geometry::regularPolygonPoints(2),
         "M50 0 L100 100 L0 100 Z"},
        {"square in an offset box",
         {{10, 20}, {40, 60}},
         Geometry::regularPolygonPoints(4),
         "M30 20 L50 50 L30 80 L10 50 Z"},
        {"no width puts every point on the left edge",
         {{0, 0}, {0, 100}},
         Geometry::regularPolygonPoints(3),
         "M0 0 L0 100 L0 100 Z"},
        {"fewer than three points", {{0, 0}, {10, 10}}, {{0, 0}, {1, 1}}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathText(Geometry::polygon(c.box, c.points, 0)), c.expected) << c.name;
}

TEST(PolygonShape, RoundedCornersStayWithinHalfTheShorterEdge) {
    const std::vector<Point> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        std::string name;
        double radius;
        std::string start; // the first elements after the move
        std::vector<Point> inside;
        std::vector<Point> outside;
    };
    const std::vector<Case> cases = {
        {"small radius", 10, "M0 50 L0 10 C", {{2, 50}, {4, 4}}, {{1, 1}}},
        // tan(45°) × 100 × 0.5 = 50: the arcs meet at the middles of the edges, a circle.
        {"radius capped by the edges", 500, "M0 50 L0 50 C", {{50, 50}, {20, 20}}, {{10, 10}, {90, 90}}},
        {"radius too small to round", 0.0005, "M0 50 L0 0 L100 0", {{1, 1}}, {}},
    };
    for (const Case& c : cases) {
        const Path path = Geometry::polygon({{0, 0}, {100, 100}}, square, c.radius);
        EXPECT_EQ(pathText(path).substr(0, c.start.size()), c.start) << c.name;
        for (Point p : c.inside)
            EXPECT_TRUE(path.contains(p, FillRule::nonZero)) << c.name << " " << p.x << "," << p.y;
        for (Point p : c.outside)
            EXPECT_FALSE(path.contains(p, FillRule::nonZero)) << c.name << " " << p.x << "," << p.y;
        const Rect b = path.bounds();
        EXPECT_GE(b.minX(), -1e-9) << c.name;
        EXPECT_LE(b.maxX(), 100 + 1e-9) << c.name;
    }
    // Rounded corners are tangent to the edges.
    EXPECT_LT(largestKink(Geometry::polygon({{0, 0}, {80, 60}}, Geometry::starPoints(5, 0.4), 6)), 1e-6);
}

TEST(PolygonShape, PointGeneratorsBoundTheirCounts) {
    struct Case {
        std::string name;
        std::vector<Point> points;
        std::size_t count;
    };
    const std::int64_t cap = Geometry::maxShapePointCount;
    const std::vector<Case> cases = {
        {"polygon of 5", Geometry::regularPolygonPoints(5), 5},
        {"polygon of 2 is a triangle", Geometry::regularPolygonPoints(2), 3},
        {"polygon of a negative count", Geometry::regularPolygonPoints(-7), 3},
        {"polygon count from a hostile file", Geometry::regularPolygonPoints(std::int64_t{1} << 40),
         static_cast<std::size_t>(cap)},
        {"star of 5", Geometry::starPoints(5, 0.5), 10},
        {"star of 1", Geometry::starPoints(1, 0.5), 6},
        {"star of the largest count", Geometry::starPoints(std::numeric_limits<std::int64_t>::max(), 0.5),
         static_cast<std::size_t>(2 * cap)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.points.size(), c.count) << c.name;

    const std::vector<Point> star = Geometry::starPoints(4, 0);
    EXPECT_NEAR(star[0].x, 0, 1e-15);
    EXPECT_EQ(star[0].y, -1);
    EXPECT_NEAR(star[1].length(), 0.001, 1e-15);
    EXPECT_NEAR(star[1].x, 0.001 * std::cos(-pi / 4), 1e-15);
    EXPECT_NEAR(Geometry::starPoints(4, 5)[1].length(), 1, 1e-15);
    EXPECT_NEAR(Geometry::starPoints(4, std::nan(""))[1].length(), 0.001, 1e-15);
}

} // namespace shapepathtest
} // namespace pelto
