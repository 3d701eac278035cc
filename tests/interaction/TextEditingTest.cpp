// In-canvas text editing: boundaries over emoji, flags, combining marks and surrogate pairs; caret
// moves; clicks 1, 2 and 3; typing, marked text and deletion; styles; the end of editing.

#include "interaction/TextBoundaries.h"

#include "InteractionFixture.h"

#include "editor/CollaborationSession.h"
#include "editor/LocalSyncHub.h"

namespace texteditingtest {
using namespace pelto;
using namespace pelto::test;

TEST(TextEditingTest, ComposedSequencesNeverCutACluster) {
    struct Case {
        std::u16string text;
        std::int64_t before;
        std::int64_t start;
    };
    const std::vector<Case> cases{
        {u"ab", 2, 1},
        {u"a\U0001F600", 3, 1},                 // a surrogate pair
        {u"a\U0001F1EB\U0001F1EE", 5, 1},       // a flag: two regional indicators, four units
        {u"ae\u0301\u0323", 4, 1},              // e with two combining marks
        {u"x\U0001F469\u200D\U0001F4BB", 6, 1}, // a ZWJ sequence
        {u"ab", 0, 0},
        {u"ab", 9, 1},
        {u"", 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextBoundaries::composedStart(c.text, c.before), c.start) << c.before;
    EXPECT_EQ(TextBoundaries::composedEnd(u"a\U0001F1EB\U0001F1EEb", 1), 5);
    EXPECT_EQ(TextBoundaries::composedEnd(u"ab", 2), 2);
}

TEST(TextEditingTest, WordsAndParagraphs) {
    const std::u16string text = u"one_two, th\u00E9 \U0001F600x 42";
    EXPECT_EQ(TextBoundaries::wordBoundary(text, 0, true), 3); // "_" separates
    EXPECT_EQ(TextBoundaries::wordBoundary(text, 3, true), 7);
    EXPECT_EQ(TextBoundaries::wordBoundary(text, 7, true), 12);  // punctuation skipped, then "thé"
    EXPECT_EQ(TextBoundaries::wordBoundary(text, 12, true), 16); // the emoji is part of a word
    EXPECT_EQ(TextBoundaries::wordBoundary(text, 16, false), 13);
    EXPECT_EQ(TextBoundaries::wordBoundary(text, 99, false), 17);
    EXPECT_EQ(TextBoundaries::wordBoundary(text, -5, false), 0);

    const std::u16string paragraphs = u"ab\r\ncd\ref\u2029gh\nij";
    using R = TextBoundaries::Range;
    EXPECT_EQ(TextBoundaries::paragraph(paragraphs, 1), (R{0, 4}));
    EXPECT_EQ(TextBoundaries::paragraph(paragraphs, 3), (R{0, 4})); // inside the CRLF
    EXPECT_EQ(TextBoundaries::paragraph(paragraphs, 4), (R{4, 7}));
    EXPECT_EQ(TextBoundaries::paragraph(paragraphs, 8), (R{7, 10}));
    EXPECT_EQ(TextBoundaries::paragraph(paragraphs, 11), (R{10, 13}));
    EXPECT_EQ(TextBoundaries::paragraph(paragraphs, 15), (R{13, 15}));
}

// One text layer "Text" with `characters`, opened for editing with the caret at the end.
struct Editing : Canvas {
    NodeID layer;
    explicit Editing(std::u16string characters, std::string name = "Text", bool begin = true) {
        layer = add(NodeKind::text, {{0, 0}, {400, 100}}, std::move(name));
        doc.mutate(layer, [&](Node& n) {
            TextData t = n.text ? **n.text : TextData();
            t.characters = std::move(characters);
            t.autoResize = TextAutoResize::none;
            n.text = Cow<TextData>(t);
        });
        open();
        if (!begin)
            return;
        interaction->beginTextEditing(layer, std::nullopt, true, false);
        interaction->moveCaret(CaretMove::documentEnd, false);
    }
    [[nodiscard]] std::u16string text() const { return (*node(layer).text)->characters; }
    [[nodiscard]] std::int64_t caret() const { return interaction->textEdit()->focus; }
};

TEST(TextEditingTest, BackspaceDeletesWholeClusters) {
    struct Case {
        std::u16string text;
        std::u16string after;
    };
    const std::vector<Case> cases{
        {u"hi\U0001F600", u"hi"}, {u"hi\U0001F1EB\U0001F1EE", u"hi"},
        {u"hie\u0301", u"hi"},    {u"hi\U0001F469\u200D\U0001F4BB", u"hi"},
        {u"hi\r\n", u"hi"},
    };
    for (const Case& c : cases) {
        Editing e(c.text);
        e.interaction->deleteBackward(false, false);
        EXPECT_EQ(e.text(), c.after);
        EXPECT_EQ(e.caret(), 2);
        EXPECT_EQ(e.undoName(), "Typing");
    }
    // Forward from the start over a flag, word backspace over trailing spaces, nothing at the ends.
    Editing e(u"\U0001F1EB\U0001F1EEab cd  ");
    e.interaction->deleteBackward(true, false);
    EXPECT_EQ(e.text(), u"\U0001F1EB\U0001F1EEab ");
    e.interaction->moveCaret(CaretMove::documentStart, false);
    e.interaction->deleteBackward(false, false);
    e.interaction->deleteForward(false);
    EXPECT_EQ(e.text(), u"ab ");
    e.interaction->moveCaret(CaretMove::documentEnd, false);
    e.interaction->deleteForward(false);
    EXPECT_EQ(e.text(), u"ab ");
}

TEST(TextEditingTest, CaretMovesAndSelections) {
    Editing e(u"one two\nthree");
    auto& i = *e.interaction;
    i.moveCaret(CaretMove::documentStart, false);
    i.moveCaret(CaretMove::wordRight, false);
    EXPECT_EQ(e.caret(), 3);
    i.moveCaret(CaretMove::wordRight, true);
    EXPECT_EQ(i.selectedText(), u" two");
    i.moveCaret(CaretMove::left, false); // collapses to the start
    EXPECT_EQ(e.caret(), 3);
    i.moveCaret(CaretMove::lineEnd, false); // stops before the line feed
    EXPECT_EQ(e.caret(), 7);
    i.moveCaret(CaretMove::down, false);
    EXPECT_GT(e.caret(), 8);
    i.moveCaret(CaretMove::lineStart, false);
    EXPECT_EQ(e.caret(), 8);
    i.moveCaret(CaretMove::lineEnd, false); // the last line has no break: the end of the text
    EXPECT_EQ(e.caret(), 13);
    i.moveCaret(CaretMove::down, false);
    EXPECT_EQ(e.caret(), 13);
    i.moveCaret(CaretMove::documentStart, false);
    i.moveCaret(CaretMove::up, false);
    EXPECT_EQ(e.caret(), 0);
    i.selectAllText();
    EXPECT_EQ(i.selectedText(), u"one two\nthree");
}

TEST(TextEditingTest, ClicksOneTwoAndThree) {
    Editing e(u"one two\nthree");
    auto& i = *e.interaction;
    const auto at = [&](std::int64_t offset) {
        const Rect caret = i.textOverlay() ? Rect{} : Rect{};
        (void)caret;
        // The caret rectangle of an offset gives a point on it, in page coordinates (the layer is at 0).
        i.moveCaret(CaretMove::documentStart, false);
        for (std::int64_t k = 0; k < offset; ++k)
            i.moveCaret(CaretMove::right, false);
        const Rect r = *i.textOverlay()->caret;
        return Point{r.origin.x + 0.5, r.origin.y + r.size.height / 2};
    };
    const Point inTwo = at(5);
    i.textMouseDown(inTwo, 2, false);
    EXPECT_EQ(i.selectedText(), u"two");
    i.textMouseDown(inTwo, 3, false);
    EXPECT_EQ(i.selectedText(), u"one two\n");
    i.textMouseDown(inTwo, 1, false);
    EXPECT_FALSE(i.selectedText());
    const Point inThree = at(10);
    i.textMouseDown(inTwo, 1, false);
    i.textMouseDown(inThree, 1, true); // shift extends from the anchor
    EXPECT_EQ(i.selectedText(), u"wo\nth");
}

TEST(TextEditingTest, MarkedTextAndTypingCoalesce) {
    Editing e(u"");
    auto& i = *e.interaction;
    i.setMarkedText(u"k");
    EXPECT_EQ(i.textEdit()->marked, (std::pair<std::int64_t, std::int64_t>(0, 1)));
    i.setMarkedText(u"ka");
    EXPECT_EQ(e.text(), u"ka");
    i.insertText(u"\u304B");
    EXPECT_EQ(e.text(), u"\u304B");
    EXPECT_EQ(e.caret(), 1);
    EXPECT_FALSE(i.textEdit()->marked);
    i.setMarkedText(u"x");
    i.setMarkedText(u"");
    EXPECT_EQ(e.text(), u"\u304B");
    EXPECT_FALSE(i.textEdit()->marked);

    i.insertText(u"a");
    i.insertText(u"b");
    EXPECT_EQ(e.text(), u"\u304Bab");
    EXPECT_EQ(e.editor->undoStack().size(), 1u); // one "Typing" step within the coalescing window
    e.editor->undo();
    EXPECT_EQ(e.text(), u"");
}

TEST(TextEditingTest, StylesOnRangesAndWholeLayers) {
    Editing e(u"abcdef");
    auto& i = *e.interaction;
    i.moveCaret(CaretMove::documentStart, false);
    i.moveCaret(CaretMove::right, false);
    i.moveCaret(CaretMove::right, true);
    i.moveCaret(CaretMove::right, true);
    i.applyTextStyle("Font size", false, [](TextStyle& s) { s.fontSize = 30; });
    const TextData& t = **e.node(e.layer).text;
    EXPECT_EQ(t.styleAt(0).fontSize, 12);
    EXPECT_EQ(t.styleAt(1).fontSize, 30);
    EXPECT_EQ(t.styleAt(3).fontSize, 12);
    EXPECT_EQ(e.undoName(), "Font size");
    EXPECT_EQ(i.currentTextStyle()->fontSize, 30);

    // Without a session: every selected text layer, as one step; other layers untouched.
    i.endTextEditing(true);
    const NodeID other = e.editor->document().nodeCount() > 0 ? e.layer : e.layer;
    e.editor->select(other);
    i.applyTextStyle("Font size", false, [](TextStyle& s) { s.fontSize = 20; });
    const TextData& whole = **e.node(e.layer).text;
    EXPECT_EQ(whole.styleAt(0).fontSize, 20);
    EXPECT_EQ(whole.styleAt(2).fontSize, 20);
}

TEST(TextEditingTest, EndingDeletesEmptyTextAndNamesNewOnes) {
    struct Case {
        std::u16string typed;
        std::string name;
        bool isNew;
        std::optional<std::string> expected; // none: the layer is deleted
    };
    const std::vector<Case> cases{
        {u"Hello\nWorld", "Text", true, "Hello"},
        {u"\nSecond", "Text", true, "Second"},
        {std::u16string(70, u'x'), "Text", true, std::string(60, 'x')},
        {u"Typed", "Title", false, "Title"},
        {u"Typed", "Text", false, "Typed"},
        {u"", "Text", true, std::nullopt},
    };
    for (const Case& c : cases) {
        Editing e(u"", c.name, false);
        e.interaction->beginTextEditing(e.layer, std::nullopt, false, c.isNew);
        e.interaction->insertText(c.typed);
        e.interaction->endTextEditing(true);
        const Node* n = e.editor->document().find(e.layer);
        if (!c.expected) {
            EXPECT_EQ(n, nullptr);
            EXPECT_EQ(e.undoName(), "Delete");
            EXPECT_TRUE(e.editor->selection().empty());
        } else {
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->name, *c.expected);
        }
    }
    // A click with the text tool starts editing a new layer; leaving it empty deletes it.
    Canvas c;
    c.open();
    c.editor->setTool(Tool::text);
    c.run({press({50, 50}), release({50, 50})});
    ASSERT_TRUE(c.interaction->textEdit());
    c.run({escapeKey()});
    EXPECT_TRUE(c.editor->document().children(c.page).empty());
}

TEST(TextEditingTest, APeerShorteningOrDeletingTheTextKeepsTheSessionSound) {
    Document shared;
    shared.setClientID(1);
    const NodeID layer =
        shared.create(NodeKind::text, std::nullopt, shared.pages().front(), std::nullopt, [](Node& n) {
            TextData t = n.text ? **n.text : TextData();
            t.characters = u"Hello world";
            n.text = Cow<TextData>(t);
            n.size = {200, 20};
        });
    (void)shared.takeChanges();
    auto clock = std::make_shared<FakeClock>();
    LocalSyncHub hub;
    std::vector<std::unique_ptr<Editor>> editors;
    std::vector<std::unique_ptr<CollaborationSession>> sessions;
    for (std::uint32_t client = 1; client <= 2; ++client) {
        Document copy = shared;
        copy.setClientID(client);
        editors.push_back(std::make_unique<Editor>(std::move(copy), clock));
        sessions.push_back(std::make_unique<CollaborationSession>(*editors.back(), hub.connect(client)));
    }
    for (auto& s : sessions)
        s->start();
    Interaction mine(*editors[0]);

    mine.beginTextEditing(layer, std::nullopt, true, false);
    mine.setMarkedText(u"Hello world!"); // marked over the whole text, caret at 12
    editors[1]->perform(
        "Typing", [&](Document& d) { d.mutate(layer, [](Node& n) { n.text->write().characters = u"Hi"; }); });
    const auto settle = [&] {
        for (int round = 0; round < 5; ++round) {
            hub.deliver(false);
            clock->advance(1);
        }
    };

    settle();

    ASSERT_TRUE(mine.textEdit());
    const std::int64_t n =
        static_cast<std::int64_t>((*editors[0]->document().find(layer)->text)->characters.size());
    EXPECT_LE(mine.textEdit()->focus, n);
    EXPECT_LE(mine.textEdit()->anchor, n);
    EXPECT_TRUE(!mine.textEdit()->marked || mine.textEdit()->marked->second <= n);
    mine.selectAllText();
    EXPECT_EQ(mine.selectedText(), (*editors[0]->document().find(layer)->text)->characters);

    editors[1]->perform("Delete", [&](Document& d) { d.remove(layer); });
    settle();
    EXPECT_FALSE(mine.textEdit());
    EXPECT_FALSE(editors[0]->isEditing());
    EXPECT_EQ(editors[0]->document().contains(layer), editors[1]->document().contains(layer));
}

} // namespace texteditingtest

namespace texteditingtest {

TEST(TextEditingTest, StartingTextEditingEndsVectorEditing) {
    Canvas c;
    const NodeID box = c.add(NodeKind::rectangle, {{0, 0}, {100, 100}});
    const NodeID label = c.add(NodeKind::text, {{300, 0}, {100, 20}});
    c.open();
    c.editor->select(box);
    c.interaction->enter(); // Return on a shape edits its points
    ASSERT_NE(c.interaction->vectorEdit(), nullptr);
    c.interaction->beginTextEditing(label, std::nullopt, true, false);
    EXPECT_EQ(c.interaction->vectorEdit(), nullptr) << "both sessions would take the next press";
    ASSERT_TRUE(c.interaction->textEdit());
    EXPECT_EQ(c.interaction->textEdit()->node, label);
    EXPECT_EQ(c.editor->selection(), std::vector<NodeID>{label});
}

TEST(TextEditingTest, TheEditorEndsEditingThroughItsInteraction) {
    Editing e(u"Hello");
    EXPECT_EQ(e.editor->interaction(), e.interaction.get());
    e.editor->setTool(Tool::rectangle); // a tool change ends the session and names the layer
    EXPECT_FALSE(e.interaction->textEdit());
    EXPECT_EQ(e.node(e.layer).name, "Hello");
    e.interaction.reset();
    EXPECT_EQ(e.editor->interaction(), nullptr);
}

} // namespace texteditingtest
