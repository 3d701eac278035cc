// Topology operations (join, weld, heal, components), simplification, conversion from paths and
// offsets of vector networks, and a seeded random run of edits that must keep networks valid.

#include "interaction/VectorNetworkOps.h"

#include "VectorNetworkTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace vectorpathopstest {
using namespace pelto;
using pelto::test::fillArea;
using pelto::test::polyline;
using pelto::test::square;

void expectNear(Point a, Point b, double tolerance, const std::string& label) {
    EXPECT_NEAR(a.x, b.x, tolerance) << label;
    EXPECT_NEAR(a.y, b.y, tolerance) << label;
}

TEST(VectorPathOpsTest, DepartureFollowsTheFirstDistinctControlPoint) {
    VectorNetwork n = polyline({{0, 0}, {10, 0}});
    expectNear(VectorPathOps::departure(n, 0, 0), {1, 0}, 1e-12, "straight");
    n.segments[0].tangentEnd = {0, 10};
    expectNear(VectorPathOps::departure(n, 0, 0), {std::sqrt(0.5), std::sqrt(0.5)}, 1e-12,
               "towards the other control point");
    expectNear(VectorPathOps::departure(n, 0, 1), {0, 1}, 1e-12, "from the end, its own handle");
    VectorNetwork point = polyline({{3, 3}, {3, 3}});
    EXPECT_EQ(VectorPathOps::departure(point, 0, 0), (Point{0, 0}));
}

TEST(VectorPathOpsTest, JoinConnectsWeldsOrLeavesAlone) {
    VectorNetwork close = polyline({{0, 0}, {10, 0}});
    close.vertices.emplace_back(Point{10.005, 0});
    close.regions = {VectorRegion({{0}}, WindingRule::nonZero)};
    VectorPathOps::join(close, 1, 2, false);
    EXPECT_EQ(close, polyline({{0, 0}, {10, 0}})) << "0.005 apart: welded, regions emptied";

    // Two open paths: (0,0)-(10,0) and (20,0)-(30,0); a smooth join of 1 and 2.
    VectorNetwork two = polyline({{0, 0}, {10, 0}, {20, 10}, {30, 10}});
    two.segments.erase(two.segments.begin() + 1);
    VectorPathOps::join(two, 1, 2, true);
    ASSERT_EQ(two.segments.size(), 3u);
    const double gap = std::hypot(10.0, 10.0);
    expectNear(two.segments[2].tangentStart, {gap / 3, 0}, 1e-9, "continues the first path");
    expectNear(two.segments[2].tangentEnd, {-gap / 3, 0}, 1e-9, "continues the second path");
    EXPECT_EQ(two.vertices[1].mirroring, HandleMirroring::angle);
    EXPECT_EQ(two.vertices[2].mirroring, HandleMirroring::angle);

    VectorNetwork lone;
    lone.vertices = {VectorVertex({0, 0}), VectorVertex({9, 3})};
    VectorPathOps::join(lone, 0, 1, true);
    EXPECT_EQ(lone.segments[0], VectorSegment(0, 1, {3, 1}, {-3, -1}));

    for (const auto& [i, j] : {std::pair{1, 1}, std::pair{0, 4}}) {
        VectorNetwork unchanged = square({0, 0}, 10);
        VectorPathOps::join(unchanged, i, j, false);
        EXPECT_EQ(unchanged, square({0, 0}, 10)) << i << ", " << j;
    }
}

TEST(VectorPathOpsTest, WeldMergesEndsAndDropsSegmentsThatBecomePoints) {
    VectorNetwork single = polyline({{5, 5}, {5, 5}});
    VectorPathOps::weld(single, 0, 1);
    EXPECT_EQ(single, VectorNetwork{});

    VectorNetwork paths = polyline({{0, 0}, {10, 0}, {10, 0}, {20, 0}});
    paths.segments.erase(paths.segments.begin() + 1);
    VectorPathOps::weldCoincidentEndpoints(paths, 0.5);
    EXPECT_EQ(paths, polyline({{0, 0}, {10, 0}, {20, 0}}));
}

TEST(VectorPathOpsTest, HealBridgesOverRemovedPoints) {
    VectorNetwork path = polyline({{0, 0}, {10, 0}, {20, 0}});
    path.segments[0].tangentStart = {1, 2};
    path.segments[1].tangentEnd = {3, 4};
    VectorPathOps::heal(path, {1});
    VectorNetwork expected = polyline({{0, 0}, {20, 0}});
    expected.segments[0] = VectorSegment(0, 1, {1, 2}, {3, 4});
    EXPECT_EQ(path, expected);

    VectorNetwork end = polyline({{0, 0}, {10, 0}, {20, 0}});
    VectorPathOps::heal(end, {0});
    EXPECT_EQ(end, polyline({{10, 0}, {20, 0}}));

    VectorNetwork lens;
    lens.vertices = {VectorVertex({0, 0}), VectorVertex({10, 0})};
    lens.segments = {VectorSegment(0, 1, {0, 5}, {0, 5}), VectorSegment(1, 0, {0, -5}, {0, -5})};
    VectorPathOps::heal(lens, {0});
    EXPECT_TRUE(lens.segments.empty());
    ASSERT_EQ(lens.vertices.size(), 1u);
    EXPECT_EQ(lens.vertices[0].position, (Point{10, 0}));

    VectorNetwork triangle = polyline({{0, 0}, {10, 0}, {5, 8}}, true);
    VectorPathOps::heal(triangle, {0, 1, 2});
    EXPECT_TRUE(triangle.segments.empty()) << "healing every point leaves no segment";
    EXPECT_TRUE(VectorOps::isValid(triangle));
}

TEST(VectorPathOpsTest, ComponentsUndoAMerge) {
    const VectorNetwork a = square({0, 0}, 10);
    VectorNetwork b = polyline({{50, 50}, {60, 50}, {60, 70}});
    b.segments[1].tangentEnd = {4, 4};
    EXPECT_EQ(VectorPathOps::components(a), std::vector<VectorNetwork>{a});
    EXPECT_EQ(VectorPathOps::components(VectorPathOps::merge({a, b})), (std::vector<VectorNetwork>{a, b}));

    VectorNetwork withLone = b;
    withLone.vertices.insert(withLone.vertices.begin(), VectorVertex({99, 99}));
    for (VectorSegment& s : withLone.segments) {
        ++s.start;
        ++s.end;
    }
    EXPECT_EQ(VectorPathOps::components(withLone), std::vector<VectorNetwork>{b});
    EXPECT_EQ(VectorPathOps::merge({}), VectorNetwork{});
}

TEST(VectorPathOpsTest, SimplifyMergesOnlyWhatFitsAndKeepsPolygonsPolygons) {
    EXPECT_EQ(VectorPathOps::simplify(polyline({{0, 0}, {10, 0}, {20, 0}, {35, 0}}), 0.1),
              polyline({{0, 0}, {35, 0}}));

    VectorNetwork rounded = polyline({{0, 0}, {10, 0}, {20, 0}});
    rounded.vertices[1].cornerRadius = 2;
    EXPECT_EQ(VectorPathOps::simplify(rounded, 1), rounded);

    VectorNetwork junction = polyline({{0, 0}, {10, 0}, {20, 0}});
    junction.vertices.emplace_back(Point{10, 10});
    junction.segments.emplace_back(1, 3);
    EXPECT_EQ(VectorPathOps::simplify(junction, 1), junction) << "ends and junctions stay";

    VectorNetwork lens;
    lens.vertices = {VectorVertex({0, 0}), VectorVertex({10, 0})};
    lens.segments = {VectorSegment(0, 1), VectorSegment(1, 0)};
    EXPECT_EQ(VectorPathOps::simplify(lens, 100), lens) << "a loop between two points is never merged";

    // A fine polygon around a circle of radius 100, filled by its region.
    VectorNetwork circle;
    const int sides = 120;
    SegmentLoop loop;
    for (int i = 0; i < sides; ++i) {
        const double angle = 2 * std::numbers::pi * i / sides;
        circle.vertices.emplace_back(Point{100 * std::cos(angle), 100 * std::sin(angle)});
        circle.segments.emplace_back(i, (i + 1) % sides);
        loop.push_back(i);
    }
    circle.regions = {VectorRegion({loop}, WindingRule::nonZero)};
    const VectorNetwork simple = VectorPathOps::simplify(circle, 1);
    EXPECT_LT(simple.vertices.size(), circle.vertices.size());
    EXPECT_GT(simple.vertices.size(), 10u);
    for (const VectorSegment& s : simple.segments)
        EXPECT_TRUE(s.isStraight());
    ASSERT_EQ(simple.regions.size(), 1u) << "the region follows the surviving segments";
    EXPECT_EQ(simple.regions[0].loops[0].size(), simple.segments.size());
    EXPECT_TRUE(VectorOps::isValid(simple));
    EXPECT_NEAR(fillArea(simple), fillArea(circle), fillArea(circle) * 0.03);

    // Curves merge into curves that stay within the tolerance.
    VectorNetwork arc;
    for (int i = 0; i <= 8; ++i) {
        const double angle = std::numbers::pi / 2 * i / 8;
        arc.vertices.emplace_back(Point{100 * std::cos(angle), 100 * std::sin(angle)});
    }
    const double h = 4.0 / 3 * std::tan(std::numbers::pi / 64) * 100;
    for (int i = 0; i < 8; ++i) {
        const double a0 = std::numbers::pi / 2 * i / 8, a1 = std::numbers::pi / 2 * (i + 1) / 8;
        arc.segments.emplace_back(i, i + 1, Point{-std::sin(a0) * h, std::cos(a0) * h},
                                  Point{std::sin(a1) * h, -std::cos(a1) * h});
    }
    const VectorNetwork fitted = VectorPathOps::simplify(arc, 0.5);
    EXPECT_LT(fitted.segments.size(), arc.segments.size());
    for (int i = 0; i <= 50; ++i) {
        const double angle = std::numbers::pi / 2 * i / 50;
        const Point onArc{100 * std::cos(angle), 100 * std::sin(angle)};
        const auto hit = VectorOps::nearestSegment(fitted, onArc, 0.6);
        EXPECT_TRUE(hit) << "arc point " << i << " strays from the fit";
    }
}

TEST(VectorPathOpsTest, NetworkFromPathFoldsClosesAndSkipsEmptyPieces) {
    const auto build = [](auto&& body) {
        Path p;
        body(p);
        return VectorPathOps::network(p);
    };
    EXPECT_EQ(build([](Path& p) { p.moveTo({1, 1}); }), VectorNetwork{});

    const VectorNetwork rect = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
        p.lineTo({10, 10});
        p.lineTo({0, 10});
        p.close();
    });
    EXPECT_EQ(rect, polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
    EXPECT_TRUE(rect.regions.empty());

    const VectorNetwork returning = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({10, 0});
        p.lineTo({10, 10});
        p.lineTo({0, 10});
        p.lineTo({0, 0});
        p.close();
    });
    EXPECT_EQ(returning, rect);

    EXPECT_EQ(build([](Path& p) {
                  p.moveTo({0, 0});
                  p.lineTo({5, 0});
                  p.lineTo({5, 0});
              }),
              polyline({{0, 0}, {5, 0}}));

    const VectorNetwork quad = build([](Path& p) {
        p.moveTo({0, 0});
        p.quadTo({6, 6}, {12, 0});
    });
    ASSERT_EQ(quad.segments.size(), 1u);
    EXPECT_EQ(quad.segments[0].tangentStart, (Point{4, 4}));
    EXPECT_EQ(quad.segments[0].tangentEnd, (Point{-4, 4}));

    const VectorNetwork there = build([](Path& p) {
        p.moveTo({0, 0});
        p.lineTo({5, 0});
        p.close();
    });
    EXPECT_EQ(there.vertices.size(), 2u);
    EXPECT_EQ(there.segments, (std::vector<VectorSegment>{VectorSegment(0, 1), VectorSegment(1, 0)}));
}

TEST(VectorPathOpsTest, OffsetGrowsAndShrinksAreas) {
    const double w = 100, h = 60;
    const VectorNetwork rect = [&] {
        VectorNetwork n = square({0, 0}, 1);
        n.apply(AffineTransform::scale(w, h));
        return n;
    }();
    struct Case {
        double d;
        LineJoin join;
        double area;
    };
    const double pi = std::numbers::pi;
    const std::vector<Case> cases{
        {5, LineJoin::round, (w + 10) * (h + 10) - (4 - pi) * 25},
        {12, LineJoin::round, (w + 24) * (h + 24) - (4 - pi) * 144},
        {5, LineJoin::miter, (w + 10) * (h + 10)},
        {-5, LineJoin::round, (w - 10) * (h - 10)},
        {-29, LineJoin::miter, (w - 58) * (h - 58)},
    };
    for (const Case& c : cases) {
        const std::optional<VectorNetwork> out = VectorPathOps::offset(rect, c.d, c.join);
        ASSERT_TRUE(out) << c.d;
        EXPECT_TRUE(out->regions.empty()) << c.d;
        EXPECT_TRUE(VectorOps::isValid(*out)) << c.d;
        EXPECT_NEAR(fillArea(*out), c.area, c.area * 2e-4) << c.d;
    }
    EXPECT_EQ(VectorPathOps::offset(rect, 0, LineJoin::round), rect);
    EXPECT_FALSE(VectorPathOps::offset(rect, -31, LineJoin::round)) << "past half the height";

    const VectorNetwork line = polyline({{0, 0}, {80, 0}});
    EXPECT_FALSE(VectorPathOps::offset(line, -2, LineJoin::round));
    const std::optional<VectorNetwork> band = VectorPathOps::offset(line, 4, LineJoin::round);
    ASSERT_TRUE(band);
    EXPECT_NEAR(fillArea(*band), 80 * 8 + pi * 16, 0.5) << "a round-capped stroke twice as wide";
}

// Random edits on generated networks: every step must leave every segment end naming a vertex and
// every loop entry naming a segment.
TEST(VectorPathOpsTest, RandomEditsKeepNetworksValid) {
    std::mt19937 random(35);
    const auto pick = [&](std::size_t count) {
        return static_cast<std::int64_t>(std::uniform_int_distribution<std::size_t>(0, count - 1)(random));
    };
    const auto coordinate = [&] { return std::uniform_real_distribution<double>(0, 100)(random); };
    for (int round = 0; round < 40; ++round) {
        VectorNetwork n = square({coordinate(), coordinate()}, 20);
        for (int step = 0; step < 60; ++step) {
            const int kind = std::uniform_int_distribution<int>(0, 11)(random);
            const bool hasSegments = !n.segments.empty();
            const bool hasVertices = !n.vertices.empty();
            switch (kind) {
            case 0:
                n.vertices.emplace_back(Point{coordinate(), coordinate()});
                if (n.vertices.size() > 1)
                    n.segments.emplace_back(pick(n.vertices.size() - 1),
                                            static_cast<std::int64_t>(n.vertices.size()) - 1);
                break;
            case 1:
                if (hasVertices) {
                    VectorVertex& v = n.vertices[static_cast<std::size_t>(pick(n.vertices.size()))];
                    v.position = v.position + Point{3, -2};
                }
                break;
            case 2:
                if (hasSegments)
                    VectorOps::split(n, pick(n.segments.size()), 0.4);
                break;
            case 3:
                n = VectorPathOps::merge({n, square({coordinate(), coordinate()}, 10)});
                break;
            case 4:
                if (hasVertices)
                    VectorPathOps::removeVertices(n, {pick(n.vertices.size())});
                break;
            case 5:
                if (hasVertices)
                    VectorPathOps::heal(n, {pick(n.vertices.size()), pick(n.vertices.size())});
                break;
            case 6:
                if (hasVertices)
                    VectorOps::toggleSmooth(n, pick(n.vertices.size()));
                break;
            case 7:
                if (n.vertices.size() > 1)
                    VectorPathOps::join(n, pick(n.vertices.size()), pick(n.vertices.size()), step % 2 == 0);
                break;
            case 8:
                if (hasSegments)
                    VectorOps::cut(n, pick(n.segments.size()), 0.5);
                break;
            case 9:
                VectorOps::erase(n, {{coordinate(), coordinate()}}, 5);
                break;
            case 10:
                n = VectorPathOps::simplify(n, 2);
                break;
            case 11:
                VectorPathOps::weldCoincidentEndpoints(n, 1);
                VectorOps::togglePaint(n, {coordinate(), coordinate()}, step % 2 == 0);
                break;
            }
            ASSERT_EQ(VectorOps::invalidReference(n), std::nullopt)
                << "round " << round << ", step " << step << ", edit " << kind;
            for (const VectorNetwork& part : VectorPathOps::components(n))
                ASSERT_TRUE(VectorOps::isValid(part)) << "round " << round << ", step " << step;
        }
    }
}

} // namespace vectorpathopstest
