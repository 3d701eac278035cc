#pragma once

// Reading menus as data: the text dump of "--dump-menus", the list of actionable entries the
// palettes and the keyboard-shortcut list show, and the display form of a shortcut ("⇧⌘S").
//
//     std::cout << MenuWalker::dump(*bar.menu(), 0);
//     for (const MenuWalker::Entry& e : MenuWalker::entries(menu, {}, false)) ...

#include <string>
#include <vector>

class QAction;
class QMenu;

namespace pelto::MenuWalker {

/// One actionable item: its title, the titles of its enclosing menus joined by " › ", its shortcut in
/// display form (empty when none), its state when walked, and the item itself.
struct Entry {
    std::string title;
    std::string path;
    std::string shortcut;
    bool enabled = true;
    bool checked = false;
    QAction* item = nullptr;
    /// Runs the item, as choosing it from its menu would; nothing when the item is no longer in a menu.
    void run() const;
};

/// Validates `menu`, then one line per item, two spaces of indent per level: "────" for a separator,
/// "(hidden) " title, two spaces and shortcut for hidden and alias items, else a check column, the
/// title, "    [shortcut]", "    (disabled)" and "  ›" with the submenu's lines below.
[[nodiscard]] std::string dump(QMenu& menu, int indent);
/// Validates `menu` and lists its actionable items in order, submenus flattened with their titles
/// appended to `path`; separators and alias twins are left out, hidden items unless `includeHidden`.
[[nodiscard]] std::vector<Entry> entries(QMenu& menu, const std::vector<std::string>& path,
                                         bool includeHidden);
/// The shortcut of an item in display form: "⌃", "⌥", "⇧", "⌘" (for Meta, Alt, Shift, Ctrl) followed by
/// the key's glyph; empty when it has none.
[[nodiscard]] std::string shortcut(const QAction& item);

} // namespace pelto::MenuWalker
