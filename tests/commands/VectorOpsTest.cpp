// Boolean operations, Flatten and Outline stroke: names, styles, placement, the merged networks with
// their renumbered segments and loops, and what each leaves behind.

#include "CommandsFixture.h"

#include "commands/VectorOps.h"
#include "core/document/components/InstanceSync.h"
#include "render/geometry/LayerQueries.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelto::test::vectoropstest {

using namespace commands;

using Ids = std::vector<NodeID>;

const Paint red = Paint::solid({1, 0, 0, 1}, 1);
const Paint blue = Paint::solid({0, 0, 1, 1}, 1);

// Every vertex, as a set of points rounded to 1e-6 so that rotations compare exactly.
std::vector<Point> corners(const VectorNetwork& network) {
    std::vector<Point> out;
    for (const VectorVertex& v : network.vertices)
        out.push_back(
            {std::round(v.position.x * 1e6) / 1e6 + 0.0, std::round(v.position.y * 1e6) / 1e6 + 0.0});
    std::sort(out.begin(), out.end(), [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

TEST(BooleanOperationTest, WrapsInALayerStyledLikeTheBottomOne) {
    struct Case {
        BooleanOp op;
        const char* name;
        const char* step;
    };
    const Case cases[] = {
        {BooleanOp::union_, "Union", "Union selection"},
        {BooleanOp::subtract, "Subtract", "Subtract selection"},
        {BooleanOp::intersect, "Intersect", "Intersect selection"},
        {BooleanOp::exclude, "Exclude", "Exclude selection"},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID bottom = f.add(NodeKind::rectangle, f.page, {{0, 0}, {50, 50}});
        const NodeID top = f.add(NodeKind::rectangle, f.page, {{25, 25}, {50, 50}});
        f.change(bottom, [](Node& n) {
            n.fills = std::vector<Paint>{red};
            n.strokes = std::vector<Paint>{blue};
            n.stroke.weight = 3;
            n.effects = std::vector<Effect>{Effect{}};
        });
        f.change(top, [](Node& n) { n.fills = std::vector<Paint>{blue}; });
        Editor& e = f.start();
        e.select(Ids{top, bottom});
        booleanOperation(e, c.op);
        EXPECT_EQ(booleanName(c.op), c.name);
        EXPECT_EQ(f.lastStep(), c.step);
        EXPECT_EQ(f.steps(), 1u);
        ASSERT_EQ(e.selection().size(), 1u);
        const Node& made = f.n(e.selection().front());
        EXPECT_EQ(made.kind, NodeKind::booleanOperation);
        EXPECT_EQ(made.booleanOp, c.op);
        EXPECT_EQ(made.name, c.name);
        EXPECT_EQ(*made.fills, std::vector<Paint>{red});
        EXPECT_EQ(*made.strokes, std::vector<Paint>{blue});
        EXPECT_EQ(made.stroke.weight, 3);
        EXPECT_EQ(made.effects->size(), 1u);
        EXPECT_EQ(f.children(made.id), (Ids{bottom, top}));
        EXPECT_TRUE(near(f.bounds(made.id), {{0, 0}, {75, 75}}));
    }
    CommandsFixture f;
    f.start();
    booleanOperation(f.editor(), BooleanOp::union_);
    EXPECT_EQ(f.steps(), 0u) << "nothing selected";
}

TEST(FlattenTest, AGroupBecomesOneVectorOfItsVisibleShapes) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{100, 100}, {400, 400}});
    const NodeID before = f.add(NodeKind::ellipse, frame, {{0, 0}, {5, 5}});
    const NodeID group = f.add(NodeKind::group, frame, {{10, 20}, {100, 100}}, "Icon");
    const NodeID rect = f.add(NodeKind::rectangle, group, {{0, 0}, {40, 30}});
    const NodeID hidden = f.add(NodeKind::ellipse, group, {{60, 60}, {40, 40}});
    const NodeID after = f.add(NodeKind::ellipse, frame, {{300, 300}, {5, 5}});
    f.change(hidden, [](Node& n) { n.visible = false; });
    f.change(rect, [](Node& n) {
        n.fills = std::vector<Paint>{red};
        n.opacity = 0.5;
    });
    Editor& e = f.start();
    e.select(Ids{group});
    flattenSelection(e);
    EXPECT_EQ(f.lastStep(), "Flatten");
    ASSERT_EQ(e.selection().size(), 1u);
    const NodeID made = e.selection().front();
    const Node& v = f.n(made);
    EXPECT_EQ(v.kind, NodeKind::vector);
    EXPECT_EQ(v.name, "Icon");
    EXPECT_EQ(f.children(frame), (Ids{before, made, after})) << "in front of where the group was";
    for (const NodeID gone : {group, rect, hidden})
        EXPECT_FALSE(f.d().contains(gone));
    EXPECT_EQ(v.transform, AffineTransform::translation(10, 20));
    EXPECT_EQ(v.size, (Size{40, 30}));
    EXPECT_EQ(corners(**v.vector), (std::vector<Point>{{0, 0}, {0, 30}, {40, 0}, {40, 30}}));
    EXPECT_EQ(*v.fills, std::vector<Paint>{red});
    EXPECT_EQ(v.opacity, 0.5);
    ASSERT_EQ((*v.vector)->regions.size(), 1u);
    EXPECT_FALSE((*v.vector)->regions.front().fills);
}

TEST(FlattenTest, RotationsAreBakedIntoTheNetwork) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {100, 50}});
    f.change(rect, [](Node& n) { n.setRotation(std::numbers::pi / 2); });
    Editor& e = f.start();
    const Rect onPage = f.bounds(rect);
    e.select(Ids{rect});
    flattenSelection(e);
    const Node& v = f.n(e.selection().front());
    EXPECT_NEAR(v.rotation(), 0, 1e-12);
    EXPECT_TRUE(near(Rect{{0, 0}, v.size}, {{0, 0}, {50, 100}}, 1e-9));
    EXPECT_TRUE(near(f.bounds(v.id), onPage, 1e-9)) << "the outline stays where the rectangle was";
    EXPECT_EQ(corners(**v.vector), (std::vector<Point>{{0, 0}, {0, 100}, {50, 0}, {50, 100}}));
}

TEST(FlattenTest, SeveralLayersMergeWithRenumberedSegmentsAndLoops) {
    CommandsFixture f;
    const NodeID line = f.add(NodeKind::line, f.page, {{0, 0}, {100, 0}});
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 10}, {10, 10}});
    const NodeID b = f.add(NodeKind::rectangle, f.page, {{20, 10}, {10, 10}});
    f.change(a, [](Node& n) { n.fills = std::vector<Paint>{blue}; });
    Editor& e = f.start();
    const VectorNetwork lineNet = Geometry::vectorNetwork(line, f.d());
    const VectorNetwork rectNet = Geometry::vectorNetwork(a, f.d());
    e.select(Ids{b, a, line});
    flattenSelection(e);
    const Node& v = f.n(e.selection().front());
    EXPECT_EQ(v.name, "Vector");
    EXPECT_TRUE(v.fills->empty()) << "the style is the line's, which has no visible fill";
    EXPECT_EQ(*v.strokes, *Node::make(NodeKind::line, NodeID(1)).strokes);
    const VectorNetwork& net = **v.vector;
    const std::size_t lv = lineNet.vertices.size(), ls = lineNet.segments.size();
    const std::size_t rv = rectNet.vertices.size(), rs = rectNet.segments.size();
    ASSERT_EQ(net.vertices.size(), lv + 2 * rv);
    ASSERT_EQ(net.segments.size(), ls + 2 * rs);
    ASSERT_EQ(net.regions.size(), lineNet.regions.size() + 2);
    for (std::size_t i = 0; i < rs; ++i) {
        EXPECT_EQ(net.segments[ls + rs + i].start,
                  rectNet.segments[i].start + static_cast<std::int64_t>(lv + rv));
        EXPECT_EQ(net.segments[ls + rs + i].end,
                  rectNet.segments[i].end + static_cast<std::int64_t>(lv + rv));
    }
    const VectorRegion& last = net.regions.back();
    ASSERT_EQ(last.loops.size(), rectNet.regions.front().loops.size());
    for (std::size_t i = 0; i < last.loops.front().size(); ++i)
        EXPECT_EQ(last.loops.front()[i],
                  rectNet.regions.front().loops.front()[i] + static_cast<std::int64_t>(ls + rs));
    EXPECT_EQ(v.transform, AffineTransform::translation(0, 0));
    EXPECT_EQ(v.size, (Size{100, 20}));
}

TEST(FlattenTest, NothingToFlattenChangesNothing) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID b = f.add(NodeKind::ellipse, f.page, {{20, 0}, {10, 10}});
    f.change(a, [](Node& n) { n.visible = false; });
    f.change(b, [](Node& n) { n.visible = false; });
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 100}, {50, 50}});
    (void)f.add(NodeKind::rectangle, component, {{0, 0}, {10, 10}});
    const NodeID instance = *createInstance(f.doc, component, f.page);
    Editor& e = f.start();
    const NodeID mirror = f.children(instance).front();
    e.select(Ids{a, b});
    flattenSelection(e);
    EXPECT_EQ(f.steps(), 0u);
    EXPECT_TRUE(f.d().contains(a));
    EXPECT_TRUE(f.d().contains(b));
    EXPECT_TRUE(e.selection().empty()) << "only hidden layers: the selection empties";
    e.select(Ids{mirror});
    flattenSelection(e);
    EXPECT_EQ(f.steps(), 0u) << "a layer inside an instance is never flattened";
    EXPECT_EQ(e.selection(), Ids{mirror});
}

TEST(OutlineStrokeTest, StrokesBecomeFilledVectors) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{100, 100}, {50, 40}}, "Box");
    f.change(rect, [](Node& n) {
        n.fills = std::vector<Paint>{blue};
        n.strokes = std::vector<Paint>{red};
        n.stroke.weight = 4;
        n.stroke.align = StrokeAlign::center;
        n.opacity = 0.75;
    });
    const NodeID line = f.add(NodeKind::line, f.page, {{0, 300}, {100, 0}}, "Rule");
    f.change(line, [](Node& n) { n.stroke.weight = 2; });
    const NodeID frame = f.add(NodeKind::frame, f.page, {{400, 0}, {100, 100}});
    f.change(frame, [](Node& n) {
        n.fills = std::vector<Paint>{};
        n.strokes = std::vector<Paint>{red};
    });
    const NodeID plain = f.add(NodeKind::rectangle, f.page, {{600, 0}, {10, 10}});
    Editor& e = f.start();

    e.select(Ids{plain});
    outlineStroke(e);
    EXPECT_EQ(f.steps(), 0u) << "no visible stroke: ignored";

    e.select(Ids{rect, line, frame, plain});
    outlineStroke(e);
    EXPECT_EQ(f.lastStep(), "Outline stroke");
    ASSERT_EQ(e.selection().size(), 3u);
    const Node& boxOutline = f.n(e.selection()[0]);
    const Node& lineOutline = f.n(e.selection()[1]);
    const Node& frameOutline = f.n(e.selection()[2]);

    EXPECT_EQ(boxOutline.name, "Box");
    EXPECT_EQ(boxOutline.kind, NodeKind::vector);
    EXPECT_EQ(*boxOutline.fills, std::vector<Paint>{red});
    EXPECT_TRUE(boxOutline.strokes->empty());
    EXPECT_EQ(boxOutline.opacity, 0.75);
    EXPECT_TRUE(near(f.bounds(boxOutline.id), {{98, 98}, {54, 44}}, 1e-9)) << "a centred stroke of 4";
    EXPECT_TRUE(f.n(rect).strokes->empty()) << "the filled box stays, without its stroke";
    EXPECT_EQ(*f.n(rect).fills, std::vector<Paint>{blue});
    const Ids top = f.children(f.page);
    EXPECT_EQ(std::find(top.begin(), top.end(), boxOutline.id) - std::find(top.begin(), top.end(), rect), 1)
        << "the outline lies directly in front of its layer";

    EXPECT_FALSE(f.d().contains(line)) << "an unfilled line is replaced";
    EXPECT_EQ(lineOutline.name, "Rule");
    EXPECT_TRUE(near(f.bounds(lineOutline.id), {{0, 299}, {100, 2}}, 1e-9));

    EXPECT_TRUE(f.d().contains(frame)) << "a frame stays, even without fill";
    EXPECT_TRUE(f.n(frame).strokes->empty());
    EXPECT_EQ(*frameOutline.fills, std::vector<Paint>{red});
    EXPECT_TRUE(f.d().contains(plain));
}

} // namespace pelto::test::vectoropstest
