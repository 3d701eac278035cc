#include "render/path/SVGPath.h"

#include "render/geometry/PathText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace pelto {
namespace svgpathtest {

using test::pathText;

TEST(SVGPath, ParsesOrFailsAsAWhole) {
    struct Case {
        std::string data;
        std::optional<std::string> expected; // nothing: the parse fails
    };
    const std::vector<Case> cases = {
        // Separators and implicit repetition.
        {"M10,20L30,40", "M10 20 L30 40"},
        {"M 10 20 30 40", "M10 20 L30 40"},
        {"m 10 20 30 40", "M10 20 L40 60"},
        {" \t\r\nM1,,2 , 3\n4 ", "M1 2 L3 4"},
        {"M 1 2 L 3 4 M 5 6 7 8", "M1 2 L3 4 M5 6 L7 8"},
        {"M0 0\fL1 1", std::nullopt},
        // Numbers.
        {"M 1e2 0", "M100 0"},
        {"M 1E+2 -1e-1", "M100 -0.1"},
        {"M 1e 0", std::nullopt},
        {"M0,0 L1.5.5", "M0 0 L1.5 0.5"},
        {"M 10-20", "M10 -20"},
        {"M0 0 L+.5-.5e1", "M0 0 L0.5 -5"},
        {"M0 0 L1. 2.", "M0 0 L1 2"},
        {"M0 0 L . 2", std::nullopt},
        {"M0 0 L - 2 2", std::nullopt},
        {"M0 0 L10", std::nullopt},
        {"M0 0 L1 1 X", std::nullopt},
        {"M 0x10 0", std::nullopt},
        {"M inf 0", std::nullopt},
        {"M nan 0", std::nullopt},
        // Numbers that do not fit a double fail; tiny ones round to zero.
        {"M 1e999 0", std::nullopt},
        {"M -1E+400 0", std::nullopt},
        {"M 0 " + std::string(400, '9'), std::nullopt},
        {"M 1e-999 5", "M0 5"},
        {"M 0." + std::string(400, '0') + "1 5", "M0 5"},
        {"M 0.0e99999999999999999999 5", "M0 5"},
        // Arithmetic past the largest double fails instead of leaving infinite points.
        {"m 1e308 0 1e308 0", std::nullopt},
        {"M 1e308 0 C 0 0 0 0 -1e308 0 S 0 0 0 0", std::nullopt},
        // Commands.
        {"M0 0 H 10 V 10 h -5 v -5", "M0 0 L10 0 L10 10 L5 10 L5 5"},
        {"M0 0 C 10 0 10 10 0 10 S -10 0 0 0", "M0 0 C10 0 10 10 0 10 C-10 10 -10 0 0 0"},
        {"M0 0 c 10 0 10 10 0 10 s -10 -10 0 -10", "M0 0 C10 0 10 10 0 10 C-10 10 -10 0 0 0"},
        {"M0 0 L5 5 S 10 10 20 0", "M0 0 L5 5 C5 5 10 10 20 0"},
        {"M0 0 Q 10 10 20 0 T 40 0", "M0 0 Q10 10 20 0 Q30 -10 40 0"},
        {"M0 0 q 10 10 20 0 t 20 0 t 20 0", "M0 0 Q10 10 20 0 Q30 -10 40 0 Q50 10 60 0"},
        {"M0 0 C 1 1 2 2 3 3 T 5 5", "M0 0 C1 1 2 2 3 3 Q3 3 5 5"},
        {"M0 0 Q 1 1 2 2 S 5 5 6 6", "M0 0 Q1 1 2 2 C2 2 5 5 6 6"},
        {"M0 0 C 1 1 2 2 3 3 L 4 4 S 5 5 6 6", "M0 0 C1 1 2 2 3 3 L4 4 C4 4 5 5 6 6"},
        // Closes.
        {"M0 0 Z 10 10", std::nullopt},
        {"M0 0 Z M 10 10", "M0 0 Z M10 10"},
        {"M1 1 L 2 2 z l 5 5", "M1 1 L2 2 Z M1 1 L6 6"},
        {"M0 0 L1 1 Z Z", "M0 0 L1 1 Z"},
        {"Z", std::nullopt},
        {"z Z", std::nullopt},
        {"M 0 0", "M0 0"},
        // Arcs that are straight lines.
        {"M0 0 A 0 5 0 0 1 10 0", "M0 0 L10 0"},
        {"M0 0 A 5 0 0 0 1 10 0", "M0 0 L10 0"},
        {"M3 4 A 5 5 0 0 1 3 4", "M3 4 L3 4"},
        {"M0 0 A 1e200 1e200 0 0 1 10 0", "M0 0 L10 0"},
        // Arc flags are single bytes.
        {"M0 0 A 5 5 0 2 1 10 0", std::nullopt},
        {"M0 0 A 5 5 0 0 -1 10 0", std::nullopt},
        {"M0 0 A 5 5 0 0", std::nullopt},
        // Data that never draws.
        {"", std::nullopt},
        {" ,, \n", std::nullopt},
        {"10 10", std::nullopt},
        {"X", std::nullopt},
        // No move first: the line has nowhere to start, but the data was valid.
        {"l 10 10", ""},
    };
    for (const Case& c : cases) {
        const std::optional<Path> path = SVGPath::parse(c.data);
        if (!c.expected) {
            EXPECT_FALSE(path) << c.data << " gave " << (path ? pathText(*path) : "");
            continue;
        }
        ASSERT_TRUE(path) << c.data;
        EXPECT_EQ(pathText(*path), *c.expected) << c.data;
    }
}

TEST(SVGPath, ArcsSpanTheirEndsOnTheRightSide) {
    struct Case {
        std::string data;
        Rect bounds;
        std::size_t cubics;
        Point end;
    };
    constexpr double sagitta = 10 - 8.660254037844386; // a radius-10 circle over a chord of 10
    const std::vector<Case> cases = {
        {"M0 0 A 5 5 0 0 1 10 0", {{0, -5}, {10, 5}}, 2, {10, 0}},
        {"M0 0 A 5 5 0 0 0 10 0", {{0, 0}, {10, 5}}, 2, {10, 0}},
        {"M0 0 A 5 5 0 1 1 10 0", {{0, -5}, {10, 5}}, 2, {10, 0}},
        {"M0 0 A 1 1 0 0 1 10 0", {{0, -5}, {10, 5}}, 2, {10, 0}},
        {"M0 0 A -5 -5 0 0 1 10 0", {{0, -5}, {10, 5}}, 2, {10, 0}},
        {"M0 0 A 10 10 0 0 1 10 0", {{0, -sagitta}, {10, sagitta}}, 1, {10, 0}},
        {"M0 0 A 10 10 0 1 1 10 0", {{-5, -20 + sagitta}, {20, 20 - sagitta}}, 4, {10, 0}},
        {"M0 0 A 10 10 0 1 0 10 0", {{-5, 0}, {20, 20 - sagitta}}, 4, {10, 0}},
        {"M0 0 A 10 5 90 0 1 0 20", {{0, 0}, {5, 20}}, 2, {0, 20}},
        // Flags written without separators: large-arc 0, sweep 1, then the relative end (20, 20); the
        // radii grow to half the chord, so the arc is the half circle about (15, 15) through the upper
        // right.
        {"M5 5 a10 10 0 0120 20",
         {{5, 15 - 10 * std::numbers::sqrt2}, {10 + 10 * std::numbers::sqrt2, 10 + 10 * std::numbers::sqrt2}},
         2,
         {25, 25}},
        {"M0 0 A 10 5 90 0 0 0 20", {{-5, 0}, {5, 20}}, 2, {0, 20}},
    };
    for (const Case& c : cases) {
        const std::optional<Path> path = SVGPath::parse(c.data);
        ASSERT_TRUE(path) << c.data;
        const Rect b = path->bounds();
        EXPECT_NEAR(b.minX(), c.bounds.minX(), 0.01) << c.data;
        EXPECT_NEAR(b.minY(), c.bounds.minY(), 0.01) << c.data;
        EXPECT_NEAR(b.maxX(), c.bounds.maxX(), 0.01) << c.data;
        EXPECT_NEAR(b.maxY(), c.bounds.maxY(), 0.01) << c.data;
        std::size_t cubics = 0;
        for (const PathElement& e : *path)
            cubics += e.verb == PathVerb::cubic ? 1 : 0;
        EXPECT_EQ(cubics, c.cubics) << c.data;
        // The last segment lands exactly on the end point the data gives.
        EXPECT_EQ(path->currentPoint(), c.end) << c.data;
    }
}

TEST(SVGPath, ArcPointsLieOnTheCircle) {
    // Nearly a full circle of radius 5 through (0, 0) and (0, 0.001), centred near (±5, 0.0005).
    const std::optional<Path> path = SVGPath::parse("M0 0 A 5 5 0 1 1 0 0.001");
    ASSERT_TRUE(path);
    const double offset = std::sqrt(25 - 0.0005 * 0.0005);
    double worst = 0;
    for (const Polyline& line : path->flattened(1e-5))
        for (Point p : line.points)
            worst = std::max(worst, std::min(std::abs(p.distance({offset, 0.0005}) - 5),
                                             std::abs(p.distance({-offset, 0.0005}) - 5)));
    // A quarter-turn cubic strays at most 2.7e-4 of the radius from its circle.
    EXPECT_LT(worst, 5 * 2.8e-4);
}

} // namespace svgpathtest
} // namespace pelto
