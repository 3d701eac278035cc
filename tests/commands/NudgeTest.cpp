// Nudge, resize by a step, flip, rotate, round to pixel and scale.

#include "CommandsFixture.h"

#include "commands/Nudge.h"

#include <limits>
#include <numbers>

namespace pelto::test {
namespace {

using namespace commands;

TEST(NudgeTest, MovesTopLevelLayersOnScreenOneStepPerPress) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{100, 100}, {200, 200}});
    const NodeID child = f.add(NodeKind::rectangle, frame, {{10, 10}, {10, 10}});
    const NodeID turned = f.add(NodeKind::frame, f.page, {{500, 0}, {100, 100}});
    f.change(turned, [](Node& n) {
        n.transform = AffineTransform::rotation(std::numbers::pi / 2);
        n.transform.tx = 600;
    });
    const NodeID inner = f.add(NodeKind::rectangle, turned, {{10, 10}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{frame, child});
    for (int press = 0; press < 3; ++press)
        nudge(e, 1, 0);
    EXPECT_EQ(f.n(frame).transform.tx, 103);
    EXPECT_EQ(f.n(child).transform.tx, 10);
    EXPECT_EQ(f.steps(), 3u);
    e.undo();
    EXPECT_EQ(f.n(frame).transform.tx, 102);

    e.select(std::vector<NodeID>{inner});
    const Rect before = f.bounds(inner);
    nudge(e, 10, 0);
    EXPECT_TRUE(near(f.bounds(inner), Rect{{before.minX() + 10, before.minY()}, before.size}, 1e-9));
    EXPECT_EQ(f.lastStep(), "Move");
}

TEST(NudgeSizeTest, FloorsAndEverySelectedLayer) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {1.5, 30}});
    const NodeID child = f.add(NodeKind::rectangle, frame, {{0, 0}, {20, 0.5}});
    const NodeID line = f.add(NodeKind::line, f.page, {{0, 100}, {50, 0}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{frame, child, line});
    nudgeSize(e, -1, -1);
    EXPECT_EQ(f.n(frame).size, (Size{1, 29}));
    EXPECT_EQ(f.n(child).size, (Size{19, 1}));
    EXPECT_EQ(f.n(line).size, (Size{49, 0}));
    EXPECT_EQ(f.lastStep(), "Resize");
}

TEST(FlipRotateTest, AboutTheCentreOfTheUnion) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID b = f.add(NodeKind::rectangle, f.page, {{20, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{a, b});
    flip(e, Axis::horizontal);
    EXPECT_TRUE(near(f.bounds(a), Rect{{20, 0}, {10, 10}}));
    EXPECT_TRUE(near(f.bounds(b), Rect{{0, 0}, {10, 10}}));
    EXPECT_TRUE(f.n(a).transform.isFlipped());
    EXPECT_EQ(f.lastStep(), "Flip horizontal");
    flip(e, Axis::vertical);
    EXPECT_EQ(f.lastStep(), "Flip vertical");
    e.undo();
    e.undo();

    // Positive degrees turn counter-clockwise on a screen whose y axis points down.
    const struct {
        double degrees;
        Point centreOfB;
    } turns[] = {{90, {15, -5}}, {-90, {15, 15}}};
    for (const auto& t : turns) {
        rotateSelection(e, t.degrees);
        EXPECT_TRUE(near(f.bounds(b).midX(), t.centreOfB.x, 1e-9)) << t.degrees;
        EXPECT_TRUE(near(f.bounds(b).midY(), t.centreOfB.y, 1e-9)) << t.degrees;
        EXPECT_EQ(f.lastStep(), "Rotate");
        e.undo();
    }
}

TEST(RoundToPixelTest, SizesAndPositions) {
    struct Case {
        const char* label;
        NodeKind kind;
        Rect given;
        Rect expected;
    };
    const Case cases[] = {
        {"rectangle", NodeKind::rectangle, {{10.5, 3.2}, {20.4, 7.5}}, {{11, 3}, {20, 8}}},
        {"line keeps its height", NodeKind::line, {{-0.5, 1.49}, {20.5, 0}}, {{-1, 1}, {21, 0}}},
        {"a sliver stays one pixel wide", NodeKind::rectangle, {{0, 0}, {0.3, 0.4}}, {{0, 0}, {1, 1}}},
        {"a vector is never scaled to nothing", NodeKind::vector, {{0, 0}, {0.4, 8}}, {{0, 0}, {1, 8}}},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID id = f.add(c.kind, f.page, c.given);
        if (c.kind == NodeKind::vector)
            f.change(id, [&](Node& n) {
                VectorNetwork network;
                network.vertices = {VectorVertex({0, 0}),
                                    VectorVertex({c.given.size.width, c.given.size.height})};
                network.segments = {VectorSegment(0, 1)};
                n.vector = network;
            });
        Editor& e = f.start();
        e.select(std::vector<NodeID>{id});
        roundToPixel(e);
        EXPECT_EQ(f.n(id).transform.translation(), c.expected.origin) << c.label;
        EXPECT_EQ(f.n(id).size, c.expected.size) << c.label;
        EXPECT_EQ(f.lastStep(), "Round to pixel") << c.label;
        if (c.kind == NodeKind::vector) {
            EXPECT_TRUE(near((*f.n(id).vector)->bounds(), Rect{{0, 0}, c.expected.size}, 1e-9)) << c.label;
        }
    }
}

TEST(RoundToPixelTest, GroupsKeepTheirSize) {
    CommandsFixture f;
    const NodeID group = f.add(NodeKind::group, f.page, {{0.4, 0.6}, {10.4, 10.4}});
    f.add(NodeKind::rectangle, group, {{0, 0}, {10.4, 10.4}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{group});
    roundToPixel(e);
    EXPECT_EQ(f.n(group).transform.translation(), (Point{0, 1}));
    EXPECT_EQ(f.n(group).size, (Size{10.4, 10.4}));
}

TEST(ScaleTest, FrameWithTextByTwo) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{10, 10}, {100, 50}});
    f.change(frame, [](Node& n) {
        n.stroke.weight = 2;
        n.stroke.dashes = {4, 2};
        n.corners = CornerRadii::all(6);
        n.effects = std::vector<Effect>{Effect{}};
        n.layout.gap = 5;
        n.layout.padding = EdgeInsets4::all(3);
        n.minWidth = 40;
    });
    const NodeID text = f.add(NodeKind::text, frame, {{5, 6}, {50, 20}});
    f.change(text, [](Node& n) {
        TextStyle style;
        style.fontSize = 10;
        style.letterSpacing = {LetterSpacingUnit::pixels, 2};
        style.lineHeight = {LineHeightUnit::percent, 150};
        n.text = TextData(u"Hi", style);
    });
    Editor& e = f.start();
    e.select(std::vector<NodeID>{frame});
    scaleSelection(e, 2, {0, 0});
    const Node& scaled = f.n(frame);
    EXPECT_EQ(scaled.transform.translation(), (Point{10, 10}));
    EXPECT_EQ(scaled.size, (Size{200, 100}));
    EXPECT_EQ(scaled.stroke.weight, 4);
    EXPECT_EQ(scaled.stroke.dashes, (std::vector<double>{8, 4}));
    EXPECT_EQ(scaled.corners, CornerRadii::all(12));
    EXPECT_EQ(scaled.effects->front().radius, Effect{}.radius * 2);
    EXPECT_EQ(scaled.layout.gap, 10);
    EXPECT_EQ(scaled.layout.padding, EdgeInsets4::all(6));
    EXPECT_EQ(scaled.minWidth, 80);
    const TextStyle& style = (*f.n(text).text)->style;
    EXPECT_EQ(style.fontSize, 20);
    EXPECT_EQ(style.letterSpacing, (LetterSpacing{LetterSpacingUnit::pixels, 4}));
    EXPECT_EQ(style.lineHeight, (LineHeight{LineHeightUnit::percent, 150}));
    EXPECT_EQ(f.n(text).transform.translation(), (Point{10, 12}));
    EXPECT_EQ(f.lastStep(), "Scale");
}

TEST(ScaleTest, AnchorPlacesTheSelection) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID b = f.add(NodeKind::rectangle, f.page, {{30, 10}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{a, b});
    scaleSelection(e, 0.5, {1, 1});
    EXPECT_TRUE(near(f.bounds(a), Rect{{20, 10}, {5, 5}}));
    EXPECT_TRUE(near(f.bounds(b), Rect{{35, 15}, {5, 5}}));
}

TEST(ScaleTest, FactorsThatDoNothing) {
    const double factors[] = {1.0000005, 0, -2, std::numeric_limits<double>::infinity(), std::nan("")};
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{a});
    for (const double factor : factors) {
        scaleSelection(e, factor, {0.5, 0.5});
        EXPECT_EQ(f.steps(), 0u) << factor;
    }
}

} // namespace
} // namespace pelto::test
