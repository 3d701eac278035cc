// Shader animation pacing on a fake clock: which layers count as animated, when the timer runs,
// how frames are spaced by their cost, what pauses them, and the single return to time 0.

#include "app/canvas/ShaderAnimation.h"
#include "app/canvas/CanvasTestSupport.h"

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "editor/EditorClock.h"

#include <gtest/gtest.h>

namespace pelto::shadertest {

using canvastest::addRectangle;

Effect shader(double speed, bool visible = true) {
    Effect e = Effect::makeShader(ShaderKind::waves);
    ShaderSettings s = e.shaderSettings();
    s.values["speed"] = speed;
    e.setShaderSettings(s);
    e.visible = visible;
    return e;
}

struct ShaderFixture : ::testing::Test {
    Document doc;
    NodeID page = doc.pages().front();
    FakeClock clock;
    bool available = true;
    bool exposed = true;
    bool idle = true;
    bool lifted = false;
    Rect visible{{0, 0}, {1000, 1000}};
    std::vector<double> times; // handed to the tiles
    int invalidations = 0;
    std::vector<std::pair<std::vector<Rect>, double>> refreshes; // rectangles, clock time
    std::vector<std::function<void()>> dones;
    std::unique_ptr<ShaderAnimation> animation;

    ShaderFixture() {
        animation = std::make_unique<ShaderAnimation>(
            clock, ShaderAnimation::Hooks{
                       [this] { return available; },
                       [this] { return exposed; },
                       [this] { return idle; },
                       [this] { return lifted; },
                       [this]() -> const Document& { return doc; },
                       [this]() -> std::optional<NodeID> { return page; },
                       [this] { return visible; },
                       [this](double t) { times.push_back(t); },
                       [this] { ++invalidations; },
                       [this](std::vector<Rect> rects, std::function<void()> done) {
                           refreshes.emplace_back(std::move(rects), clock.now());
                           dones.push_back(std::move(done));
                       },
                   });
    }
    NodeID addAnimated(const Rect& frame, double speed, NodeID parent) {
        const NodeID id = addRectangle(doc, parent, frame);
        doc.mutate(id, [&](Node& n) { n.effects = std::vector<Effect>{shader(speed)}; });
        return id;
    }
    /// Finishes the frame in flight `cost` seconds after it started.
    void finishFrame(double cost) {
        ASSERT_FALSE(dones.empty());
        clock.advance(cost);
        dones.back()();
    }
};

TEST_F(ShaderFixture, WhichLayersAreAnimated) {
    const NodeID still = addAnimated({{0, 0}, {10, 10}}, 0, page);
    EXPECT_TRUE(ShaderAnimation::findAnimated(doc, page).empty()) << "speed 0 does not animate";
    const NodeID group =
        doc.create(NodeKind::group, "Hidden group", page, std::nullopt, [](Node& n) { n.visible = false; });
    addAnimated({{0, 0}, {10, 10}}, 1, group);
    const NodeID hiddenEffect = addRectangle(doc, page, {{0, 0}, {5, 5}});
    doc.mutate(hiddenEffect, [](Node& n) { n.effects = std::vector<Effect>{shader(1, false)}; });
    EXPECT_TRUE(ShaderAnimation::findAnimated(doc, page).empty()) << "hidden group, hidden effect";
    doc.mutate(still, [](Node& n) { n.effects = std::vector<Effect>{shader(0.5)}; });
    EXPECT_EQ(ShaderAnimation::findAnimated(doc, page), std::vector{still});
    EXPECT_TRUE(ShaderAnimation::findAnimated(doc, std::nullopt).empty());
}

TEST_F(ShaderFixture, SpeedZeroStartsNoTimer) {
    const NodeID id = addAnimated({{0, 0}, {10, 10}}, 0, page);
    animation->update();
    EXPECT_FALSE(animation->running());
    clock.advance(1);
    EXPECT_EQ(animation->frames(), 0);
    EXPECT_EQ(clock.pending(), 0u);

    doc.mutate(id, [](Node& n) { n.effects = std::vector<Effect>{shader(1)}; });
    animation->update();
    EXPECT_FALSE(animation->running()) << "the cached list holds until the document change drops it";
    animation->dropCache();
    animation->update();
    EXPECT_TRUE(animation->running());
    animation->update();
    EXPECT_EQ(clock.pending(), 1u) << "one timer however often it is asked";
}

TEST_F(ShaderFixture, FramesArePacedByTheirCost) {
    addAnimated({{100, 100}, {50, 50}}, 1, page);
    const double start = clock.now();
    animation->update();
    clock.advance(ShaderAnimation::interval);
    ASSERT_EQ(animation->frames(), 1);
    EXPECT_EQ(refreshes.back().first, (std::vector{Rect{{100, 100}, {50, 50}}}));
    EXPECT_NEAR(animation->time(), ShaderAnimation::interval, 1e-9);
    EXPECT_NEAR(times.back(), ShaderAnimation::interval, 1e-9);

    // While the frame is being drawn no other starts; it takes 50 ms.
    finishFrame(0.05);
    EXPECT_NEAR(animation->frameCost(), 0.05, 1e-9);
    const double firstStart = start + ShaderAnimation::interval;
    // The next waits for twice that cost: 100 ms after the first started.
    for (int i = 0; i < 12; ++i) {
        clock.advance(0.01);
    }
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_GE(refreshes[1].second - firstStart, 0.1 - 1e-9);
    EXPECT_LT(refreshes[1].second - firstStart, 0.1 + ShaderAnimation::interval + 1e-9);
    EXPECT_NEAR(animation->time(), refreshes[1].second - start, 1e-9);

    // A cheap frame falls back to the 1/30 s floor.
    finishFrame(0.001);
    const double second = refreshes[1].second;
    clock.advance(0.2);
    ASSERT_GE(refreshes.size(), 3u);
    EXPECT_GE(refreshes[2].second - second, ShaderAnimation::interval - 1e-9);
}

TEST_F(ShaderFixture, PausesWithoutStopping) {
    addAnimated({{100, 100}, {50, 50}}, 1, page);
    animation->update();
    const auto framesAfter = [&](double seconds) {
        const int before = animation->frames();
        clock.advance(seconds);
        if (!dones.empty() && animation->frameRunning()) {
            dones.back()();
        }
        return animation->frames() - before;
    };
    exposed = false;
    EXPECT_EQ(framesAfter(0.5), 0) << "covered window";
    exposed = true;
    idle = false;
    EXPECT_EQ(framesAfter(0.5), 0) << "tiles busy";
    idle = true;
    lifted = true;
    EXPECT_EQ(framesAfter(0.5), 0) << "local drag lifted";
    lifted = false;
    visible = {{1000, 1000}, {100, 100}};
    EXPECT_EQ(framesAfter(0.5), 0) << "scrolled out of view";
    EXPECT_TRUE(animation->running());
    visible = {{0, 0}, {1000, 1000}};
    EXPECT_EQ(framesAfter(ShaderAnimation::interval), 1);
    EXPECT_GT(animation->time(), 2.0) << "resumes at the current clock, not where it paused";
}

TEST_F(ShaderFixture, SwitchingOffShowsTimeZeroOnce) {
    addAnimated({{100, 100}, {50, 50}}, 1, page);
    animation->update();
    clock.advance(ShaderAnimation::interval);
    dones.back()();
    ASSERT_GT(animation->time(), 0);
    available = false; // the preference is switched off
    animation->update();
    EXPECT_FALSE(animation->running());
    EXPECT_EQ(animation->time(), 0);
    EXPECT_EQ(times.back(), 0);
    EXPECT_EQ(invalidations, 1);
    animation->update();
    clock.advance(1);
    EXPECT_EQ(invalidations, 1) << "once";
    EXPECT_EQ(animation->frames(), 1);

    // Stopping before any frame ran redraws nothing.
    available = true;
    animation->update();
    animation->allows = false; // as under the self-test
    animation->update();
    EXPECT_FALSE(animation->running());
    EXPECT_EQ(invalidations, 1);
}

TEST_F(ShaderFixture, StopsWhenNoAnimatedLayerIsLeft) {
    const NodeID id = addAnimated({{100, 100}, {50, 50}}, 1, page);
    animation->update();
    clock.advance(ShaderAnimation::interval);
    dones.back()();
    doc.mutate(id, [](Node& n) { n.effects = std::vector<Effect>{}; });
    animation->dropCache();
    clock.advance(ShaderAnimation::interval * 2);
    EXPECT_FALSE(animation->running()) << "a tick finding nothing stops the timer";
    EXPECT_EQ(invalidations, 1);
}

TEST_F(ShaderFixture, AFrameFinishingAfterTheAnimationIsGoneIsIgnored) {
    addAnimated({{100, 100}, {50, 50}}, 1, page);
    animation->update();
    clock.advance(ShaderAnimation::interval);
    ASSERT_EQ(dones.size(), 1u);
    animation.reset();
    dones.back()(); // must not touch the destroyed animation
    clock.advance(1);
    SUCCEED();
}

} // namespace pelto::shadertest
