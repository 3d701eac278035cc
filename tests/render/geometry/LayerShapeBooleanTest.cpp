// Boolean layers whose outline needs the path operations: combining children, outlining open ones
// and rewriting even-odd areas.

#include "render/geometry/LayerShape.h"

#include "render/geometry/LayerFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto {
namespace {

using test::Edit;
using test::Layers;
using test::placed;

struct Probe {
    Point point;
    bool inside;
};

void expectArea(const ShapePath& s, const std::vector<Probe>& probes, const std::string& label) {
    for (const Probe& p : probes)
        EXPECT_EQ(s.fill.contains(p.point, FillRule::nonZero), p.inside)
            << label << ": (" << p.point.x << ", " << p.point.y << ")";
}

TEST(LayerShapeBoolean, EachOperationCombinesTheVisibleChildrenInOrder) {
    // A covers x 0…100, B x 0…30, C x 70…100, all y 0…100; D (x 50…150) for the two-operand cases.
    const Edit a = placed({100, 100});
    const Edit b = placed({30, 100});
    const Edit c = placed({30, 100}, {70, 0});
    const Edit d = placed({100, 100}, {50, 0});
    auto hiddenA = [](Node& n) {
        n.size = {100, 100};
        n.visible = false;
    };
    struct Case {
        const char* label;
        BooleanOp op;
        std::vector<Edit> children;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"subtract takes every later child from the first",
         BooleanOp::subtract,
         {a, b, c},
         {{{50, 50}, true}, {{10, 50}, false}, {{90, 50}, false}}},
        {"hiding the first makes the second the base",
         BooleanOp::subtract,
         {hiddenA, b, c},
         {{{10, 50}, true}, {{50, 50}, false}, {{90, 50}, false}}},
        {"union", BooleanOp::union_, {b, c}, {{{10, 50}, true}, {{90, 50}, true}, {{50, 50}, false}}},
        {"intersect",
         BooleanOp::intersect,
         {a, d},
         {{{75, 50}, true}, {{25, 50}, false}, {{125, 50}, false}}},
        {"exclude", BooleanOp::exclude, {a, d}, {{{25, 50}, true}, {{125, 50}, true}, {{75, 50}, false}}},
        {"one visible child is the result whatever the operation",
         BooleanOp::intersect,
         {hiddenA, d},
         {{{75, 50}, true}, {{125, 50}, true}, {{25, 50}, false}}},
    };
    for (const Case& cs : cases) {
        Layers l;
        const NodeID id = l.add(NodeKind::booleanOperation, [&](Node& n) { n.booleanOp = cs.op; });
        for (const Edit& child : cs.children)
            l.add(NodeKind::rectangle, child, id);
        const std::shared_ptr<const ShapePath> s = Geometry::shape(l.box(id), l.doc);
        EXPECT_TRUE(s->closed) << cs.label;
        expectArea(*s, cs.probes, cs.label);
    }
}

TEST(LayerShapeBoolean, AnOpenChildContributesItsStrokedOutline) {
    Layers l;
    const NodeID op = l.add(NodeKind::booleanOperation);
    l.add(NodeKind::rectangle, placed({20, 20}), op);
    // A centred line of weight 10 along y = 50.
    l.add(NodeKind::line, placed({100, 0}, {0, 50}, [](Node& n) { n.stroke.weight = 10; }), op);
    expectArea(*Geometry::shape(l.box(op), l.doc),
               {{{10, 10}, true}, {{50, 53}, true}, {{50, 47}, true}, {{50, 57}, false}, {{50, 30}, false}},
               "rectangle and line");
}

TEST(LayerShapeBoolean, AnEvenOddChildKeepsItsHoles) {
    // Two nested squares in one even-odd region: a frame with a hole.
    VectorNetwork net;
    net.vertices = {VectorVertex({0, 0}),   VectorVertex({100, 0}), VectorVertex({100, 100}),
                    VectorVertex({0, 100}), VectorVertex({25, 25}), VectorVertex({75, 25}),
                    VectorVertex({75, 75}), VectorVertex({25, 75})};
    net.segments = {VectorSegment(0, 1), VectorSegment(1, 2), VectorSegment(2, 3), VectorSegment(3, 0),
                    VectorSegment(4, 5), VectorSegment(5, 6), VectorSegment(6, 7), VectorSegment(7, 4)};
    net.regions = {VectorRegion({{0, 1, 2, 3}, {4, 5, 6, 7}}, WindingRule::evenOdd)};
    for (BooleanOp op : {BooleanOp::union_, BooleanOp::subtract}) {
        Layers l;
        const NodeID id = l.add(NodeKind::booleanOperation, [&](Node& n) { n.booleanOp = op; });
        l.add(NodeKind::vector, placed({100, 100}, {}, [&](Node& n) { n.vector = net; }), id);
        l.add(NodeKind::rectangle, placed({10, 10}, {200, 200}), id);
        const bool unite = op == BooleanOp::union_;
        expectArea(*Geometry::shape(l.box(id), l.doc),
                   {{{10, 10}, true}, {{50, 50}, false}, {{205, 205}, unite}}, std::string(toString(op)));
    }
}

} // namespace
} // namespace pelto
