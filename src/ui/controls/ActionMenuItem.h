#pragma once

// A menu action that runs one closure when it is triggered, for menus described as values (DarkMenu)
// rather than wired to slots. An item may carry a key hint, shown beside its title in the
// platform's form ("Ctrl+Shift+H"), and is made enabled or not; a disabled item runs nothing.

#include <QAction>

#include <functional>

namespace pelto {

class ActionMenuItem final : public QAction {
    Q_OBJECT
public:
    ActionMenuItem(const QString& title, std::function<void()> handler, QObject* parent = nullptr);
    /// With the key hint `key` (one character, "\b" for Backspace; empty for none) under `modifiers`.
    ActionMenuItem(const QString& title, const QString& key, Qt::KeyboardModifiers modifiers, bool enabled,
                   std::function<void()> handler, QObject* parent = nullptr);

    /// Runs the handler; what triggering the action does.
    void run();

private:
    std::function<void()> handler_;
};

} // namespace pelto
