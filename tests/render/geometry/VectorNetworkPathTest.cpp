#include "render/geometry/VectorNetworkPath.h"

#include "render/geometry/PathText.h"
#include "render/path/SVGPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto {
namespace vectornetworkpathtest {

using test::pathText;

VectorNetwork makeNetwork(std::vector<Point> positions, std::vector<VectorSegment> segments,
                          std::vector<VectorRegion> regions = {}) {
    VectorNetwork n;
    for (Point p : positions)
        n.vertices.emplace_back(p);
    n.segments = std::move(segments);
    n.regions = std::move(regions);
    return n;
}

VectorRegion region(std::vector<std::vector<std::int64_t>> loops, WindingRule rule = WindingRule::nonZero,
                    std::optional<std::vector<Paint>> fills = std::nullopt) {
    VectorRegion r(std::move(loops), rule);
    r.fills = std::move(fills);
    return r;
}

Path parsed(const std::string& data) {
    std::optional<Path> p = SVGPath::parse(data);
    EXPECT_TRUE(p) << data;
    return p.value_or(Path{});
}

TEST(VectorNetworkPath, FillAndStrokeOfNetworks) {
    const std::vector<Point> triangle = {{0, 0}, {10, 0}, {0, 10}};
    const std::vector<VectorSegment> triangleSegments = {{0, 1}, {1, 2}, {2, 0}};
    const std::string triangleText = "M0 0 L10 0 L0 10 L0 0 Z";
    // A figure eight: two triangles meeting at vertex 0, which has degree 4.
    const std::vector<Point> eight = {{5, 5}, {0, 0}, {0, 10}, {10, 0}, {10, 10}};
    const std::vector<VectorSegment> eightSegments = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 4}, {4, 0}};
    const std::string eightText = "M5 5 L0 0 L0 10 L5 5 Z M5 5 L10 0 L10 10 L5 5 Z";

    struct Case {
        std::string name;
        VectorNetwork network;
        std::string fill;
        std::string stroke;
        bool evenOdd;
    };
    const std::vector<Case> cases = {
        {"no usable segment",
         makeNetwork({{0, 0}}, {{0, 5}, {7, 0}, {-1, 0}}, {region({{0, 1, 2}}, WindingRule::evenOdd)}), "",
         "", false},
        {"closed triangle without regions is stroked and filled", makeNetwork(triangle, triangleSegments),
         triangleText, triangleText, false},
        {"triangle with a region is filled once",
         makeNetwork(triangle, triangleSegments, {region({{0, 1, 2}})}), triangleText, triangleText, false},
        {"region with an empty fill list adds nothing and sets no rule",
         makeNetwork(triangle, triangleSegments,
                     {region({{0, 1, 2}}, WindingRule::evenOdd, std::vector<Paint>{})}),
         "", triangleText, false},
        {"region with paints is filled",
         makeNetwork(triangle, triangleSegments,
                     {region({{0, 1, 2}}, WindingRule::nonZero, std::vector<Paint>{Paint{}})}),
         triangleText, triangleText, false},
        {"one even-odd region makes the fill even-odd",
         makeNetwork(triangle, triangleSegments,
                     {region({{0, 1, 2}}), region({{2, 0, 1}}, WindingRule::evenOdd)}),
         triangleText + " M0 10 L0 0 L10 0 L0 10 Z", triangleText, true},
        {"loop reoriented segment by segment",
         makeNetwork(triangle, {{1, 0}, {2, 1, {1, 2}, {3, 4}}, {2, 0}}, {region({{0, 1, 2}})}),
         // The first segment runs backwards (its end 0 is not on the second), the second backwards from 1.
         "M0 0 L10 0 C13 4 1 12 0 10 L0 0 Z", "M10 0 L0 0 L0 10 C1 12 13 4 10 0 Z", false},
        {"loop entries naming no segment are skipped",
         makeNetwork(triangle, triangleSegments, {region({{-1, 0, 9, 1, 2}, {42}})}), triangleText,
         triangleText, false},
        {"loop whose segments do not meet continues without a move",
         makeNetwork(eight, eightSegments, {region({{0, 4}})}), "M0 0 L5 5 L10 0 Z", eightText, false},
        {"figure eight is two closed chains from the junction", makeNetwork(eight, eightSegments), eightText,
         eightText, false},
        {"open chain is stroked only", makeNetwork(triangle, {{0, 1}, {2, 1, {0, 0}, {0, 5}}}), "",
         "M0 0 L10 0 C10 5 0 10 0 10", false},
        {"junction of three chains",
         makeNetwork({{0, 0}, {10, 0}, {20, 0}, {10, 10}, {10, 20}}, {{0, 1}, {1, 2}, {3, 1}, {3, 4}}), "",
         "M0 0 L10 0 M10 0 L20 0 M10 0 L10 10 L10 20", false},
        {"self-loop on a lone vertex", makeNetwork({{0, 0}}, {{0, 0, {10, 0}, {0, 10}}}),
         "M0 0 C10 0 0 10 0 0 Z", "M0 0 C10 0 0 10 0 0 Z", false},
        {"segments with a missing vertex are left out of the walk",
         makeNetwork(triangle, {{0, 1}, {1, 8}, {1, 2}}), "", "M0 0 L10 0 L0 10", false},
    };
    for (const Case& c : cases) {
        const VectorPaths paths = Geometry::vectorPaths(c.network);
        EXPECT_EQ(pathText(paths.fill), c.fill) << c.name;
        EXPECT_EQ(pathText(paths.stroke), c.stroke) << c.name;
        EXPECT_EQ(paths.evenOdd, c.evenOdd) << c.name;
        EXPECT_EQ(Geometry::vectorFillPath(c.network), paths.fill) << c.name;
        EXPECT_EQ(Geometry::vectorStrokePath(c.network), paths.stroke) << c.name;
    }
}

TEST(VectorNetworkPath, NetworkFromPath) {
    struct Case {
        std::string name;
        Path path;
        FillRule rule;
        VectorNetwork expected;
    };
    const std::vector<Case> cases = {
        {"closing point 1e-7 away joins the first vertex", parsed("M0 0 L10 0 L10 10 L1e-7 0 Z"),
         FillRule::nonZero,
         makeNetwork({{0, 0}, {10, 0}, {10, 10}}, {{0, 1}, {1, 2}, {2, 0}}, {region({{0, 1, 2}})})},
        {"closing point 1e-3 away gets a closing segment", parsed("M0 0 L10 0 L10 10 L1e-3 0 Z"),
         FillRule::evenOdd,
         makeNetwork({{0, 0}, {10, 0}, {10, 10}, {1e-3, 0}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}},
                     {region({{0, 1, 2, 3}}, WindingRule::evenOdd)})},
        {"unclosed subpath gives no loop", parsed("M0 0 L10 0 M20 0 L30 0 L30 10 Z"), FillRule::nonZero,
         makeNetwork({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}}, {{0, 1}, {2, 3}, {3, 4}, {4, 2}},
                     {region({{1, 2, 3}})})},
        {"two moves leave an isolated vertex", parsed("M0 0 M5 5 L6 6"), FillRule::nonZero,
         makeNetwork({{0, 0}, {5, 5}, {6, 6}}, {{1, 2}})},
        {"zero-length lines are skipped", parsed("M1 1 L1 1 L2 2"), FillRule::nonZero,
         makeNetwork({{1, 1}, {2, 2}}, {{0, 1}})},
        {"curves keep their control points as tangents", parsed("M0 0 Q 3 3 6 0 C 7 1 8 2 9 0"),
         FillRule::nonZero,
         makeNetwork({{0, 0}, {6, 0}, {9, 0}}, {{0, 1, {2, 2}, {-2, 2}}, {1, 2, {1, 1}, {-1, 2}}})},
        {"close right after a move adds no loop", parsed("M0 0 Z"), FillRule::nonZero,
         makeNetwork({{0, 0}}, {})},
        {"subpaths after a close start again at the old start", parsed("M0 0 L4 0 L0 4 Z L-4 0 L0 -4 Z"),
         FillRule::nonZero,
         makeNetwork({{0, 0}, {4, 0}, {0, 4}, {0, 0}, {-4, 0}, {0, -4}},
                     {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}}, {region({{0, 1, 2}, {3, 4, 5}})})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::network(c.path, c.rule), c.expected) << c.name;
}

TEST(VectorNetworkPath, PathToNetworkAndBackIsTheSamePath) {
    struct Case {
        std::string data;
        std::string fill;   // the fill path back from the network
        std::string stroke; // the stroke path back
    };
    const std::vector<Case> cases = {
        // Closed subpaths that return to their start with cubics and lines come back unchanged.
        {"M0 0 L10 0 L10 10 L0 0 Z", "M0 0 L10 0 L10 10 L0 0 Z", "M0 0 L10 0 L10 10 L0 0 Z"},
        {"M0 0 C 10 0 10 10 0 10 C -5 10 -5 0 0 0 Z M 20 20 L 30 20 L 30 30 L 20 20 Z",
         "M0 0 C10 0 10 10 0 10 C-5 10 -5 0 0 0 Z M20 20 L30 20 L30 30 L20 20 Z",
         "M0 0 C10 0 10 10 0 10 C-5 10 -5 0 0 0 Z M20 20 L30 20 L30 30 L20 20 Z"},
        // The implicit closing line becomes an explicit one, quadratics their cubics.
        {"M0 0 L10 0 L10 10 Z", "M0 0 L10 0 L10 10 L0 0 Z", "M0 0 L10 0 L10 10 L0 0 Z"},
        {"M0 0 Q 15 15 30 0 Z", "M0 0 C10 10 20 10 30 0 L0 0 Z", "M0 0 C10 10 20 10 30 0 L0 0 Z"},
        // Open subpaths are stroked but not filled.
        {"M0 0 L10 0 L10 10 M20 20 L30 20 L30 30 L20 20 Z", "M20 20 L30 20 L30 30 L20 20 Z",
         "M0 0 L10 0 L10 10 M20 20 L30 20 L30 30 L20 20 Z"},
    };
    for (const Case& c : cases) {
        const Path original = parsed(c.data);
        const VectorNetwork network = Geometry::network(original, FillRule::nonZero);
        const VectorPaths back = Geometry::vectorPaths(network);
        EXPECT_EQ(pathText(back.fill), c.fill) << c.data;
        EXPECT_EQ(pathText(back.stroke), c.stroke) << c.data;
        if (c.fill != c.stroke)
            continue;
        // With every subpath closed both fill the same points, and the network made from the fill is
        // the network it came from.
        for (double y = -4.5; y < 35; y += 1.7) {
            for (double x = -6.5; x < 35; x += 1.3) {
                EXPECT_EQ(back.fill.contains({x, y}, FillRule::nonZero),
                          original.contains({x, y}, FillRule::nonZero))
                    << c.data << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(Geometry::network(back.fill, FillRule::nonZero), network) << c.data;
    }
}

} // namespace vectornetworkpathtest
} // namespace pelto
