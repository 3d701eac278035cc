// Overlay form fields: the key table (arrows, Return, Tab, Esc inside and outside overlays), the bound
// text, focus reports and automatic focus one turn late, the form box's focus border; and the text
// input with its box and clear button.

#include "ui/controls/FormTextField.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/OverlayManager.h"
#include "ui/controls/TextInput.h"

#include "editor/EditorClock.h"
#include "ui/foundation/DSColor.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace formtextfieldtest {

using namespace pelto;

/// A window with an overlay holding one FormTextField and, below it, another field for Tab to reach.
struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    OverlayManager manager{clock};
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Open"), &window);
    OverlayHost* host = new OverlayHost(manager, *button, 240, OverlayPlacement::below);
    FormTextField* field = nullptr;
    FormTextField* next = nullptr;
    QString bound;
    std::vector<QString> log;

    Fixture() {
        window.setGeometry(0, 0, 600, 400);
        window.setFocusPolicy(Qt::StrongFocus);
        button->setGeometry(20, 20, 80, 24);
        host->content = [this] {
            auto content = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(content.get());
            field = new FormTextField;
            next = new FormTextField;
            layout->addWidget(field);
            layout->addWidget(next);
            field->setBoundText(QStringLiteral("Blue"));
            bound = QStringLiteral("Blue");
            field->onChange = [this](const QString& text) {
                bound = text;
                log.push_back("change " + text);
            };
            return content;
        };
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        host->setPresented(true);
        field->setFocus();
        QCoreApplication::sendPostedEvents();
    }
    [[nodiscard]] bool isOpen() const {
        return host->controller() != nullptr && host->controller()->isOpen();
    }
};

TEST(FormTextField, ArrowsMoveTheListAndNeverTheCaret) {
    Fixture f;
    f.field->onMove = [&f](int step) { f.log.push_back(QString::number(step)); };
    f.field->setCursorPosition(2);
    QTest::keyClick(f.field, Qt::Key_Up);
    QTest::keyClick(f.field, Qt::Key_Down);
    QTest::keyClick(f.field, Qt::Key_Down);
    EXPECT_EQ(f.log, (std::vector<QString>{"-1", "1", "1"}));
    EXPECT_EQ(f.field->cursorPosition(), 2);
}

TEST(FormTextField, ReturnSubmitsTheTextAsTyped) {
    Fixture f;
    f.field->onSubmit = [&f] { f.log.push_back("submit " + f.bound); };
    f.field->selectAll();
    QTest::keyClicks(f.field, QStringLiteral("Red"));
    QTest::keyClick(f.field, Qt::Key_Return);
    EXPECT_EQ(f.log.back(), QStringLiteral("submit Red"));
    // A text the binding has not seen (set without a typed change) is reported before the submit.
    f.log.clear();
    f.field->QLineEdit::setText(QStringLiteral("Green"));
    QTest::keyClick(f.field, Qt::Key_Enter);
    EXPECT_EQ(f.log, (std::vector<QString>{"change Green", "submit Green"}));
    EXPECT_TRUE(f.isOpen());
}

TEST(FormTextField, TabAsksTheCallerFirstAndFallsBackToTheFocusMove) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool handled;
        const char* expected;
        bool focusMoves;
    };
    const Case cases[] = {
        {"Tab, handled", Qt::NoModifier, true, "tab false", false},
        {"shift-Tab, handled", Qt::ShiftModifier, true, "tab true", false},
        {"Tab, not handled", Qt::NoModifier, false, "tab false", true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.field->onTab = [&f, &c](bool backward) {
            f.log.push_back(backward ? "tab true" : "tab false");
            return c.handled;
        };
        ASSERT_TRUE(f.field->hasFocus()) << c.name;
        QTest::keyClick(f.field, Qt::Key_Tab, c.modifiers);
        ASSERT_FALSE(f.log.empty()) << c.name;
        EXPECT_EQ(f.log.back(), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(f.next->hasFocus(), c.focusMoves) << c.name;
    }
}

TEST(FormTextField, EscIsTheFieldsWhileItHasACancel) {
    struct Case {
        const char* name;
        std::optional<bool> cancelAnswers; // none: no onCancel
        bool staysOpen;
    };
    const Case cases[] = {
        {"a cancel that deals with it", true, true},
        {"a cancel that does not: the overlay closes", false, false},
        {"no cancel: the overlay manager closes it", std::nullopt, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        int cancels = 0;
        if (c.cancelAnswers) {
            f.field->onCancel = [&cancels, &c] {
                ++cancels;
                return *c.cancelAnswers;
            };
        }
        QTest::keyClick(f.field, Qt::Key_Escape);
        EXPECT_EQ(f.isOpen(), c.staysOpen) << c.name;
        EXPECT_EQ(cancels, c.cancelAnswers ? 1 : 0) << c.name;
    }
}

TEST(FormTextField, EscOutsideAnOverlayGoesOnWhenTheCancelDeclines) {
    QWidget window;
    auto* field = new FormTextField(&window);
    window.show();
    field->onCancel = [] { return false; };
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &esc);
    EXPECT_FALSE(esc.isAccepted()) << "left to the widgets around it";
}

TEST(FormTextField, TheBoundTextMovesTheCaretToItsEndAndTheSameTextChangesNothing) {
    Fixture f;
    f.field->setCursorPosition(1);
    f.field->setBoundText(QStringLiteral("Blue"));
    EXPECT_EQ(f.field->cursorPosition(), 1) << "the text already shown";
    f.field->setBoundText(QStringLiteral("Turquoise"));
    EXPECT_EQ(f.field->text(), QStringLiteral("Turquoise"));
    EXPECT_EQ(f.field->cursorPosition(), 9);
    EXPECT_FALSE(f.field->hasSelectedText());
    EXPECT_TRUE(f.log.empty()) << "a bound text is not reported back";
}

TEST(FormTextField, FocusIsReportedOnTheNextTurn) {
    Fixture f;
    std::vector<bool> reports;
    f.next->onFocus = [&reports](bool focused) { reports.push_back(focused); };
    f.next->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(reports.empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reports, std::vector<bool>{true});
    f.field->setFocus(Qt::MouseFocusReason);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST(FormTextField, AutofocusTakesTheKeyboardOnTheNextTurnUnlessTheFieldLeft) {
    for (const bool leaves : {false, true}) {
        QWidget window;
        window.setFocusPolicy(Qt::StrongFocus);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.setFocus();
        auto* field = new FormTextField(&window);
        field->setAutofocus(true);
        field->show();
        EXPECT_FALSE(field->hasFocus());
        if (leaves) {
            field->hide();
        }
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(field->hasFocus(), !leaves) << "leaves: " << leaves;
    }
}

TEST(FormField, ShowsAnAccentBorderOnlyWhileFocused) {
    QWidget window;
    window.setFocusPolicy(Qt::StrongFocus);
    window.resize(300, 100);
    auto* box = new FormField(&window);
    box->setGeometry(20, 20, 200, FormField::height);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus(); // activation gave the field the focus
    QCoreApplication::sendPostedEvents();
    const auto edge = [box] { return box->grab().toImage().pixelColor(100, 0); };
    const QColor field = DS::Color::field.light();
    EXPECT_EQ(edge().rgb(), field.rgb()) << "no border while unfocused";
    box->field().setFocus();
    EXPECT_FALSE(box->isFocused()) << "one turn behind the focus";
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(box->isFocused());
    EXPECT_EQ(edge().rgb(), DS::Color::accent.light().rgb());
    window.setFocus();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(edge().rgb(), field.rgb());
}

TEST(TextInput, TheClearButtonShowsOnlyWhileThereIsText) {
    QWidget window;
    auto* input = new TextInput(true, &window);
    input->setGeometry(10, 10, 200, TextInput::height);
    int clears = 0;
    input->onClear = [&clears, input] {
        ++clears;
        input->setText(QString());
    };
    window.show();
    input->setText(QString());
    EXPECT_FALSE(input->clearButton().isVisible());
    input->setText(QStringLiteral("Frame"));
    EXPECT_TRUE(input->clearButton().isVisible());
    QTest::mouseClick(&input->clearButton(), Qt::LeftButton);
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(input->clearButton().isVisible());
    EXPECT_EQ(input->field().text(), QString());
}

TEST(TextInput, LiveChangesAreNeverCommittedAgain) {
    for (const bool live : {true, false}) {
        QWidget window;
        window.setFocusPolicy(Qt::StrongFocus);
        auto* input = new TextInput(false, &window);
        input->setGeometry(10, 10, 200, TextInput::height);
        std::vector<QString> changes;
        std::vector<QString> commits;
        if (live) {
            input->field().onChange = [&changes](const QString& t) { changes.push_back(t); };
        }
        input->field().onCommit = [&commits](const QString& t) { commits.push_back(t); };
        input->setText(QStringLiteral("a"));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        input->field().setFocus();
        input->field().end(false);
        QTest::keyClicks(&input->field(), QStringLiteral("bc"));
        QTest::keyClick(&input->field(), Qt::Key_Return);
        QTest::keyClick(&input->field(), Qt::Key_Return);
        if (live) {
            EXPECT_EQ(changes, (std::vector<QString>{"ab", "abc"}));
            EXPECT_TRUE(commits.empty());
        } else {
            EXPECT_EQ(commits, std::vector<QString>{"abc"}) << "one commit per changed proposal";
        }
    }
}

TEST(TextInput, ABoxedInputRingsWhileFocused) {
    QWidget window;
    window.setFocusPolicy(Qt::StrongFocus);
    window.resize(300, 100);
    auto* input = new TextInput(true, &window);
    input->setGeometry(20, 20, 200, TextInput::height);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus(); // activation gave the field the focus
    EXPECT_EQ(input->field().x(), TextInput::boxPadding);
    const auto edge = [input] { return input->grab().toImage().pixelColor(100, TextInput::height - 1); };
    EXPECT_EQ(edge().rgb(), DS::Color::field.light().rgb());
    input->field().setFocus();
    EXPECT_TRUE(input->isFocused());
    EXPECT_EQ(edge().rgb(), DS::Color::accent.light().rgb());
}

} // namespace formtextfieldtest
