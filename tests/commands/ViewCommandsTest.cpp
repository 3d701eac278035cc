// View options, the menu's queries, keyboard zoom steps, stepping through top-level frames and hiding
// other layers.

#include "CommandsFixture.h"

#include "commands/ViewCommands.h"
#include "core/document/components/InstanceSync.h"

namespace pelto::test {
namespace {

using namespace commands;

TEST(ViewOptionsTest, StartAsDocumentedAndToggleWithARepaint) {
    CommandsFixture f;
    Editor& e = f.start();
    EditorViewOptions& options = viewOptions(e);
    EXPECT_EQ(&viewOptions(e), &options);
    EXPECT_FALSE(options.value(ViewOption::maskOutlines));
    EXPECT_FALSE(options.value(ViewOption::frameOutlines));
    EXPECT_TRUE(options.value(ViewOption::showSlices));
    EXPECT_FALSE(options.value(ViewOption::minimizeUI));
    EXPECT_EQ(options.findQuery(), "");
    int repaints = 0, overlays = 0, finds = 0, collapses = 0;
    QObject::connect(&e, &Editor::repaintAll, [&] { ++repaints; });
    QObject::connect(&e, &Editor::overlayChanged, [&] { ++overlays; });
    QObject::connect(&options, &EditorViewOptions::findLayersRequested, [&] { ++finds; });
    QObject::connect(&options, &EditorViewOptions::collapseLayersRequested, [&] { ++collapses; });
    toggleViewOption(e, ViewOption::showSlices);
    EXPECT_FALSE(options.value(ViewOption::showSlices));
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(overlays, 1);
    requestFind(e);
    requestCollapseLayers(e);
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(collapses, 1);
    // Another editor has options of its own.
    CommandsFixture g;
    EXPECT_TRUE(viewOptions(g.start()).value(ViewOption::showSlices));
}

TEST(ViewQueriesTest, AnswerForTheSelection) {
    CommandsFixture f;
    const NodeID emptyFrame = f.add(NodeKind::frame, f.page, {{0, 0}, {10, 10}});
    const NodeID group = f.add(NodeKind::group, f.page, {{0, 0}, {10, 10}});
    f.add(NodeKind::rectangle, group, {{0, 0}, {10, 10}});
    const NodeID text = f.add(NodeKind::text, f.page, {{0, 0}, {10, 10}});
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {10, 10}});
    f.add(NodeKind::rectangle, component, {{0, 0}, {5, 5}});
    const NodeID instance = *createInstance(f.doc, component, f.page);
    Editor& e = f.start();
    const NodeID mirror = f.children(instance).front();
    EXPECT_FALSE(hasSelection(e));
    e.select(std::vector<NodeID>{emptyFrame, text});
    EXPECT_TRUE(hasSelection(e));
    EXPECT_TRUE(hasTextTarget(e));
    EXPECT_FALSE(selectionHasContainer(e));
    EXPECT_TRUE(canUngroup(e));
    e.select(std::vector<NodeID>{group});
    EXPECT_TRUE(selectionHasContainer(e));
    EXPECT_FALSE(hasTextTarget(e));
    EXPECT_FALSE(selectionHasInstance(e));
    e.select(std::vector<NodeID>{mirror});
    EXPECT_TRUE(selectionHasInstance(e));
    e.select(std::vector<NodeID>{instance});
    EXPECT_FALSE(selectionHasContainer(e)); // instances do not count
    EXPECT_FALSE(canUngroup(e));
}

TEST(KeyboardZoomTest, StepsByPowersOfTwoWithinTheZoomRange) {
    const std::tuple<double, int, double> cases[] = {
        {1, 1, 2}, {1, -1, 0.5}, {1.5, 1, 2}, {1.5, -1, 1}, {0.02, -1, 0.02}, {256, 1, 256}, {0.5, 0, 0.25},
    };
    for (const auto& [from, direction, to] : cases) {
        CommandsFixture f;
        Editor& e = f.start();
        e.setViewport({from, {0, 0}});
        zoomStepFromKeyboard(e, direction, true);
        EXPECT_DOUBLE_EQ(e.viewport().zoom, to) << from << " " << direction;
    }
}

TEST(KeyboardZoomTest, IntoTheSelectionCentresIt) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{1000, 500}, {100, 50}});
    Editor& e = f.start();
    e.setViewSize({800, 600});
    e.select(rect);
    zoomStepFromKeyboard(e, 1, true);
    EXPECT_EQ(e.viewport().zoom, 2);
    EXPECT_TRUE(near(e.viewCenterInPage().x, 1050) && near(e.viewCenterInPage().y, 525));
    // Without the preference the middle of the view stays where it was.
    const Point middle = e.viewCenterInPage();
    zoomStepFromKeyboard(e, 1, false);
    EXPECT_EQ(e.viewport().zoom, 4);
    EXPECT_TRUE(near(e.viewCenterInPage().x, middle.x) && near(e.viewCenterInPage().y, middle.y));
}

TEST(FrameSteppingTest, WalksTheTopLevelFramesFrontMostFirstAndWraps) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::frame, f.page, {{0, 0}, {100, 100}});
    const NodeID group = f.add(NodeKind::group, f.page, {{0, 0}, {10, 10}});
    f.add(NodeKind::rectangle, group, {{0, 0}, {10, 10}});
    const NodeID b = f.add(NodeKind::section, f.page, {{200, 0}, {100, 100}});
    const NodeID inside = f.add(NodeKind::rectangle, b, {{10, 10}, {10, 10}});
    const NodeID c = f.add(NodeKind::component, f.page, {{400, 0}, {100, 100}});
    Editor& e = f.start();
    EXPECT_EQ(topLevelFrames(e), (std::vector<NodeID>{c, b, a}));

    findFrame(e, -1); // nothing selected: the last
    EXPECT_EQ(e.selection(), std::vector<NodeID>{a});
    findFrame(e, 1); // past the end: wraps to the first
    EXPECT_EQ(e.selection(), std::vector<NodeID>{c});
    e.select(inside);
    const double zoom = e.viewport().zoom;
    findFrame(e, 1); // inside the second frame: the third
    EXPECT_EQ(e.selection(), std::vector<NodeID>{a});
    EXPECT_EQ(e.viewport().zoom, zoom);
    EXPECT_TRUE(near(e.viewCenterInPage().x, 50) && near(e.viewCenterInPage().y, 50));

    e.clearSelection();
    zoomToFrame(e, 1);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{c});
    EXPECT_TRUE(near(e.viewCenterInPage().x, 450) && near(e.viewCenterInPage().y, 50));
    EXPECT_EQ(f.steps(), 0u);
}

TEST(HideOtherLayersTest, HidesSiblingsUpTheTreeButNotTheSelectionsChildren) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {100, 100}});
    const NodeID selected = f.add(NodeKind::group, frame, {{0, 0}, {10, 10}});
    const NodeID child = f.add(NodeKind::rectangle, selected, {{0, 0}, {10, 10}});
    const NodeID sibling = f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}});
    const NodeID hiddenSibling = f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}});
    const NodeID other = f.add(NodeKind::ellipse, f.page, {{200, 0}, {10, 10}});
    f.change(hiddenSibling, [](Node& n) { n.visible = false; });
    Editor& e = f.start();
    e.select(std::vector<NodeID>{selected, child});
    hideOtherLayers(e);
    EXPECT_EQ(f.lastStep(), "Hide other layers");
    EXPECT_FALSE(f.n(sibling).visible);
    EXPECT_FALSE(f.n(other).visible);
    EXPECT_TRUE(f.n(frame).visible);
    EXPECT_TRUE(f.n(selected).visible);
    EXPECT_TRUE(f.n(child).visible);
    EXPECT_EQ(e.selection(), (std::vector<NodeID>{selected, child}));
    hideOtherLayers(e); // nothing left to hide
    EXPECT_EQ(f.steps(), 1u);
}

} // namespace
} // namespace pelto::test
