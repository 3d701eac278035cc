#include "ui/controls/ActionMenuItem.h"

#include <QKeySequence>

namespace pelto {

ActionMenuItem::ActionMenuItem(const QString& title, std::function<void()> handler, QObject* parent)
    : QAction(title, parent), handler_(std::move(handler)) {
    connect(this, &QAction::triggered, this, &ActionMenuItem::run);
}

ActionMenuItem::ActionMenuItem(const QString& title, const QString& key, Qt::KeyboardModifiers modifiers,
                               bool enabled, std::function<void()> handler, QObject* parent)
    : ActionMenuItem(title, std::move(handler), parent) {
    setEnabled(enabled);
    if (key.isEmpty()) {
        return;
    }
    const int code = key == QStringLiteral("\b") ? static_cast<int>(Qt::Key_Backspace)
                                                 : QKeySequence(key.toUpper())[0].key();
    // A hint only: the menu bar owns the keys, so the item never competes for them.
    setShortcut(QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(code))));
    setShortcutContext(Qt::WidgetShortcut);
}

void ActionMenuItem::run() {
    if (isEnabled() && handler_) {
        handler_();
    }
}

} // namespace pelto
