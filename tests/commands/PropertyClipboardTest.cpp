// Copying and pasting the look of layers, default looks and the eyedropper's solid fill.

#include "CommandsFixture.h"

#include "commands/PropertyClipboard.h"

namespace pelto::test {
namespace {

using namespace commands;

const RGBA red{1, 0, 0, 1};
const RGBA blue{0, 0, 1, 1};

struct Looks {
    CommandsFixture f;
    NodeID source, rect, ellipse, group;
    Looks() {
        clearCopiedProperties();
        source = f.add(NodeKind::ellipse, f.page, {{0, 0}, {10, 10}}, "Source");
        f.change(source, [](Node& n) {
            n.fills = std::vector<Paint>{Paint::solid(red, 1)};
            n.strokes = std::vector<Paint>{Paint::solid(blue, 1)};
            n.stroke.weight = 3;
            n.effects = std::vector<Effect>{Effect::layerBlur(4)};
            n.opacity = 0.5;
            n.blendMode = BlendMode::multiply;
            n.corners = {1, 2, 3, 4};
            n.cornerSmoothing = 0.6;
            n.fillStyle = "S:fill";
            n.exportSettings = std::vector<ExportSetting>{ExportSetting{}};
            n.bindings =
                std::map<std::string, std::string>{{"fills/0/color", "V:red"}, {"opacity", "V:half"}};
        });
        rect = f.add(NodeKind::rectangle, f.page, {{20, 0}, {10, 10}}, "Rect");
        f.change(rect, [](Node& n) {
            n.layoutGrids = std::vector<LayoutGrid>{LayoutGrid{}};
            n.bindings = std::map<std::string, std::string>{
                {"fills/0/color", "V:old"}, {"width", "V:w"}, {"topLeftRadius", "V:r"}};
        });
        ellipse = f.add(NodeKind::ellipse, f.page, {{40, 0}, {10, 10}});
        group = f.add(NodeKind::group, f.page, {{60, 0}, {10, 10}});
        f.start();
    }
};

TEST(PropertyClipboardTest, PastesTheLookAndKeepsShapeNameAndGeometry) {
    Looks s;
    Editor& e = s.f.editor();
    EXPECT_FALSE(hasCopiedProperties());
    e.select(std::vector<NodeID>{s.rect, s.source});
    copyProperties(e, NodeID(123456)); // not in the document: the last selected layer
    EXPECT_TRUE(hasCopiedProperties());
    EXPECT_EQ(s.f.steps(), 0u);

    e.select(std::vector<NodeID>{s.rect, s.ellipse});
    pasteCopiedProperties(e);
    EXPECT_EQ(s.f.lastStep(), "Paste properties");
    EXPECT_EQ(s.f.steps(), 1u);
    const Node& rect = s.f.n(s.rect);
    const Node& from = s.f.n(s.source);
    EXPECT_EQ(*rect.fills, *from.fills);
    EXPECT_EQ(*rect.strokes, *from.strokes);
    EXPECT_EQ(rect.stroke, from.stroke);
    EXPECT_EQ(*rect.effects, *from.effects);
    EXPECT_EQ(rect.opacity, 0.5);
    EXPECT_EQ(rect.blendMode, BlendMode::multiply);
    EXPECT_EQ(rect.fillStyle, "S:fill");
    EXPECT_EQ(*rect.exportSettings, *from.exportSettings);
    EXPECT_TRUE(rect.layoutGrids->empty());
    EXPECT_EQ(rect.corners, (CornerRadii{1, 2, 3, 4}));
    EXPECT_EQ(rect.cornerSmoothing, 0.6);
    EXPECT_EQ(rect.name, "Rect");
    EXPECT_TRUE(near(s.f.bounds(s.rect), {{20, 0}, {10, 10}}));
    // Same editor: the pasted properties' bindings follow; the others stay.
    EXPECT_EQ(*rect.bindings, (std::map<std::string, std::string>{
                                  {"fills/0/color", "V:red"}, {"opacity", "V:half"}, {"width", "V:w"}}));
    // An ellipse bears no corners.
    EXPECT_EQ(s.f.n(s.ellipse).corners, CornerRadii{});
}

TEST(PropertyClipboardTest, FromAnotherEditorBindingsGo) {
    Looks other;
    other.f.editor().select(std::vector<NodeID>{other.source});
    copyProperties(other.f.editor());

    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    f.change(rect, [](Node& n) {
        n.bindings = std::map<std::string, std::string>{{"fills/0/color", "V:mine"}, {"width", "V:w"}};
    });
    Editor& e = f.start();
    e.select(std::vector<NodeID>{rect});
    pasteCopiedProperties(e);
    EXPECT_EQ(*f.n(rect).bindings, (std::map<std::string, std::string>{{"width", "V:w"}}));
    EXPECT_EQ(*f.n(rect).fills, std::vector<Paint>{Paint::solid(red, 1)});
}

TEST(PropertyClipboardTest, AClosedSourceEditorCarriesNoBindings) {
    std::optional<Looks> gone(std::in_place);
    gone->f.editor().select(std::vector<NodeID>{gone->source});
    copyProperties(gone->f.editor());
    gone.reset();
    EXPECT_TRUE(hasCopiedProperties());
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    Editor& e = f.start();
    e.select(std::vector<NodeID>{rect});
    pasteCopiedProperties(e);
    EXPECT_TRUE(f.n(rect).bindings->empty());
    EXPECT_EQ(f.n(rect).opacity, 0.5);
}

TEST(PropertyClipboardTest, TextTakesOneUniformStyleAndKeepsItsCharacters) {
    clearCopiedProperties();
    CommandsFixture f;
    const NodeID source = f.add(NodeKind::text, f.page, {{0, 0}, {10, 10}});
    const NodeID target = f.add(NodeKind::text, f.page, {{0, 0}, {10, 10}});
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    TextStyle big;
    big.fontSize = 40;
    big.fontStyle = "Bold";
    f.change(source, [&](Node& n) {
        TextData t(u"Source", big);
        t.alignH = TextAlignH::center;
        t.paragraphSpacing = 12;
        n.text = t;
        n.textStyle = "S:text";
    });
    f.change(target, [&](Node& n) {
        TextData t(u"Target text", TextStyle{});
        t.updateStyle(0, 3, [](TextStyle& s) { s.fontSize = 20; });
        t.alignV = TextAlignV::bottom;
        t.paragraphIndent = 7;
        n.text = t;
        n.bindings = std::map<std::string, std::string>{{"fontSize", "V:size"}};
    });
    f.change(rect, [](Node& n) { n.fills = std::vector<Paint>{Paint::solid(red, 1)}; });
    Editor& e = f.start();
    e.select(std::vector<NodeID>{target});
    pasteProperties(e, f.n(source), true);
    const TextData& text = **f.n(target).text;
    EXPECT_EQ(text.characters, u"Target text");
    EXPECT_EQ(text.style, big);
    EXPECT_TRUE(text.runs.empty());
    EXPECT_EQ(text.alignH, TextAlignH::center);
    EXPECT_EQ(text.paragraphSpacing, 12);
    EXPECT_EQ(text.alignV, TextAlignV::bottom);
    EXPECT_EQ(text.paragraphIndent, 7);
    EXPECT_EQ(f.n(target).textStyle, "S:text");
    EXPECT_TRUE(f.n(target).bindings->empty()); // the source had no font binding to give

    // From a rectangle: the fills change, the text style and font bindings stay.
    const Node before = f.n(target);
    f.editor().update("Bind", std::vector<NodeID>{target}, [](Node& n) {
        n.bindings = std::map<std::string, std::string>{{"fontSize", "V:size"}};
    });
    pasteProperties(e, f.n(rect), true);
    EXPECT_EQ(*f.n(target).fills, std::vector<Paint>{Paint::solid(red, 1)});
    EXPECT_EQ((*f.n(target).text)->style, before.text.value()->style);
    EXPECT_EQ(*f.n(target).bindings, (std::map<std::string, std::string>{{"fontSize", "V:size"}}));
}

TEST(PropertyClipboardTest, DefaultsComeFromTheLastSelectedLayer) {
    CommandsFixture f;
    const NodeID rect = f.add(NodeKind::rectangle, f.page, {{0, 0}, {10, 10}});
    const NodeID text = f.add(NodeKind::text, f.page, {{0, 0}, {10, 10}});
    const NodeID bare = f.add(NodeKind::text, f.page, {{0, 0}, {10, 10}});
    f.change(rect, [](Node& n) { n.opacity = 0.25; });
    f.change(text, [](Node& n) { n.text = TextData(u"x", TextStyle{}); });
    f.change(bare, [](Node& n) { n.text.reset(); });
    Editor& e = f.start();
    EXPECT_FALSE(defaultsFromSelection(e));
    e.select(std::vector<NodeID>{text, rect});
    const auto shape = defaultsFromSelection(e);
    ASSERT_TRUE(shape && std::holds_alternative<ShapeDefaults>(*shape));
    EXPECT_EQ(std::get<ShapeDefaults>(*shape).opacity, 0.25);
    e.select(std::vector<NodeID>{rect, text});
    const auto look = defaultsFromSelection(e);
    ASSERT_TRUE(look && std::holds_alternative<TextDefaults>(*look));
    e.select(std::vector<NodeID>{bare});
    EXPECT_TRUE(std::holds_alternative<ShapeDefaults>(*defaultsFromSelection(e)));
    EXPECT_EQ(f.steps(), 0u);
}

TEST(PropertyClipboardTest, SolidFillSkipsGroupsAndDropsFillBindings) {
    Looks s;
    Editor& e = s.f.editor();
    e.select(std::vector<NodeID>{s.group, s.source});
    const std::vector<Paint> groupFills = *s.f.n(s.group).fills;
    setSolidFill(e, blue);
    EXPECT_EQ(s.f.lastStep(), "Pick color");
    EXPECT_EQ(*s.f.n(s.source).fills, std::vector<Paint>{Paint::solid(blue, 1)});
    EXPECT_FALSE(s.f.n(s.source).fillStyle);
    EXPECT_EQ(*s.f.n(s.source).bindings, (std::map<std::string, std::string>{{"opacity", "V:half"}}));
    EXPECT_EQ(*s.f.n(s.group).fills, groupFills);
}

} // namespace
} // namespace pelto::test
