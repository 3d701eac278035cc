// Derived on a fake clock: rebuilds fold bursts, respect the throttle, publish only changes, and stop
// when the editor or the Derived goes.

#include "ui/foundation/Derived.h"

#include "editor/Editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace derivedtest {

using namespace pelto;

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> editor = std::make_unique<Editor>(Document(), clock);
    std::vector<double> computedAt;

    /// A snapshot of the tool, recording when each compute ran.
    std::unique_ptr<Derived<Tool>> toolSnapshot(DerivedTriggers triggers) {
        return std::make_unique<Derived<Tool>>(*editor, std::move(triggers), [this](const Editor& e) {
            computedAt.push_back(clock->now());
            return e.tool();
        });
    }
};

int notifications(DerivedBase& derived, int& counter) {
    QObject::connect(&derived, &DerivedBase::valueChanged, [&counter] { ++counter; });
    return counter;
}

TEST(Derived, ComputesAtOnceThenOnceOnTheNextTurnWithoutNotifying) {
    Fixture f;
    auto derived = f.toolSnapshot({.on = {EditorTick::tool, EditorTick::revision}});
    int changed = 0;
    notifications(*derived, changed);
    EXPECT_EQ(derived->computeCount(), 1);
    EXPECT_TRUE(derived->isScheduled());
    f.clock->runDue();
    EXPECT_EQ(derived->computeCount(), 2);
    EXPECT_EQ(changed, 0);
    EXPECT_FALSE(derived->isScheduled());
}

TEST(Derived, TenEventsInOneTurnCostOneCompute) {
    Fixture f;
    auto derived = f.toolSnapshot({.on = {EditorTick::tool}});
    int changed = 0;
    notifications(*derived, changed);
    f.clock->runDue();
    const int before = derived->computeCount();
    for (int i = 0; i < 10; ++i) {
        f.editor->setTool(i % 2 == 0 ? Tool::hand : Tool::frame);
    }
    EXPECT_EQ(derived->computeCount(), before) << "never inside the event";
    f.clock->runDue();
    EXPECT_EQ(derived->computeCount(), before + 1);
    EXPECT_EQ(derived->value(), Tool::frame);
    EXPECT_EQ(changed, 1);
}

// Every published view flag of the editor wakes a snapshot of the view options; an equal assignment
// wakes nothing.
TEST(Derived, EachViewFlagTicksTheViewOptions) {
    const std::vector<std::pair<const char*, std::function<void(Editor&)>>> flags = {
        {"showRulers", [](Editor& e) { e.setShowRulers(!e.showRulers()); }},
        {"showPixelGrid", [](Editor& e) { e.setShowPixelGrid(!e.showPixelGrid()); }},
        {"showLayoutGrids", [](Editor& e) { e.setShowLayoutGrids(!e.showLayoutGrids()); }},
        {"outlineMode", [](Editor& e) { e.setOutlineMode(!e.outlineMode()); }},
        {"prototypeMode", [](Editor& e) { e.setPrototypeMode(!e.prototypeMode()); }},
        {"snapToPixelGrid", [](Editor& e) { e.setSnapToPixelGrid(!e.snapToPixelGrid()); }},
        {"snapToObjects", [](Editor& e) { e.setSnapToObjects(!e.snapToObjects()); }},
        {"showUI", [](Editor& e) { e.setShowUI(!e.showUI()); }},
        {"vectorTool", [](Editor& e) { e.setVectorTool(VectorTool::bend); }},
        {"vectorEditNode", [](Editor& e) { e.setVectorEditNode(e.currentPage()); }},
        {"openComment", [](Editor& e) { e.setOpenComment("thread"); }},
        {"commentDraft", [](Editor& e) { e.setCommentDraft(Point{4, 5}); }},
        {"showResolvedComments", [](Editor& e) { e.setShowResolvedComments(true); }},
    };
    for (const auto& [label, flip] : flags) {
        Fixture f;
        auto derived = f.toolSnapshot({.on = {EditorTick::viewOptions}});
        f.clock->runDue();
        const int before = derived->computeCount();
        flip(*f.editor);
        f.clock->runDue();
        EXPECT_EQ(derived->computeCount(), before + 1) << label;
        f.editor->setShowRulers(f.editor->showRulers());
        f.clock->runDue();
        EXPECT_EQ(derived->computeCount(), before + 1) << label << ": an equal assignment";
    }
}

TEST(Derived, AnEqualSnapshotNotifiesNobody) {
    Fixture f;
    auto derived = f.toolSnapshot({.on = {EditorTick::tool}});
    int changed = 0;
    notifications(*derived, changed);
    f.editor->setTool(Tool::move); // assigned again, same value
    f.clock->runDue();
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(derived->computeCount(), 2);
}

TEST(Derived, AThrottleSpacesTheStartsOfRefreshes) {
    Fixture f;
    auto derived = f.toolSnapshot({.on = {EditorTick::tool}, .throttle = [](const Editor&) { return 0.2; }});
    f.clock->runDue();
    f.computedAt.clear();
    // An event every 10 ms for one second.
    for (int i = 0; i < 100; ++i) {
        f.editor->setTool(i % 2 == 0 ? Tool::hand : Tool::move);
        f.clock->advance(0.01);
    }
    f.clock->advance(1);
    ASSERT_GE(f.computedAt.size(), 4u);
    EXPECT_LE(f.computedAt.size(), 6u);
    for (std::size_t i = 1; i < f.computedAt.size(); ++i) {
        EXPECT_GE(f.computedAt[i] - f.computedAt[i - 1], 0.2 - 1e-9) << i;
    }
}

TEST(Derived, AnEventDuringComputeSchedulesASecondRefreshThrottledFromTheFirst) {
    Fixture f;
    bool raise = false;
    std::vector<double> at;
    Derived<int> derived(*f.editor, {.on = {EditorTick::tool}, .throttle = [](const Editor&) { return 0.2; }},
                         [&](const Editor& e) {
                             at.push_back(f.clock->now());
                             if (raise) {
                                 raise = false;
                                 const_cast<Editor&>(e).setTool(Tool::hand);
                             }
                             return static_cast<int>(e.tool());
                         });
    f.clock->runDue();
    at.clear();
    f.clock->advance(1);
    raise = true;
    f.editor->setTool(Tool::frame);
    f.clock->runDue();
    ASSERT_EQ(at.size(), 1u);
    EXPECT_TRUE(derived.isScheduled());
    f.clock->advance(1);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[1] - at[0], 0.2, 1e-9);
    EXPECT_EQ(derived.value(), static_cast<int>(Tool::hand));
}

TEST(Derived, ADeferredEventHoldsTheRefreshOneMillisecondAndFoldsAnOnEvent) {
    Fixture f;
    auto derived = f.toolSnapshot({.on = {EditorTick::revision}, .deferred = {EditorTick::tool}});
    f.clock->runDue();
    f.computedAt.clear();
    const double start = f.clock->now();
    f.editor->setTool(Tool::hand); // deferred
    f.clock->advance(0.0005);
    Q_EMIT f.editor->revisionPublished(1); // an on event inside the millisecond
    f.clock->advance(0.0004);
    EXPECT_TRUE(f.computedAt.empty());
    f.clock->advance(0.01);
    ASSERT_EQ(f.computedAt.size(), 1u);
    EXPECT_GE(f.computedAt[0] - start, 0.001 - 1e-12);
}

TEST(Derived, OverlayEventsAreNotDeliveredOnSubscription) {
    Fixture f;
    auto derived = f.toolSnapshot({.on = {EditorTick::overlay}});
    EXPECT_FALSE(derived->isScheduled());
    Q_EMIT f.editor->overlayChanged();
    EXPECT_TRUE(derived->isScheduled());
}

TEST(Derived, ANegativeThrottleActsAsNone) {
    Fixture f;
    auto derived = f.toolSnapshot({.on = {EditorTick::tool}, .throttle = [](const Editor&) { return -5.0; }});
    f.clock->runDue();
    f.editor->setTool(Tool::hand);
    f.clock->runDue();
    EXPECT_EQ(derived->value(), Tool::hand);
}

TEST(Derived, NothingHappensAfterTheEditorIsGone) {
    Fixture f;
    auto derived = f.toolSnapshot({.on = {EditorTick::tool}});
    f.clock->runDue();
    f.editor->setTool(Tool::hand);
    EXPECT_TRUE(derived->isScheduled());
    const int computes = derived->computeCount();
    f.editor.reset();
    f.clock->advance(1);
    EXPECT_EQ(derived->computeCount(), computes);
    EXPECT_EQ(derived->value(), Tool::move) << "the last snapshot stays";
    EXPECT_FALSE(derived->isScheduled());
}

TEST(Derived, NothingHappensAfterTheDerivedIsGone) {
    Fixture f;
    auto derived = f.toolSnapshot({.on = {EditorTick::tool}});
    f.clock->runDue();
    f.editor->setTool(Tool::hand);
    const std::size_t computes = f.computedAt.size();
    derived.reset();
    f.clock->advance(1);
    f.editor->setTool(Tool::frame);
    f.clock->advance(1);
    EXPECT_EQ(f.computedAt.size(), computes);
}

} // namespace derivedtest
