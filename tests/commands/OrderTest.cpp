// Stack order, drops into another parent and arrow keys in auto-layout flows.

#include "CommandsFixture.h"

#include "commands/Order.h"
#include "core/document/components/InstanceSync.h"

namespace pelto::test {
namespace {

using namespace commands;

TEST(StackTest, BlockMovesTable) {
    struct Case {
        StackMove move;
        const char* step;
        const char* expected;
    };
    const Case cases[] = {
        {StackMove::forward, "Bring forward", "A B S1 S2"},
        {StackMove::backward, "Send backward", "S1 A S2 B"},
        {StackMove::front, "Bring to front", "A B S1 S2"},
        {StackMove::back, "Send to back", "S1 S2 A B"},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {100, 100}});
        std::map<NodeID, std::string> names;
        std::vector<NodeID> ids;
        for (const char* name : {"A", "S1", "B", "S2"}) {
            ids.push_back(f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}}, name));
            names[ids.back()] = name;
        }
        Editor& e = f.start();
        e.select(std::vector<NodeID>{ids[3], ids[1]});
        moveInStack(e, c.move);
        std::string order;
        for (const NodeID id : f.children(frame))
            order += (order.empty() ? "" : " ") + names[id];
        EXPECT_EQ(order, c.expected) << c.step;
        EXPECT_EQ(f.lastStep(), c.step);
        EXPECT_EQ(e.selection(), (std::vector<NodeID>{ids[3], ids[1]}));
        e.undo();
        EXPECT_EQ(f.children(frame), ids) << c.step;
    }
}

TEST(StackTest, NoChangeNoStepAndEachParentOnItsOwn) {
    CommandsFixture f;
    const NodeID left = f.add(NodeKind::frame, f.page, {{0, 0}, {100, 100}});
    const NodeID l0 = f.add(NodeKind::rectangle, left, {{0, 0}, {10, 10}});
    const NodeID l1 = f.add(NodeKind::rectangle, left, {{0, 0}, {10, 10}});
    const NodeID right = f.add(NodeKind::frame, f.page, {{200, 0}, {100, 100}});
    const NodeID r0 = f.add(NodeKind::rectangle, right, {{0, 0}, {10, 10}});
    const NodeID r1 = f.add(NodeKind::rectangle, right, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{l1});
    moveInStack(e, StackMove::forward);
    EXPECT_EQ(f.steps(), 0u);
    e.select(std::vector<NodeID>{l0, r0});
    moveInStack(e, StackMove::front);
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.children(left), (std::vector<NodeID>{l1, l0}));
    EXPECT_EQ(f.children(right), (std::vector<NodeID>{r1, r0}));
}

TEST(MoveLayersTest, DropBehindASiblingKeepsPagePositions) {
    CommandsFixture f;
    const NodeID source = f.add(NodeKind::frame, f.page, {{500, 500}, {200, 200}});
    const NodeID x = f.add(NodeKind::rectangle, source, {{10, 10}, {10, 10}});
    const NodeID y = f.add(NodeKind::rectangle, source, {{30, 10}, {10, 10}});
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {200, 200}});
    const NodeID w = f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}});
    const NodeID z = f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    const Rect xPage = f.bounds(x);
    moveLayers(e, {y, x}, frame, z);
    EXPECT_EQ(f.children(frame), (std::vector<NodeID>{w, x, y, z}));
    EXPECT_TRUE(near(f.bounds(x), xPage));
    EXPECT_EQ(f.lastStep(), "Move layers");
    moveLayers(e, {x}, frame, std::nullopt);
    EXPECT_EQ(f.children(frame), (std::vector<NodeID>{w, y, z, x}));
    EXPECT_EQ(f.lastStep(), "Move layer");
}

TEST(MoveLayersTest, IllegalDropsAreIgnored) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {200, 200}});
    const NodeID inner = f.add(NodeKind::frame, frame, {{0, 0}, {100, 100}});
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{300, 0}, {10, 10}});
    const NodeID component = f.add(NodeKind::component, f.page, {{500, 0}, {100, 100}});
    const NodeID insideComponent = f.add(NodeKind::frame, component, {{0, 0}, {50, 50}});
    const NodeID instance = *createInstance(f.doc, component, f.page);
    const NodeID holder = f.add(NodeKind::frame, f.page, {{700, 0}, {100, 100}});
    const NodeID nested = *createInstance(f.doc, component, holder);
    (void)nested;
    Editor& e = f.start();
    moveLayers(e, {frame}, inner, std::nullopt);                  // into its own descendant
    moveLayers(e, {rect}, instance, std::nullopt);                // into an instance
    moveLayers(e, {rect}, rect, std::nullopt);                    // into a leaf
    moveLayers(e, {instance}, component, std::nullopt);           // an instance into its component
    moveLayers(e, {instance}, insideComponent, std::nullopt);     // ... or a frame inside it
    moveLayers(e, {holder, rect}, insideComponent, std::nullopt); // a nested instance of it
    EXPECT_EQ(f.steps(), 0u);
    EXPECT_EQ(f.d().parent(instance), f.page);
    EXPECT_EQ(f.d().parent(holder), f.page);
}

TEST(MoveInFlowTest, ArrowKeysTable) {
    struct Case {
        const char* label;
        LayoutMode mode;
        int columns;
        int dx;
        int dy;
        std::size_t selected;
        const char* expected;
    };
    const Case cases[] = {
        {"right in a row", LayoutMode::horizontal, 0, 1, 0, 1, "A C B D E"},
        {"left in a row", LayoutMode::horizontal, 0, -1, 0, 1, "B A C D E"},
        {"down in a row is taken, nothing moves", LayoutMode::horizontal, 0, 0, 1, 1, "A B C D E"},
        {"down in a column", LayoutMode::vertical, 0, 0, 1, 1, "A C B D E"},
        {"down in a 3-column grid", LayoutMode::grid, 3, 0, 1, 0, "B C D A E"},
        {"down in a 1-column grid", LayoutMode::grid, 1, 0, 1, 0, "B A C D E"},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID flow = f.add(NodeKind::frame, f.page, {{0, 0}, {500, 500}});
        f.change(flow, [&](Node& n) {
            n.layout.mode = c.mode;
            n.layout.columns = std::vector<GridTrack>(static_cast<std::size_t>(c.columns));
        });
        std::map<NodeID, std::string> names;
        std::vector<NodeID> ids;
        for (const char* name : {"A", "B", "C", "D", "E"}) {
            ids.push_back(f.add(NodeKind::rectangle, flow, {{0, 0}, {10, 10}}, name));
            names[ids.back()] = name;
        }
        Editor& e = f.start();
        e.select(std::vector<NodeID>{ids[c.selected]});
        EXPECT_TRUE(moveInFlow(e, c.dx, c.dy)) << c.label;
        std::string order;
        for (const NodeID id : f.children(flow))
            order += (order.empty() ? "" : " ") + names[id];
        EXPECT_EQ(order, c.expected) << c.label;
    }
}

TEST(MoveInFlowTest, AbsoluteChildrenAndPlainFramesAreNudgedInstead) {
    CommandsFixture f;
    const NodeID flow = f.add(NodeKind::frame, f.page, {{0, 0}, {500, 500}});
    f.change(flow, [](Node& n) { n.layout.mode = LayoutMode::horizontal; });
    const NodeID pinned = f.add(NodeKind::rectangle, flow, {{0, 0}, {10, 10}});
    f.change(pinned, [](Node& n) { n.layoutChild.positioning = LayoutPositioning::absolute; });
    const NodeID plain = f.add(NodeKind::frame, f.page, {{600, 0}, {100, 100}});
    const NodeID child = f.add(NodeKind::rectangle, plain, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{pinned});
    EXPECT_FALSE(moveInFlow(e, 1, 0));
    e.select(std::vector<NodeID>{child});
    EXPECT_FALSE(moveInFlow(e, 1, 0));
    EXPECT_EQ(f.steps(), 0u);
}

} // namespace
} // namespace pelto::test
