// Booleans of random shapes checked against what they must satisfy whatever their shapes: the areas
// of the four operations obey inclusion-exclusion, and every sample point is inside a result exactly
// when the operation says so of the operands under their own winding rules.

#include "render/path/PathBoolean.h"
#include "render/path/Stroker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace pelto {
namespace pathbooleanpropertytest {

using Rng = std::mt19937;

double uniform(Rng& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// A random polygon (often self-crossing), a star of curves, or an ellipse.
Path randomShape(Rng& rng) {
    Path path;
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
    case 0: {
        const int n = std::uniform_int_distribution<int>(3, 9)(rng);
        path.moveTo({uniform(rng, 0, 100), uniform(rng, 0, 100)});
        for (int i = 1; i < n; ++i)
            path.lineTo({uniform(rng, 0, 100), uniform(rng, 0, 100)});
        path.close();
        break;
    }
    case 1: {
        const Point c{uniform(rng, 30, 70), uniform(rng, 30, 70)};
        const int n = std::uniform_int_distribution<int>(3, 7)(rng);
        const auto at = [&](double angle, double r) {
            return Point{c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
        };
        path.moveTo(at(0, 30));
        for (int i = 1; i <= n; ++i) {
            const double a = 2 * std::numbers::pi * i / n;
            path.quadTo(at(a - std::numbers::pi / n, uniform(rng, 5, 45)), at(a, 30));
        }
        path.close();
        break;
    }
    default: {
        const double x = uniform(rng, 0, 60), y = uniform(rng, 0, 60);
        path = Path::ellipse({{x, y}, {uniform(rng, 10, 40), uniform(rng, 10, 40)}});
        break;
    }
    }
    return path;
}

// The area of a boolean result: its contours turn one way and its holes the other, so their signed
// areas add up to the covered area (up to sign).
double area(const Path& path) {
    double sum = 0;
    for (const Polyline& polygon : path.flattened(Geometry::areaTolerance)) {
        const std::vector<Point>& p = polygon.points;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Point a = p[i], b = p[(i + 1) % p.size()];
            sum += a.x * b.y - b.x * a.y;
        }
    }
    return std::abs(sum) / 2;
}

double distanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distanceToOutline(Point p, const Path& path) {
    double best = INFINITY;
    for (const Polyline& polygon : path.flattened(Geometry::areaTolerance)) {
        const std::vector<Point>& q = polygon.points;
        for (std::size_t i = 0; i < q.size(); ++i)
            best = std::min(best, distanceToSegment(p, q[i], q[(i + 1) % q.size()]));
    }
    return best;
}

bool expected(BooleanOp op, bool inA, bool inB) {
    switch (op) {
    case BooleanOp::union_:
        return inA || inB;
    case BooleanOp::subtract:
        return inA && !inB;
    case BooleanOp::intersect:
        return inA && inB;
    case BooleanOp::exclude:
        return inA != inB;
    }
    return false;
}

TEST(PathBooleanProperties, RandomPairsObeyInclusionExclusionAndTheirWindingRules) {
    const BooleanOp ops[] = {BooleanOp::union_, BooleanOp::subtract, BooleanOp::intersect,
                             BooleanOp::exclude};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Rng rng(seed);
        const Path a = randomShape(rng), b = randomShape(rng);
        const FillRule aRule = seed % 2 ? FillRule::nonZero : FillRule::evenOdd;
        const FillRule bRule = seed % 3 ? FillRule::nonZero : FillRule::evenOdd;
        const std::string label = "seed " + std::to_string(seed);

        const double areaA = area(Geometry::normalized(a, aRule)),
                     areaB = area(Geometry::normalized(b, bRule));
        double areas[4];
        Path results[4];
        for (int i = 0; i < 4; ++i) {
            results[i] = Geometry::combine(a, aRule, b, bRule, ops[i]);
            areas[i] = area(results[i]);
        }
        const double uni = areas[0], sub = areas[1], inter = areas[2], excl = areas[3];
        const double tolerance = 1e-3 * (areaA + areaB) + 0.05;
        EXPECT_NEAR(uni, areaA + areaB - inter, tolerance) << label;
        EXPECT_NEAR(sub, areaA - inter, tolerance) << label;
        EXPECT_NEAR(excl, uni - inter, tolerance) << label;

        for (int k = 0; k < 200; ++k) {
            const Point p{uniform(rng, -5, 105), uniform(rng, -5, 105)};
            if (distanceToOutline(p, a) < 0.01 || distanceToOutline(p, b) < 0.01)
                continue; // on an edge, either answer is right
            const bool inA = a.contains(p, aRule), inB = b.contains(p, bRule);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(results[i].contains(p, FillRule::nonZero), expected(ops[i], inA, inB))
                    << label << " op " << i << " at " << p.x << ", " << p.y;
        }
    }
}

} // namespace pathbooleanpropertytest
} // namespace pelto
