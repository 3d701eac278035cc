// Shared styles from the selection: which layers take a style, name normalisation, applying and
// detaching, and the two ways of creating one.

#include "CommandsFixture.h"

#include "commands/StyleCommands.h"
#include "core/document/styles/Styles.h"

namespace pelto::test {
namespace {

using namespace commands;

TEST(StyleCommandsTest, WhichLayersTakeWhichSlot) {
    struct Case {
        NodeKind kind;
        bool fill, stroke, effect, grid;
    };
    const Case cases[] = {
        {NodeKind::group, false, false, false, false},
        {NodeKind::section, true, true, true, false},
        {NodeKind::instance, true, true, true, true},
        {NodeKind::frame, true, true, true, true},
        {NodeKind::line, false, true, true, false},
        {NodeKind::slice, false, false, false, false},
        {NodeKind::rectangle, true, true, true, false},
        {NodeKind::booleanOperation, true, true, true, false},
        {NodeKind::componentSet, true, true, true, true},
    };
    for (const Case& c : cases) {
        const Node n = Node::make(c.kind, NodeID(5));
        EXPECT_EQ(supportsStyle(n, StyleSlot::fill), c.fill) << n.name;
        EXPECT_EQ(supportsStyle(n, StyleSlot::stroke), c.stroke) << n.name;
        EXPECT_EQ(supportsStyle(n, StyleSlot::effect), c.effect) << n.name;
        EXPECT_EQ(supportsStyle(n, StyleSlot::grid), c.grid) << n.name;
        EXPECT_EQ(supportsStyle(n, StyleSlot::text), n.text.has_value()) << n.name;
    }
    EXPECT_TRUE(supportsStyle(Node::make(NodeKind::text, NodeID(6)), StyleSlot::text));
}

TEST(StyleCommandsTest, NamesAreTrimmedPieceByPiece) {
    const std::pair<const char*, const char*> cases[] = {
        {" Brand / Primary //\tBlue ", "Brand/Primary/Blue"},
        {"/ /", ""},
        {"Plain", "Plain"},
        {"a\nb / c", "a\nb/c"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizedStyleName(in), out) << in;
}

TEST(StyleCommandsTest, ApplyingChecksTheKindAndDetachingKeepsValues) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID text = f.add(NodeKind::text, f.page, {{20, 0}, {10, 10}});
    Editor& e = f.start();
    EXPECT_FALSE(createStyle(e, StyleSlot::fill, "Nothing selected"));
    e.select(std::vector<NodeID>{text});
    const std::optional<std::string> body = createStyle(e, StyleSlot::text, "Body");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->rfind("S:", 0), 0u);
    EXPECT_EQ(f.n(text).textStyle, body);
    EXPECT_EQ(f.lastStep(), "Create style");
    EXPECT_EQ(f.steps(), 1u);
    e.select(std::vector<NodeID>{rect});
    EXPECT_FALSE(createStyle(e, StyleSlot::text, "No text"));

    // A text style on the fill slot changes nothing.
    const Document before = e.document();
    e.select(std::vector<NodeID>{rect, text});
    applyStyle(e, body, StyleSlot::fill);
    EXPECT_EQ(f.n(rect), *before.find(rect));
    EXPECT_EQ(f.n(text), *before.find(text));

    const std::optional<std::string> red = createStyle(e, StyleSlot::fill, "Red");
    ASSERT_TRUE(red);
    EXPECT_EQ(f.n(rect).fillStyle, red);
    const std::vector<Paint> fills = f.n(rect).fills;
    applyStyle(e, std::nullopt, StyleSlot::fill);
    EXPECT_EQ(f.lastStep(), "Detach style");
    EXPECT_FALSE(f.n(rect).fillStyle);
    EXPECT_EQ(*f.n(rect).fills, fills);
}

TEST(StyleCommandsTest, CreatingFromValuesTakesTheFirstLayerThatSupportsTheSlot) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID frame = f.add(NodeKind::frame, f.page, {{20, 0}, {100, 100}});
    f.change(frame, [](Node& n) { n.layoutGrids = std::vector<LayoutGrid>{LayoutGrid{}}; });
    Editor& e = f.start();
    e.select(std::vector<NodeID>{rect, frame});
    EXPECT_FALSE(createStyle(e, StyleSlot::grid, "/ /", "", std::nullopt));
    EXPECT_EQ(f.steps(), 0u);
    const std::optional<std::string> grid =
        createStyle(e, StyleSlot::grid, " Layout / Main ", "Columns", std::nullopt);
    ASSERT_TRUE(grid);
    const Style& style = f.d().styles.find(*grid)->second;
    EXPECT_EQ(style.name, "Layout/Main");
    EXPECT_EQ(style.description, "Columns");
    EXPECT_EQ(style.grids, *f.n(frame).layoutGrids);
    EXPECT_EQ(f.n(frame).gridStyle, grid);

    // Only the rectangle: the style comes from the given values and links nothing.
    e.select(std::vector<NodeID>{rect});
    Style values({}, StyleKind::grid, "ignored");
    values.grids = {LayoutGrid{}, LayoutGrid{}};
    const std::optional<std::string> given = createStyle(e, StyleSlot::grid, "Given", "", values);
    ASSERT_TRUE(given);
    const Style& made = f.d().styles.find(*given)->second;
    EXPECT_EQ(made.grids.size(), 2u);
    EXPECT_EQ(made.name, "Given");
    EXPECT_EQ(made.kind, StyleKind::grid);
    EXPECT_FALSE(f.n(rect).gridStyle);
}

TEST(StyleCommandsTest, CopyingValuesTakesOnlyTheTargetsKind) {
    Style from({}, StyleKind::paint, "From");
    from.paints = {Paint{}};
    from.effects = {Effect{}};
    Style into("S:1", StyleKind::effect, "Into");
    into.description = "kept";
    copyStyleValues(from, into);
    EXPECT_EQ(into.effects, from.effects);
    EXPECT_TRUE(into.paints.empty());
    EXPECT_EQ(into.id, "S:1");
    EXPECT_EQ(into.description, "kept");
}

} // namespace
} // namespace pelto::test
