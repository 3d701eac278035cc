#include "render/geometry/LayerQueries.h"

#include "render/geometry/LayerFixtures.h"
#include "render/geometry/LayerQueries_p.h"
#include "render/geometry/PathText.h"
#include "render/geometry/VectorNetworkPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace pelto {
namespace layerqueriestest {

using test::bare;
using test::Edit;
using test::Layers;
using test::opaque;
using test::pathText;
using test::placed;
using test::stroked;

Path polyline(std::vector<Point> points, bool closed) {
    Path p;
    p.moveTo(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i)
        p.lineTo(points[i]);
    if (closed)
        p.close();
    return p;
}

TEST(LayerQueries, NearnessToAPathAsDrawn) {
    const Path line = polyline({{0, 0}, {100, 0}}, false);
    const Path openCorner = polyline({{0, 0}, {100, 0}, {100, 100}}, false);
    const Path closedCorner = polyline({{0, 0}, {100, 0}, {100, 100}}, true);
    Path dot;
    dot.moveTo({10, 10});
    Path twoDots;
    twoDots.moveTo({10, 10});
    twoDots.moveTo({50, 50});
    const Path circle = Path::ellipse({{0, 0}, {100, 100}});
    const double diagonal = 50 + 50 / std::numbers::sqrt2;
    Path curve;
    curve.moveTo({0, 0});
    curve.curveTo({0, 100}, {100, 100}, {100, 0});
    struct Case {
        const char* label;
        const Path& path;
        Point q;
        double radius;
        bool expected;
    };
    const Path empty;
    const std::vector<Case> cases = {
        {"empty path", empty, {0, 0}, 5, false},
        {"beside a line, just within", line, {50, 3}, 3, true},
        {"beside a line, just beyond", line, {50, 3.01}, 3, false},
        {"past the end, within the round cap", line, {103, 0}, 3, true},
        {"past the end, outside the round cap", line, {102.2, 2.2}, 3, false},
        {"an open subpath has no closing segment", openCorner, {50, 50}, 1, false},
        {"a closed subpath has its closing segment", closedCorner, {50, 50}, 1, true},
        {"a lone move is a dot", dot, {12, 10}, 2, true},
        {"outside the dot", dot, {12, 10}, 1.9, false},
        {"a move followed by a move leaves a dot", twoDots, {10, 11}, 1, true},
        {"on a circle", circle, {diagonal, diagonal}, 0.05, true},
        {"inside a circle, away from its outline", circle, {50, 50}, 49, false},
        {"near the bottom of a curve", curve, {50, 75.9}, 1, true},
        {"beyond the bottom of a curve", curve, {50, 76.1}, 1, false},
        {"between the curve's control points but away from it", curve, {50, 95}, 10, false},
        {"negative radius", line, {50, 0}, -1, false},
        {"radius not a number", line, {50, 0}, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::isNearPath(c.path, c.q, c.radius), c.expected) << c.label;
}

TEST(LayerQueries, HitTest) {
    auto filled = [](Node& n) {
        n.fills = std::vector<Paint>{opaque()};
        n.strokes = std::vector<Paint>{};
    };
    auto withFill = [](Edit more) {
        return [=](Node& n) {
            n.fills = std::vector<Paint>{opaque()};
            more(n);
        };
    };
    auto square = [](Edit more = {}) { return placed({100, 100}, {}, std::move(more)); };
    auto rounded = [](Node& n) {
        bare(n);
        n.corners = CornerRadii::all(20);
    };
    auto scaled = [](double s) {
        return [=](Node& n) {
            bare(n);
            n.size = {100, 100};
            n.transform = AffineTransform::scale(s, s);
        };
    };
    VectorNetwork ring;
    ring.vertices = {VectorVertex({0, 0}),   VectorVertex({100, 0}), VectorVertex({100, 100}),
                     VectorVertex({0, 100}), VectorVertex({25, 25}), VectorVertex({75, 25}),
                     VectorVertex({75, 75}), VectorVertex({25, 75})};
    ring.segments = {VectorSegment(0, 1), VectorSegment(1, 2), VectorSegment(2, 3), VectorSegment(3, 0),
                     VectorSegment(4, 5), VectorSegment(5, 6), VectorSegment(6, 7), VectorSegment(7, 4)};
    ring.regions = {VectorRegion({{0, 1, 2, 3}, {4, 5, 6, 7}}, WindingRule::evenOdd)};

    struct Case {
        const char* label;
        NodeKind kind;
        Edit setup;
        Point point;
        double tolerance;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"hidden", NodeKind::rectangle, square([](Node& n) { n.visible = false; }), {50, 50}, 0, false},
        {"scaled to nothing", NodeKind::rectangle, scaled(0), {0, 0}, 10, false},
        {"scaled by 2: tolerance 5 reaches 2.5", NodeKind::rectangle, scaled(2), {2 * 102.4, 100}, 5, true},
        {"scaled by 2: not 2.6", NodeKind::rectangle, scaled(2), {2 * 102.6, 100}, 5, false},

        {"empty frame at its centre", NodeKind::frame, square(bare), {50, 50}, 0, true},
        {"frame, just outside", NodeKind::frame, square(bare), {101, 50}, 0, false},
        {"frame, within the tolerance outside", NodeKind::frame, square(bare), {101, 50}, 2, true},
        {"rounded frame in a cut corner", NodeKind::frame, square(rounded), {1, 1}, 0, false},
        {"rounded frame, corner within the tolerance", NodeKind::frame, square(rounded), {1, 1}, 7, true},
        {"rounded frame, corner beyond the tolerance", NodeKind::frame, square(rounded), {1, 1}, 6, false},
        {"rounded frame at its centre", NodeKind::frame, square(rounded), {50, 50}, 0, true},
        {"text ignores rounding", NodeKind::text, square(rounded), {1, 1}, 0, true},
        {"slice ignores rounding", NodeKind::slice, square(rounded), {1, 1}, 0, true},
        {"page", NodeKind::page, square(filled), {50, 50}, 5, false},
        {"group", NodeKind::group, square(filled), {50, 50}, 5, false},

        {"bare rectangle at its centre", NodeKind::rectangle, square(bare), {50, 50}, 2, false},
        {"bare rectangle near its edge", NodeKind::rectangle, square(bare), {1, 50}, 2, true},
        {"bare rectangle on its edge, no tolerance", NodeKind::rectangle, square(bare), {100, 50}, 0, true},
        {"filled rectangle inside", NodeKind::rectangle, square(filled), {50, 50}, 0, true},
        {"filled rectangle, 1 outside, no tolerance",
         NodeKind::rectangle,
         square(filled),
         {101, 50},
         0,
         false},
        {"filled rectangle, 1 outside, tolerance 2", NodeKind::rectangle, square(filled), {101, 50}, 2, true},
        {"inside stroke: 1 outside the edge is in the band but unpainted",
         NodeKind::rectangle,
         square(withFill(stroked(4, StrokeAlign::inside))),
         {101, 50},
         0,
         false},
        {"inside stroke without fill: on the painted side",
         NodeKind::rectangle,
         square(stroked(4, StrokeAlign::inside, bare)),
         {97, 50},
         0,
         true},
        {"inside stroke, 1 outside, tolerance 1",
         NodeKind::rectangle,
         square(withFill(stroked(4, StrokeAlign::inside))),
         {101, 50},
         1,
         true},
        {"outside stroke, 3 outside",
         NodeKind::rectangle,
         square(withFill(stroked(4, StrokeAlign::outside))),
         {103, 50},
         0,
         true},
        {"outside stroke, 5 outside",
         NodeKind::rectangle,
         square(withFill(stroked(4, StrokeAlign::outside))),
         {105, 50},
         0,
         false},
        {"centred stroke, 1.5 outside",
         NodeKind::rectangle,
         square(stroked(4, StrokeAlign::center, bare)),
         {101.5, 50},
         0,
         true},
        {"centred stroke, 2.5 outside",
         NodeKind::rectangle,
         square(stroked(4, StrokeAlign::center, bare)),
         {102.5, 50},
         0,
         false},
        {"hidden stroke paint counts as no stroke",
         NodeKind::rectangle,
         square([](Node& n) {
             bare(n);
             Paint p = opaque();
             p.visible = false;
             n.strokes = std::vector<Paint>{p};
             n.stroke.weight = 4;
             n.stroke.align = StrokeAlign::outside;
         }),
         {103, 50},
         0,
         false},

        {"line within half its weight",
         NodeKind::line,
         placed({100, 0}, {0, 0}, stroked(2, StrokeAlign::center)),
         {50, 0.9},
         0,
         true},
        {"line beyond half its weight",
         NodeKind::line,
         placed({100, 0}, {0, 0}, stroked(2, StrokeAlign::center)),
         {50, 1.1},
         0,
         false},
        {"line: tolerance adds to the weight",
         NodeKind::line,
         placed({100, 0}, {0, 0}, stroked(2, StrokeAlign::center)),
         {50, 1.9},
         1,
         true},
        {"line past its end, within the tolerance",
         NodeKind::line,
         placed({100, 0}, {0, 0}, stroked(2, StrokeAlign::center)),
         {102.5, 0},
         2,
         true},
        {"ellipse in its box corner", NodeKind::ellipse, square(filled), {3, 3}, 0, false},
        {"ellipse at its centre", NodeKind::ellipse, square(filled), {50, 50}, 0, true},
        {"even-odd vector: in its hole",
         NodeKind::vector,
         square([&](Node& n) {
             filled(n);
             n.vector = ring;
         }),
         {50, 50},
         0,
         false},
        {"even-odd vector: in its body",
         NodeKind::vector,
         square([&](Node& n) {
             filled(n);
             n.vector = ring;
         }),
         {10, 50},
         0,
         true},
        {"rotated frame",
         NodeKind::frame,
         square([](Node& n) {
             bare(n);
             n.transform = AffineTransform::rotation(std::numbers::pi / 4);
         }),
         {0, 100},
         0,
         true},
        {"rotated frame, outside its turned box",
         NodeKind::frame,
         square([](Node& n) {
             bare(n);
             n.transform = AffineTransform::rotation(std::numbers::pi / 4);
         }),
         {50, 10},
         0,
         false},
    };
    for (const Case& c : cases) {
        Layers l;
        const NodeID id = l.add(c.kind, c.setup);
        EXPECT_EQ(Geometry::hitTest(id, l.doc, c.point, c.tolerance), c.expected) << c.label;
    }
}

TEST(LayerQueries, HitTestThroughParents) {
    Layers l;
    const NodeID frame = l.add(NodeKind::frame, placed({200, 200}, {100, 100}));
    const NodeID group = l.add(NodeKind::group, {}, frame);
    const NodeID leaf = l.add(NodeKind::rectangle, placed({10, 10}, {20, 20}, bare), group);
    EXPECT_TRUE(Geometry::hitTest(leaf, l.doc, {120, 125}, 0)) << "on its left edge in page coordinates";
    EXPECT_FALSE(Geometry::hitTest(leaf, l.doc, {20, 25}, 0)) << "where it would be without its parents";
    EXPECT_FALSE(Geometry::hitTest(NodeID(0xDEAD), l.doc, {0, 0}, 100)) << "missing layer";
}

TEST(LayerQueries, FillPathAndNetworks) {
    Layers l;
    const NodeID rect = l.add(NodeKind::rectangle, placed({10, 20}));
    const NodeID line = l.add(NodeKind::line, placed({30, 0}));
    VectorNetwork own;
    own.vertices = {VectorVertex({1, 2}), VectorVertex({3, 4})};
    own.segments = {VectorSegment(0, 1, {1, 0}, {0, 1})};
    const NodeID vec = l.add(NodeKind::vector, [&](Node& n) { n.vector = own; });
    const NodeID netless = l.add(NodeKind::vector, placed({5, 5}, {}, [](Node& n) { n.vector.reset(); }));
    const NodeID missing(0xDEAD);

    EXPECT_EQ(pathText(Geometry::fillPath(rect, l.doc)), "M0 0 L10 0 L10 20 L0 20 Z");
    EXPECT_TRUE(Geometry::fillPath(missing, l.doc).isEmpty());
    EXPECT_TRUE(Geometry::fillPath(line, l.doc).isEmpty());

    struct Case {
        const char* label;
        NodeID id;
        VectorNetwork expected;
    };
    const std::vector<Case> cases = {
        {"missing layer", missing, {}},
        {"a vector keeps its own network", vec, own},
        {"a closed shape gives its fill", rect,
         Geometry::network(Path::rect({{0, 0}, {10, 20}}), FillRule::nonZero)},
        {"an open shape gives its outline", line,
         Geometry::network(polyline({{0, 0}, {30, 0}}, false), FillRule::nonZero)},
        {"a vector without a network gives nothing", netless, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::vectorNetwork(c.id, l.doc), c.expected) << c.label;
}

TEST(LayerQueries, NoStrokeOutlineWithoutAVisibleStroke) {
    Layers l;
    struct Case {
        const char* label;
        NodeID id;
    };
    const std::vector<Case> cases = {
        {"missing layer", NodeID(0xDEAD)},
        {"no stroke paint", l.add(NodeKind::rectangle, [](Node& n) { n.stroke.weight = 4; })},
        {"weight 0", l.add(NodeKind::rectangle, stroked(0, StrokeAlign::center))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::strokeOutline(c.id, l.doc), std::nullopt) << c.label;
}

TEST(LayerQueries, StrokeOutlineIsTheAreaOfTheStroke) {
    Layers l;
    const NodeID id = l.add(NodeKind::rectangle, placed({100, 100}, {}, stroked(10, StrokeAlign::center)));
    const std::optional<VectorNetwork> outline = Geometry::strokeOutline(id, l.doc);
    ASSERT_TRUE(outline.has_value());
    const VectorPaths paths = Geometry::vectorPaths(*outline);
    struct Probe {
        Point point;
        bool covered;
    };
    const Probe probes[] = {
        {{0, 50}, true}, {{-4, 50}, true}, {{4, 50}, true}, {{50, 50}, false}, {{-6, 50}, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(paths.fill.contains(p.point, paths.fillRule()), p.covered)
            << p.point.x << ", " << p.point.y;
}

} // namespace layerqueriestest
} // namespace pelto
