#include "ui/controls/ActionMenuItem.h"

namespace pelto {

ActionMenuItem::ActionMenuItem(const QString& title, std::function<void()> handler, QObject* parent)
    : QAction(title, parent), handler_(std::move(handler)) {
    connect(this, &QAction::triggered, this, &ActionMenuItem::run);
}

void ActionMenuItem::run() {
    if (handler_) {
        handler_();
    }
}

} // namespace pelto
