// Delete, duplicate with step and repeat, duplicate with renaming, and the beside placement.

#include "CommandsFixture.h"

#include "commands/DeleteDuplicate.h"
#include "core/document/components/InstanceSync.h"

namespace pelto::test {
namespace {

using namespace commands;

TEST(DeleteTest, RemovesTopLevelTargetsOnceAndUndoRestoresThem) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {200, 200}});
    const NodeID child = f.add(NodeKind::rectangle, frame, {{10, 10}, {20, 20}});
    const NodeID other = f.add(NodeKind::rectangle, f.page, {{300, 0}, {20, 20}});
    Editor& e = f.start();
    const Document before = e.document();
    e.select(std::vector<NodeID>{child, frame});
    deleteSelection(e);
    EXPECT_FALSE(f.d().contains(frame));
    EXPECT_FALSE(f.d().contains(child));
    EXPECT_TRUE(f.d().contains(other));
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.lastStep(), "Delete");
    EXPECT_TRUE(e.selection().empty());
    e.undo();
    for (const NodeID id : {frame, child, other})
        EXPECT_EQ(*f.d().find(id), *before.find(id));
}

TEST(DeleteTest, HidesLayersInsideInstancesAndKeepsThemSelected) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {100, 100}});
    f.add(NodeKind::rectangle, component, {{10, 10}, {20, 20}});
    const NodeID instance = *createInstance(f.doc, component, f.page);
    Editor& e = f.start();
    const NodeID mirror = f.children(instance).front();
    e.select(std::vector<NodeID>{mirror});
    deleteSelection(e);
    EXPECT_TRUE(f.d().contains(mirror));
    EXPECT_FALSE(f.n(mirror).visible);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{mirror});
    e.undo();
    EXPECT_TRUE(f.n(mirror).visible);
}

TEST(DuplicateTest, CopyInsideAFrameSitsOnItsSourceInFrontOfIt) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {200, 200}});
    const NodeID rect = f.add(NodeKind::rectangle, frame, {{10, 20}, {30, 40}});
    const NodeID back = f.add(NodeKind::rectangle, frame, {{0, 0}, {5, 5}});
    f.change(frame, [&](Node& n) { n.children = std::vector<NodeID>{rect, back}; });
    Editor& e = f.start();
    e.select(std::vector<NodeID>{rect});
    duplicateSelection(e);
    ASSERT_EQ(e.selection().size(), 1u);
    const NodeID copy = e.selection().front();
    EXPECT_EQ(f.children(frame), (std::vector<NodeID>{rect, copy, back}));
    EXPECT_EQ(f.n(copy).transform, f.n(rect).transform);
    EXPECT_EQ(f.lastStep(), "Duplicate");
}

TEST(DuplicateTest, TopLevelFramesGoBesideTheirSourceAndPastObstacles) {
    struct Case {
        const char* label;
        std::optional<Rect> obstacle;
        double expectedX;
    };
    const Case cases[] = {
        {"free page", std::nullopt, 10 + 100 + 100},
        {"a layer in the way", Rect{{250, 50}, {80, 20}}, 330 + 100},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID frame = f.add(NodeKind::frame, f.page, {{10, 20}, {100, 100}});
        if (c.obstacle)
            f.add(NodeKind::rectangle, f.page, *c.obstacle);
        Editor& e = f.start();
        e.select(std::vector<NodeID>{frame});
        duplicateSelection(e);
        const NodeID copy = e.selection().front();
        EXPECT_EQ(f.n(copy).transform.tx, c.expectedX) << c.label;
        EXPECT_EQ(f.n(copy).transform.ty, 20) << c.label;
    }
}

TEST(DuplicateTest, StepAndRepeatFollowsTheMovedCopies) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {500, 500}});
    const NodeID rect = f.add(NodeKind::rectangle, frame, {{10, 10}, {20, 20}});
    const NodeID other = f.add(NodeKind::rectangle, frame, {{100, 100}, {20, 20}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{rect});
    duplicateSelection(e);
    const NodeID first = e.selection().front();
    e.perform("Move", [&](Document& d) {
        d.mutate(first, [](Node& n) { n.transform.tx += 20, n.transform.ty += 30; });
    });
    duplicateSelection(e);
    const NodeID second = e.selection().front();
    EXPECT_EQ(f.n(second).transform.translation(), (Point{50, 70}));
    duplicateSelection(e);
    const NodeID third = e.selection().front();
    EXPECT_EQ(f.n(third).transform.translation(), (Point{70, 100}));
    ASSERT_TRUE(lastDuplicate(e));
    EXPECT_EQ(lastDuplicate(e)->at(third), (Point{50, 70}));

    // A different set of layers starts again on top of the sources.
    e.select(std::vector<NodeID>{third, other});
    duplicateSelection(e);
    for (const NodeID copy : e.selection())
        EXPECT_TRUE(f.n(copy).transform == f.n(third).transform ||
                    f.n(copy).transform == f.n(other).transform);
}

TEST(DuplicateTest, MainComponentGivesAnInstance) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {500, 500}});
    const NodeID inner = f.add(NodeKind::component, frame, {{10, 10}, {40, 40}});
    const NodeID top = f.add(NodeKind::component, f.page, {{600, 0}, {40, 40}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{inner});
    duplicateSelection(e);
    const NodeID copy = e.selection().front();
    EXPECT_EQ(f.n(copy).kind, NodeKind::instance);
    EXPECT_EQ(f.n(copy).componentID, inner);
    EXPECT_EQ(f.n(copy).transform, f.n(inner).transform);
    EXPECT_EQ(*f.d().index(copy), *f.d().index(inner) + 1);

    e.select(std::vector<NodeID>{top});
    duplicateSelection(e);
    const NodeID beside = e.selection().front();
    EXPECT_EQ(f.n(beside).kind, NodeKind::instance);
    EXPECT_EQ(f.n(beside).transform.tx, 600 + 40 + 100);
}

TEST(DuplicateTest, RenamingTakesTheNextNumberAndUndoesWithTheCopy) {
    struct Case {
        const char* label;
        std::vector<std::string> names;
        std::vector<std::size_t> selected;
        DuplicateNames mode;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"past the highest sibling", {"Frame 2", "Frame 5"}, {0}, DuplicateNames::incremented, {"Frame 6"}},
        {"earlier copies count",
         {"Item 1", "Item 2"},
         {0, 1},
         DuplicateNames::incremented,
         {"Item 3", "Item 4"}},
        {"renaming off", {"Item 1", "Item 2"}, {0, 1}, DuplicateNames::kept, {"Item 1", "Item 2"}},
        {"no number", {"Logo"}, {0}, DuplicateNames::incremented, {"Logo"}},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {500, 500}}, "Holder");
        std::vector<NodeID> layers;
        for (const std::string& name : c.names)
            layers.push_back(f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}}, name));
        Editor& e = f.start();
        std::vector<NodeID> selection;
        for (const std::size_t i : c.selected)
            selection.push_back(layers[i]);
        e.select(selection);
        const std::size_t before = f.children(frame).size();
        duplicateRenaming(e, c.mode);
        ASSERT_EQ(e.selection().size(), c.expected.size()) << c.label;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(f.n(e.selection()[i]).name, c.expected[i]) << c.label;
        EXPECT_EQ(f.steps(), 1u) << c.label;
        e.undo();
        EXPECT_EQ(f.children(frame).size(), before) << c.label;
        for (std::size_t i = 0; i < layers.size(); ++i)
            EXPECT_EQ(f.n(layers[i]).name, c.names[i]) << c.label;
    }
}

TEST(DuplicateTest, RefusedDuplicateEmptiesSelectionAndMemo) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{rect});
    e.setCanEdit(false);
    duplicateRenaming(e, DuplicateNames::incremented);
    EXPECT_TRUE(e.selection().empty());
    ASSERT_TRUE(lastDuplicate(e));
    EXPECT_TRUE(lastDuplicate(e)->empty());
    EXPECT_EQ(e.refusals(), 1);
    EXPECT_EQ(f.steps(), 0u);
}

TEST(BesideOffsetTest, EndsAfterTheLastTry) {
    CommandsFixture f;
    f.add(NodeKind::rectangle, f.page, {{-1e6, -1e6}, {2e6, 2e6}});
    f.start();
    // A negative gap puts the rectangle back inside the obstacle on every try.
    EXPECT_EQ(besideOffset({{0, 0}, {10, 10}}, f.d(), f.page, {}, -1e6), 0);
}

} // namespace
} // namespace pelto::test
