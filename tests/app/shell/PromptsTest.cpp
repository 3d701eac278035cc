// The value prompts of the document commands, driven through the prompt's own fields, check boxes and
// buttons: find and replace, create link, offset vector and the nudge amounts, and the reading of typed
// numbers (a decimal comma, finite values only).

#include "app/shell/Prompts.h"

#include "../windows/WindowTestSupport.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/ToastView.h"
#include "commands/ViewCommands.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "services/Preferences.h"
#include "services/SettingsStore.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/PromptSheet.h"
#include "ui/controls/Toggles.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace pelto {
namespace {

TEST(PromptNumberTest, ReadsDecimalCommasAndOnlyFiniteNumbers) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2,5", 2.5},
        {"2.5", 2.5},
        {"-4", -4},
        {" 3 ", 3},
        {"+2", 2},
        {"1e3", 1000},
        {"0", 0},
        {"-0,25", -0.25},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"2,5,1", std::nullopt},
        {"4px", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {"+-2", std::nullopt},
        {"0x10", std::nullopt},
        {"+", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(prompts::readNumber(text), expected) << "'" << text << "'";
}

TEST(PromptNumberTest, WritesNudgesWholeOrShortest) {
    EXPECT_EQ(prompts::nudgeText(1), "1");
    EXPECT_EQ(prompts::nudgeText(10), "10");
    EXPECT_EQ(prompts::nudgeText(0.5), "0.5");
    EXPECT_EQ(prompts::nudgeText(2.25), "2.25");
    EXPECT_EQ(prompts::nudgeText(0.1), "0.1");
}

// Replaces a field's text the way a person does: select all, then type.
void type(FormTextField& field, const QString& text) {
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(&field, Qt::Key_Backspace);
    else
        QTest::keyClicks(&field, text);
}

void click(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
}

struct PromptsFixture : ::testing::Test {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<windowtest::NullRenderer> renderer = std::make_shared<windowtest::NullRenderer>();
    windowtest::DroppingExecutor executor;
    std::unique_ptr<EditorWindowController> tab;
    NodeID page;
    int beeps = 0;

    NodeID add(Document& doc, NodeKind kind, const std::string& name, const std::u16string* text = nullptr,
               Rect frame = {{0, 0}, {40, 40}}) {
        return doc.create(kind, name, doc.pages().front(), std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
            n.size = frame.size;
            if (text)
                n.text = TextData(*text, TextStyle{});
        });
    }
    void open(Document document) {
        (void)document.takeChanges();
        page = document.pages().front();
        auto editor = std::make_unique<Editor>(std::move(document), clock);
        tab = std::make_unique<EditorWindowController>(std::move(editor), renderer, executor, clock);
        tab->rootWidget()->resize(1200, 800);
        tab->rootWidget()->show();
    }
    Editor& editor() const { return tab->editor(); }
    const Node& node(NodeID id) const { return *editor().document().find(id); }
    std::size_t steps() const { return editor().undoStack().size(); }
    PromptSheet* findAndReplace() {
        return prompts::findAndReplace(*tab, [this] { ++beeps; });
    }
};

TEST_F(PromptsFixture, FindAndReplaceOpensWithTheFindTextAndReplacesAsTicked) {
    Document doc;
    const std::u16string label = u"Button";
    const NodeID text = add(doc, NodeKind::text, "Button", &label);
    const NodeID frame = add(doc, NodeKind::frame, "button frame");
    open(std::move(doc));
    commands::viewOptions(editor()).setFindQuery("Button");

    PromptSheet* sheet = findAndReplace();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "Find and replace");
    EXPECT_EQ(sheet->field(0).text(), "Button");
    EXPECT_EQ(sheet->field(1).text(), "");
    ASSERT_EQ(sheet->buttonCount(), 2);
    EXPECT_EQ(sheet->button(0).title(), "Replace all");
    EXPECT_EQ(sheet->button(1).title(), "Cancel");
    EXPECT_EQ(sheet->check(0).title(), "Text content");
    EXPECT_EQ(sheet->check(1).title(), "Layer names");
    EXPECT_EQ(sheet->check(2).title(), "Match case");
    EXPECT_EQ(sheet->check(2).isOn(), false);

    // Layer names only, case ignored: both names change, the text stays.
    type(sheet->field(1), "Link");
    click(sheet->check(0));
    EXPECT_EQ(sheet->check(0).isOn(), false);
    QPointer<PromptSheet> watched(sheet);
    click(sheet->button(0));
    EXPECT_EQ(node(text).name, "Link");
    EXPECT_EQ(node(frame).name, "Link frame");
    EXPECT_EQ((*node(text).text)->characters, u"Button");
    EXPECT_EQ(editor().undoName(), "Replace");
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(beeps, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched) << "the prompt goes away once it closed";
}

TEST_F(PromptsFixture, MatchCaseDecidesWhichCaseIsReplaced) {
    for (const bool matchCase : {false, true}) {
        Document doc;
        const std::u16string words = u"button Button";
        const NodeID text = add(doc, NodeKind::text, "Words", &words);
        open(std::move(doc));
        PromptSheet* sheet = findAndReplace();
        type(sheet->field(0), "button");
        type(sheet->field(1), "go");
        if (matchCase)
            click(sheet->check(2));
        // Return in a field is the first button.
        QTest::keyClick(&sheet->field(1), Qt::Key_Return);
        EXPECT_EQ((*node(text).text)->characters, matchCase ? u"go Button" : u"go go") << matchCase;
        EXPECT_EQ(commands::viewOptions(editor()).findQuery(), "button");
    }
}

TEST_F(PromptsFixture, NothingReplacedBeepsAndCancelOrAnEmptyFindDoesNothing) {
    Document doc;
    const NodeID frame = add(doc, NodeKind::frame, "Card");
    open(std::move(doc));

    PromptSheet* sheet = findAndReplace();
    type(sheet->field(0), "Nowhere");
    click(sheet->button(0));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(steps(), 0u);

    sheet = findAndReplace();
    EXPECT_EQ(sheet->field(0).text(), "Nowhere") << "the find text of the last replace";
    type(sheet->field(0), "Card");
    click(sheet->button(1)); // Cancel
    EXPECT_EQ(node(frame).name, "Card");

    sheet = findAndReplace();
    type(sheet->field(0), "Card");
    QTest::keyClick(&sheet->field(0), Qt::Key_Escape);
    EXPECT_EQ(node(frame).name, "Card");

    sheet = findAndReplace();
    type(sheet->field(0), "");
    click(sheet->button(0));
    EXPECT_EQ(beeps, 1) << "an empty find text does nothing, silently";
    EXPECT_EQ(steps(), 0u);
}

// A text layer holds at most 10,000 characters; a Replace all that would grow one past that leaves it
// as it was, says why, and still replaces elsewhere. Both roads to it: the Find and replace prompt and
// the layers panel's find bar.
TEST_F(PromptsFixture, ReplaceAllGrowsNoTextPastWhatALayerHolds) {
    enum class Road { prompt, findBar };
    for (const Road road : {Road::prompt, Road::findBar}) {
        const char* name = road == Road::prompt ? "prompt" : "find bar";
        Document doc;
        const std::u16string long6000(6000, u'a');
        const std::u16string shortText = u"a b";
        const NodeID big = add(doc, NodeKind::text, "Long", &long6000);
        const NodeID small = add(doc, NodeKind::text, "Short", &shortText, {{100, 0}, {40, 40}});
        open(std::move(doc));
        std::vector<QString> toasts;
        const QMetaObject::Connection listening = QObject::connect(
            &ToastCenter::instance(), &ToastCenter::posted,
            [&](const Editor* of, const QString& message) {
                if (of == &editor())
                    toasts.push_back(message);
            });

        if (road == Road::prompt) {
            PromptSheet* sheet = findAndReplace();
            type(sheet->field(0), "a");
            type(sheet->field(1), "aa");
            click(sheet->check(1)); // text content only
            click(sheet->button(0));
        } else {
            auto* find = tab->rootWidget()->findChild<QLineEdit*>(QStringLiteral("PeltoFindField"));
            auto* with = tab->rootWidget()->findChild<QLineEdit*>(QStringLiteral("PeltoReplaceField"));
            ASSERT_TRUE(find && with) << name;
            find->setFocus();
            QTest::keyClicks(find, QStringLiteral("a"));
            with->setFocus();
            QTest::keyClicks(with, QStringLiteral("aa"));
            QTest::keyClick(with, Qt::Key_Return);
        }
        QObject::disconnect(listening);

        EXPECT_EQ((*node(big).text)->characters.size(), long6000.size()) << name;
        EXPECT_TRUE((*node(big).text)->characters == long6000) << name;
        EXPECT_EQ((*node(small).text)->characters, u"aa b") << name;
        ASSERT_EQ(toasts.size(), 1u) << name;
        EXPECT_EQ(toasts.front(),
                  "The text would have 12,000 characters, more than the 10,000 a text layer can hold.")
            << name;
        EXPECT_EQ(beeps, 0) << name;
    }
}

// Replace all over text and layer names replaces each occurrence once: a text layer's name that follows
// its text takes the text's replacement and is not replaced in again, even where the replacement holds
// the find text; a name of its own is replaced as names are.
TEST_F(PromptsFixture, ReplaceAllReplacesEachOccurrenceOfANameOnce) {
    struct Case {
        const char* name;
        const char16_t* text; ///< none: a frame
        const char* layerName;
        const char *find, *with;
        const char16_t* textAfter;
        const char* nameAfter;
    };
    const Case cases[] = {
        {"a name that is the text", u"banana", "banana", "a", "aa", u"baanaanaa", "baanaanaa"},
        {"a name that is the text's first 40 characters", u"banana bread and banana cake for everyone here",
         "banana bread and banana cake for everyon", "a", "aa",
         u"baanaanaa breaad aand baanaanaa caake for everyone here",
         "baanaanaa breaad aand baanaanaa caake fo"},
        {"a name of its own", u"banana", "a banana", "a", "aa", u"baanaanaa", "aa baanaanaa"},
        {"a frame's name", nullptr, "banana", "a", "aa", nullptr, "baanaanaa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        const std::u16string text = c.text ? c.text : u"";
        const NodeID layer =
            add(doc, c.text ? NodeKind::text : NodeKind::frame, c.layerName, c.text ? &text : nullptr);
        open(std::move(doc));
        PromptSheet* sheet = findAndReplace();
        ASSERT_TRUE(sheet);
        type(sheet->field(0), c.find);
        type(sheet->field(1), c.with);
        ASSERT_TRUE(sheet->check(0).isOn() == true && sheet->check(1).isOn() == true) << "text and names";
        click(sheet->button(0));
        if (c.textAfter) {
            EXPECT_EQ((*node(layer).text)->characters, std::u16string(c.textAfter));
        }
        EXPECT_EQ(node(layer).name, c.nameAfter);
        EXPECT_EQ(steps(), 1u);
        EXPECT_EQ(editor().undoName(), "Replace");
        EXPECT_EQ(beeps, 0);
    }
}

TEST_F(PromptsFixture, APromptWhoseTabClosedChangesNothing) {
    Document doc;
    add(doc, NodeKind::frame, "Card");
    open(std::move(doc));
    QWidget host;
    host.show();
    // The prompt outlives the tab: it sits on a window the tab is not part of.
    tab->rootWidget()->setParent(&host);
    PromptSheet* sheet = findAndReplace();
    // Replacing this would beep, through an editor that is gone by then.
    type(sheet->field(0), "Nowhere");
    tab.reset();
    click(sheet->button(0));
    EXPECT_EQ(beeps, 0);
}

TEST_F(PromptsFixture, CreateLinkSetsOrRemovesTheLinkOfTheText) {
    Document doc;
    const std::u16string words = u"Docs";
    const NodeID text = add(doc, NodeKind::text, "Docs", &words);
    open(std::move(doc));
    editor().select(std::vector<NodeID>{text});
    auto link = [&] { return (*node(text).text)->styleAt(0).link; };

    PromptSheet* sheet = prompts::createLink(*tab);
    EXPECT_EQ(sheet->field(0).text(), "https://");
    EXPECT_EQ(sheet->button(0).title(), "Create link");
    EXPECT_EQ(sheet->button(1).title(), "Remove link");
    type(sheet->field(0), "  https://example.com/docs ");
    click(sheet->button(0));
    EXPECT_EQ(link(), "https://example.com/docs");
    EXPECT_EQ(editor().undoName(), "Create link");

    sheet = prompts::createLink(*tab);
    EXPECT_EQ(sheet->field(0).text(), "https://example.com/docs") << "the current link is proposed";
    type(sheet->field(0), "https://other.example");
    click(sheet->button(1));
    EXPECT_EQ(link(), std::nullopt) << "Remove link, whatever the field holds";
    EXPECT_EQ(editor().undoName(), "Remove link");

    sheet = prompts::createLink(*tab);
    type(sheet->field(0), "https://example.com");
    click(sheet->button(0));
    ASSERT_EQ(link(), "https://example.com");
    sheet = prompts::createLink(*tab);
    type(sheet->field(0), "");
    click(sheet->button(0));
    EXPECT_EQ(link(), std::nullopt) << "an empty address removes the link";

    const std::size_t before = steps();
    sheet = prompts::createLink(*tab);
    click(sheet->button(2)); // Cancel
    EXPECT_EQ(steps(), before);
}

TEST_F(PromptsFixture, OffsetReadsTheTypedDistance) {
    struct Case {
        const char* typed;
        bool roundCorners;
        std::optional<Rect> bounds; // none: nothing changes
    };
    const Case cases[] = {
        {"2,5", true, Rect{{-2.5, -2.5}, {45, 45}}},
        {"-4", true, Rect{{4, 4}, {32, 32}}},
        {"5", false, Rect{{-5, -5}, {50, 50}}},
        {"0", true, std::nullopt},
        {"abc", true, std::nullopt},
        {"inf", true, std::nullopt},
        {"nan", true, std::nullopt},
        {"1e300", true, std::nullopt},
    };
    for (const Case& c : cases) {
        Document doc;
        const NodeID box = add(doc, NodeKind::rectangle, "Box");
        open(std::move(doc));
        editor().select(std::vector<NodeID>{box});
        PromptSheet* sheet = prompts::offsetVector(*tab);
        EXPECT_EQ(sheet->field(0).text(), "10");
        EXPECT_EQ(sheet->check(0).isOn(), true);
        type(sheet->field(0), c.typed);
        if (!c.roundCorners)
            click(sheet->check(0));
        click(sheet->button(0));
        if (!c.bounds) {
            EXPECT_EQ(steps(), 0u) << c.typed;
            continue;
        }
        EXPECT_EQ(editor().undoName(), "Offset vector") << c.typed;
        const Rect bounds = editor().document().absoluteBounds(box);
        EXPECT_NEAR(bounds.minX(), c.bounds->minX(), 1e-6) << c.typed;
        EXPECT_NEAR(bounds.width(), c.bounds->width(), 1e-6) << c.typed;
        // Mitred corners keep the square's four corners; round ones add arcs.
        const std::size_t corners = node(box).vector ? (*node(box).vector)->vertices.size() : 0;
        if (!c.roundCorners) {
            EXPECT_EQ(corners, 4u) << c.typed;
        } else if (c.typed[0] != '-') {
            EXPECT_GT(corners, 4u) << c.typed;
        }
    }
}

TEST_F(PromptsFixture, NudgeFieldsAreSavedEachOnItsOwn) {
    QTemporaryDir dir;
    SettingsStore store((dir.path() + "/settings.ini").toStdString());
    Preferences preferences(store);
    struct Case {
        const char* small;
        const char* big;
        double expectedSmall;
        double expectedBig;
    };
    const Case cases[] = {
        {"2", "0", 2, 10},       {"0,5", "12,5", 0.5, 12.5}, {"-1", "20", 0.5, 20},
        {"inf", "nan", 0.5, 20}, {"x", "1e999", 0.5, 20},    {"3", "30", 3, 30},
    };
    for (const Case& c : cases) {
        PromptSheet* sheet = prompts::nudgeAmount(preferences, nullptr);
        EXPECT_EQ(sheet->windowTitle(), "Nudge amount");
        EXPECT_EQ(sheet->field(0).text().toStdString(), prompts::nudgeText(preferences.smallNudge()));
        EXPECT_EQ(sheet->field(1).text().toStdString(), prompts::nudgeText(preferences.bigNudge()));
        type(sheet->field(0), c.small);
        type(sheet->field(1), c.big);
        click(sheet->button(0));
        EXPECT_EQ(preferences.smallNudge(), c.expectedSmall) << c.small;
        EXPECT_EQ(preferences.bigNudge(), c.expectedBig) << c.big;
    }
    PromptSheet* sheet = prompts::nudgeAmount(preferences, nullptr);
    type(sheet->field(0), "7");
    click(sheet->button(1)); // Cancel
    EXPECT_EQ(preferences.smallNudge(), 3);
}

TEST(PromptSheetTest, PickAnswersTheButtonAndTheSelectedRow) {
    std::vector<std::pair<int, int>> answers;
    auto record = [&](int button, int row) { answers.emplace_back(button, row); };
    PromptSheet* sheet =
        PromptSheet::pick(nullptr, "Pick", "", {"One", "Two", "Three"}, {"Open", "Copy"}, record);
    ASSERT_TRUE(sheet->list());
    EXPECT_EQ(sheet->list()->currentRow(), 0);
    QTest::keyClick(sheet->list(), Qt::Key_Down);
    click(sheet->button(1));
    PromptSheet* cancelled = PromptSheet::pick(nullptr, "Pick", "", {"One"}, {"Open"}, record);
    click(cancelled->button(1));
    PromptSheet* empty = PromptSheet::pick(nullptr, "Pick", "", {}, {"Open"}, record);
    click(empty->button(0));
    EXPECT_EQ(answers, (std::vector<std::pair<int, int>>{{1, 1}}));
}

} // namespace
} // namespace pelto
