#include "ui/home/HomeMenu.h"

#include "editor/EditorClock.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/MenuView.h"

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

std::unique_ptr<QMenu> HomeMenu::make(const Entries& entries) {
    auto menu = std::make_unique<QMenu>();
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
            // The menu session triggers the item once its levels have gone, so an action may open a
            // dialog or rebuild the view.
            QObject::connect(action, &QAction::triggered, menu.get(), [run = entry->action] { run(); });
        }
    }
    return menu;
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

HomeMenu::Presenter::Presenter() = default;

HomeMenu::Presenter::~Presenter() {
    // The session may outlive this view: its open levels must not read the menu that goes now.
    MenuPanel::Session* open = session_ ? session_ : own_.get();
    if (menu_ && open && open->isOpen() && open->level(0)->view().menu() == menu_.get()) {
        open->closeAll();
    }
}

void HomeMenu::Presenter::use(MenuPanel::Session* session, std::shared_ptr<EditorClock> clock) {
    session_ = session;
    clock_ = std::move(clock);
}

MenuPanel::Session& HomeMenu::Presenter::session() {
    if (session_) {
        return *session_;
    }
    if (!own_) {
        own_ = std::make_unique<MenuPanel::Session>(clock_ ? clock_ : EditorClock::system());
    }
    return *own_;
}

void HomeMenu::Presenter::popUp(const Entries& entries, QWidget* view, QPoint point) {
    if (cleaned(entries).empty()) {
        return;
    }
    std::unique_ptr<QMenu> menu = make(entries);
    session().popUp(*menu, nullptr, point, view, 0);
    // Replaced only now: opening closed the levels that read the previous menu.
    menu_ = std::move(menu);
}

} // namespace pelto
