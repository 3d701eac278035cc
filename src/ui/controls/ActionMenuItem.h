#pragma once

// A menu action that runs one closure when it is triggered, for menus described as values (DarkMenu)
// rather than wired to slots.

#include <QAction>

#include <functional>

namespace pelto {

class ActionMenuItem final : public QAction {
    Q_OBJECT
public:
    ActionMenuItem(const QString& title, std::function<void()> handler, QObject* parent = nullptr);

    /// Runs the handler; what triggering the action does.
    void run();

private:
    std::function<void()> handler_;
};

} // namespace pelto
