#pragma once

// Home's menus, built anew on every click from a list of plain items in which an absent item stands
// for a separator. Leading, repeated and trailing separators are dropped. They open as the kit's
// drawn menus (MenuPanel.h), never as the platform's.

#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace pelto {

class EditorClock;

namespace MenuPanel {
class Session;
}

namespace HomeMenu {

struct Item {
    std::string title;
    bool checked = false;
    bool enabled = true;
    std::function<void()> action;
};
using Entries = std::vector<std::optional<Item>>;

/// The entries with separators only between items, never two together.
[[nodiscard]] Entries cleaned(const Entries& entries);
/// A menu of the cleaned entries: the model the drawn menu reads. A disabled item has no action.
[[nodiscard]] std::unique_ptr<QMenu> make(const Entries& entries);

/// The titles of the cleaned entries, "-" for a separator; disabled items end in " (off)" and checked
/// ones in " (on)" (tests).
[[nodiscard]] std::vector<std::string> describe(const Entries& entries);

/// Opens a view's menus in a menu session and keeps the one shown alive until the next one: the
/// session reads the menu while it is open and triggers the chosen item after it closed.
class Presenter {
public:
    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    /// Menus open in `session`; without one, in a session of this presenter on `clock` (the system
    /// clock when none is given).
    void use(MenuPanel::Session* session, std::shared_ptr<EditorClock> clock = nullptr);
    [[nodiscard]] MenuPanel::Session& session();
    /// Opens the entries with their top-left corner at `point` of `view`; nothing for no entries.
    void popUp(const Entries& entries, QWidget* view, QPoint point);
    /// The menu last opened, while it lives (tests).
    [[nodiscard]] QMenu* shown() const { return menu_.get(); }

private:
    MenuPanel::Session* session_ = nullptr;
    std::shared_ptr<EditorClock> clock_;
    std::unique_ptr<MenuPanel::Session> own_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace HomeMenu
} // namespace pelto
