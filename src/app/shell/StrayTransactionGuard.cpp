#include "app/shell/StrayTransactionGuard.h"

#include "editor/Editor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace pelto {

StrayTransactionGuard::StrayTransactionGuard(std::function<std::vector<Editor*>()> editors, QObject* parent)
    : QObject(parent), editors_(std::move(editors)) {}

bool StrayTransactionGuard::commitsBefore(int eventType, int key, bool mouseButtonHeld, bool isMenu) {
    switch (eventType) {
    case QEvent::MouseButtonPress:
        return true;
    case QEvent::KeyPress:
        return key != Qt::Key_Escape && !mouseButtonHeld;
    case QEvent::Show:
        return isMenu;
    default:
        return false;
    }
}

bool StrayTransactionGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress && type != QEvent::Show)
        return false;
    // One press reaches the window, the widget and maybe its parents: committing is idempotent.
    int key = 0;
    if (type == QEvent::KeyPress)
        key = static_cast<QKeyEvent*>(event)->key();
    if (type == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button != Qt::LeftButton && button != Qt::RightButton)
            return false;
    }
    const bool held = QGuiApplication::mouseButtons() != Qt::NoButton;
    if (commitsBefore(type, key, held, qobject_cast<QMenu*>(watched) != nullptr)) {
        for (Editor* editor : editors_())
            editor->closeStrayTransaction();
    }
    return false;
}

} // namespace pelto
