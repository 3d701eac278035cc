#include "EditorFixture.h"

#include <random>

namespace pelto {
namespace editorhistorytest {

// Random tracked steps interleaved with automatic (untracked) changes; undoing and redoing the whole
// history keeps every automatic change.
TEST(HistoryRebase, UntrackedChangesSurviveUndoAllAndRedoAll) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        test::EditorSetup e(test::pageWithFrames(3));
        std::mt19937_64 random(seed);
        const NodeID page = e->currentPage();
        std::map<NodeID, double> automaticOpacity;
        std::set<NodeID> automaticChildren;
        for (int stepIndex = 0; stepIndex < 25; ++stepIndex) {
            const std::vector<NodeID> frames = test::childrenOfFirstPage(e->document());
            const NodeID target = frames[random() % frames.size()];
            switch (random() % 4) {
            case 0:
                e->perform("Move", [&](Document& d) { test::moveBy(d, target, 10); });
                break;
            case 1:
                e->perform("Frame", [&](Document& d) { d.create(NodeKind::frame, std::nullopt, page); });
                break;
            case 2: { // automatic: a field group the tracked steps never touch
                const double opacity = static_cast<double>(random() % 9 + 1) / 10;
                e->performAutomatic("Sync moodboard", std::nullopt, [&](Document& d) {
                    d.mutate(target, [&](Node& n) { n.opacity = opacity; });
                });
                automaticOpacity[target] = opacity;
                break;
            }
            default: { // automatic: a child added to an existing layer
                NodeID child;
                e->performAutomatic("Sync moodboard", std::nullopt, [&](Document& d) {
                    child = d.create(NodeKind::rectangle, std::nullopt, target);
                });
                automaticChildren.insert(child);
            }
            }
        }
        const auto check = [&](const char* when) {
            for (const auto& [id, opacity] : automaticOpacity) {
                if (const Node* n = e->document().find(id)) {
                    EXPECT_EQ(n->opacity, opacity) << "seed " << seed << " " << when;
                }
            }
            for (NodeID child : automaticChildren) {
                const auto parent = e->document().parent(child);
                if (!e->document().contains(child))
                    continue;
                ASSERT_TRUE(parent) << when;
                const auto siblings = e->document().children(*parent);
                EXPECT_NE(std::find(siblings.begin(), siblings.end(), child), siblings.end()) << when;
            }
        };
        while (e->canUndo())
            e->undo();
        check("after undo all");
        while (e->canRedo())
            e->redo();
        check("after redo all");
    }
}

TEST(HistoryRebase, RecordsThatTouchNothingOfTheChangeStayUntouched) {
    test::EditorSetup e(test::pageWithFrames(2));
    const auto frames = test::childrenOfFirstPage(e->document());
    e->perform("Move", [&](Document& d) { test::moveBy(d, frames[0], 10); });
    e->performAutomatic("Auto", std::nullopt,
                        [&](Document& d) { d.mutate(frames[1], [](Node& n) { n.opacity = 0.3; }); });
    EXPECT_FALSE(e->undoStack().back().relayout);
    e->performAutomatic("Auto", std::nullopt,
                        [&](Document& d) { d.mutate(frames[0], [](Node& n) { n.opacity = 0.3; }); });
    EXPECT_TRUE(e->undoStack().back().relayout);
}

TEST(Viewport, NumericTable) {
    test::EditorSetup e(test::pageWithFrames(0));
    e->zoom(0.001);
    EXPECT_EQ(e->viewport().zoom, 0.02);
    e->setViewport({1, {0, 0}});
    e->zoom(1000, Point{100, 100});
    EXPECT_EQ(e->viewport().zoom, 256);
    EXPECT_NEAR(e->viewport().toPage(Point{100, 100}).x, 100, 1e-9);
    e->setViewport({2, {0, 0}});
    e->scroll({100, 0});
    EXPECT_EQ(e->viewport().origin.x, -50);
    e->setViewport({2, {0, 0}});
    EXPECT_EQ(e->viewState().center.x, 300);
    EXPECT_EQ(e->viewState().center.y, 200);
    e->zoomToFitAll();
    EXPECT_EQ(e->viewport(), (Viewport{1, {0, 0}}));
    const std::vector<std::pair<double, double>> steps{{1, 2}, {0.75, 1}, {256, 256}};
    for (const auto& [from, to] : steps) {
        e->setViewport({from, {0, 0}});
        e->zoomStep(1);
        EXPECT_EQ(e->viewport().zoom, to) << from;
    }
    e->setViewport({0.125, {0, 0}});
    EXPECT_EQ(e->zoomPercent(), 13);
    e->setViewport({0.124, {0, 0}});
    EXPECT_EQ(e->zoomPercent(), 12);
}

TEST(Viewport, PagesRememberTheirViewportsAndFollowingEndsOnAHandMove) {
    test::EditorSetup e(test::pageWithFrames(0));
    const NodeID a = e->currentPage();
    NodeID b;
    e->perform("Page", [&](Document& d) { b = d.addPage("B"); });
    e->setViewport({2, {10, 10}});
    e->setCurrentPage(b);
    e->setViewport({0.5, {0, 0}});
    e->setCurrentPage(a);
    EXPECT_EQ(e->viewport(), (Viewport{2, {10, 10}}));
    PresenceState peer;
    peer.page = b;
    peer.view = ViewState{{500, 500}, 2, {2400, 1600}};
    e->presence().setFollowing(5);
    e->follow(peer);
    EXPECT_EQ(e->currentPage(), b);
    EXPECT_EQ(e->viewport().zoom, 1) << "a window twice as large halves the zoom";
    EXPECT_EQ(e->presence().following(), 5u);
    e->scroll({10, 0});
    EXPECT_FALSE(e->presence().following());
}

TEST(Agents, TourOutlinesFadesAndPrunesOnTheFakeClock) {
    test::EditorSetup e(test::pageWithFrames(3));
    const Document before = e->document();
    const auto frames = test::childrenOfFirstPage(e->document());
    e->perform("Agent", [&](Document& d) {
        for (NodeID f : frames)
            d.mutate(f, [](Node& n) { n.opacity = 0.5; });
    });
    e->agentWorked("agent-a", "Claude", std::string("Recolouring"), &before, {frames.begin(), frames.end()},
                   {}, std::nullopt, e.clock->now());
    const auto agent = [&] { return e->presence().agents().front(); };
    ASSERT_EQ(e->presence().agents().size(), 1u);
    EXPECT_EQ(agent().id, AgentPeer::firstID);
    EXPECT_EQ(agent().outline, std::vector<NodeID>{frames[0]});
    EXPECT_EQ(agent().label(), "Claude \u00B7 Recolouring");
    e.clock->advance(0.24);
    EXPECT_EQ(agent().outline, (std::vector<NodeID>{frames[0], frames[1]}));
    e.clock->advance(0.24);
    EXPECT_EQ(agent().outline.size(), 3u);
    e.clock->advance(0.24 + 1.99);
    EXPECT_EQ(agent().outline.size(), 3u) << "the fade comes 2 s after the tour ends at 0.72 s";
    e.clock->advance(0.02);
    EXPECT_TRUE(agent().outline.empty());
    EXPECT_FALSE(agent().step);
    EXPECT_TRUE(agent().cursor) << "the cursor stays";
    e.clock->advance(60);
    EXPECT_TRUE(e->presence().agents().empty());
}

TEST(Agents, TwelveChangesMakeEightStopsAndTheRestArriveAtTheEnd) {
    test::EditorSetup e(test::pageWithFrames(12));
    const auto frames = test::childrenOfFirstPage(e->document());
    e->agentWorked("k", "A", std::nullopt, nullptr, {frames.begin(), frames.end()}, {}, std::nullopt,
                   e.clock->now());
    e.clock->advance(0.24 * 7 + 1e-6);
    EXPECT_EQ(e->presence().agents().front().outline.size(), 8u);
    e.clock->advance(0.24);
    EXPECT_EQ(e->presence().agents().front().outline.size(), 12u);
}

TEST(Agents, SlotsAreReusedOnlyOnceAllAreGivenOut) {
    test::EditorSetup e(test::pageWithFrames(1));
    e->presence().agentSettings.idleTimeout = 0; // no automatic removal in this test
    for (int i = 0; i < AgentPeer::maxSlots; ++i)
        e->agentWorked("agent-" + std::to_string(i), "A", std::nullopt, nullptr, {}, {}, std::nullopt,
                       e.clock->now());
    EXPECT_EQ(e->presence().agents().back().id, AgentPeer::firstID + 255);
    e->agentWorked("one too many", "A", std::nullopt, nullptr, {}, {}, std::nullopt, e.clock->now());
    EXPECT_EQ(e->presence().agents().size(), 256u) << "no slot is free while all agents are shown";
    e->presence().removeAgent(AgentPeer::firstID + 7);
    e->agentWorked("one too many", "A", std::nullopt, nullptr, {}, {}, std::nullopt, e.clock->now());
    EXPECT_EQ(e->presence().agents().back().id, AgentPeer::firstID + 7);
    for (const AgentPeer& a : e->presence().agents())
        EXPECT_GE(a.id, AgentPeer::firstID);
}

TEST(Agents, FollowingAnAgentMovesTheViewToItsStops) {
    test::EditorSetup e(test::pageWithFrames(1));
    NodeID far;
    e->perform("Far", [&](Document& d) {
        far = d.create(NodeKind::rectangle, std::nullopt, d.pages().front(), std::nullopt, [](Node& n) {
            n.setX(5000);
            n.size = {10, 10};
        });
    });
    e->agentWorked("k", "A", std::nullopt, nullptr, {}, {}, Editor::AgentPoint{e->currentPage(), {10, 10}},
                   e.clock->now());
    e->toggleFollow(e->presence().agents().front());
    EXPECT_EQ(e->presence().following(), AgentPeer::firstID);
    e->agentWorked("k", "A", std::nullopt, nullptr, {far}, {}, std::nullopt, e.clock->now());
    e.clock->advance(0.24); // the running tour makes its next stop on its own beat
    EXPECT_NEAR(e->viewCenterInPage().x, 5005, 1e-9);
    e->toggleFollow(e->presence().agents().front());
    EXPECT_FALSE(e->presence().following());
}

} // namespace editorhistorytest
} // namespace pelto
