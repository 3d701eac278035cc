// One-line text entry: the key table (Return, Esc, Tab, arrows), commits only of changed proposals,
// reading-order focus moves, and Esc inside an overlay.

#include "ui/controls/FieldTextField.h"
#include "ui/controls/NumberExpression.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayManager.h"

#include "editor/EditorClock.h"
#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include <functional>

namespace fieldtextfieldtest {

using namespace pelto;

struct Fixture {
    QWidget window;
    std::vector<QString> commits;
    int ends = 0;
    int cancels = 0;

    Fixture() {
        window.setGeometry(0, 0, 600, 400);
        window.setFocusPolicy(Qt::StrongFocus);
    }
    FieldTextField* field(QRect geometry, const QString& text = QStringLiteral("12")) {
        auto* f = new FieldTextField(&window);
        f->setGeometry(geometry);
        f->setModelText(text);
        f->onCommit = [this, f](const QString& t) {
            commits.push_back(t);
            // A numeric caller answers with its formatted value.
            if (const auto v = NumberExpression::evaluate(t, f->modelText().toDouble(), QString())) {
                f->setModelText(NumberExpression::format(*v, 2));
            }
        };
        f->onEnd = [this] { ++ends; };
        f->onCancel = [this] { ++cancels; };
        return f;
    }
    void showAndFocus(QWidget* w) {
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        w->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(w->hasFocus());
    }
};

TEST(FieldTextField, ReturnCommitsOnceAndKeepsEditingWithTheTextSelected) {
    Fixture f;
    FieldTextField* field = f.field({20, 20, 120, 24});
    f.showAndFocus(field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2*8+1"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f.commits, std::vector<QString>{QStringLiteral("2*8+1")});
    EXPECT_EQ(field->text(), QStringLiteral("17")) << "the caller's formatted value";
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(f.ends, 1);
    QCoreApplication::sendPostedEvents();
    QTest::qWait(0);
    EXPECT_EQ(field->selectedText(), QStringLiteral("17"));
}

TEST(FieldTextField, AFieldWhoseCommitMovedTheFocusOnShowsNoSelection) {
    // A list rebuilt around a renamed row hands the focus to another row's field during the commit.
    Fixture f;
    FieldTextField* name = f.field({20, 20, 120, 24}, QStringLiteral("Primary"));
    FieldTextField* next = f.field({200, 20, 120, 24}, QStringLiteral("Secondary"));
    name->onCommit = [next](const QString&) { next->setFocus(Qt::OtherFocusReason); };
    f.showAndFocus(name);
    QTest::keyClicks(name, QStringLiteral("Brand"));
    QTest::keyClick(name, Qt::Key_Return);
    QCoreApplication::sendPostedEvents();
    QTest::qWait(0);
    ASSERT_TRUE(next->hasFocus());
    EXPECT_EQ(name->selectedText(), QString()) << "no blue selection left in the field the edit left";
}

TEST(FieldTextField, TheShownTextCommitsNothing) {
    Fixture f;
    FieldTextField* a = f.field({20, 20, 120, 24});
    f.field({200, 20, 120, 24});
    f.showAndFocus(a);
    QTest::keyClick(a, Qt::Key_Return);
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_TRUE(f.commits.empty());
}

TEST(FieldTextField, EscRevertsAndLeavesWithoutCommitting) {
    Fixture f;
    FieldTextField* field = f.field({20, 20, 120, 24});
    f.showAndFocus(field);
    QTest::keyClicks(field, QStringLiteral("99"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(f.cancels, 1);
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(f.commits.empty());
    EXPECT_EQ(f.ends, 0);
}

TEST(FieldTextField, TabFollowsReadingOrderInEightPointRowsAndWraps) {
    Fixture f;
    // Rows by vertical centre in 8-point bands: b and a share a band (centres 32 and 34), so left to
    // right; c is a row below. Hidden, disabled and read-only fields are skipped.
    FieldTextField* a = f.field({300, 22, 100, 24}, QStringLiteral("a"));
    FieldTextField* b = f.field({20, 20, 100, 24}, QStringLiteral("b"));
    FieldTextField* c = f.field({20, 60, 100, 24}, QStringLiteral("c"));
    f.field({200, 20, 50, 24}, QStringLiteral("disabled"))->setEnabled(false);
    f.field({200, 60, 50, 24}, QStringLiteral("read only"))->setReadOnly(true);
    f.field({250, 60, 50, 24}, QStringLiteral("hidden"))->hide();
    f.showAndFocus(b);
    f.ends = 0; // showing the window may have focused another field first
    const auto focused = [] { return qobject_cast<FieldTextField*>(QApplication::focusWidget()); };
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), a);
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), c);
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), b) << "wraps to the first";
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), c) << "and back to the last";
    EXPECT_EQ(f.ends, 4) << "each move ends one edit";
}

TEST(FieldTextField, ArrowsStepByOneAndTenOrMoveTheCaret) {
    Fixture f;
    FieldTextField* field = f.field({20, 20, 120, 24}, QStringLiteral("10"));
    f.showAndFocus(field);
    field->setCursorPosition(1);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->text(), QStringLiteral("10")) << "without steps the arrows are the line edit's own";
    std::vector<double> counts;
    field->onStep = [&counts](double count, const QString& text) -> std::optional<QString> {
        counts.push_back(count);
        return NumberExpression::format(text.toDouble() + count, 2);
    };
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Up, {}},
                                                              {Qt::Key_Down, {}},
                                                              {Qt::Key_Up, Qt::ShiftModifier},
                                                              {Qt::Key_Down, Qt::ShiftModifier}};
    for (const auto& [key, modifiers] : keys) {
        QTest::keyClick(field, key, modifiers);
    }
    EXPECT_EQ(counts, (std::vector<double>{1, -1, 10, -10}));
    EXPECT_EQ(field->text(), QStringLiteral("10"));
    EXPECT_EQ(field->modelText(), QStringLiteral("10"));
    EXPECT_TRUE(f.commits.empty());
}

TEST(FieldTextField, ReportedChangesAreNotCommittedAgain) {
    Fixture f;
    FieldTextField* field = f.field({20, 20, 120, 24}, QString());
    std::vector<QString> changes;
    field->onChange = [&changes](const QString& t) { changes.push_back(t); };
    f.showAndFocus(field);
    QTest::keyClicks(field, QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(changes, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("ab")}));
    EXPECT_TRUE(f.commits.empty());
}

TEST(FieldTextField, AModelChangeWhileTypingReplacesTheTypedText) {
    Fixture f;
    FieldTextField* field = f.field({20, 20, 120, 24});
    f.showAndFocus(field);
    QTest::keyClicks(field, QStringLiteral("4"));
    field->setModelText(QStringLiteral("12")); // unchanged model: the typing stays
    EXPECT_EQ(field->text(), QStringLiteral("4"));
    field->setModelText(QStringLiteral("30"));
    EXPECT_EQ(field->text(), QStringLiteral("30"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("30"));
}

TEST(FieldTextField, AClickThatFocusesSelectsAllAndTheNextPlacesTheCaret) {
    Fixture f;
    FieldTextField* field = f.field({20, 20, 120, 24}, QStringLiteral("Frame 1"));
    auto* other = f.field({200, 20, 120, 24});
    f.showAndFocus(other);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), QStringLiteral("Frame 1"));
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_TRUE(field->selectedText().isEmpty());
}

/// 10,000 code points of words of emoji (two UTF-16 units) and letters carrying combining marks.
QString longText(char16_t first) {
    QString text;
    for (int word = 0; text.size() < 12'000; ++word) {
        text += QString::fromUtf8("\xF0\x9F\x8E\xA8"); // U+1F3A8
        text += QChar(static_cast<char16_t>(first + word % 20));
        text += QChar(0x0301);
        text += QLatin1Char(' ');
    }
    return text;
}

TEST(FieldTextField, ALongTextIsEditedWholeByEveryKeyAndClick) {
    // The field hands Qt only the end of a long text it is not edited inside: every road into the
    // text must still act on all of it.
    const QString model = longText(u'a');
    const QString pasted = longText(u'A');
    struct Case {
        const char* name;
        std::function<void(FieldTextField&)> act;
        std::function<QString()> committed; // what Return then commits; none: nothing
        std::function<QString()> clipboard; // what the clipboard then holds, when checked
    };
    const auto keys = [](std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
        return [list = std::move(list)](FieldTextField& field) {
            for (const auto& [key, modifiers] : list) {
                QTest::keyClick(&field, key, modifiers);
            }
        };
    };
    const QString lastDropped = model.left(model.size() - 1); // the last character is a space
    const Case cases[] = {
        {"copy of the selected text", keys({{Qt::Key_C, Qt::ControlModifier}}), {}, [&] { return model; }},
        {"typing replaces it",
         [](FieldTextField& f) { QTest::keyClicks(&f, QStringLiteral("x")); },
         [] { return QStringLiteral("x"); },
         {}},
        {"a paste replaces it", keys({{Qt::Key_V, Qt::ControlModifier}}), [&] { return pasted; }, {}},
        {"Home, then a letter, puts it first",
         [](FieldTextField& f) {
             QTest::keyClick(&f, Qt::Key_Home);
             QTest::keyClicks(&f, QStringLiteral("x"));
         },
         [&] { return QStringLiteral("x") + model; },
         {}},
        {"End, then Backspace, drops the last character",
         keys({{Qt::Key_End, {}}, {Qt::Key_Backspace, {}}}),
         [&] { return lastDropped; },
         {}},
        {"cut takes it all", keys({{Qt::Key_X, Qt::ControlModifier}}), [] { return QString(); },
         [&] { return model; }},
        {"Backspace empties it", keys({{Qt::Key_Backspace, {}}}), [] { return QString(); }, {}},
        {"undo after typing brings it all back",
         [](FieldTextField& f) {
             QTest::keyClicks(&f, QStringLiteral("xy"));
             QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier);
         },
         {},
         {}},
        {"select all, then copy",
         keys({{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_C, Qt::ControlModifier}}),
         {},
         [&] { return model; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        FieldTextField* field = f.field({20, 20, 160, 24}, model);
        std::vector<QString> changes;
        field->onCommit = [&f, field](const QString& t) {
            f.commits.push_back(t);
            field->setModelText(t);
        };
        f.field({200, 20, 120, 24});
        QGuiApplication::clipboard()->setText(pasted);
        f.showAndFocus(field);
        ASSERT_EQ(field->selectedText(), model);
        c.act(*field);
        if (c.clipboard) {
            EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard());
        }
        QTest::keyClick(field, Qt::Key_Return);
        if (c.committed) {
            EXPECT_EQ(f.commits, std::vector<QString>{c.committed()});
        } else {
            EXPECT_TRUE(f.commits.empty());
        }
        QCoreApplication::sendPostedEvents();
        QTest::qWait(0);
        EXPECT_EQ(field->text(), c.committed ? c.committed() : model);
        EXPECT_EQ(field->selectedText(), field->text()) << "editing goes on with all of it selected";
    }
}

TEST(FieldTextField, ALongTextTakesAClickInsideItAndLeavesWhole) {
    const QString model = longText(u'a');
    Fixture f;
    FieldTextField* field = f.field({20, 20, 160, 24}, model);
    field->onCommit = [&f, field](const QString& t) {
        f.commits.push_back(t);
        field->setModelText(t);
    };
    FieldTextField* other = f.field({200, 20, 120, 24});
    f.showAndFocus(other);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(80, 12));
    EXPECT_EQ(field->selectedText(), model) << "the click that focuses selects it all";
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(80, 12));
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(f.commits.size(), 1u);
    const QString& typed = f.commits.front();
    ASSERT_EQ(typed.size(), model.size() + 1);
    const auto at = typed.indexOf(QLatin1Char('x'));
    ASSERT_GT(at, model.size() / 2) << "the caret went where the click was, near the shown end";
    EXPECT_EQ(typed.left(at) + typed.mid(at + 1), model) << "one letter in, nothing else changed";
    EXPECT_EQ(field->text(), typed);
    EXPECT_TRUE(other->hasFocus());

    // An Esc after typing over it brings the model's whole text back.
    other->setFocus(Qt::OtherFocusReason);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, QStringLiteral("yz"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), typed);
    EXPECT_EQ(f.commits.size(), 1u);
}

TEST(FieldTextField, AFieldAtRestShowsTheStartOfALongTextCutWithAnEllipsis) {
    // A text longer than the field shows its start, cut with "…" like the layer list's names, whenever
    // the field is not being edited, however the text got there and however the edit ended. A one-line
    // editor left to itself keeps its caret (at the end after a new text) in view and shows the tail,
    // cut in half a letter. What shows is exactly what a field holding the shortened text shows, so
    // the text does not move when editing begins.
    const QString longText =
        QStringLiteral("Caf\u00e9 \U0001F680\U0001F389 with e\u0301 and n\u0303 that keeps going");
    const QString clusters = QStringLiteral(
        "Re\u0301sume\u0301 \u0915\u094D\u0937 \U0001F469\u200D\U0001F4BB of a very long name");
    // A property's text can be ten thousand characters long.
    const QString huge = QStringLiteral("Wo\u0301rd \U0001F680 ").repeated(1250);
    using Road = std::function<void(FieldTextField&, FieldTextField&)>;
    const auto typeAtEnd = [](FieldTextField& field) {
        field.setFocus(Qt::MouseFocusReason);
        QTest::keyClick(&field, Qt::Key_End);
        // One key per character as a keyboard gives it, a combining mark among them.
        for (const QString& typed : {QStringLiteral(" "), QStringLiteral("o"), QStringLiteral("n\u0308")}) {
            QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, typed, Qt::NoModifier);
        }
    };
    struct Row {
        const char* road;
        QString before; // what the field holds when the road starts
        QString shown;
        Road run;
    };
    const Row rows[] = {
        {"given while at rest", QString(), longText,
         [&](FieldTextField& field, FieldTextField&) { field.setModelText(longText); }},
        {"given while at rest, clusters of several characters", QString(), clusters,
         [&](FieldTextField& field, FieldTextField&) { field.setModelText(clusters); }},
        {"given while at rest, ten thousand characters", QString(), huge,
         [&](FieldTextField& field, FieldTextField&) { field.setModelText(huge); }},
        {"typed, Return, then a click into another field", longText, longText + QStringLiteral(" on\u0308"),
         [&](FieldTextField& field, FieldTextField& other) {
             typeAtEnd(field);
             QTest::keyClick(&field, Qt::Key_Return);
             QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(10, 12));
         }},
        {"typed, then Tab", longText, longText + QStringLiteral(" on\u0308"),
         [&](FieldTextField& field, FieldTextField&) {
             typeAtEnd(field);
             QTest::keyClick(&field, Qt::Key_Tab);
         }},
        {"typed, then Esc", longText, longText,
         [&](FieldTextField& field, FieldTextField&) {
             typeAtEnd(field);
             QTest::keyClick(&field, Qt::Key_Escape);
         }},
    };
    for (const Row& row : rows) {
        Fixture f;
        FieldTextField* field = f.field({20, 20, 120, 24}, row.before);
        field->onCommit = [field](const QString& typed) { field->setModelText(typed); };
        FieldTextField* other = f.field({200, 20, 120, 24});
        f.showAndFocus(other);
        row.run(*field, *other);
        ASSERT_FALSE(field->hasFocus()) << row.road;
        ASSERT_EQ(field->text(), row.shown) << row.road;
        // The line edit's own text area: the contents less the margins and its 2-pixel inner margin.
        const int room = field->width() - field->textMargins().left() - field->textMargins().right() - 4;
        const QString cut = field->fontMetrics().elidedText(row.shown, Qt::ElideRight, room);
        ASSERT_TRUE(cut.endsWith(QChar(0x2026))) << row.road;
        FieldTextField* shortened = f.field({20, 60, 120, 24}, cut);
        EXPECT_TRUE(field->grab().toImage() == shortened->grab().toImage())
            << row.road << ": the field shows the start of its text, cut with an ellipsis";
    }
}

/// Opens the field's context menu as a right-click does and clicks its item named `name` ("Copy",
/// "Cut", "Delete"); whether it was found and the menu closed.
bool chooseFromContextMenu(FieldTextField& field, const char* name) {
    const QPoint at(40, 12);
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, field.mapToGlobal(at));
    QCoreApplication::sendEvent(&field, &right);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !QTest::qWaitForWindowExposed(menu)) {
        return false;
    }
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) == QLatin1String(name)) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; });
        }
    }
    return false;
}

TEST(FieldTextField, TheContextMenuActsOnTheSelectionItWasOpenedOn) {
    // Closing the menu gives the field its focus back: what was selected when it opened, the whole of
    // a long text or a part of any text, is what its item copies, cuts or deletes.
    const QString longModel = longText(u'a');
    const QString shortModel = QString::fromUtf8("Frame \xF0\x9F\x8E\xA8 te\xCC\x81");
    const QString tail = longModel.right(5); // the last emoji, letter with its mark, and space
    struct Case {
        const char* name;
        QString model;
        int selectBack; // Shift+Left presses after End; 0: all of it stays selected
        const char* item;
        QString clipboard; // what the clipboard then holds
        QString left;      // what the field then holds
    };
    const Case cases[] = {
        {"copy of a long text all selected", longModel, 0, "Copy", longModel, longModel},
        {"cut of a long text all selected", longModel, 0, "Cut", longModel, QString()},
        {"copy of the end of a long text", longModel, 3, "Copy", tail, longModel},
        {"delete of the end of a long text", longModel, 3, "Delete", QStringLiteral("sentinel"),
         longModel.left(longModel.size() - 5)},
        {"delete of the end of a short text", shortModel, 2, "Delete", QStringLiteral("sentinel"),
         shortModel.left(shortModel.size() - 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        FieldTextField* field = f.field({20, 20, 160, 24}, c.model);
        field->onCommit = [&f, field](const QString& t) {
            f.commits.push_back(t);
            field->setModelText(t);
        };
        f.field({200, 20, 120, 24});
        QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
        f.showAndFocus(field);
        if (c.selectBack > 0) {
            QTest::keyClick(field, Qt::Key_End);
            for (int i = 0; i < c.selectBack; ++i) {
                QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
            }
        }
        ASSERT_TRUE(chooseFromContextMenu(*field, c.item));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
        EXPECT_EQ(field->text(), c.left);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(f.commits, c.left == c.model ? std::vector<QString>{} : std::vector<QString>{c.left});
    }
}

TEST(FieldTextField, EscInsideAnOverlayRevertsTheFieldFirst) {
    Fixture f;
    OverlayManager overlays(std::make_shared<FakeClock>());
    auto* anchor = new QWidget(&f.window);
    anchor->setGeometry(20, 20, 80, 24);
    OverlayController overlay(overlays, 240, OverlayPlacement::below);
    auto content = std::make_unique<QWidget>();
    content->setFixedHeight(80);
    auto* field = new FieldTextField(content.get());
    field->setGeometry(10, 10, 120, 24);
    field->setModelText(QStringLiteral("Name"));
    overlay.setContent(std::move(content));
    f.window.show();
    overlay.show(anchor);
    f.showAndFocus(field);
    QTest::keyClicks(field, QStringLiteral("x"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(overlay.isOpen());
    EXPECT_EQ(field->text(), QStringLiteral("Name"));
    QTest::keyClick(&f.window, Qt::Key_Escape);
    EXPECT_FALSE(overlay.isOpen());
}

} // namespace fieldtextfieldtest

namespace fieldtextfieldtest {

TEST(FieldTextFieldPictures, FieldsOnLightAndDarkPanels) {
    QDir().mkpath(QStringLiteral(PELTO_UI_PICTURES));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        QWidget panel;
        panel.setGeometry(0, 0, 260, 90);
        QPalette p = panel.palette();
        p.setColor(QPalette::Window, DS::Color::panel.resolve(appearance));
        p.setColor(QPalette::Text, DS::Color::text.resolve(appearance));
        panel.setPalette(p);
        panel.setAutoFillBackground(true);
        auto* name = new FieldTextField(&panel);
        name->setGeometry(16, 16, 228, 24);
        name->setModelText(QStringLiteral("<i>Frame</i> & 1")); // a name from a document stays plain text
        auto* number = new FieldTextField(&panel);
        number->setGeometry(16, 50, 80, 24);
        number->setModelText(QStringLiteral("12.5"));
        const QImage shot = panel.grab().toImage();
        // Some ink in the text colour where the name is drawn.
        bool ink = false;
        for (int x = 16; x < 120 && !ink; ++x) {
            for (int y = 16; y < 40 && !ink; ++y) {
                const QColor c = shot.pixelColor(x, y);
                ink = std::abs(c.lightness() - DS::Color::text.resolve(appearance).lightness()) < 40;
            }
        }
        EXPECT_TRUE(ink);
        shot.save(
            QStringLiteral(PELTO_UI_PICTURES "/fields-%1.png")
                .arg(appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

} // namespace fieldtextfieldtest
