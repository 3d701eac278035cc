#include "app/shell/TypingObserver.h"

#include "editor/EditorClock.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace pelto::TypingObserver {

namespace {

struct State {
    std::shared_ptr<EditorClock> clock;
    std::optional<double> lastTyping;
    bool following = false;
    QMetaObject::Connection fieldConnection;
};

State& state() {
    static State s;
    return s;
}

void follow(QWidget* now) {
    State& s = state();
    QObject::disconnect(s.fieldConnection);
    s.fieldConnection = {};
    if (auto* line = qobject_cast<QLineEdit*>(now))
        s.fieldConnection = QObject::connect(line, &QLineEdit::textEdited, line, [] { noteTyping(); });
    else if (auto* text = qobject_cast<QTextEdit*>(now))
        s.fieldConnection = QObject::connect(text, &QTextEdit::textChanged, text, [] { noteTyping(); });
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(now))
        s.fieldConnection =
            QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [] { noteTyping(); });
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(now))
        if (QLineEdit* field = spin->findChild<QLineEdit*>())
            s.fieldConnection = QObject::connect(field, &QLineEdit::textEdited, field, [] { noteTyping(); });
}

} // namespace

void install(std::shared_ptr<EditorClock> clock) {
    State& s = state();
    s.clock = std::move(clock);
    if (s.following || !qApp)
        return;
    s.following = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) { follow(now); });
    follow(QApplication::focusWidget());
}

std::optional<double> lastTyping() {
    return state().lastTyping;
}

void noteTyping() {
    State& s = state();
    if (!s.clock)
        s.clock = EditorClock::system();
    s.lastTyping = s.clock->now();
}

QWidget* focusedTextWidget() {
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus))
        return focus;
    return nullptr;
}

bool typingIsNewer(std::optional<double> undoDate) {
    if (QApplication::activeWindow() && !focusedTextWidget())
        return false;
    const std::optional<double> typed = state().lastTyping;
    return typed && (!undoDate || *typed > *undoDate);
}

} // namespace pelto::TypingObserver
