// Removing fills, strokes, interactions and contents, and swapping fills with strokes.

#include "CommandsFixture.h"

#include "commands/Removal.h"
#include "core/document/components/InstanceSync.h"

namespace pelto::test::removaltest {

using namespace commands;

const Paint red = Paint::solid({1, 0, 0, 1}, 1);
const Paint blue = Paint::solid({0, 0, 1, 1}, 1);

void interactive(CommandsFixture& f, NodeID id) {
    f.change(id, [](Node& n) { n.reactions = std::vector<Reaction>{Reaction{}}; });
}

TEST(RemovalTest, FillsAndStrokesGoWithTheirStyles) {
    CommandsFixture f;
    const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    f.change(a, [](Node& n) {
        n.fills = std::vector<Paint>{red};
        n.fillStyle = "style-fill";
        n.strokes = std::vector<Paint>{blue};
        n.strokeStyle = "style-stroke";
        n.stroke.weight = 3;
        n.stroke.dashes = {4, 2};
    });
    Editor& e = f.start();

    removeFill(e);
    EXPECT_EQ(f.steps(), 0u) << "nothing selected";

    e.select(std::vector<NodeID>{a});
    removeFill(e);
    EXPECT_EQ(f.lastStep(), "Remove fill");
    EXPECT_TRUE(f.n(a).fills->empty());
    EXPECT_FALSE(f.n(a).fillStyle);
    EXPECT_EQ(*f.n(a).strokes, std::vector<Paint>{blue});

    removeStroke(e);
    EXPECT_EQ(f.lastStep(), "Remove stroke");
    EXPECT_TRUE(f.n(a).strokes->empty());
    EXPECT_FALSE(f.n(a).strokeStyle);
    EXPECT_EQ(f.n(a).stroke.weight, 3) << "the stroke settings stay";
    EXPECT_EQ(f.n(a).stroke.dashes, (std::vector<double>{4, 2}));
    EXPECT_EQ(e.selection(), std::vector<NodeID>{a});

    const std::size_t steps = f.steps();
    removeFill(e);
    EXPECT_EQ(f.steps(), steps) << "nothing left to remove: no step";
}

TEST(RemovalTest, SwapFillAndStroke) {
    struct Case {
        const char* label;
        std::vector<Paint> fills, strokes;
        std::optional<std::string> fillStyle, strokeStyle;
        double weight;
        double weightAfter;
        double weightBack; // after swapping back
    };
    const Case cases[] = {
        {"a fill becomes a visible stroke", {red}, {}, std::nullopt, std::nullopt, 0, 1, 1},
        {"a stroke with weight keeps it", {red}, {blue}, std::nullopt, std::nullopt, 4, 4, 4},
        {"a stroke style becomes the fill style", {}, {blue}, std::nullopt, "style-stroke", 2, 2, 2},
        {"no fills to stroke with: the weight stays", {}, {blue}, "style-fill", std::nullopt, 0, 0, 1},
    };
    for (const Case& c : cases) {
        CommandsFixture f;
        const NodeID a = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
        f.change(a, [&](Node& n) {
            n.fills = c.fills;
            n.strokes = c.strokes;
            n.fillStyle = c.fillStyle;
            n.strokeStyle = c.strokeStyle;
            n.stroke.weight = c.weight;
        });
        Editor& e = f.start();
        e.select(std::vector<NodeID>{a});
        swapFillAndStroke(e);
        EXPECT_EQ(f.lastStep(), "Swap fill and stroke") << c.label;
        EXPECT_EQ(*f.n(a).fills, c.strokes) << c.label;
        EXPECT_EQ(*f.n(a).strokes, c.fills) << c.label;
        EXPECT_EQ(f.n(a).fillStyle, c.strokeStyle) << c.label;
        EXPECT_EQ(f.n(a).strokeStyle, c.fillStyle) << c.label;
        EXPECT_EQ(f.n(a).stroke.weight, c.weightAfter) << c.label;
        swapFillAndStroke(e);
        EXPECT_EQ(*f.n(a).fills, c.fills) << c.label << ": swapping back";
        EXPECT_EQ(f.n(a).stroke.weight, c.weightBack) << c.label << ": swapping back";
    }
}

TEST(RemovalTest, InteractionsAreFoundAndRemovedInWholeTrees) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {300, 300}});
    const NodeID inner = f.add(NodeKind::frame, frame, {{10, 10}, {100, 100}});
    const NodeID deep = f.add(NodeKind::rectangle, inner, {{10, 10}, {10, 10}});
    const NodeID flowOnly = f.add(NodeKind::frame, f.page, {{400, 0}, {100, 100}});
    const NodeID other = f.add(NodeKind::rectangle, f.page, {{600, 0}, {10, 10}});
    interactive(f, deep);
    interactive(f, frame);
    f.change(frame, [](Node& n) { n.flowName = "Flow 1"; });
    f.change(flowOnly, [](Node& n) { n.flowName = "Flow 2"; });
    interactive(f, other);
    Editor& e = f.start();

    EXPECT_FALSE(selectionHasInteractions(e)) << "an empty selection";
    e.select(std::vector<NodeID>{flowOnly});
    EXPECT_FALSE(selectionHasInteractions(e));
    removeInteractions(e);
    EXPECT_EQ(f.steps(), 0u);
    EXPECT_EQ(f.n(flowOnly).flowName, "Flow 2") << "a flow start without interactions stays";

    e.select(std::vector<NodeID>{inner});
    EXPECT_TRUE(selectionHasInteractions(e)) << "a nested child counts";

    e.select(std::vector<NodeID>{frame, flowOnly});
    removeInteractions(e);
    EXPECT_EQ(f.lastStep(), "Remove interactions");
    EXPECT_TRUE(f.n(frame).reactions->empty());
    EXPECT_TRUE(f.n(deep).reactions->empty());
    EXPECT_FALSE(f.n(frame).flowName) << "the flow goes with the frame's interactions";
    EXPECT_EQ(f.n(flowOnly).flowName, "Flow 2");
    EXPECT_FALSE(f.n(other).reactions->empty()) << "unselected layers keep theirs";
    EXPECT_FALSE(selectionHasInteractions(e));
}

TEST(RemovalTest, DeleteContentsEmptiesContainersOnly) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {300, 300}});
    const NodeID a = f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}});
    const NodeID nested = f.add(NodeKind::frame, frame, {{20, 20}, {100, 100}});
    const NodeID deep = f.add(NodeKind::ellipse, nested, {{0, 0}, {10, 10}});
    const NodeID group = f.add(NodeKind::group, f.page, {{400, 0}, {50, 50}});
    const NodeID inGroup = f.add(NodeKind::rectangle, group, {{0, 0}, {50, 50}});
    const NodeID empty = f.add(NodeKind::frame, f.page, {{600, 0}, {50, 50}});
    const NodeID component = f.add(NodeKind::component, f.page, {{0, 400}, {100, 100}});
    (void)f.add(NodeKind::frame, component, {{10, 10}, {50, 50}});
    const NodeID instance = *createInstance(f.doc, component, f.page);
    Editor& e = f.start();
    const NodeID mirror = f.children(instance).front();

    e.select(std::vector<NodeID>{group});
    deleteContents(e);
    EXPECT_EQ(f.steps(), 0u) << "a group is skipped";
    e.select(std::vector<NodeID>{empty});
    deleteContents(e);
    EXPECT_EQ(f.steps(), 0u) << "an empty frame gives no step";
    e.select(std::vector<NodeID>{mirror, instance});
    deleteContents(e);
    EXPECT_EQ(f.steps(), 0u) << "instances and layers inside them are skipped";

    e.select(std::vector<NodeID>{a, frame, group});
    deleteContents(e);
    EXPECT_EQ(f.steps(), 1u);
    EXPECT_EQ(f.lastStep(), "Delete contents");
    EXPECT_TRUE(f.children(frame).empty());
    for (const NodeID gone : {a, nested, deep})
        EXPECT_FALSE(f.d().contains(gone));
    EXPECT_EQ(f.children(group), std::vector<NodeID>{inGroup});
    EXPECT_EQ(e.selection(), (std::vector<NodeID>{frame, group})) << "removed layers leave the selection";
}

TEST(RemovalTest, AReadOnlyDocumentRefusesWithoutAStep) {
    CommandsFixture f;
    const NodeID frame = f.add(NodeKind::frame, f.page, {{0, 0}, {300, 300}});
    const NodeID a = f.add(NodeKind::rectangle, frame, {{0, 0}, {10, 10}});
    f.change(a, [](Node& n) { n.fills = std::vector<Paint>{red}; });
    Editor& e = f.start();
    e.setCanEdit(false);
    int blocked = 0;
    QObject::connect(&e, &Editor::editBlocked, [&] { ++blocked; });
    e.select(std::vector<NodeID>{frame});
    deleteContents(e);
    e.select(std::vector<NodeID>{a});
    removeFill(e);
    EXPECT_EQ(blocked, 2);
    EXPECT_EQ(f.steps(), 0u);
    EXPECT_EQ(f.children(frame), std::vector<NodeID>{a});
    EXPECT_EQ(*f.n(a).fills, std::vector<Paint>{red});
}

} // namespace pelto::test::removaltest
