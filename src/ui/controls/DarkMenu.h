#pragma once

// Menus described as values: an ordered list of items (an absent entry is a separator) turned into a
// QMenu and popped up against an anchor widget through the custom-drawn menus (MenuPanel.h).
//
//     auto menu = DarkMenu::menu({DarkMenu::Item{.title = "Rename", .shortcut = "⌘R", .action = rename},
//                                 std::nullopt,
//                                 DarkMenu::Item{.title = "Delete", .symbol = "trash-can", .action =
//                                 remove}});
//     DarkMenu::popUp(menus, *menu, button, std::nullopt);

#include <QKeySequence>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace pelto {

namespace MenuPanel {
class Session;
}

namespace DarkMenu {

struct Item {
    QString title;
    /// An icon of the program's set by name; empty for none.
    QString symbol = {};
    /// Shortcut text with the modifier glyphs ⇧ ⌘ ⌥ ⌃ anywhere ("⇧⌘Z", "⌘↵"); empty for none.
    QString shortcut = {};
    bool checked = false;
    bool enabled = true;
    bool isHeader = false;
    std::function<void()> action = {};

    static Item header(QString title);
};

/// A shortcut text read into its key text (lower case) and modifiers. The glyphs map as the platform
/// binds them: ⌘ Ctrl, ⌥ Alt, ⌃ Meta, ⇧ Shift.
struct KeyEquivalent {
    QString key;
    Qt::KeyboardModifiers modifiers;
    friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};
[[nodiscard]] KeyEquivalent parse(const QString& shortcut);
/// The key sequence of a key equivalent; empty when the key text names no key.
[[nodiscard]] QKeySequence sequence(const KeyEquivalent& key);

/// A menu of `items`; absent entries are separators, which the drawn menu collapses.
[[nodiscard]] std::unique_ptr<QMenu> menu(const std::vector<std::optional<Item>>& items);

/// Opens `menu` over `anchor`: with `selected`, that item's row on the anchor with its title 8 inside
/// it; without, 4 below the anchor and at least as wide. Nothing when the anchor is gone.
void popUp(MenuPanel::Session& session, QMenu& menu, QWidget* anchor, QAction* selected);
/// Opens `menu` `gap` below `anchor`, right edges aligned.
void popUpBelow(MenuPanel::Session& session, QMenu& menu, QWidget* anchor, int gap);
/// Opens `menu` with its bottom `gap` above `anchor`, `xOffset` from its left edge.
void popUpAbove(MenuPanel::Session& session, QMenu& menu, QWidget* anchor, int xOffset, int gap);

} // namespace DarkMenu
} // namespace pelto
