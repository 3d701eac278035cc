#include "ui/home/HomeMenu.h"

#include <QMenu>
#include <QWidget>

namespace pelto {

HomeMenu::Entries HomeMenu::cleaned(const Entries& entries) {
    Entries out;
    for (const auto& entry : entries) {
        if (!entry) {
            if (!out.empty() && out.back()) {
                out.push_back(std::nullopt);
            }
            continue;
        }
        out.push_back(entry);
    }
    if (!out.empty() && !out.back()) {
        out.pop_back();
    }
    return out;
}

QMenu* HomeMenu::make(const Entries& entries, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& entry : cleaned(entries)) {
        if (!entry) {
            menu->addSeparator();
            continue;
        }
        // An "&" in a title is a character, never a keyboard mark.
        QAction* action = menu->addAction(
            QString::fromStdString(entry->title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setEnabled(entry->enabled);
        if (entry->checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (entry->enabled && entry->action) {
            // Queued, so the menu has closed before an action opens a dialog or rebuilds the view.
            QObject::connect(action, &QAction::triggered, menu, [run = entry->action] {
                QMetaObject::invokeMethod(QCoreApplication::instance(), run, Qt::QueuedConnection);
            });
        }
    }
    return menu;
}

void HomeMenu::popUp(const Entries& entries, QWidget* owner, const QPoint& global) {
    if (cleaned(entries).empty()) {
        return;
    }
    make(entries, owner)->popup(global);
}

std::vector<std::string> HomeMenu::describe(const Entries& entries) {
    std::vector<std::string> out;
    for (const auto& entry : cleaned(entries)) {
        if (!entry) {
            out.emplace_back("-");
            continue;
        }
        out.push_back(entry->title + (entry->enabled ? "" : " (off)") + (entry->checked ? " (on)" : ""));
    }
    return out;
}

} // namespace pelto
