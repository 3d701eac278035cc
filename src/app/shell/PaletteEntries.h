#pragma once

// The menu commands as the palettes list them. They are read from a new popup main menu, so they
// hold the seven document menus, the preferences and Help, never the "Actions…" items, the
// application menu's other items or the Window menu; enabled state and check marks are those of the
// front document when the list is made.
//
//     PaletteEntries list = paletteEntries(MenuBar::buildPopupMenu(hooks));
//     for (const SearchItem& item : actionSearchItems(list)) ...
//
// Main thread only.

#include "app/shell/MenuWalker.h"
#include "ui/controls/SearchItem.h"

#include <memory>
#include <vector>

class QMenu;

namespace pelto {

struct PaletteEntries {
    /// The menu the entries' items live in; it lives as long as the entries or any item made from them.
    std::shared_ptr<QMenu> menu;
    std::vector<MenuWalker::Entry> entries;
};

/// For each top-level item of `popup` with a submenu, in order, the entries of that submenu (hidden
/// commands included, alias twins not) with the item's title as the first step of their path. An
/// entry without a title, or with a path and title listed before, is left out.
[[nodiscard]] PaletteEntries paletteEntries(std::unique_ptr<QMenu> popup);

/// One item of the search palette's Actions tab per entry, in order: id "action-" and the entry's
/// position counted from 0, the path as group and detail, the entry's title, shortcut and enabled
/// state; running it runs the entry's menu item.
[[nodiscard]] std::vector<SearchItem> actionSearchItems(const PaletteEntries& list);

} // namespace pelto
