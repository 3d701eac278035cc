// What each layer of a transition shows at progress 0, 0.5 and 1 for every kind, reversing, clamped
// opacities under overshoot, overlay openings; smart animate's name paths, entries, pairs and
// placements, and a deep build on a worker's small stack.

#include "PlayerTestSupport.h"

#include "app/prototype/ProtoTransitions.h"
#include "app/prototype/SmartAnimate.h"

#include "SmallStack.h"

#include <gtest/gtest.h>

#include <numbers>

namespace pelto::transitiontest {

using playertest::Page;
namespace T = ProtoTransitions;

TEST(ScreenTransitions, EveryKindAtStartMiddleAndEnd) {
    const Point place{0, 0};
    const Point start{0, 0};
    const Point d = T::displacement(TransitionDirection::left, {390, 844}); // (−390, 0)
    struct Case {
        TransitionKind kind;
        double p;
        double arrivingX;
        double leavingX;
        double arrivingOpacity;
        double dim;
        bool below;
    };
    using K = TransitionKind;
    const std::vector<Case> cases{
        {K::dissolve, 0, 0, 0, 0, 0, false},           {K::dissolve, 0.5, 0, 0, 0.5, 0, false},
        {K::dissolve, 1, 0, 0, 1, 0, false},           {K::moveIn, 0, 390, 0, 1, 0, false},
        {K::moveIn, 0.5, 195, 0, 1, 0, false},         {K::moveIn, 1, 0, 0, 1, 0, false},
        {K::moveOut, 0.5, 0, -195, 1, 0, true},        {K::moveOut, 1, 0, -390, 1, 0, true},
        {K::push, 0.5, 195, -195, 1, 0, false},        {K::push, 1, 0, -390, 1, 0, false},
        {K::slideIn, 0.5, 195, -58.5, 1, 0.15, false}, {K::slideIn, 1, 0, -117, 1, 0.3, false},
        {K::slideOut, 0, 117, 0, 1, 0.3, true},        {K::slideOut, 0.5, 58.5, -195, 1, 0.15, true},
        {K::slideOut, 1, 0, -390, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumNames<TransitionKind>::names[static_cast<std::size_t>(c.kind)]) +
                     " at " + std::to_string(c.p));
        const T::ScreenState s = T::screenState(c.kind, c.p, place, start, d);
        EXPECT_NEAR(s.arriving.x, c.arrivingX, 1e-9);
        EXPECT_NEAR(s.leaving.x, c.leavingX, 1e-9);
        EXPECT_NEAR(s.arrivingOpacity, c.arrivingOpacity, 1e-9);
        EXPECT_NEAR(s.dimOpacity, c.dim, 1e-9);
        EXPECT_EQ(s.arrivingBelow, c.below);
    }
}

TEST(ScreenTransitions, OvershootMovesPositionsButClampsOpacities) {
    const Point d{-100, 0};
    const T::ScreenState over = T::screenState(TransitionKind::slideIn, 1.2, {0, 0}, {0, 0}, d);
    EXPECT_NEAR(over.arriving.x, -20, 1e-9) << "past its end";
    EXPECT_NEAR(over.dimOpacity, 0.3, 1e-9) << "clamped";
    const T::ScreenState under = T::screenState(TransitionKind::dissolve, -0.1, {0, 0}, {0, 0}, d);
    EXPECT_EQ(under.arrivingOpacity, 0);
}

TEST(ScreenTransitions, ReversingSwapsKindsAndDirections) {
    struct Case {
        TransitionKind kind;
        TransitionDirection direction;
        TransitionKind backKind;
        TransitionDirection backDirection;
    };
    using K = TransitionKind;
    using D = TransitionDirection;
    const std::vector<Case> cases{
        {K::slideIn, D::left, K::slideOut, D::right}, {K::push, D::top, K::push, D::bottom},
        {K::moveIn, D::right, K::moveOut, D::left},   {K::moveOut, D::bottom, K::moveIn, D::top},
        {K::dissolve, D::left, K::dissolve, D::left}, {K::smartAnimate, D::top, K::smartAnimate, D::top},
        {K::instant, D::right, K::instant, D::right}};
    for (const Case& c : cases) {
        Transition t;
        t.kind = c.kind;
        t.direction = c.direction;
        t.duration = 0.7;
        const Transition back = PrototypePlayer::reversed(t);
        EXPECT_EQ(back.kind, c.backKind);
        EXPECT_EQ(back.direction, c.backDirection);
        EXPECT_EQ(back.duration, 0.7);
    }
}

TEST(OverlayTransitions, MovesSlideInAndTheRestFade) {
    const Point d = T::displacement(TransitionDirection::left, {400, 800});
    const T::OverlayState move = T::overlayState(TransitionKind::moveIn, 0, {50, 100}, d);
    EXPECT_EQ(move.position, (Point{450, 100})) << "one screen width right of its place";
    EXPECT_EQ(move.dimOpacity, 0);
    const T::OverlayState fade = T::overlayState(TransitionKind::dissolve, 0.5, {50, 100}, d);
    EXPECT_EQ(fade.position, (Point{50, 100}));
    EXPECT_EQ(fade.opacity, 0.5);
    EXPECT_EQ(fade.dimOpacity, 0.5);
}

TEST(SmartAnimatePlacement, TurnsTheShortWayAndRoundTrips) {
    Placement a;
    a.angle = 170 * std::numbers::pi / 180;
    Placement b;
    b.angle = -170 * std::numbers::pi / 180;
    const Placement end = Placement::interpolate(a, b, 1);
    EXPECT_NEAR((end.angle - a.angle) * 180 / std::numbers::pi, 20, 1e-9);

    const AffineTransform mirrored =
        AffineTransform::scale(2, -1).concatenating(AffineTransform::translation(30, 40));
    const Placement p = Placement::from(mirrored, {10, 20});
    EXPECT_DOUBLE_EQ(p.width, 20);
    EXPECT_DOUBLE_EQ(p.height, 20);
    EXPECT_TRUE(p.flipY);
    const AffineTransform back = p.transform({10, 20});
    for (double v : {back.a - mirrored.a, back.b - mirrored.b, back.c - mirrored.c, back.d - mirrored.d,
                     back.tx - mirrored.tx, back.ty - mirrored.ty})
        EXPECT_NEAR(v, 0, 1e-9);
    Placement shrink = p;
    shrink.width = 0;
    EXPECT_GE(Placement::interpolate(p, shrink, 1.5).width, 0) << "sizes never go below 0";
}

/// Records which layers smart animate draws, with the layers hidden from each picture.
struct Recorder {
    std::vector<std::pair<NodeID, std::set<NodeID>>> calls;
    SmartAnimate::Renderer renderer() {
        return [this](const Document&, NodeID node, const Rect&, double, const std::set<NodeID>& hidden) {
            calls.emplace_back(node, hidden);
            QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::blue);
            return picture;
        };
    }
};

struct SmartFixture : ::testing::Test {
    Page page;
    NodeID from = page.frame("From", {{0, 0}, {400, 800}});
    NodeID to = page.frame("To", {{500, 0}, {400, 800}});
    Recorder recorder;
};

TEST_F(SmartFixture, PathsNumberVisibleSiblingsByName) {
    const NodeID first = page.layer("Button", {{0, 0}, {10, 10}}, from);
    const NodeID hidden = page.layer("Button", {{0, 0}, {10, 10}}, from);
    page.doc.mutate(hidden, [](Node& n) { n.visible = false; });
    const NodeID second = page.layer("Button", {{0, 0}, {10, 10}}, from);
    const NodeID list = page.layer("List", {{0, 0}, {10, 10}}, from, NodeKind::group);
    page.layer("Item", {{0, 0}, {10, 10}}, list);
    const NodeID item1 = page.layer("Item", {{0, 0}, {10, 10}}, list);
    const std::map<std::string, NodeID> paths = SmartAnimate::paths(page.doc, from);
    EXPECT_EQ(paths.at("/Button#0"), first);
    EXPECT_EQ(paths.at("/Button#1"), second);
    EXPECT_EQ(paths.at("/List#0/Item#1"), item1);
    EXPECT_EQ(paths.size(), 5u);
}

TEST_F(SmartFixture, GroupsSplitOnlyWhenTheirContentIsOnBothSides) {
    const NodeID cardA = page.layer("Card", {{0, 0}, {100, 100}}, from, NodeKind::frame);
    page.layer("Title", {{0, 0}, {50, 10}}, cardA, NodeKind::text);
    const NodeID cardB = page.layer("Card", {{0, 100}, {100, 100}}, to, NodeKind::frame);
    page.layer("Title", {{0, 0}, {50, 10}}, cardB, NodeKind::text);
    const auto fromEntries = SmartAnimate::entries(page.doc, from, SmartAnimate::paths(page.doc, to));
    ASSERT_EQ(fromEntries.size(), 3u);
    EXPECT_TRUE(fromEntries[1].alone) << "the card is split";
    EXPECT_EQ(fromEntries[2].path, "/Card#0/Title#0");

    const NodeID emptyCard = page.frame("Other", {{1000, 0}, {400, 800}});
    page.layer("Card", {{0, 0}, {100, 100}}, emptyCard, NodeKind::frame);
    const auto whole = SmartAnimate::entries(page.doc, from, SmartAnimate::paths(page.doc, emptyCard));
    ASSERT_EQ(whole.size(), 2u) << "nothing in common below: one picture";
    EXPECT_FALSE(whole[1].alone);
}

TEST_F(SmartFixture, PairsComeFramesFirstThenLeavingThenNew) {
    const NodeID gone = page.layer("Gone", {{0, 0}, {10, 10}}, from);
    const NodeID movedA = page.layer("Moved", {{0, 0}, {10, 10}}, from);
    const NodeID recoloured = page.layer("Paint", {{0, 0}, {10, 10}}, from);
    page.layer("Moved", {{100, 100}, {10, 10}}, to);
    const NodeID recolouredB = page.layer("Paint", {{0, 0}, {10, 10}}, to);
    page.doc.mutate(recolouredB, [](Node& n) { n.fills.write() = {Paint::solid(RGBA{1, 0, 0, 1}, 1)}; });
    page.layer("New", {{0, 0}, {10, 10}}, to);
    const NodeID group = page.layer("Group", {{0, 0}, {50, 50}}, from, NodeKind::group);
    page.doc.mutate(group, [](Node& n) { n.opacity = 0.5; });
    const NodeID inner = page.layer("Inner", {{0, 0}, {10, 10}}, group);
    page.doc.mutate(inner, [](Node& n) { n.opacity = 0.5; });
    const NodeID groupB = page.layer("Group", {{0, 0}, {50, 50}}, to, NodeKind::group);
    page.layer("Inner", {{0, 0}, {10, 10}}, groupB);

    const auto sprites = SmartAnimate::build(page.doc, from, page.doc, to, 1, recorder.renderer(), 1 << 30);
    ASSERT_TRUE(sprites);
    ASSERT_EQ(sprites->size(), 7u);
    EXPECT_TRUE((*sprites)[0].src && (*sprites)[0].dst) << "the two frames first";
    EXPECT_TRUE((*sprites)[1].src && !(*sprites)[1].dst) << "then the leaving layer";
    const Sprite& moved = (*sprites)[2];
    EXPECT_TRUE(moved.dstImage.isNull()) << "moved, same look: one picture";
    EXPECT_EQ(moved.dst->transform.tx, 100);
    EXPECT_FALSE((*sprites)[3].dstImage.isNull()) << "new fill: two pictures";
    EXPECT_FALSE((*sprites)[4].src) << "the new layer";
    const Sprite& innerSprite = (*sprites)[6];
    EXPECT_DOUBLE_EQ(innerSprite.src->opacity, 0.25);
    for (const auto& [node, hidden] : recorder.calls) {
        if (node == group) {
            EXPECT_EQ(hidden, std::set<NodeID>{inner}) << "a split group draws without its children";
        }
    }
    (void)gone;
    (void)movedA;
    (void)recoloured;
}

TEST_F(SmartFixture, PastTheBudgetTheBuildGivesUp) {
    page.layer("Big", {{0, 0}, {400, 800}}, from);
    EXPECT_FALSE(SmartAnimate::build(page.doc, from, page.doc, to, 2, recorder.renderer(), 1024));
}

TEST_F(SmartFixture, ADeepBuildFitsAWorkersStack) {
    NodeID parentA = from;
    NodeID parentB = to;
    // 198 levels and a leaf below a frame: the 200 levels a document may nest.
    for (int i = 0; i < 198; ++i) {
        parentA = page.layer("Level", {{1, 1}, {100, 100}}, parentA, NodeKind::group);
        parentB = page.layer("Level", {{2, 1}, {100, 100}}, parentB, NodeKind::group);
    }
    page.layer("Leaf", {{0, 0}, {5, 5}}, parentA);
    page.layer("Leaf", {{0, 0}, {5, 5}}, parentB);
    std::optional<std::vector<Sprite>> sprites;
    testing::runOnStack(testing::workerStackBytes, [&] {
        sprites =
            SmartAnimate::build(page.doc, from, page.doc, to, 1, recorder.renderer(), std::size_t{1} << 30);
    });
    ASSERT_TRUE(sprites);
    EXPECT_EQ(sprites->size(), 200u);
}

} // namespace pelto::transitiontest
