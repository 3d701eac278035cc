// The canvas's input: mouse, wheel, pinch and keys sent with QTest through the window's routing
// reach the interaction and the editor, and the document, selection and viewport change as a person
// at the canvas expects.

#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/CanvasSession.h"
#include "app/canvas/CanvasView.h"

#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"
#include "services/Preferences.h"
#include "services/SettingsStore.h"
#include "ui/controls/InlineTextFields.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace pelto::canvasinputtest {

using namespace canvastest;

struct Session : CanvasSession {
    std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
    NodeID page;
    NodeID frame;  ///< "Screen", (100, 100) 300 × 200
    NodeID box;    ///< (500, 100) 40 × 30
    NodeID other;  ///< (600, 100) 40 × 30
    NodeID frame2; ///< "Second", (100, 400) 200 × 100
    NodeID text;   ///< "Note", (500, 300) 200 × 40

    Session() {
        Document doc;
        page = doc.pages().front();
        frame = doc.create(NodeKind::frame, "Screen", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(100, 100);
            n.size = {300, 200};
        });
        box = addRectangle(doc, page, {{500, 100}, {40, 30}});
        other = addRectangle(doc, page, {{600, 100}, {40, 30}});
        frame2 = doc.create(NodeKind::frame, "Second", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(100, 400);
            n.size = {200, 100};
        });
        text = doc.create(NodeKind::text, "Note", page, std::nullopt, [](Node& n) {
            n.transform = AffineTransform::translation(500, 300);
            n.size = {200, 40};
            TextData t = n.text ? **n.text : TextData();
            t.characters = u"Hello";
            t.autoResize = TextAutoResize::none;
            n.text = Cow<TextData>(t);
        });
        open(std::move(doc), renderer, {});
    }
    [[nodiscard]] Node node(NodeID id) const { return *editor->document().node(id); }
    [[nodiscard]] Rect bounds(NodeID id) const { return editor->document().absoluteBounds(id); }
    [[nodiscard]] std::u16string characters(NodeID id) const { return (*node(id).text)->characters; }
    /// Clicks well apart in time, so no two make a double click.
    void click(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(view.get(), Qt::LeftButton, modifiers, at);
        settle();
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(view.get(), Qt::LeftButton, modifiers, from);
        for (int i = 1; i <= 4; ++i) {
            const QPoint step = from + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, step, view->mapToGlobal(step), Qt::NoButton, Qt::LeftButton,
                             modifiers);
            QApplication::sendEvent(view.get(), &move);
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, modifiers, to);
        settle();
    }
    void key(int k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(view.get(), static_cast<Qt::Key>(k), modifiers);
        settle();
    }
    void type(char c, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(view.get(), c, modifiers);
        settle();
    }
    void wheel(QPoint at, QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers modifiers = {}) {
        QWheelEvent event(at, view->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
        settle();
    }
};

TEST(CanvasInput, ADragWithTheRectangleToolMakesARectangle) {
    Session s;
    s.type('r');
    ASSERT_EQ(s.editor->tool(), Tool::rectangle);
    const auto before = s.editor->document().children(s.page).size();
    s.drag({200, 560}, {320, 640});
    const auto& children = s.editor->document().children(s.page);
    ASSERT_EQ(children.size(), before + 1);
    const NodeID made = children.back();
    EXPECT_EQ(s.node(made).kind, NodeKind::rectangle);
    const Rect r = s.bounds(made);
    EXPECT_DOUBLE_EQ(r.minX(), 200);
    EXPECT_DOUBLE_EQ(r.minY(), 560);
    EXPECT_DOUBLE_EQ(r.width(), 120);
    EXPECT_DOUBLE_EQ(r.height(), 80);
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{made});
    EXPECT_TRUE(s.editor->canUndo());
}

TEST(CanvasInput, AClickSelectsAndShiftClickExtends) {
    Session s;
    s.click({520, 115});
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.box});
    s.click({620, 115}, Qt::ShiftModifier);
    EXPECT_EQ(s.editor->selection(), (std::vector<NodeID>{s.box, s.other}));
    s.click({850, 650});
    EXPECT_TRUE(s.editor->selection().empty());
}

TEST(CanvasInput, ADragWithTheMoveToolMovesTheLayer) {
    Session s;
    s.drag({520, 115}, {560, 135});
    EXPECT_EQ(s.bounds(s.box).origin, (Point{540, 120}));
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.box});
}

TEST(CanvasInput, ArrowsNudgeResizeOrScroll) {
    Session s;
    // Nothing selected: the view moves toward the arrow, 40 points or 200 with shift.
    s.key(Qt::Key_Left);
    EXPECT_EQ(s.editor->viewport().origin, (Point{-40, 0}));
    s.key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(s.editor->viewport().origin, (Point{-40, 200}));
    s.editor->setViewport({1, {0, 0}});

    s.editor->select(s.box);
    struct Case {
        const char* label;
        int key;
        Qt::KeyboardModifiers modifiers;
        Rect expected;
    };
    const Case cases[] = {
        {"right nudges by the small step", Qt::Key_Right, {}, {{501, 100}, {40, 30}}},
        {"shift-down by the big one", Qt::Key_Down, Qt::ShiftModifier, {{501, 110}, {40, 30}}},
        {"up", Qt::Key_Up, {}, {{501, 109}, {40, 30}}},
        {"ctrl-right widens", Qt::Key_Right, Qt::ControlModifier, {{501, 109}, {41, 30}}},
        {"ctrl-shift-down heightens by the big step",
         Qt::Key_Down,
         Qt::ControlModifier | Qt::ShiftModifier,
         {{501, 109}, {41, 40}}},
        {"ctrl-left narrows", Qt::Key_Left, Qt::ControlModifier, {{501, 109}, {40, 40}}},
    };
    for (const Case& c : cases) {
        s.key(c.key, c.modifiers);
        EXPECT_EQ(s.bounds(s.box), c.expected) << c.label;
    }
    EXPECT_EQ(s.editor->viewport().origin, (Point{0, 0})) << "with a selection the view stays";

    s.view->inputPreferences.smallNudge = 8;
    s.key(Qt::Key_Left);
    EXPECT_EQ(s.bounds(s.box).origin, (Point{493, 109}));
}

TEST(CanvasInput, TheWheelPansAndZoomsAboutThePointer) {
    Session s;
    const double lines = QApplication::wheelScrollLines();
    // A notched wheel pans by ten points a line; a touchpad's pixels pan as they are.
    s.wheel({300, 300}, {0, -120});
    EXPECT_DOUBLE_EQ(s.editor->viewport().origin.y, 10 * lines);
    s.wheel({300, 300}, {0, 0}, {7, -5});
    EXPECT_DOUBLE_EQ(s.editor->viewport().origin.x, -7);
    EXPECT_DOUBLE_EQ(s.editor->viewport().origin.y, 10 * lines + 5);
    // Shift turns a vertical wheel sideways.
    s.editor->setViewport({1, {0, 0}});
    s.wheel({300, 300}, {0, -120}, {}, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(s.editor->viewport().origin.x, 10 * lines);
    EXPECT_DOUBLE_EQ(s.editor->viewport().origin.y, 0);

    // Ctrl zooms by e^(0.08 per line) and keeps the page point under the pointer in place.
    s.editor->setViewport({1, {0, 0}});
    const QPoint at{250, 180};
    const Point pageBefore = s.editor->viewport().toPage(Point{250, 180});
    s.wheel(at, {0, 120}, {}, Qt::ControlModifier);
    EXPECT_NEAR(s.editor->viewport().zoom, std::exp(0.08 * lines), 1e-9);
    const Point pageAfter = s.editor->viewport().toPage(Point{250, 180});
    EXPECT_NEAR(pageAfter.x, pageBefore.x, 1e-9);
    EXPECT_NEAR(pageAfter.y, pageBefore.y, 1e-9);

    // With the wheel-zoom preference a notched wheel zooms without a modifier, and a touchpad still
    // pans; inverted, the wheel zooms the other way.
    s.view->inputPreferences.scrollWheelZoom = true;
    s.editor->setViewport({1, {0, 0}});
    s.wheel(at, {0, -120});
    EXPECT_NEAR(s.editor->viewport().zoom, std::exp(-0.08 * lines), 1e-9);
    s.editor->setViewport({1, {0, 0}});
    s.wheel(at, {0, 0}, {0, -20});
    EXPECT_DOUBLE_EQ(s.editor->viewport().zoom, 1);
    EXPECT_DOUBLE_EQ(s.editor->viewport().origin.y, 20);
    s.view->inputPreferences.invertZoomDirection = true;
    s.editor->setViewport({1, {0, 0}});
    s.wheel(at, {0, -120});
    EXPECT_NEAR(s.editor->viewport().zoom, std::exp(0.08 * lines), 1e-9);
}

TEST(CanvasInput, APinchZoomsAboutItsCentre) {
    Session s;
    const QPointingDevice* device = QPointingDevice::primaryPointingDevice();
    const QPointF at(400, 200);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, device, 1, at, s.view->mapToGlobal(at),
                              s.view->mapToGlobal(at), 0.5, QPointF(), 0);
    QApplication::sendEvent(s.view.get(), &pinch);
    EXPECT_DOUBLE_EQ(s.editor->viewport().zoom, 1.5);
    EXPECT_NEAR(s.editor->viewport().toPage(Point{400, 200}).x, 400, 1e-9);
}

TEST(CanvasInput, SpaceHeldPansWithADrag) {
    Session s;
    QTest::keyPress(s.view.get(), Qt::Key_Space);
    EXPECT_TRUE(s.interaction->spaceDown());
    // Auto-repeat keeps it held; the release lets go.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(s.view.get(), &repeat);
    s.drag({400, 400}, {450, 420});
    EXPECT_EQ(s.editor->viewport().origin, (Point{-50, -20}));
    EXPECT_TRUE(s.editor->selection().empty());
    QTest::keyRelease(s.view.get(), Qt::Key_Space);
    EXPECT_FALSE(s.interaction->spaceDown());
}

TEST(CanvasInput, LetterKeysChooseTools) {
    Session s;
    struct Case {
        char c;
        Qt::KeyboardModifiers modifiers;
        Tool tool;
    };
    const Case cases[] = {
        {'r', {}, Tool::rectangle},
        {'k', {}, Tool::scale},
        {'h', {}, Tool::hand},
        {'f', {}, Tool::frame},
        {'o', {}, Tool::ellipse},
        {'a', {}, Tool::frame},
        {'s', {}, Tool::slice},
        {'l', {}, Tool::line},
        {'p', {}, Tool::pen},
        {'t', {}, Tool::text},
        {'c', {}, Tool::comment},
        {'S', Qt::ShiftModifier, Tool::section},
        {'L', Qt::ShiftModifier, Tool::arrow},
        {'P', Qt::ShiftModifier, Tool::pencil},
        {'v', {}, Tool::move},
    };
    for (const Case& c : cases) {
        s.type(c.c, c.modifiers);
        EXPECT_EQ(s.editor->tool(), c.tool) << c.c;
    }
    s.type('R', Qt::ShiftModifier);
    EXPECT_TRUE(s.editor->showRulers());
    s.type('R', Qt::ShiftModifier);
    EXPECT_FALSE(s.editor->showRulers());
}

TEST(CanvasInput, DigitsTypeTheOpacity) {
    Session s;
    s.editor->select(s.box);
    struct Case {
        const char* label;
        std::vector<std::pair<char, double>> keys; ///< key, then seconds to wait after it
        double opacity;
    };
    const Case cases[] = {
        {"1 gives 10 %", {{'1', 1}}, 0.1},
        {"0 gives 100 %", {{'0', 1}}, 1},
        {"5 then 5 quickly gives 55 %", {{'5', 0.3}, {'5', 1}}, 0.55},
        {"0 then 5 quickly gives 5 %", {{'0', 0.3}, {'5', 1}}, 0.05},
        {"5, a pause, 5 gives 50 %", {{'5', 0.7}, {'5', 1}}, 0.5},
        {"a third quick digit starts a new pair", {{'2', 0.1}, {'5', 0.1}, {'7', 1}}, 0.7},
    };
    for (const Case& c : cases) {
        for (const auto& [k, wait] : c.keys) {
            s.type(k);
            s.clock->advance(wait);
        }
        EXPECT_DOUBLE_EQ(s.node(s.box).opacity, c.opacity) << c.label;
    }
    s.view->inputPreferences.useNumberKeysForOpacity = false;
    s.type('3');
    EXPECT_DOUBLE_EQ(s.node(s.box).opacity, 0.7) << "off by preference";
}

TEST(CanvasInput, ShiftOneAndBangFitEverything) {
    for (const auto& [c, modifiers] : {std::pair{'1', Qt::ShiftModifier}, std::pair{'!', Qt::NoModifier}}) {
        Session s;
        s.editor->select(s.box);
        s.editor->setViewport({4, {1000, 1000}});
        s.type(c, modifiers);
        EXPECT_LE(s.editor->viewport().zoom, 1) << c;
        EXPECT_DOUBLE_EQ(s.node(s.box).opacity, 1) << c << " is no opacity digit";
        const Rect shown = s.editor->viewport().toPage(Rect{{0, 0}, {900, 700}});
        const Rect all = s.editor->document().absoluteBounds(
            std::vector<NodeID>{s.frame, s.box, s.other, s.frame2, s.text});
        EXPECT_LE(shown.minX(), all.minX()) << c;
        EXPECT_GE(shown.maxX(), all.maxX()) << c;
    }
}

TEST(CanvasInput, NWalksTheFramesAndWraps) {
    Session s;
    s.type('n');
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.frame}) << "nothing selected: the first frame";
    s.type('N', Qt::ShiftModifier);
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.frame2}) << "shift wraps to the last";
    s.type('n');
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.frame}) << "and forward wraps to the first";
}

TEST(CanvasInput, TabReturnBackslashAndShiftAReachTheSelectionCommands) {
    Session s;
    std::vector<NodeID> kids;
    s.editor->perform("Children", [&](Document& d) {
        for (int i = 0; i < 3; ++i) {
            kids.push_back(addRectangle(d, s.frame, {{20.0 + 60 * i, 20}, {40, 40}}));
        }
    });
    const auto only = [](NodeID id) { return std::vector<NodeID>{id}; };
    s.editor->select(kids[1]);
    s.key(Qt::Key_Tab);
    const std::vector<NodeID> next = s.editor->selection();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NE(next, only(kids[1])) << "Tab goes to a sibling";
    EXPECT_EQ(s.editor->document().node(next[0])->parent, s.frame);
    s.key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(s.editor->selection(), only(kids[1])) << "Shift-Tab comes back";
    s.key(Qt::Key_Tab);
    s.key(Qt::Key_Tab);
    s.key(Qt::Key_Tab);
    EXPECT_EQ(s.editor->selection(), only(kids[1])) << "three siblings: three Tabs wrap around";
    EXPECT_TRUE(s.view->hasFocus()) << "Tab never moves the focus away from the canvas";

    s.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(s.editor->selection(), only(s.frame)) << "Shift-Return selects the parent";
    s.editor->select(kids[0]);
    s.type('\\');
    EXPECT_EQ(s.editor->selection(), only(s.frame)) << "backslash selects the parent";

    ASSERT_FALSE(s.node(s.frame).isAutoLayout());
    s.type('A', Qt::ShiftModifier);
    EXPECT_TRUE(s.node(s.frame).isAutoLayout()) << "Shift-A adds auto layout to the selected frame";
    EXPECT_EQ(s.editor->undoName(), "Add auto layout");
}

TEST(CanvasInput, ZoomKeysStepByPowersOfTwoAboutTheSelectionByPreference) {
    Session s;
    s.editor->select(s.box); // centre (520, 115)
    s.type('=');
    EXPECT_EQ(s.editor->viewport(), (Viewport{2, {520 - 450 / 2.0, 115 - 350 / 2.0}}));
    s.type('-');
    s.type('-');
    EXPECT_DOUBLE_EQ(s.editor->viewport().zoom, 0.5);

    s.editor->setViewport({1, {0, 0}});
    s.view->inputPreferences.keyboardZoomsIntoSelection = false;
    s.type('=');
    EXPECT_EQ(s.editor->viewport(), (Viewport{2, {225, 175}})) << "about the middle of the view";
}

TEST(CanvasInput, ThePreferencesServiceFeedsTheCanvas) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings.ini").toStdString());
    using S = Preferences::Switch;
    {
        Preferences stored(store);
        stored.set(S::useNumberKeysForOpacity, false);
        stored.setSmallNudge(3);
    }
    auto prefs = std::make_unique<Preferences>(store);
    Session s;
    s.view->followPreferences(*prefs);
    EXPECT_FALSE(s.view->inputPreferences.useNumberKeysForOpacity) << "read when followed";
    EXPECT_DOUBLE_EQ(s.view->inputPreferences.smallNudge, 3);
    EXPECT_TRUE(s.view->inputPreferences.keyboardZoomsIntoSelection);

    struct Case {
        S which;
        bool CanvasView::InputPreferences::*field;
    };
    const Case cases[] = {
        {S::scrollWheelZoom, &CanvasView::InputPreferences::scrollWheelZoom},
        {S::invertZoomDirection, &CanvasView::InputPreferences::invertZoomDirection},
        {S::ctrlClickOpensContextMenu, &CanvasView::InputPreferences::ctrlClickOpensContextMenu},
        {S::highlightLayersOnHover, &CanvasView::InputPreferences::highlightLayersOnHover},
        {S::keyboardZoomsIntoSelection, &CanvasView::InputPreferences::keyboardZoomsIntoSelection},
        {S::useNumberKeysForOpacity, &CanvasView::InputPreferences::useNumberKeysForOpacity},
    };
    for (const Case& c : cases) {
        const bool flipped = !prefs->value(c.which);
        prefs->set(c.which, flipped);
        EXPECT_EQ(s.view->inputPreferences.*c.field, flipped) << toString(c.which);
    }
    prefs->setBigNudge(25);
    s.editor->select(s.box);
    s.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(s.bounds(s.box).origin, (Point{525, 100})) << "a changed nudge reaches the arrow keys";

    // Once the preferences are gone the canvas keeps what it had.
    prefs.reset();
    s.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(s.bounds(s.box).origin, (Point{550, 100}));
}

TEST(CanvasInput, APressOrAPlainEscapeStopsFollowing) {
    Session s;
    s.editor->select(s.box);
    s.editor->presence().setFollowing(7);
    s.key(Qt::Key_Escape);
    EXPECT_FALSE(s.editor->presence().following().has_value());
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.box}) << "that escape does nothing else";
    s.editor->presence().setFollowing(7);
    s.click({850, 650});
    EXPECT_FALSE(s.editor->presence().following().has_value());
}

TEST(CanvasInput, DeleteRemovesTheSelectionAndEscapeClimbs) {
    Session s;
    s.click({520, 115});
    s.key(Qt::Key_Backspace);
    EXPECT_EQ(s.editor->document().find(s.box), nullptr);
    s.click({620, 115});
    s.key(Qt::Key_Escape);
    EXPECT_TRUE(s.editor->selection().empty());
}

TEST(CanvasInput, AKeyTheCanvasDoesNotUseGoesToItsParent) {
    Session s;
    QWidget parent;
    struct Catcher : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            keys += e->type() == QEvent::KeyPress;
            return false;
        }
    } catcher;
    s.view->setParent(&parent);
    parent.installEventFilter(&catcher);
    parent.show();
    s.view->show();
    s.view->setFocus();
    s.type('z');
    EXPECT_EQ(catcher.keys, 1);
    s.type('j', Qt::ControlModifier); // no command of the canvas (Ctrl-X would be Cut)
    EXPECT_EQ(catcher.keys, 2);
    s.type('r');
    EXPECT_EQ(catcher.keys, 2);
    s.view->setParent(nullptr);
}

TEST(CanvasInput, RightClickSelectsTheLayerUnderItFirst) {
    Session s;
    std::vector<std::pair<Point, bool>> asked;
    s.view->onContextMenu = [&](Point page, bool onEmpty, QPoint) { asked.push_back({page, onEmpty}); };
    s.editor->select(s.other);
    QTest::mouseClick(s.view.get(), Qt::RightButton, {}, {520, 115});
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.box});
    s.editor->select(std::vector<NodeID>{s.box, s.other});
    QTest::mouseClick(s.view.get(), Qt::RightButton, {}, {620, 115});
    EXPECT_EQ(s.editor->selection(), (std::vector<NodeID>{s.box, s.other})) << "a selected layer keeps it";
    QTest::mouseClick(s.view.get(), Qt::RightButton, {}, {850, 650});
    EXPECT_EQ(s.editor->selection(), (std::vector<NodeID>{s.box, s.other})) << "empty canvas keeps it";
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], (std::pair{Point{520, 115}, false}));
    EXPECT_EQ(asked[2], (std::pair{Point{850, 650}, true}));
    // Meta-click (control) opens it only by preference.
    s.click({850, 650});
    s.click({520, 115}, Qt::MetaModifier);
    EXPECT_EQ(asked.size(), 3u);
    s.view->inputPreferences.ctrlClickOpensContextMenu = true;
    s.click({620, 115}, Qt::MetaModifier);
    EXPECT_EQ(asked.size(), 4u);
}

// ---- Text

struct TextSession : Session {
    TextSession() {
        editor->select(text);
        key(Qt::Key_Return); // opens the layer with all its text selected
        EXPECT_TRUE(interaction->textEdit().has_value());
    }
    QVariant query(Qt::InputMethodQuery q) const { return view->inputMethodQuery(q); }
};

TEST(CanvasTextInput, TypingEditsTheLayerAndEscapeEndsKeepingIt) {
    TextSession s;
    QTest::keyClicks(s.view.get(), "Hi");
    s.key(Qt::Key_Return);
    QTest::keyClicks(s.view.get(), "yo");
    s.key(Qt::Key_Backspace);
    s.key(Qt::Key_Left, Qt::ShiftModifier);
    s.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(s.characters(s.text), u"Hi\ny");
    EXPECT_EQ(s.query(Qt::ImCurrentSelection).toString(), "\ny") << "a backward selection";
    EXPECT_EQ(s.query(Qt::ImCursorPosition).toInt(), 2);
    EXPECT_EQ(s.query(Qt::ImAnchorPosition).toInt(), 4);
    s.type('r'); // a letter is text, not the rectangle tool
    EXPECT_EQ(s.characters(s.text), u"Hir");
    EXPECT_EQ(s.editor->tool(), Tool::move);
    s.key(Qt::Key_Escape);
    EXPECT_FALSE(s.interaction->textEdit().has_value());
    EXPECT_EQ(s.characters(s.text), u"Hir");
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.text});
}

// A key's text may hold characters beyond U+FFFF (two UTF-16 units each) or several characters.
TEST(CanvasTextInput, KeysTypeTheirWholeTextBeyondTheBasicPlane) {
    struct Case {
        const char* name;
        std::u16string typed;
        std::u16string expected; ///< the layer's text after the key
    };
    const Case cases[] = {
        {"an emoji", u"\U0001F44B", u"\U0001F44B"},
        {"a character of the second plane", u"\U0002000B", u"\U0002000B"},
        {"a flag of two such characters", u"\U0001F1EB\U0001F1EE", u"\U0001F1EB\U0001F1EE"},
        {"letters then an emoji", u"\u00FC\u00EF \U0001F44B", u"\u00FC\u00EF \U0001F44B"},
        {"a control character types nothing", u"\u0001", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextSession s;
        s.key(Qt::Key_Backspace); // the selected text goes
        QTest::sendKeyEvent(QTest::Press, s.view.get(), Qt::Key_unknown, QString::fromStdU16String(c.typed),
                            Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, s.view.get(), Qt::Key_unknown, QString::fromStdU16String(c.typed),
                            Qt::NoModifier);
        EXPECT_EQ(s.characters(s.text), c.expected);
        EXPECT_TRUE(s.interaction->textEdit().has_value());
    }
}

TEST(CanvasTextInput, TheInputMethodComposesThenCommits) {
    TextSession s;
    EXPECT_TRUE(s.query(Qt::ImEnabled).toBool());
    const auto send = [&](const QString& preedit, const QString& commit) {
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QApplication::sendEvent(s.view.get(), &event);
        s.settle();
    };
    send("ka", {});
    EXPECT_EQ(s.characters(s.text), u"ka");
    EXPECT_TRUE(s.interaction->textEdit()->marked.has_value());
    send(QString::fromUtf16(u"\u304B"), {});
    EXPECT_EQ(s.characters(s.text), u"\u304B");
    send({}, QString::fromUtf16(u"\u6F22"));
    EXPECT_EQ(s.characters(s.text), u"\u6F22");
    EXPECT_FALSE(s.interaction->textEdit()->marked.has_value());
    send("x", {});
    send({}, {}); // the composition is dropped
    EXPECT_EQ(s.characters(s.text), u"\u6F22");
    EXPECT_FALSE(s.interaction->textEdit()->marked.has_value());

    // The text around the caret is clipped to the text; the caret rectangle is in view points.
    EXPECT_EQ(s.query(Qt::ImTextBeforeCursor).toString(), QString::fromUtf16(u"\u6F22"));
    EXPECT_EQ(s.query(Qt::ImTextAfterCursor).toString(), "");
    const QRectF caret = s.query(Qt::ImCursorRectangle).toRectF();
    EXPECT_GE(caret.left(), 500);
    EXPECT_LE(caret.right(), 700);
    EXPECT_GE(caret.top(), 300);

    s.key(Qt::Key_Escape);
    EXPECT_FALSE(s.query(Qt::ImEnabled).toBool());
}

// ---- Renaming a frame on its label

struct RenameSession : Session {
    QPoint label() const {
        const Rect r = view->overlay().labelHits().front().rect;
        return {static_cast<int>(r.midX()), static_cast<int>(r.midY())};
    }
    void doubleClickLabel() {
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, label());
        settle();
    }
};

TEST(CanvasLabelRename, ADoubleClickOnALabelRenamesItsFrame) {
    RenameSession s;
    ASSERT_FALSE(s.view->overlay().labelHits().empty());
    ASSERT_EQ(s.view->overlay().labelHits().front().node, s.frame);
    s.doubleClickLabel();
    ASSERT_NE(s.view->renameField(), nullptr);
    EXPECT_EQ(s.view->renameField()->text(), "Screen");
    EXPECT_EQ(s.view->overlay().hiddenLabel, s.frame);
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.frame});
    EXPECT_FALSE(s.editor->canUndo()) << "the double click moved nothing";

    QTest::keyClicks(s.view->renameField(), "  Home ");
    QTest::keyClick(s.view->renameField(), Qt::Key_Return);
    s.settle();
    EXPECT_EQ(s.node(s.frame).name, "Home");
    EXPECT_EQ(s.view->renameField(), nullptr);
    EXPECT_FALSE(s.view->overlay().hiddenLabel.has_value());
    EXPECT_TRUE(s.view->hasFocus());
    s.editor->undo();
    EXPECT_EQ(s.node(s.frame).name, "Screen") << "one step";
}

TEST(CanvasLabelRename, EscCancelsAndTheSameOrAnEmptyNameAddsNoStep) {
    struct Case {
        const char* label;
        const char* typed;
        int key;
    };
    const Case cases[] = {
        {"escape", "Other", Qt::Key_Escape},
        {"the same name", "Screen", Qt::Key_Return},
        {"an empty name", "", Qt::Key_Tab},
    };
    for (const Case& c : cases) {
        RenameSession s;
        s.doubleClickLabel();
        ASSERT_NE(s.view->renameField(), nullptr) << c.label;
        QTest::keyClick(s.view->renameField(), Qt::Key_Backspace);
        QTest::keyClicks(s.view->renameField(), c.typed);
        QTest::keyClick(s.view->renameField(), static_cast<Qt::Key>(c.key));
        s.settle();
        EXPECT_EQ(s.view->renameField(), nullptr) << c.label;
        EXPECT_EQ(s.node(s.frame).name, "Screen") << c.label;
        EXPECT_FALSE(s.editor->canUndo()) << c.label;
    }
}

TEST(CanvasLabelRename, AClickOutsideCommitsAndStillClicks) {
    RenameSession s;
    s.doubleClickLabel();
    ASSERT_NE(s.view->renameField(), nullptr);
    QTest::keyClicks(s.view->renameField(), "Start");
    s.click({520, 115});
    EXPECT_EQ(s.view->renameField(), nullptr);
    EXPECT_EQ(s.node(s.frame).name, "Start");
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.box}) << "the click selected the box";

    // A single click on a label selects its frame and does not rename.
    s.click(s.label());
    EXPECT_EQ(s.view->renameField(), nullptr);
    EXPECT_EQ(s.editor->selection(), std::vector<NodeID>{s.frame});
}

} // namespace pelto::canvasinputtest
