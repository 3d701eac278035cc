// The command frame and the property setters: targets, refusal in a read-only document, live edits
// committed as one step, and the setters' geometry.

#include "CommandsFixture.h"

#include "commands/CommandFrame.h"
#include "commands/Setters.h"
#include "core/document/components/InstanceSync.h"

#include <numbers>

namespace pelto::test {
namespace {

using namespace commands;

struct SizeCase {
    const char* label;
    bool locked;
    NodeKind kind;
    std::optional<double> width;
    std::optional<double> height;
    Size expected;
};

TEST(SetSizeTest, AspectLockAndMinimum) {
    const SizeCase cases[] = {
        {"locked, width only", true, NodeKind::rectangle, 50, std::nullopt, {50, 25}},
        {"locked, height only", true, NodeKind::rectangle, std::nullopt, 10, {20, 10}},
        {"locked, both", true, NodeKind::rectangle, 30, 40, {30, 40}},
        {"unlocked, width only", false, NodeKind::rectangle, 50, std::nullopt, {50, 100}},
        {"zero width on a rectangle", false, NodeKind::rectangle, 0, std::nullopt, {0.01, 100}},
        {"negative height on a rectangle", false, NodeKind::rectangle, std::nullopt, -5, {200, 0.01}},
        {"zero width on a line", false, NodeKind::line, 0, std::nullopt, {0, 0}},
    };
    for (const SizeCase& c : cases) {
        CommandsFixture f;
        const Size start = c.kind == NodeKind::line ? Size{200, 0} : Size{200, 100};
        const NodeID id = f.add(c.kind, f.page, {{10, 10}, start});
        f.change(id, [&](Node& n) { n.aspectLocked = c.locked; });
        f.start();
        setSize(f.editor(), c.width, c.height, std::vector<NodeID>{id});
        EXPECT_TRUE(near(f.n(id).size.width, c.expected.width)) << c.label;
        EXPECT_TRUE(near(f.n(id).size.height, c.expected.height)) << c.label;
        EXPECT_EQ(f.lastStep(), c.expected == start ? "" : "Resize") << c.label;
    }
}

TEST(SetPositionTest, PlacesTheRotatedBoxCornerAndKeepsTheOtherCoordinate) {
    CommandsFixture f;
    const NodeID id = f.add(NodeKind::rectangle, f.page, {{100, 100}, {100, 50}});
    f.change(id, [](Node& n) { n.setRotation(std::numbers::pi / 4); });
    f.start();
    const Rect before = f.n(id).frameInParent();
    setPosition(f.editor(), 30, std::nullopt, std::vector<NodeID>{id});
    const Rect after = f.n(id).frameInParent();
    EXPECT_TRUE(near(after.minX(), 30, 1e-9));
    EXPECT_TRUE(near(after.minY(), before.minY(), 1e-9));
    EXPECT_TRUE(near(f.n(id).rotation(), std::numbers::pi / 4, 1e-12));
    EXPECT_EQ(f.lastStep(), "Move");
}

TEST(SetRotationTest, IsAbsoluteAndTurnsAboutTheCentre) {
    CommandsFixture f;
    const NodeID id = f.add(NodeKind::rectangle, f.page, {{100, 100}, {100, 50}});
    f.start();
    const Point centre = f.n(id).transform.apply(Point{50, 25});
    setRotation(f.editor(), 90, std::vector<NodeID>{id});
    setRotation(f.editor(), 90, std::vector<NodeID>{id});
    const Node& n = f.n(id);
    EXPECT_TRUE(near(n.rotation(), -std::numbers::pi / 2, 1e-12));
    const Point now = n.transform.apply(Point{50, 25});
    EXPECT_TRUE(near(now.x, centre.x, 1e-9) && near(now.y, centre.y, 1e-9));
    EXPECT_EQ(f.steps(), 1u) << "the second call changes nothing and records nothing";
}

TEST(TogglesTest, VisibilityLockRenameOpacity) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID b = f.add(NodeKind::rectangle, f.page, {{20, 0}, {10, 10}});
    f.change(b, [](Node& n) {
        n.visible = false;
        n.locked = true;
    });
    f.start();
    Editor& e = f.editor();
    e.select(std::vector<NodeID>{a, b});
    toggleVisibility(e);
    EXPECT_EQ(f.lastStep(), "Hide");
    EXPECT_FALSE(f.n(a).visible || f.n(b).visible);
    toggleVisibility(e);
    EXPECT_EQ(f.lastStep(), "Show");
    EXPECT_TRUE(f.n(a).visible && f.n(b).visible);
    toggleLock(e);
    EXPECT_EQ(f.lastStep(), "Lock");
    EXPECT_TRUE(f.n(a).locked && f.n(b).locked);
    toggleLock(e);
    EXPECT_EQ(f.lastStep(), "Unlock");

    const std::size_t before = f.steps();
    rename(e, a, "");
    EXPECT_EQ(f.steps(), before);
    rename(e, a, "  Hero ");
    EXPECT_EQ(f.n(a).name, "  Hero ");

    const struct {
        double given;
        double stored;
    } opacities[] = {{1.7, 1}, {-0.2, 0}, {0.5, 0.5}};
    for (const auto& o : opacities) {
        setOpacity(e, o.given);
        EXPECT_EQ(f.n(a).opacity, o.stored) << o.given;
    }
    const std::size_t count = f.steps();
    setOpacity(e, std::nan(""));
    EXPECT_EQ(f.steps(), count);
    EXPECT_EQ(f.n(a).opacity, 0.5);
}

TEST(CommandFrameTest, EmptySelectionDoesNothing) {
    CommandsFixture f;
    f.start();
    Editor& e = f.editor();
    int blocked = 0;
    QObject::connect(&e, &Editor::editBlocked, [&] { ++blocked; });
    toggleVisibility(e);
    setOpacity(e, 0.3);
    setSize(e, 10, 10);
    EXPECT_EQ(f.steps(), 0u);
    EXPECT_EQ(e.refusals(), 0);
    EXPECT_EQ(blocked, 0);
}

TEST(CommandFrameTest, ReadOnlyDocumentRefusesOnceAndKeepsEverything) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    f.start();
    Editor& e = f.editor();
    e.select(std::vector<NodeID>{a});
    setOpacity(e, 0.5);
    e.setCanEdit(false);
    int blocked = 0;
    QObject::connect(&e, &Editor::editBlocked, [&] { ++blocked; });
    e.runCommand([&] { toggleVisibility(e); });
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(e.refusals(), 1);
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_TRUE(f.n(a).visible);
    EXPECT_EQ(e.selection(), std::vector<NodeID>{a});
}

TEST(CommandFrameTest, LiveEditsCommitAsOneStep) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{5, 7}, {10, 10}});
    f.start();
    Editor& e = f.editor();
    for (double x = 10; x <= 50; x += 10)
        setPosition(e, x, std::nullopt, std::vector<NodeID>{a}, EditMode::live);
    EXPECT_EQ(f.steps(), 0u);
    e.commit("Move", false);
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.n(a).transform.tx, 50);
    e.undo();
    EXPECT_EQ(f.n(a).transform.tx, 5);
}

TEST(CommandFrameTest, NamedCommandJoinsAnOpenLiveEdit) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{5, 7}, {10, 10}});
    f.start();
    Editor& e = f.editor();
    e.select(std::vector<NodeID>{a});
    setPosition(e, 40, std::nullopt, std::nullopt, EditMode::live);
    setOpacity(e, 0.25);
    ASSERT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.lastStep(), "Opacity");
    e.undo();
    EXPECT_EQ(f.n(a).transform.tx, 5);
    EXPECT_EQ(f.n(a).opacity, 1);
}

TEST(CommandFrameTest, LayersInsideInstancesTakeOverridesButNoGeometry) {
    CommandsFixture f;
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 0}, {100, 100}});
    const NodeID inner = f.add(NodeKind::rectangle, component, {{10, 10}, {20, 20}});
    (void)inner;
    const NodeID instance = *createInstance(f.doc, component, f.page);
    f.start();
    const NodeID mirror = f.children(instance).front();
    Editor& e = f.editor();
    e.select(std::vector<NodeID>{mirror});
    toggleVisibility(e);
    EXPECT_FALSE(f.n(mirror).visible);
    const std::size_t count = f.steps();
    setSize(e, 50, 50);
    EXPECT_EQ(f.steps(), count);
    EXPECT_EQ(f.n(mirror).size, (Size{20, 20}));
    EXPECT_EQ(structurallyEditable(f.d(), std::vector<NodeID>{instance, mirror}),
              std::vector<NodeID>{instance});
}

TEST(CommandFrameTest, ReadingOrderSortsAreStable) {
    const NodeID a(1, 1), b(1, 2), c(1, 3);
    std::vector<BoundsEntry> entries{{a, {{5, 0}, {1, 1}}}, {b, {{1, 9}, {1, 1}}}, {c, {{5, 0}, {1, 1}}}};
    sortByMinX(entries);
    EXPECT_EQ(entries[0].first, b);
    EXPECT_EQ(entries[1].first, a);
    EXPECT_EQ(entries[2].first, c);
    sortByMinY(entries);
    EXPECT_EQ(entries[0].first, a);
    EXPECT_EQ(entries[1].first, c);
    EXPECT_EQ(entries[2].first, b);
    std::vector<GridEntry> grid{{a, {2, 1, 1}}, {b, {0, 1, 3}}, {c, {5, 0, 1}}};
    sortByRowThenColumn(grid);
    EXPECT_EQ(grid[0].first, c);
    EXPECT_EQ(grid[1].first, b);
    EXPECT_EQ(grid[2].first, a);
}

} // namespace
} // namespace pelto::test
