#include "app/windows/CanvasKeyHandback.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace pelto {

namespace {

bool isTextEntry(const QWidget& widget) {
    return qobject_cast<const QLineEdit*>(&widget) != nullptr ||
           qobject_cast<const QTextEdit*>(&widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr;
}

bool endsEntry(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier &&
           (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape);
}

} // namespace

CanvasKeyHandback::CanvasKeyHandback(QWidget& canvas, const std::vector<QWidget*>& panels)
    : canvas_(&canvas) {
    for (QWidget* panel : panels)
        if (panel != nullptr)
            panels_.emplace_back(panel);
    // Key presses travel from the focused widget up through its parents while none takes them; the
    // application's filter sees every step, so a key no panel control took reaches the panel itself.
    qApp->installEventFilter(this);
}

CanvasKeyHandback::~CanvasKeyHandback() {
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
}

bool CanvasKeyHandback::isPanel(const QWidget& widget) const {
    return std::any_of(panels_.begin(), panels_.end(),
                       [&](const QPointer<QWidget>& p) { return p.data() == &widget; });
}

bool CanvasKeyHandback::inPanels(const QWidget& widget) const {
    return std::any_of(panels_.begin(), panels_.end(), [&](const QPointer<QWidget>& p) {
        return p && (p.data() == &widget || p->isAncestorOf(&widget));
    });
}

bool CanvasKeyHandback::passesKeysFrom(const QWidget& widget) const {
    return &widget == canvas_.data() || inPanels(widget);
}

bool CanvasKeyHandback::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || canvas_ == nullptr || !canvas_->isVisible())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != canvas_->window() || !inPanels(*widget))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (isTextEntry(*widget)) {
        if (!endsEntry(*key))
            return false;
        // The field commits or cancels first; then the canvas takes the keys, unless the field
        // moved the focus elsewhere itself.
        QTimer::singleShot(0, canvas_, [canvas = canvas_, field = QPointer<QWidget>(widget)] {
            // Still in the field, or on no field at all (a field rebuilt by its own commit is gone,
            // a cancel may drop the focus): the canvas takes it. A move to another field stays.
            const QWidget* focus = QApplication::focusWidget();
            if (canvas && (focus == nullptr || focus == field.data() || !isTextEntry(*focus)))
                canvas->setFocus(Qt::OtherFocusReason);
        });
        return false;
    }
    if (!isPanel(*widget))
        return false;
    // A field's own Return or Escape that it let pass on ends here: the canvas takes the focus, not
    // the key.
    if (const QWidget* focus = QApplication::focusWidget(); focus != nullptr && isTextEntry(*focus))
        return endsEntry(*key);
    // No control of the panel took the key: it is the canvas's (a tool key, an arrow nudge).
    canvas_->setFocus(Qt::OtherFocusReason);
    QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                        key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                        static_cast<quint16>(key->count()));
    QCoreApplication::sendEvent(canvas_, &forwarded);
    return true;
}

} // namespace pelto
