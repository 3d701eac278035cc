// Finding, splitting, smoothing, painting, cutting, erasing and measuring vector networks, and the
// refusal of damaged networks.

#include "interaction/VectorNetworkOps.h"

#include "VectorNetworkTesting.h"

#include <gtest/gtest.h>

#include <functional>

namespace vectoropstest {
using namespace pelto;
using pelto::test::polyline;
using pelto::test::square;

void expectNear(Point a, Point b, double tolerance, const std::string& label) {
    EXPECT_NEAR(a.x, b.x, tolerance) << label;
    EXPECT_NEAR(a.y, b.y, tolerance) << label;
}

TEST(VectorOpsTest, NearestSegmentFindsTheClosestCurvePointWithinTheTolerance) {
    const VectorNetwork line = polyline({{0, 0}, {100, 0}});
    const auto hit = VectorOps::nearestSegment(line, {30, 4}, 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->segment, 0);
    // A straight segment is a cubic with its control points on its ends: x = 100 (3t² - 2t³).
    EXPECT_NEAR(100 * (3 * hit->t * hit->t - 2 * hit->t * hit->t * hit->t), 30, 1e-3);
    expectNear(hit->point, {30, 0}, 1e-3, "nearest point");
    expectNear(VectorOps::pointOnSegment(line, 0, hit->t), hit->point, 1e-12, "point at t");
    EXPECT_FALSE(VectorOps::nearestSegment(line, {30, 4}, 3));

    VectorNetwork twice = line;
    twice.segments.emplace_back(0, 1);
    EXPECT_EQ(VectorOps::nearestSegment(twice, {50, 2}, 5)->segment, 1) << "a later segment wins a tie";
    EXPECT_FALSE(VectorOps::nearestSegment(VectorNetwork{}, {0, 0}, 100));
}

TEST(VectorOpsTest, SplitKeepsTheCurveAndEveryLoopClosed) {
    VectorNetwork straight = polyline({{0, 0}, {100, 0}});
    EXPECT_EQ(VectorOps::split(straight, 0, 0.5), 2);
    EXPECT_EQ(straight.vertices[2].position, (Point{50, 0}));
    EXPECT_EQ(straight.vertices[2].mirroring, HandleMirroring::none);
    for (const VectorSegment& s : straight.segments)
        EXPECT_TRUE(s.isStraight());
    EXPECT_EQ(straight.segments[0], VectorSegment(0, 2));
    EXPECT_EQ(straight.segments[1], VectorSegment(2, 1));

    VectorNetwork curve = polyline({{0, 0}, {100, 0}});
    curve.segments[0].tangentStart = {20, 60};
    curve.segments[0].tangentEnd = {-10, 80};
    const VectorNetwork before = curve;
    const double at = 0.3;
    const std::int64_t k = VectorOps::split(curve, 0, at);
    EXPECT_EQ(curve.vertices[static_cast<std::size_t>(k)].mirroring, HandleMirroring::angle);
    for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        const Point expected = VectorOps::pointOnSegment(before, 0, t);
        const Point got = t <= at ? VectorOps::pointOnSegment(curve, 0, t / at)
                                  : VectorOps::pointOnSegment(curve, 1, (t - at) / (1 - at));
        expectNear(got, expected, 1e-9, "sample " + std::to_string(i));
    }

    struct Case {
        const char* label;
        std::vector<std::int64_t> loop;
        std::vector<std::int64_t> expected;
    };
    // Triangle 0 -> 1 -> 2 -> 0; segment 1 runs from vertex 1 to vertex 2.
    const std::vector<Case> cases{
        {"forwards", {0, 1, 2}, {0, 1, 3, 2}},
        {"backwards", {2, 1, 0}, {2, 3, 1, 0}},
        {"segment alone", {1}, {1, 3}},
        {"segment first, forwards", {1, 2, 0}, {1, 3, 2, 0}},
    };
    for (const Case& c : cases) {
        VectorNetwork triangle = polyline({{0, 0}, {10, 0}, {5, 8}}, true);
        triangle.regions = {VectorRegion({c.loop}, WindingRule::nonZero)};
        VectorOps::split(triangle, 1, 0.5);
        EXPECT_EQ(triangle.regions[0].loops[0], c.expected) << c.label;
    }
}

TEST(VectorOpsTest, ToggleSmoothTurnsSharpPointsSmoothAndBack) {
    VectorNetwork corner = polyline({{0, 0}, {10, 0}, {10, 10}});
    VectorOps::toggleSmooth(corner, 1);
    const Point u{1 / std::sqrt(2.0), 1 / std::sqrt(2.0)};
    expectNear(corner.segments[0].tangentEnd, u * (-10.0 / 3), 1e-9, "towards the first neighbour");
    expectNear(corner.segments[1].tangentStart, u * (10.0 / 3), 1e-9, "towards the second neighbour");
    EXPECT_EQ(corner.vertices[1].mirroring, HandleMirroring::angle);
    VectorOps::toggleSmooth(corner, 1);
    EXPECT_EQ(corner, polyline({{0, 0}, {10, 0}, {10, 10}}));

    VectorNetwork end = polyline({{0, 0}, {9, 3}});
    VectorOps::toggleSmooth(end, 0);
    expectNear(end.segments[0].tangentStart, {3, 1}, 1e-9, "an end point's handle is a third of the way");

    VectorNetwork folded = polyline({{5, 5}, {0, 0}, {5, 5}});
    const VectorNetwork unchanged = folded;
    VectorOps::toggleSmooth(folded, 1);
    EXPECT_EQ(folded, unchanged) << "neighbours on top of each other give no direction";
}

TEST(VectorOpsTest, ClosedLoopsWalkThroughPointsWhereTwoSegmentsMeet) {
    VectorNetwork self;
    self.vertices.emplace_back(Point{0, 0});
    self.segments.emplace_back(0, 0, Point{10, 0}, Point{0, 10});
    EXPECT_EQ(VectorOps::closedLoops(self), (std::vector<SegmentLoop>{{0}}));

    // A square with a segment hanging from corner 0. Walked from corner 0 the loop closes there.
    VectorNetwork hanging = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    hanging.vertices.emplace_back(Point{-5, -5});
    hanging.segments.emplace_back(0, 4);
    EXPECT_EQ(VectorOps::closedLoops(hanging), (std::vector<SegmentLoop>{{0, 1, 2, 3}}));
    // The same square walked first from corner 1 meets the shared corner mid-walk and gives up.
    VectorNetwork later = hanging;
    std::rotate(later.segments.begin(), later.segments.begin() + 1, later.segments.begin() + 4);
    EXPECT_TRUE(VectorOps::closedLoops(later).empty());
    EXPECT_TRUE(VectorOps::closedLoops(polyline({{0, 0}, {1, 1}})).empty());
}

TEST(VectorOpsTest, PaintTurnsTheClickedLoopOverAndNothingElse) {
    const auto nested = [] {
        VectorNetwork outer = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
        VectorNetwork inner = polyline({{40, 40}, {60, 40}, {60, 60}, {40, 60}}, true);
        for (VectorSegment& s : inner.segments) {
            s.start += 4;
            s.end += 4;
        }
        outer.vertices.insert(outer.vertices.end(), inner.vertices.begin(), inner.vertices.end());
        outer.segments.insert(outer.segments.end(), inner.segments.begin(), inner.segments.end());
        return outer;
    };
    using Fills = std::optional<std::vector<Paint>>;
    const Fills filled = std::nullopt;
    const Fills unfilled = std::vector<Paint>{};
    struct Case {
        const char* label;
        Point at;
        bool layerHasFills;
        Fills outer;
        Fills inner;
    };
    const std::vector<Case> cases{
        {"inner loop of a filled layer", {50, 50}, true, filled, unfilled},
        {"outer loop of a filled layer", {20, 20}, true, unfilled, filled},
        // A layer without fills shows no loop: the click fills the clicked loop only.
        {"inner loop of a layer without fills", {50, 50}, false, unfilled, filled},
        {"outer loop of a layer without fills", {20, 20}, false, filled, unfilled},
    };
    for (const Case& c : cases) {
        VectorNetwork n = nested();
        ASSERT_TRUE(VectorOps::togglePaint(n, c.at, c.layerHasFills)) << c.label;
        ASSERT_EQ(n.regions.size(), 2u) << c.label;
        EXPECT_EQ(n.regions[0].fills, c.outer) << c.label;
        EXPECT_EQ(n.regions[1].fills, c.inner) << c.label;
    }

    VectorNetwork twice = nested();
    VectorOps::togglePaint(twice, {50, 50}, true);
    VectorOps::togglePaint(twice, {50, 50}, true);
    EXPECT_EQ(twice.regions[1].fills, filled) << "a second click turns the loop back";

    VectorNetwork painted = square({0, 0}, 10);
    painted.regions[0].loops = {{2, 0, 3, 1}}; // the same segments in another order
    painted.regions[0].fills = std::vector<Paint>{Paint()};
    EXPECT_TRUE(VectorOps::togglePaint(painted, {5, 5}, true));
    EXPECT_EQ(painted.regions[0].fills, unfilled) << "own paints become unfilled";

    VectorNetwork outside = nested();
    EXPECT_FALSE(VectorOps::togglePaint(outside, {200, 200}, true));
    EXPECT_EQ(outside, nested());
    VectorNetwork open = polyline({{0, 0}, {10, 0}});
    EXPECT_FALSE(VectorOps::togglePaint(open, {5, 0}, true));
}

TEST(VectorOpsTest, CutOpensASegmentAndDropsItsLoops) {
    VectorNetwork n = square({0, 0}, 10);
    VectorOps::cut(n, 1, 0.5);
    EXPECT_EQ(n.vertices.size(), 6u);
    EXPECT_EQ(n.segments.size(), 5u);
    EXPECT_TRUE(n.regions.empty());
    EXPECT_EQ(n.vertices[4].position, (Point{10, 5}));
    EXPECT_EQ(n.vertices[5].position, (Point{10, 5}));
    EXPECT_EQ(n.segments[1].end, 4);
    EXPECT_EQ(n.segments[4].start, 5) << "the second half starts at the copy";
    EXPECT_TRUE(VectorOps::isValid(n));
}

TEST(VectorOpsTest, EraseAndRemoveDropSegmentsAndUnusedVertices) {
    VectorNetwork path = polyline({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    EXPECT_FALSE(VectorOps::erase(path, {}, 5));
    EXPECT_FALSE(VectorOps::erase(path, {{15, 50}}, 5));
    EXPECT_TRUE(VectorOps::erase(path, {{10, 0}}, 0)) << "a point exactly at a vertex";
    EXPECT_EQ(path, polyline({{20, 0}, {30, 0}}));

    VectorNetwork all = square({0, 0}, 10);
    VectorOps::remove(all, {0, 1, 2, 3});
    EXPECT_EQ(all, VectorNetwork{});

    VectorNetwork lone = polyline({{0, 0}, {10, 0}});
    lone.vertices.emplace_back(Point{50, 50});
    VectorOps::remove(lone, {});
    EXPECT_EQ(lone, polyline({{0, 0}, {10, 0}}));
}

TEST(VectorOpsTest, StrokePositionAndNormal) {
    const VectorNetwork path = polyline({{0, 0}, {10, 0}, {10, 30}});
    struct Case {
        std::int64_t segment;
        double t;
        double expected;
    };
    const std::vector<Case> cases{{0, 0, 0}, {1, 1, 1}, {0, 1, 0.25}, {1, 0.5, 0.625}, {1, 0.51, 0.625}};
    for (const Case& c : cases)
        EXPECT_NEAR(VectorOps::strokePosition(path, c.segment, c.t), c.expected, 1e-9)
            << c.segment << " at " << c.t;
    EXPECT_EQ(VectorOps::strokePosition(polyline({{1, 1}, {1, 1}}), 0, 0.5), 0);

    expectNear(VectorOps::normal(path, 0, 0), {0, 1}, 1e-12, "start");
    expectNear(VectorOps::normal(path, 1, 1), {-1, 0}, 1e-12, "end");
}

TEST(VectorOpsTest, DamagedNetworksAreRefusedWithAClearError) {
    VectorNetwork damaged = polyline({{0, 0}, {10, 0}, {10, 10}});
    damaged.segments[1].end = 9;
    ASSERT_EQ(VectorOps::invalidReference(damaged),
              "Segment 1 ends at vertex 9, but the network has 3 vertices.");
    VectorNetwork badLoop = square({0, 0}, 10);
    badLoop.regions[0].loops[0].push_back(7);
    EXPECT_EQ(VectorOps::invalidReference(badLoop),
              "A loop of region 0 names segment 7, but the network has 4 segments.");

    struct Case {
        const char* label;
        std::function<void(VectorNetwork&)> operation;
    };
    const std::vector<Case> cases{
        {"split", [](VectorNetwork& n) { VectorOps::split(n, 0, 0.5); }},
        {"cut", [](VectorNetwork& n) { VectorOps::cut(n, 0, 0.5); }},
        {"toggle smooth", [](VectorNetwork& n) { VectorOps::toggleSmooth(n, 1); }},
        {"erase",
         [](VectorNetwork& n) {
             VectorOps::erase(n, {{0, 0}}, 1);
         }},
        {"remove", [](VectorNetwork& n) { VectorOps::remove(n, {0}); }},
        {"departure", [](VectorNetwork& n) { (void)VectorPathOps::departure(n, 1, 1); }},
        {"weld", [](VectorNetwork& n) { VectorPathOps::weld(n, 0, 1); }},
        {"join", [](VectorNetwork& n) { VectorPathOps::join(n, 0, 2, true); }},
        {"weld ends", [](VectorNetwork& n) { VectorPathOps::weldCoincidentEndpoints(n, 1); }},
        {"heal", [](VectorNetwork& n) { VectorPathOps::heal(n, {1}); }},
        {"simplify", [](VectorNetwork& n) { n = VectorPathOps::simplify(n, 1); }},
        {"offset", [](VectorNetwork& n) { (void)VectorPathOps::offset(n, 2, LineJoin::round); }},
    };
    for (const Case& c : cases) {
        VectorNetwork n = damaged;
        try {
            c.operation(n);
            ADD_FAILURE() << c.label << " took a damaged network";
        } catch (const VectorNetworkError& e) {
            EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos)
                << c.label << ": " << e.what();
        }
    }
    // The searches skip what they cannot read.
    EXPECT_TRUE(VectorOps::nearestSegment(damaged, {5, 0}, 1));
    EXPECT_TRUE(VectorOps::closedLoops(damaged).empty());
    EXPECT_EQ(VectorPathOps::components(damaged).size(), 1u);
}

} // namespace vectoropstest
