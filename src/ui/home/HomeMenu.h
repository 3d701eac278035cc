#pragma once

// Home's menus, built anew on every click from a list of plain items in which an absent item stands
// for a separator. Leading, repeated and trailing separators are dropped.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;
class QPoint;

namespace pelto::HomeMenu {

struct Item {
    std::string title;
    bool checked = false;
    bool enabled = true;
    std::function<void()> action;
};
using Entries = std::vector<std::optional<Item>>;

/// The entries with separators only between items, never two together.
[[nodiscard]] Entries cleaned(const Entries& entries);
/// A menu of the cleaned entries, owned by `parent`, deleted when it closes.
[[nodiscard]] QMenu* make(const Entries& entries, QWidget* parent);
/// Opens the entries as a menu at `global` (screen coordinates) without waiting for it to close.
void popUp(const Entries& entries, QWidget* owner, const QPoint& global);

/// The titles of the cleaned entries, "-" for a separator; disabled items end in " (off)" and checked
/// ones in " (on)" (tests).
[[nodiscard]] std::vector<std::string> describe(const Entries& entries);

} // namespace pelto::HomeMenu
