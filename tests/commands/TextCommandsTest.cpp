// Text formatting: the style-name rules of bold, italic and weight steps, the size, line-height and
// spacing steps, links, lists and alignment, on whole layers and on characters selected in an edit.

#include "CommandsFixture.h"

#include "commands/TextCommands.h"
#include "interaction/Interaction.h"

namespace pelto::test {
namespace {

using namespace commands;

struct TextScene {
    CommandsFixture f;
    NodeID text, other, rect;
    explicit TextScene(const TextStyle& style = {}, std::u16string characters = u"Hello world") {
        text = f.add(NodeKind::text, f.page, {{0, 0}, {100, 20}});
        other = f.add(NodeKind::text, f.page, {{0, 50}, {100, 20}});
        rect = f.add(NodeKind::rectangle, f.page, {{0, 100}, {10, 10}});
        f.change(text, [&](Node& n) { n.text = TextData(characters, style); });
        f.change(other, [&](Node& n) { n.text = TextData(u"Second\nthird", style); });
        f.start().select(std::vector<NodeID>{text, rect});
    }
    const TextStyle& style() const { return (*f.n(text).text)->style; }
};

TextStyle styled(std::string face, LineHeight lineHeight = {}, double size = 12) {
    TextStyle s;
    s.fontStyle = std::move(face);
    s.lineHeight = lineHeight;
    s.fontSize = size;
    return s;
}

TEST(TextCommandsTest, StepsAndTogglesFollowTheStyleNameRules) {
    struct Case {
        const char* what;
        TextStyle before;
        std::function<void(Editor&)> command;
        const char* step; // none when nothing changes
        std::function<bool(const TextStyle&)> holds;
    };
    const auto face = [](const char* name) {
        return [name](const TextStyle& s) { return s.fontStyle == name; };
    };
    const Case cases[] = {
        {"bold on Semi Bold", styled("Semi Bold"), toggleBold, "Bold", face("Regular")},
        {"bold on Medium", styled("Medium"), toggleBold, "Bold", face("Bold")},
        {"bold on Light Italic", styled("Light Italic"), toggleBold, "Bold", face("Bold Italic")},
        {"bold on DemiBold", styled("DemiBold"), toggleBold, "Bold", face("Regular")},
        {"italic on Bold Italic", styled("Bold Italic"), toggleItalic, "Italic", face("Bold")},
        {"italic on Italic", styled("Italic"), toggleItalic, "Italic", face("Regular")},
        {"italic on Black", styled("Black"), toggleItalic, "Italic", face("Black Italic")},
        {"italic on Regular", styled("Regular"), toggleItalic, "Italic", face("Italic")},
        {"weight up from Regular", styled("Regular"), [](Editor& e) { adjustFontWeight(e, 1); },
         "Font weight", face("Medium")},
        {"weight down from Thin", styled("Thin"), [](Editor& e) { adjustFontWeight(e, -1); }, nullptr,
         face("Thin")},
        {"weight up from Black Italic", styled("Black Italic"), [](Editor& e) { adjustFontWeight(e, 1); },
         nullptr, face("Black Italic")},
        {"weight up from an unknown name", styled("Roman"), [](Editor& e) { adjustFontWeight(e, 1); },
         "Font weight", face("Medium")},
        {"weight up from Italic", styled("Italic"), [](Editor& e) { adjustFontWeight(e, 1); }, "Font weight",
         face("Medium Italic")},
        {"line height up from auto", styled("Regular", {}, 16), [](Editor& e) { adjustLineHeight(e, 1); },
         "Line height",
         [](const TextStyle& s) { return s.lineHeight == LineHeight(LineHeightUnit::pixels, 20); }},
        {"line height down from 1 pixel", styled("Regular", {LineHeightUnit::pixels, 1}),
         [](Editor& e) { adjustLineHeight(e, -1); }, nullptr,
         [](const TextStyle& s) { return s.lineHeight.value == 1; }},
        {"line height up from 120 percent", styled("Regular", {LineHeightUnit::percent, 120}),
         [](Editor& e) { adjustLineHeight(e, 1); }, "Line height",
         [](const TextStyle& s) { return s.lineHeight == LineHeight(LineHeightUnit::percent, 130); }},
        {"font size down from 1", styled("Regular", {}, 1), [](Editor& e) { adjustFontSize(e, -1); }, nullptr,
         [](const TextStyle& s) { return s.fontSize == 1; }},
        {"font size up from 12.4", styled("Regular", {}, 12.4), [](Editor& e) { adjustFontSize(e, 1); },
         "Font size", [](const TextStyle& s) { return s.fontSize == 13; }},
        {"letter spacing in pixels",
         [] {
             TextStyle s;
             s.letterSpacing = {LetterSpacingUnit::pixels, 1};
             return s;
         }(),
         [](Editor& e) { adjustLetterSpacing(e, 1); }, "Letter spacing",
         [](const TextStyle& s) { return s.letterSpacing.value == 1.5; }},
        {"letter spacing in percent", styled("Regular"), [](Editor& e) { adjustLetterSpacing(e, 1); },
         "Letter spacing", [](const TextStyle& s) { return s.letterSpacing.value == 1; }},
        {"underline", styled("Regular"), [](Editor& e) { toggleDecoration(e, TextDecoration::underline); },
         "Underline", [](const TextStyle& s) { return s.decoration == TextDecoration::underline; }},
        {"underline over strikethrough",
         [] {
             TextStyle s;
             s.decoration = TextDecoration::strikethrough;
             return s;
         }(),
         [](Editor& e) { toggleDecoration(e, TextDecoration::underline); }, "Underline",
         [](const TextStyle& s) { return s.decoration == TextDecoration::underline; }},
        {"strikethrough off",
         [] {
             TextStyle s;
             s.decoration = TextDecoration::strikethrough;
             return s;
         }(),
         [](Editor& e) { toggleDecoration(e, TextDecoration::strikethrough); }, "Strikethrough",
         [](const TextStyle& s) { return s.decoration == TextDecoration::none; }},
        {"link", styled("Regular"), [](Editor& e) { setLink(e, std::string("  https://example.com \n")); },
         "Create link",
         [](const TextStyle& s) {
             return s.link == "https://example.com" && s.decoration == TextDecoration::underline;
         }},
        {"removing a link clears a strikethrough",
         [] {
             TextStyle s;
             s.link = "https://example.com";
             s.decoration = TextDecoration::strikethrough;
             return s;
         }(),
         [](Editor& e) { setLink(e, std::string("   ")); }, "Remove link",
         [](const TextStyle& s) { return !s.link && s.decoration == TextDecoration::none; }},
        {"text case", styled("Regular"), [](Editor& e) { setTextCase(e, TextCase::title); }, "Text case",
         [](const TextStyle& s) { return s.textCase == TextCase::title; }},
    };
    for (const Case& c : cases) {
        TextScene s(c.before);
        c.command(s.f.editor());
        // A step that leaves the text as it was records nothing.
        EXPECT_EQ(s.f.steps(), c.step ? 1u : 0u) << c.what;
        EXPECT_EQ(s.f.lastStep(), c.step ? c.step : "") << c.what;
        EXPECT_TRUE(c.holds(s.style())) << c.what << ": " << s.style().fontStyle;
        // The other text layer was not selected.
        EXPECT_EQ((*s.f.n(s.other).text)->style, c.before) << c.what;
    }
}

TEST(TextCommandsTest, SteppingChangesEveryRunAndTheBaseStyleFollowsTheFirst) {
    TextScene s;
    s.f.editor().update("Runs", std::vector<NodeID>{s.text}, [](Node& n) {
        n.text->write().updateStyle(0, 5, [](TextStyle& style) { style.fontSize = 20; });
    });
    adjustFontSize(s.f.editor(), 1);
    const TextData& text = **s.f.n(s.text).text;
    ASSERT_FALSE(text.runs.empty());
    EXPECT_EQ(text.styleAt(0).fontSize, 21);
    EXPECT_EQ(text.styleAt(8).fontSize, 13);
    EXPECT_EQ(text.style, text.runs.front().style);
}

TEST(TextCommandsTest, ListsCoverWholeLayersAndToggleTogether) {
    TextScene s;
    Editor& e = s.f.editor();
    e.select(std::vector<NodeID>{s.text, s.other});
    s.f.editor().update("Bullet", std::vector<NodeID>{s.other}, [](Node& n) {
        n.text->write().lines = {TextLine{ListType::unordered, 1}};
    });
    EXPECT_FALSE(isList(e, ListType::unordered));
    toggleList(e, ListType::unordered);
    EXPECT_EQ(s.f.lastStep(), "Bulleted list");
    EXPECT_TRUE(isList(e, ListType::unordered));
    EXPECT_EQ((*s.f.n(s.other).text)->lines,
              (std::vector<TextLine>{{ListType::unordered, 1}, {ListType::unordered, 1}}));
    EXPECT_EQ((*s.f.n(s.text).text)->lines, (std::vector<TextLine>{{ListType::unordered, 0}}));
    toggleList(e, ListType::unordered);
    EXPECT_FALSE(isList(e, ListType::unordered));
    EXPECT_EQ((*s.f.n(s.other).text)->lines,
              (std::vector<TextLine>{{ListType::none, 1}, {ListType::none, 1}}));
    toggleList(e, ListType::ordered);
    EXPECT_EQ(s.f.lastStep(), "Numbered list");

    setTextAlign(e, TextAlignH::right);
    setTextAlignVertical(e, TextAlignV::bottom);
    EXPECT_EQ(textAlign(e), TextAlignH::right);
    EXPECT_EQ(textAlignVertical(e), TextAlignV::bottom);
    EXPECT_EQ(s.f.lastStep(), "Text align");

    e.select(std::vector<NodeID>{s.rect});
    const std::size_t steps = s.f.steps();
    toggleBold(e);
    adjustFontSize(e, 1);
    toggleList(e, ListType::ordered);
    EXPECT_EQ(s.f.steps(), steps);
    EXPECT_FALSE(textAlign(e));
    EXPECT_FALSE(isList(e, ListType::ordered));
}

TEST(TextCommandsTest, WhileEditingBoldTakesTheSelectedWordAndListsTheWholeLayer) {
    TextScene s;
    Editor& e = s.f.editor();
    Interaction interaction(e);
    e.select(std::vector<NodeID>{s.text});
    interaction.beginTextEditing(s.text, std::nullopt, true, false);
    ASSERT_TRUE(interaction.textEdit());
    interaction.moveCaret(CaretMove::right, false);
    for (int i = 0; i < 5; ++i)
        interaction.moveCaret(CaretMove::left, true);
    ASSERT_EQ(interaction.selectedText(), std::u16string(u"world"));
    toggleBold(e);
    EXPECT_EQ(currentTextStyle(e)->fontStyle, "Bold");
    const TextData& bolded = **s.f.n(s.text).text;
    EXPECT_EQ(bolded.styleAt(0).fontStyle, "Regular");
    EXPECT_EQ(bolded.styleAt(7).fontStyle, "Bold");
    toggleList(e, ListType::unordered);
    EXPECT_EQ((*s.f.n(s.text).text)->lines, (std::vector<TextLine>{{ListType::unordered, 0}}));
    EXPECT_TRUE(interaction.textEdit());
    interaction.endTextEditing(true);
}

TEST(TextCommandsTest, ResizedLinesCopyTheLastOrDropFromTheEnd) {
    const std::vector<TextLine> lines{{ListType::ordered, 0}, {ListType::unordered, 2}};
    EXPECT_EQ(
        resizedLines(lines, 3),
        (std::vector<TextLine>{{ListType::ordered, 0}, {ListType::unordered, 2}, {ListType::unordered, 2}}));
    EXPECT_EQ(resizedLines(lines, 1), (std::vector<TextLine>{{ListType::ordered, 0}}));
    EXPECT_EQ(resizedLines({}, 2), (std::vector<TextLine>{{}, {}}));
}

} // namespace
} // namespace pelto::test
