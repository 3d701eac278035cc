// The text section and the type settings on a real editor and canvas interaction: the parsers and
// steps, the family rule, characters against whole layers, bindings removed in the edit's own step,
// one undo step per edit, and the section's fields through real clicks and keys.

#include "ui/inspector/TextSection.h"
#include "ui/inspector/TypeDetails.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/InspectorPanel.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/BindingKey.h"
#include "core/model/Variable.h"
#include "core/model/VariableScope.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/FontFields.h"
#include "ui/controls/FontPicker.h"
#include "ui/controls/TokenTabs.h"
#include "ui/controls/Fonts.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/Toggles.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace textsectiontest {

using namespace pelto;

/// A text holding an emoji and a combining mark: "A", U+1F600, "e" + U+0301, "B".
const std::u16string sample = u"A\U0001F600e\u0301B";

struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<Editor> editor;
    std::unique_ptr<Interaction> interaction;
    NodeID one;
    NodeID two;
    std::string sizeToken;
    std::string familyToken;

    Fixture() {
        Document doc;
        doc.setClientID(1);
        const NodeID page = doc.pages().front();
        const std::string collection = addCollection(doc, "Type");
        sizeToken = addVariable(doc, "text-lg", collection, VariableType::number, VariableValue(18.0)).value();
        familyToken =
            addVariable(doc, "font-sans", collection, VariableType::string, VariableValue::makeString("Inter")).value();
        TextStyle linked;
        linked.styleID = "S:heading0";
        one = doc.create(NodeKind::text, "One", page, std::nullopt, [&linked](Node& n) {
            n.text = Cow<TextData>(TextData(sample, linked));
            n.textStyle = "S:heading0";
        });
        two = doc.create(NodeKind::text, "Two", page, std::nullopt, [](Node& n) {
            TextStyle bold;
            bold.fontStyle = "Bold";
            TextData t(u"Para one\nPara two\nPara three", TextStyle{});
            t.runs = {TextRun(4, bold), TextRun(22, TextStyle{})};
            n.text = Cow<TextData>(std::move(t));
        });
        (void)doc.takeChanges();
        editor = std::make_unique<Editor>(std::move(doc), clock);
        interaction = std::make_unique<Interaction>(*editor);
    }
    ~Fixture() { interaction.reset(); }
    [[nodiscard]] const Node& node(NodeID id) const { return *editor->document().find(id); }
    [[nodiscard]] const TextData& text(NodeID id) const { return node(id).text->get(); }
    void selectFirstCharacters(int count) {
        editor->select(std::vector<NodeID>{one});
        interaction->beginTextEditing(one, std::nullopt, false, false);
        interaction->moveCaret(CaretMove::documentStart, false);
        for (int i = 0; i < count; ++i) {
            interaction->moveCaret(CaretMove::right, true);
        }
    }
    void bind(NodeID id, std::string_view key) {
        editor->perform("Bind", [&](Document& d) {
            d.mutate(id, [&](Node& n) { n.bindings.write()[std::string(key)] = sizeToken; });
        });
    }
    [[nodiscard]] std::size_t steps() const { return editor->undoStack().size(); }
};

TEST(TextSectionParsers, LineHeightsAndLetterSpacings) {
    const LineHeight autoLH = LineHeight::auto_;
    const LineHeight px20(LineHeightUnit::pixels, 20);
    const struct {
        const char* text;
        LineHeight current;
        std::optional<LineHeight> result;
    } lineHeights[] = {
        {"", px20, autoLH},
        {"auto", px20, autoLH},
        {" A ", px20, autoLH},
        {"\ta", px20, autoLH},
        {"150%", autoLH, LineHeight(LineHeightUnit::percent, 150)},
        {"24", autoLH, LineHeight(LineHeightUnit::pixels, 24)},
        {"24px", autoLH, LineHeight(LineHeightUnit::pixels, 24)},
        {"-5", px20, std::nullopt},
        {"abc", px20, std::nullopt},
        {"+4", px20, LineHeight(LineHeightUnit::pixels, 24)},
        {"+4", autoLH, LineHeight(LineHeightUnit::pixels, 4)},
    };
    for (const auto& c : lineHeights) {
        EXPECT_EQ(TextSection::parseLineHeight(QString::fromUtf8(c.text), c.current), c.result) << c.text;
    }
    const auto ls = [](LetterSpacingUnit unit, double value) {
        LetterSpacing out;
        out.unit = unit;
        out.value = value;
        return out;
    };
    const struct {
        const char* text;
        LetterSpacing current;
        std::optional<LetterSpacing> result;
    } spacings[] = {
        {"2%", ls(LetterSpacingUnit::pixels, 0), ls(LetterSpacingUnit::percent, 2)},
        {"-0.5px", ls(LetterSpacingUnit::percent, 0), ls(LetterSpacingUnit::pixels, -0.5)},
        {"3", ls(LetterSpacingUnit::pixels, 1), ls(LetterSpacingUnit::pixels, 3)},
        {"3", ls(LetterSpacingUnit::percent, 1), ls(LetterSpacingUnit::percent, 3)},
        {"x", ls(LetterSpacingUnit::percent, 1), std::nullopt},
    };
    for (const auto& c : spacings) {
        EXPECT_EQ(TextSection::parseLetterSpacing(QString::fromUtf8(c.text), c.current), c.result) << c.text;
    }
    EXPECT_EQ(TextSection::letterSpacingText(Mixed<LetterSpacing>::of(ls(LetterSpacingUnit::pixels, 0))),
              QStringLiteral("0px"));
    EXPECT_EQ(TextSection::letterSpacingText(Mixed<LetterSpacing>::of(ls(LetterSpacingUnit::percent, 1.5))),
              QStringLiteral("1.5%"));
    EXPECT_EQ(TextSection::letterSpacingText(Mixed<LetterSpacing>::mixedValue()), QString());
    EXPECT_EQ(TextSection::lineHeightText(Mixed<LineHeight>::of(autoLH)), QStringLiteral("Auto"));
}

TEST(TextSectionParsers, ArrowSteps) {
    TextStyle s16;
    s16.fontSize = 16;
    EXPECT_EQ(TextSection::steppedLineHeight(s16, 1), LineHeight(LineHeightUnit::pixels, 20));
    TextStyle s5;
    s5.lineHeight = LineHeight(LineHeightUnit::pixels, 5);
    EXPECT_EQ(TextSection::steppedLineHeight(s5, -10), LineHeight(LineHeightUnit::pixels, 0));
    LetterSpacing px;
    px.unit = LetterSpacingUnit::pixels;
    EXPECT_DOUBLE_EQ(TextSection::steppedLetterSpacing(px, 1).value, 0.1);
    LetterSpacing pc;
    pc.unit = LetterSpacingUnit::percent;
    EXPECT_DOUBLE_EQ(TextSection::steppedLetterSpacing(pc, 1).value, 1);
}

TEST(TextSection, ThreeSelectedCharactersTakeTheSizeAloneAndKeepTheStyleLink) {
    Fixture f;
    f.selectFirstCharacters(3);
    const auto selected = f.interaction->textSelection();
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->lower, 0);
    EXPECT_EQ(selected->upper, 5) << "A, the emoji (two units) and e with its mark (two units)";
    const std::size_t before = f.steps();
    TextSection::editSize(*f.editor, NumberEdit::to(NumberEdit::Phase::commit, 24));
    EXPECT_EQ(f.steps(), before + 1);
    EXPECT_EQ(f.editor->undoStack().back().name, "Font size");
    for (std::int64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(f.text(f.one).styleAt(i).fontSize, 24) << i;
    }
    EXPECT_EQ(f.text(f.one).styleAt(5).fontSize, 12);
    EXPECT_EQ(f.node(f.one).textStyle, std::optional<std::string>("S:heading0")) << "the layer keeps its link";
    EXPECT_FALSE(f.text(f.one).styleAt(0).styleID.has_value()) << "the changed runs leave the style";

    // A collapsed caret: the whole layer, which leaves its shared style.
    f.interaction->moveCaret(CaretMove::documentEnd, false);
    TextSection::editSize(*f.editor, NumberEdit::to(NumberEdit::Phase::commit, 0));
    EXPECT_EQ(f.steps(), before + 2);
    for (std::int64_t i = 0; i < 6; ++i) {
        EXPECT_EQ(f.text(f.one).styleAt(i).fontSize, 1) << "0 stores 1";
    }
    EXPECT_FALSE(f.node(f.one).textStyle.has_value());
}

TEST(TextSection, ALiveScrubIsOneStepAndRelativeEditsKeepRunDifferences) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.two});
    const std::size_t before = f.steps();
    for (double size : {14.0, 16.0, 17.0}) {
        TextSection::editSize(*f.editor, NumberEdit::to(NumberEdit::Phase::live, size));
        EXPECT_EQ(f.text(f.two).styleAt(10).fontSize, size);
    }
    EXPECT_TRUE(f.editor->isEditing());
    TextSection::editSize(*f.editor, NumberEdit::to(NumberEdit::Phase::commit, 18));
    EXPECT_FALSE(f.editor->isEditing());
    EXPECT_EQ(f.steps(), before + 1);
    EXPECT_EQ(f.editor->undoStack().back().name, "Font size");

    f.editor->perform("Big first word", [&](Document& d) {
        d.mutate(f.two, [](Node& n) { n.text->write().updateStyle(0, 4, [](TextStyle& s) { s.fontSize = 30; }); });
    });
    TextSection::editSize(*f.editor, NumberEdit(NumberEdit::Phase::commit, [](double v) { return v * 2; }));
    EXPECT_EQ(f.text(f.two).styleAt(0).fontSize, 60);
    EXPECT_EQ(f.text(f.two).styleAt(10).fontSize, 36);
}

TEST(TextSection, TheFamilyRuleRunsPerStyle) {
    struct Restore {
        ~Restore() { Fonts::setSourcesForTesting(Fonts::Sources::standard()); }
    } restore;
    Fonts::Sources sources;
    sources.libraryFamilies = [] { return std::vector<QString>{}; };
    sources.libraryStyles = [](const QString& family) -> std::vector<QString> {
        if (family == u"Full") return {QStringLiteral("Regular"), QStringLiteral("Bold")};
        if (family == u"Plain") return {QStringLiteral("Regular"), QStringLiteral("Medium")};
        if (family == u"Thin") return {QStringLiteral("Light"), QStringLiteral("Medium")};
        return {};
    };
    Fonts::setSourcesForTesting(sources);
    const struct {
        const char* family;
        const char* boldRun;
        const char* regularRun;
    } cases[] = {{"Full", "Bold", "Regular"}, {"Plain", "Regular", "Regular"}, {"Thin", "Light", "Light"}};
    for (const auto& c : cases) {
        Fixture f;
        f.editor->select(std::vector<NodeID>{f.two});
        TextSection::pickFamily(*f.editor, QString::fromUtf8(c.family));
        EXPECT_EQ(f.editor->undoStack().back().name, "Font family");
        EXPECT_EQ(f.text(f.two).styleAt(0).fontFamily, c.family);
        EXPECT_EQ(f.text(f.two).styleAt(0).fontStyle, c.boldRun) << c.family;
        EXPECT_EQ(f.text(f.two).styleAt(10).fontStyle, c.regularRun) << c.family;
    }
}

TEST(TextSection, ABoundKeyIsRemovedFromEveryLayerCarryingItInTheSameStep) {
    Fixture f;
    f.bind(f.two, BindKey::fontSize); // only one of the two: the snapshot would not report it
    f.editor->select(std::vector<NodeID>{f.one, f.two});
    const std::size_t before = f.steps();
    TextSection::editSize(*f.editor, NumberEdit::to(NumberEdit::Phase::commit, 30));
    EXPECT_EQ(f.steps(), before + 1) << "the removal belongs to the edit's step";
    EXPECT_EQ(f.node(f.two).bindings->count("fontSize"), 0u);
    EXPECT_EQ(f.text(f.two).styleAt(0).fontSize, 30);
    f.editor->undo();
    EXPECT_EQ(f.node(f.two).bindings->count("fontSize"), 1u) << "undo brings the binding back with the size";

    // A typed line height that does not parse removes nothing and makes no step.
    f.bind(f.two, BindKey::lineHeight);
    const std::size_t now = f.steps();
    TextSection::commitLineHeight(*f.editor, Mixed<LineHeight>::mixedValue(), QStringLiteral("abc"));
    EXPECT_EQ(f.steps(), now);
    EXPECT_EQ(f.node(f.two).bindings->count("lineHeight"), 1u);
    TextSection::commitLineHeight(*f.editor, Mixed<LineHeight>::mixedValue(), QStringLiteral("150%"));
    EXPECT_EQ(f.steps(), now + 1);
    EXPECT_EQ(f.node(f.two).bindings->count("lineHeight"), 0u);
    EXPECT_EQ(f.editor->undoStack().back().name, "Line height");

    // Paragraph spacing removes its own binding too.
    f.bind(f.one, BindKey::paragraphSpacing);
    TypeDetails::editParagraphSpacing(*f.editor, NumberEdit::to(NumberEdit::Phase::commit, 12));
    EXPECT_EQ(f.node(f.one).bindings->count("paragraphSpacing"), 0u);
    EXPECT_EQ(f.text(f.one).paragraphSpacing, 12);
    EXPECT_EQ(f.editor->undoStack().back().name, "Paragraph spacing");
}

TEST(TextSection, ArrowStepsWriteOneStepEach) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.one});
    const std::size_t before = f.steps();
    TextSection::stepLineHeight(*f.editor, 1);
    TextSection::stepLetterSpacing(*f.editor, 10);
    EXPECT_EQ(f.steps(), before + 2);
    EXPECT_EQ(f.text(f.one).styleAt(0).lineHeight, LineHeight(LineHeightUnit::pixels, 15)) << "round(12 × 1.2) + 1";
    EXPECT_DOUBLE_EQ(f.text(f.one).styleAt(0).letterSpacing.value, 10) << "percent steps by 1";
}

TEST(TypeDetails, ListsMaxLinesFeaturesAndResizing) {
    Fixture f;
    f.editor->select(std::vector<NodeID>{f.two});
    TypeDetails::setList(*f.editor, ListType::unordered);
    ASSERT_EQ(f.text(f.two).lines.size(), 3u);
    for (const TextLine& line : f.text(f.two).lines) {
        EXPECT_EQ(line.list, ListType::unordered);
    }
    TypeDetails::setList(*f.editor, ListType::none);
    EXPECT_TRUE(f.text(f.two).lines.empty());
    f.editor->perform("Indent", [&](Document& d) {
        d.mutate(f.two, [](Node& n) { n.text->write().lines = {TextLine{ListType::ordered, 1}}; });
    });
    TypeDetails::setList(*f.editor, ListType::none);
    EXPECT_EQ(f.text(f.two).lines.size(), 3u) << "an indent keeps the records";

    TypeDetails::editMaxLines(*f.editor, NumberEdit::to(NumberEdit::Phase::commit, 2.5));
    EXPECT_EQ(f.text(f.two).maxLines, std::optional<std::int64_t>(3));
    EXPECT_TRUE(f.text(f.two).truncate);
    TypeDetails::editMaxLines(*f.editor, NumberEdit::to(NumberEdit::Phase::commit, 0));
    EXPECT_FALSE(f.text(f.two).maxLines.has_value());
    EXPECT_TRUE(f.text(f.two).truncate) << "removing the limit leaves truncation";

    TypeDetails::setFeature(*f.editor, "kern", false);
    EXPECT_EQ(f.text(f.two).styleAt(0).features.at("kern"), false);
    TypeDetails::setFeature(*f.editor, "kern", true);
    EXPECT_EQ(f.text(f.two).styleAt(0).features.count("kern"), 0u) << "back to the default: no entry";
    TypeDetails::setFeature(*f.editor, "tnum", true);
    EXPECT_EQ(f.text(f.two).styleAt(20).features.at("tnum"), true);
    EXPECT_EQ(f.editor->undoStack().back().name, "OpenType feature");

    f.editor->perform("Size", [&](Document& d) {
        d.mutate(f.two, [&](Node& n) {
            n.sizingH = SizingMode::hug;
            n.bindings.write()["height"] = f.sizeToken;
        });
    });
    TextSection::setAutoResize(*f.editor, TextAutoResize::height);
    EXPECT_EQ(f.text(f.two).autoResize, TextAutoResize::height);
    EXPECT_EQ(f.node(f.two).sizingH, SizingMode::fixed);
    EXPECT_EQ(f.node(f.two).sizingV, SizingMode::hug);
    EXPECT_EQ(f.node(f.two).bindings->count("height"), 0u);
    EXPECT_EQ(f.editor->undoStack().back().name, "Text resizing");
    TextSection::setAutoResize(*f.editor, TextAutoResize::none);
    EXPECT_EQ(f.node(f.two).sizingV, SizingMode::fixed);

    // Characters selected: case changes those only and keeps the link.
    f.selectFirstCharacters(1);
    TypeDetails::setCase(*f.editor, TextCase::upper);
    EXPECT_EQ(f.text(f.one).styleAt(0).textCase, TextCase::upper);
    EXPECT_EQ(f.text(f.one).styleAt(1).textCase, TextCase::original);
    EXPECT_TRUE(f.node(f.one).textStyle.has_value());
    EXPECT_EQ(f.editor->undoStack().back().name, "Letter case");
}

TEST(TypeDetails, WithoutTextNothingHappens) {
    Fixture f;
    f.editor->clearSelection();
    const std::size_t before = f.steps();
    TypeDetails::setList(*f.editor, ListType::ordered);
    TypeDetails::setDecoration(*f.editor, TextDecoration::underline);
    TextSection::setAutoResize(*f.editor, TextAutoResize::none);
    TextSection::alignH(*f.editor, TextAlignH::right);
    EXPECT_EQ(f.steps(), before);
    EXPECT_FALSE(f.editor->isEditing());
}

// ---- In the column

struct Column {
    Fixture f;
    QWidget window;
    InspectorPanel* panel;
    Column() {
        window.setGeometry(0, 0, 900, 900);
        panel = new InspectorPanel(*f.editor, f.clock, {}, &window);
        panel->setGeometry(660, 0, 240, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void settle() {
        f.clock->advance(0.3);
        QApplication::processEvents();
    }
    TextSection& section() {
        return *static_cast<TextSection*>(panel->designTab().slot(DesignSection::text).content());
    }
};

TEST(TextSectionInColumn, RelativeEditsOfAnEmptyTextCountOnce) {
    Column c;
    NodeID empty;
    c.f.editor->perform("Add", [&](Document& d) {
        empty = d.create(NodeKind::text, "Empty", d.pages().front(), std::nullopt, [](Node& n) {
            TextStyle style;
            style.fontSize = 12;
            style.lineHeight = LineHeight(LineHeightUnit::pixels, 20);
            n.text = Cow<TextData>(TextData(u"", style));
        });
    });
    c.f.editor->select(std::vector<NodeID>{empty});
    c.settle();
    TextSection& s = c.section();
    // "+4" typed into the size field of a 12-point empty text.
    FieldTextField& size = s.sizeField().field().textField();
    QTest::mouseClick(&size, Qt::LeftButton);
    size.selectAll();
    QTest::keyClicks(&size, QStringLiteral("+4"));
    QTest::keyClick(&size, Qt::Key_Return);
    c.settle();
    EXPECT_EQ(c.f.text(empty).style.fontSize, 16);
    // One arrow step in the line height field moves one point.
    FieldTextField* lineHeight = s.lineHeightField().textField();
    ASSERT_NE(lineHeight, nullptr);
    QTest::mouseClick(lineHeight, Qt::LeftButton);
    QTest::keyClick(lineHeight, Qt::Key_Up);
    c.settle();
    EXPECT_EQ(c.f.text(empty).style.lineHeight, LineHeight(LineHeightUnit::pixels, 21));
    QTest::keyClick(lineHeight, Qt::Key_Escape);
}

TEST(TextSectionInColumn, TitleFieldsAndClicks) {
    Column c;
    c.f.editor->select(std::vector<NodeID>{c.f.one, c.f.two});
    c.settle();
    TextSection& s = c.section();
    EXPECT_EQ(s.section().options().title, QStringLiteral("Typography"));
    EXPECT_EQ(s.familyField().shownText(), QStringLiteral("Inter"));
    EXPECT_EQ(s.styleField().shownText(), QStringLiteral("Mixed"));

    // Align right through a real click: both layers in one step.
    const std::size_t before = c.f.steps();
    QTest::mouseClick(&s.alignHField(), Qt::LeftButton, {}, s.alignHField().cellRect(2).center().toPoint());
    c.settle();
    EXPECT_EQ(c.f.steps(), before + 1);
    EXPECT_EQ(c.f.editor->undoStack().back().name, "Text alignment");
    EXPECT_EQ(c.f.text(c.f.one).alignH, TextAlignH::right);
    EXPECT_EQ(c.f.text(c.f.two).alignH, TextAlignH::right);
    EXPECT_EQ(s.alignHField().selectedIndex(), std::optional<std::size_t>(2));

    // Type a line height and press Return.
    FieldTextField* lh = s.lineHeightField().textField();
    ASSERT_NE(lh, nullptr);
    QTest::mouseClick(lh, Qt::LeftButton);
    lh->selectAll();
    QTest::keyClicks(lh, QStringLiteral("150%"));
    QTest::keyClick(lh, Qt::Key_Return);
    c.settle();
    EXPECT_EQ(c.f.editor->undoStack().back().name, "Line height");
    EXPECT_EQ(c.f.text(c.f.one).styleAt(0).lineHeight, LineHeight(LineHeightUnit::percent, 150));
    EXPECT_EQ(s.lineHeightField().options().text, QStringLiteral("150%"));

    // Up in the line height field of a 16-point text with automatic line height: 20 pixels, one step.
    TextSection::editSize(*c.f.editor, NumberEdit::to(NumberEdit::Phase::commit, 16));
    TextSection::commitLineHeight(*c.f.editor, Mixed<LineHeight>::mixedValue(), QStringLiteral("auto"));
    c.settle();
    FieldTextField* stepped = s.lineHeightField().textField();
    ASSERT_NE(stepped, nullptr);
    QTest::mouseClick(stepped, Qt::LeftButton);
    const std::size_t beforeStep = c.f.steps();
    QTest::keyClick(stepped, Qt::Key_Up);
    c.settle();
    EXPECT_EQ(c.f.steps(), beforeStep + 1);
    EXPECT_EQ(c.f.text(c.f.one).styleAt(0).lineHeight, LineHeight(LineHeightUnit::pixels, 20));
    EXPECT_EQ(s.lineHeightField().options().text, QStringLiteral("20"));
    QTest::keyClick(stepped, Qt::Key_Escape);

    // The type settings open on Basics.
    QTest::mouseClick(&s.detailsButton(), Qt::LeftButton);
    c.settle();
    ASSERT_TRUE(s.detailsOpen());
    ASSERT_NE(s.typeDetails(), nullptr);
    EXPECT_EQ(s.typeDetails()->tab(), TypeDetails::Tab::basics);
    EXPECT_EQ(s.typeDetails()->alignment().selectedIndex(), std::optional<std::size_t>(2));

    // Three characters selected on the canvas: the title says so.
    c.f.selectFirstCharacters(3);
    c.settle();
    EXPECT_EQ(s.section().options().title, QStringLiteral("Typography (selected text)"));
}

TEST(TextSectionInColumn, ABoundFamilyOpensOnTokensAndAPickOnFontsUnbindsInOneStep) {
    Column c;
    c.f.editor->perform("Bind", [&](Document& d) {
        d.mutate(c.f.one, [&](Node& n) { n.bindings.write()["fontFamily"] = c.f.familyToken; });
    });
    c.f.editor->select(std::vector<NodeID>{c.f.one});
    c.settle();
    TextSection& s = c.section();
    EXPECT_EQ(s.familyField().shownText(), QStringLiteral("sans"));
    EXPECT_TRUE(s.familyField().showsToken());
    QTest::mouseClick(&s.familyField(), Qt::LeftButton);
    c.settle();
    ASSERT_NE(s.familyField().tokenTabs(), nullptr);
    EXPECT_TRUE(s.familyField().tokenTabs()->tokensActive()) << "bound: the token list first";
    QTest::mouseClick(s.familyField().tokenTabs()->primaryTab(), Qt::LeftButton);
    c.settle();
    ASSERT_NE(s.familyField().picker(), nullptr);
    const std::size_t before = c.f.steps();
    // The picker's own pick (its rows list once the families are sorted off the main thread).
    s.familyField().picker()->options().onPick(QStringLiteral("Inter"));
    c.settle();
    EXPECT_EQ(c.f.steps(), before + 1);
    EXPECT_EQ(c.f.editor->undoStack().back().name, "Font family");
    EXPECT_EQ(c.f.node(c.f.one).bindings->count("fontFamily"), 0u);
    EXPECT_FALSE(s.familyField().isOpen());
}

} // namespace textsectiontest
