// The player's core on a fake clock: the layout geometry, the start and flow frames, stepping, back
// and forward, the 120 ms follow of the editor, late pictures after a restart, edits made during a
// transition, and the timing of a dissolve.

#include "PlayerTestSupport.h"

#include "editor/Editor.h"

#include <gtest/gtest.h>

namespace pelto::playercoretest {

using playertest::Page;
using playertest::Rig;

TEST(PlayerGeometry, FitModesPlaceAndScrollFramesAsTheTableSays) {
    struct Case {
        const char* name;
        PrototypePlayer::Fit fit;
        Size frame;
        Size view;
        double topInset;
        double scale;
        Point offset;
        Rect screen;
        double maxScrollY;
    };
    using F = PrototypePlayer::Fit;
    const std::vector<Case> cases{
        {"fitWidth scrolls a taller frame",
         F::fitWidth,
         {375, 812},
         {300, 500},
         0,
         0.8,
         {0, 0},
         {{0, 0}, {300, 500}},
         187},
        {"811.5 + 0.5 is not below 812",
         F::fitWidth,
         {375, 812},
         {300, 649.2},
         0,
         0.8,
         {0, 0},
         {{0, 0}, {300, 649.2}},
         0},
        {"811.25 scrolls by 0.75",
         F::fitWidth,
         {375, 812},
         {300, 649},
         0,
         0.8,
         {0, 0},
         {{0, 0}, {300, 649}},
         0.75},
        {"fillScreen crops",
         F::fillScreen,
         {400, 300},
         {800, 800},
         0,
         800.0 / 300,
         {-133.33333, 0},
         {{0, 0}, {800, 800}},
         0},
        {"fit without inset", F::fit, {400, 300}, {800, 800}, 0, 2, {0, 0}, {{0, 100}, {800, 600}}, 0},
        {"fit with a top inset keeps 24 points clear",
         F::fit,
         {400, 300},
         {800, 840},
         40,
         1.88,
         {0, 0},
         {{24, 138}, {752, 564}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Page page;
        const NodeID frame = page.frame("F", {{0, 0}, c.frame});
        auto player = rig.player(page, frame);
        player->fit = c.fit;
        player->chromeInsets.top = c.topInset;
        player->setViewSize({c.view.width, c.view.height + c.topInset});
        const PrototypePlayer::Geometry g = player->geometry(frame);
        EXPECT_NEAR(g.scale, c.scale, 1e-4);
        EXPECT_NEAR(g.offset.x, c.offset.x, 1e-4);
        EXPECT_NEAR(g.offset.y, c.offset.y, 1e-4);
        EXPECT_NEAR(g.screen.minX(), c.screen.minX(), 1e-4);
        EXPECT_NEAR(g.screen.minY(), c.screen.minY() + c.topInset, 1e-4);
        EXPECT_NEAR(g.screen.width(), c.screen.width(), 1e-4);
        EXPECT_NEAR(g.screen.height(), c.screen.height(), 1e-4);
        EXPECT_NEAR(player->maxScroll(frame, g).y, c.maxScrollY, 1e-4);
    }
}

TEST(PlayerGeometry, DevicesCapTheirScaleAndCentreNarrowFrames) {
    Rig rig;
    Page page;
    page.doc.mutate(page.page, [](Node& n) {
        PrototypeDevice device;
        device.preset = "iPhone 16";
        device.size = {390, 844};
        n.prototypeDevice = Cow<PrototypeDevice>(device);
    });
    const NodeID frame = page.frame("Narrow", {{0, 0}, {320, 600}});
    auto player = rig.player(page, frame);
    player->showsDevice = true;
    player->setViewSize({4000, 8000});
    player->relayout();
    ASSERT_TRUE(player->mockup());
    const PrototypePlayer::Geometry huge = player->geometry(frame);
    EXPECT_DOUBLE_EQ(huge.scale, 2) << "a body that would fit at 3 is drawn at 2";
    const Size body = player->mockup()->bodySize;
    // An area where the body fits at exactly 1: L is 88% by 62% of the area.
    player->setViewSize({body.width / 0.88, body.height / 0.62});
    const PrototypePlayer::Geometry one = player->geometry(frame);
    EXPECT_NEAR(one.scale, 1, 1e-9);
    EXPECT_NEAR(one.offset.x, 35, 1e-9);
    EXPECT_EQ(one.offset.y, 0);
}

TEST(PlayerLoading, TheBarGrowsFrom15To85PercentIn1point2Seconds) {
    Rig rig;
    Page page;
    const NodeID frame = page.frame("F", {{0, 0}, {100, 100}});
    auto player = rig.player(page, frame);
    player->showLoading(true);
    EXPECT_NEAR(148 * player->loadingProgress(), 22.2, 1e-9);
    rig.clock->advance(0.6);
    EXPECT_NEAR(148 * player->loadingProgress(), 93.13, 0.01) << "half-way in time, on the ease-out curve";
    rig.clock->advance(0.6);
    EXPECT_NEAR(148 * player->loadingProgress(), 125.8, 1e-9);
    rig.clock->advance(5);
    EXPECT_NEAR(148 * player->loadingProgress(), 125.8, 1e-9) << "it waits there for the first frame";
    player->show(frame);
    rig.renders.run();
    EXPECT_FALSE(player->isLoading());
    EXPECT_EQ(player->loadingProgress(), 1);
}

TEST(PlayerGeometry, FitNamesRoundTrip) {
    EXPECT_EQ(PrototypePlayer::fitFromString("fitWidth"), PrototypePlayer::Fit::fitWidth);
    EXPECT_EQ(PrototypePlayer::fitFromString("fit"), PrototypePlayer::Fit::fit);
    EXPECT_FALSE(PrototypePlayer::fitFromString("Fit"));
    EXPECT_FALSE(PrototypePlayer::fitFromString(""));
    EXPECT_EQ(PrototypePlayer::toString(PrototypePlayer::Fit::fillScreen), "fillScreen");
}

/// Three frames in a flow: A → B → C, and a frame D outside it.
struct FlowFixture : ::testing::Test {
    Rig rig;
    Page page;
    NodeID a = page.frame("A", {{0, 0}, {400, 800}});
    NodeID b = page.frame("B", {{500, 0}, {400, 800}});
    NodeID c = page.frame("C", {{1000, 0}, {400, 800}});
    NodeID d = page.frame("D", {{1500, 0}, {400, 800}});
    NodeID buttonA = page.layer("Next", {{0, 700}, {400, 100}}, a);
    NodeID buttonB = page.layer("Next", {{0, 700}, {400, 100}}, b);

    FlowFixture() {
        page.react(buttonA, TriggerKind::onClick, {Page::navigate(b)});
        page.react(buttonB, TriggerKind::onClick, {Page::navigate(c, TransitionKind::push)});
    }
};

TEST_F(FlowFixture, StartAndFlowFrames) {
    EXPECT_EQ(PrototypePlayer::flowFrames(a, page.doc), (std::vector<NodeID>{a, b, c}));
    EXPECT_EQ(PrototypePlayer::defaultStart(page.doc, page.page, {}), a);
    const NodeID deep = page.layer("Deep", {{0, 0}, {5, 5}}, buttonB);
    EXPECT_EQ(PrototypePlayer::defaultStart(page.doc, page.page, {deep}), b) << "the selection's top frame";
    page.doc.mutate(c, [](Node& n) { n.flowName = std::string("Flow 1"); });
    EXPECT_EQ(PrototypePlayer::defaultStart(page.doc, page.page, {deep}), c) << "a flow's start comes first";
    page.doc.mutate(c, [](Node& n) { n.visible = false; });
    page.doc.mutate(a, [](Node& n) { n.visible = false; });
    EXPECT_EQ(PrototypePlayer::defaultStart(page.doc, page.page, {}), b) << "hidden frames are never chosen";
}

TEST_F(FlowFixture, StepBackAndForward) {
    auto player = rig.player(page, a);
    rig.begin(*player);
    ASSERT_EQ(player->current(), a);
    player->step(-1);
    EXPECT_EQ(player->current(), a) << "nothing before the first";
    player->step(1);
    rig.play(0);
    EXPECT_EQ(player->current(), b);
    player->step(1);
    rig.play(0);
    EXPECT_EQ(player->current(), c);
    player->step(1);
    EXPECT_FALSE(player->isTransitioning()) << "nothing after the last";
    EXPECT_EQ(player->history().size(), 2u);

    player->performBack();
    rig.play(0);
    EXPECT_EQ(player->current(), b);
    EXPECT_EQ(player->future().size(), 1u);
    player->goForward();
    rig.play(0);
    EXPECT_EQ(player->current(), c);
    EXPECT_TRUE(player->future().empty());

    player->jump(d);
    rig.play(0);
    EXPECT_EQ(player->current(), d);
    EXPECT_EQ(player->startFrame(), d);
    EXPECT_TRUE(player->history().empty());
    player->step(1);
    EXPECT_EQ(player->current(), d) << "a flow of one frame";
}

TEST_F(FlowFixture, RestartDuringAPendingTransitionEndsOnTheStartFrame) {
    auto player = rig.player(page, a);
    rig.begin(*player);
    player->step(1); // asks for B's picture, which has not arrived
    ASSERT_TRUE(player->isTransitioning());
    player->restart(); // asks for A's picture
    rig.play(0.5);
    EXPECT_EQ(player->current(), a) << "B's late picture is dropped";
    EXPECT_FALSE(player->isTransitioning());
    EXPECT_TRUE(player->history().empty());
}

TEST_F(FlowFixture, ANewerTransitionDropsTheOlderPicture) {
    auto player = rig.player(page, a);
    rig.begin(*player);
    player->step(1);
    player->performBack(); // ignored: a transition is under way
    ASSERT_TRUE(player->isTransitioning());
    player->transition(d, Transition(), std::nullopt, {});
    rig.play(0.1);
    EXPECT_EQ(player->current(), d);
}

TEST_F(FlowFixture, PushMovesBothFramesOnTheClockAndCommitsAtTheEnd) {
    auto player = rig.player(page, b);
    rig.begin(*player);
    int changes = 0;
    QObject::connect(player.get(), &PrototypePlayer::stateChanged, [&] { ++changes; });
    player->step(1); // B → C, instant
    rig.play(0);
    EXPECT_EQ(player->current(), c);
    player->performBack(); // reversed push: still instant here
    rig.play(0);

    Transition push;
    push.kind = TransitionKind::push;
    push.duration = 0.3;
    push.easing = EasingKind::linear;
    player->transition(c, push, std::nullopt, {});
    rig.renders.run();
    ASSERT_TRUE(player->isAnimating());
    const std::vector<PrototypePlayer::Layer> start = player->scene();
    ASSERT_EQ(start.size(), 3u); // old content, dim, new frame
    EXPECT_NEAR(start[2].transform.tx, 400, 1e-9) << "the new frame waits one screen to the right";
    for (int i = 0; i < 9; ++i) // 0.15 s in display-link steps
        rig.clock->advance(PrototypePlayer::frameInterval);
    const std::vector<PrototypePlayer::Layer> half = player->scene();
    EXPECT_NEAR(half[2].transform.tx, 200, 1e-6);
    EXPECT_NEAR(half[0].transform.tx, -200, 1e-6);
    EXPECT_EQ(player->current(), b);
    rig.clock->advance(0.2);
    EXPECT_EQ(player->current(), c);
    EXPECT_FALSE(player->isTransitioning());
    EXPECT_EQ(player->scene().size(), 1u);
    EXPECT_GE(changes, 3);
}

TEST_F(FlowFixture, AFrozenTransitionKeepsItsFirstState) {
    auto player = rig.player(page, a);
    player->freezeTransitions = true;
    rig.begin(*player);
    Transition dissolve;
    dissolve.kind = TransitionKind::dissolve;
    player->transition(b, dissolve, std::nullopt, {});
    rig.play(2);
    EXPECT_EQ(player->current(), a);
    ASSERT_EQ(player->scene().size(), 3u);
    EXPECT_EQ(player->scene()[2].opacity, 0);
}

struct EditorFixture : ::testing::Test {
    Rig rig;
    Page page;
    NodeID a = page.frame("A", {{0, 0}, {400, 800}});
    NodeID b = page.frame("B", {{500, 0}, {400, 800}});
    Editor editor{Document(), rig.clock};

    void SetUp() override {
        page.react(a, TriggerKind::onClick, {Page::navigate(b, TransitionKind::dissolve, 0.3)});
        editor.load(page.doc, std::nullopt);
    }
    void edit(NodeID id, double opacity) {
        editor.perform("Edit", [&](Document& d) { d.mutate(id, [&](Node& n) { n.opacity = opacity; }); });
    }
};

TEST_F(EditorFixture, ABurstOfEditsIsTakenOverOnce120msAfterTheLast) {
    auto player = rig.player(page, a, &editor);
    rig.begin(*player);
    for (int i = 0; i < 5; ++i) {
        edit(a, 0.5 + i * 0.1);
        rig.clock->advance(0.05);
    }
    EXPECT_EQ(player->docGeneration(), 0);
    rig.clock->advance(0.2);
    EXPECT_EQ(player->docGeneration(), 1);
    EXPECT_DOUBLE_EQ(player->document().find(a)->opacity, 0.9);
}

TEST_F(EditorFixture, AnEditDuringATransitionIsTakenOverWhenItEnds) {
    auto player = rig.player(page, a, &editor);
    rig.begin(*player);
    player->perform(Page::navigate(b, TransitionKind::dissolve, 0.3), a);
    rig.renders.run();
    ASSERT_TRUE(player->isTransitioning());
    edit(b, 0.25);
    rig.clock->advance(0.13); // the follow comes while the dissolve runs
    EXPECT_EQ(player->docGeneration(), 0);
    rig.play(0.4);
    EXPECT_EQ(player->current(), b);
    EXPECT_EQ(player->docGeneration(), 1);
    EXPECT_DOUBLE_EQ(player->document().find(b)->opacity, 0.25);
}

TEST_F(EditorFixture, FollowingThePrototypeSelectsEachFrameShown) {
    auto player = rig.player(page, a, &editor);
    player->followPrototype = true;
    rig.begin(*player);
    EXPECT_EQ(editor.selection(), std::vector<NodeID>{a});
    player->perform(Page::navigate(b), a);
    rig.play(0);
    EXPECT_EQ(editor.selection(), std::vector<NodeID>{b});
}

TEST_F(EditorFixture, DeletingTheShownFrameKeepsPlayingTheOldCopy) {
    auto player = rig.player(page, a, &editor);
    rig.begin(*player);
    editor.perform("Delete", [&](Document& d) { d.remove(a); });
    rig.clock->advance(0.2);
    EXPECT_EQ(player->docGeneration(), 0);
    EXPECT_TRUE(player->document().contains(a));
}

} // namespace pelto::playercoretest

namespace pelto::playercoretest {

/// A frame with a moving shader; its frames take `cost` seconds from start to return.
struct ShaderFixture : ::testing::Test {
    Rig rig;
    Page page;
    NodeID frame = page.frame("Shaded", {{0, 0}, {400, 800}});
    NodeID plain = page.frame("Plain", {{500, 0}, {400, 800}});

    ShaderFixture() {
        page.doc.mutate(frame, [](Node& n) {
            Effect e;
            e.kind = EffectKind::shader;
            ShaderSettings s = e.shaderSettings();
            s.set("speed", 1);
            e.setShaderSettings(s);
            n.effects.write().push_back(e);
        });
    }
    /// Plays `seconds` in 5 ms steps, each render returning `cost` after it started.
    void play(double seconds, double cost) {
        std::optional<double> since;
        for (double t = 0; t < seconds; t += 0.005) {
            rig.clock->advance(0.005);
            if (!rig.renders.jobs.empty() && !since)
                since = rig.clock->now();
            if (since && rig.clock->now() - *since >= cost - 1e-9) {
                rig.renders.run();
                since.reset();
            }
        }
    }
    std::vector<double> gaps() const {
        std::vector<double> between;
        for (std::size_t i = 1; i < rig.shaderTimes.size(); ++i)
            between.push_back(rig.shaderTimes[i] - rig.shaderTimes[i - 1]);
        return between;
    }
};

TEST_F(ShaderFixture, FramesArePacedByTwiceTheirCost) {
    struct Case {
        double cost;
        double least;
        double most;
    };
    for (const Case& c : std::vector<Case>{{0.05, 0.1, 0.1 + 1.0 / 30}, {0.01, 1.0 / 30, 2.0 / 30}}) {
        SCOPED_TRACE(c.cost);
        rig.renders.run(); // the last case's frame in flight
        rig.shaderTimes.clear();
        auto player = rig.player(page, frame);
        rig.begin(*player);
        ASSERT_TRUE(player->animatesShaders());
        play(1, c.cost);
        ASSERT_GE(rig.shaderTimes.size(), 5u);
        for (double gap : gaps()) {
            EXPECT_GE(gap, c.least - 1e-6);
            EXPECT_LE(gap, c.most + 0.006);
        }
    }
}

TEST_F(ShaderFixture, StopsWithThePreferenceAndOnAFrameWithoutShaders) {
    auto player = rig.player(page, frame);
    rig.begin(*player);
    ASSERT_TRUE(player->animatesShaders());
    rig.animateShaders = false;
    player->updateShaderAnimation();
    EXPECT_FALSE(player->animatesShaders());
    rig.animateShaders = true;
    player->updateShaderAnimation();
    EXPECT_TRUE(player->animatesShaders());
    player->transition(plain, Transition(), std::nullopt, {});
    rig.renders.run();
    EXPECT_FALSE(player->animatesShaders()) << "the new frame has no moving shader";
    const std::size_t frames = rig.shaderTimes.size();
    play(0.5, 0.01);
    EXPECT_EQ(rig.shaderTimes.size(), frames);
}

} // namespace pelto::playercoretest
