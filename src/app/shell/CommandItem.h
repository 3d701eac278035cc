#pragma once

// The program's own menu commands: one action class that carries its behaviour as closures (what it
// does, when it is enabled, when it shows a check mark, what title it shows), and the builders the
// menu tables make their items with. The items act on the front document, the editor tab selected in
// the one window; none while Home is in front or before the window exists.
//
//     submenu("Edit", {
//         cmd("Delete", "⌫", menus::sel, {}, {}, [](EditorWindowController& c) { ... }),
//         separator,
//         appCmd("New design", "⌘N", {}, [this] { newDocument(); }),
//     });
//
// Enabled state, check mark and title are computed each time the item's menu opens and again when the
// item fires (from the menu or its shortcut), so a disabled command never runs. A key spec with a
// shifted symbol ("⇧⌘7") binds the main combination on the visible item and each alias combination
// on a hidden twin item (property "alias"), so lists of commands can skip the twins. Hidden items
// (`hidden`) are never drawn; their shortcuts are bound by the menu bar (see `MenuBar`).
//
// Main thread only. Items made by the builders have no parent until `submenu` (or `adopt`) takes them.

#include <QAction>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QMenu;
class QWidget;

namespace pelto {

class EditorWindowController;

class CommandItem final : public QAction {
    Q_OBJECT
public:
    /// What the item does; given the front tab, or none.
    using Handler = std::function<void(EditorWindowController*)>;
    using EnabledFor = std::function<bool(EditorWindowController&)>;
    using CheckedFor = std::function<bool(EditorWindowController*)>;
    using TitleFor = std::function<std::string(EditorWindowController&)>;

    CommandItem(const QString& title, Handler handler, QObject* parent = nullptr);
    ~CommandItem() override;

    Handler handler;
    EnabledFor isEnabledFor;
    CheckedFor isCheckedFor;
    TitleFor titleFor;
    /// The command has no meaning without a document tab in front.
    bool needsDocument = true;

    /// Brings check mark, title and enabled state up to date for the front tab now, and answers the
    /// enabled state. Without a front tab: unchecked when it has a check closure, the title kept, and
    /// enabled only when it needs no document.
    bool validate();
    /// Runs the command when it validates as enabled; nothing otherwise. Connected to `triggered`.
    void fire();

    /// The editor tab of the selected document tab; none while Home is in front, before the window
    /// exists, or when no front source is installed. Never makes the window.
    [[nodiscard]] static EditorWindowController* front();
    /// Where `front` looks (the application object installs it; tests may too); an empty function
    /// makes `front` answer none.
    static void setFrontSource(std::function<EditorWindowController*()> source);

    /// The item is a hidden twin bound to an alias combination of a visible item.
    [[nodiscard]] bool isAlias() const;
};

/// Menu entries as the builders hand them over: the main item first, then hidden twins.
using MenuItems = std::vector<QAction*>;

/// A separator between groups in `submenu`.
struct MenuSeparator {};
inline constexpr MenuSeparator separator{};

/// One group of a `submenu` table: items added one after another, or a separator.
class MenuGroup {
public:
    MenuGroup(MenuItems items) : items_(std::move(items)) {}
    MenuGroup(QAction* item) : items_(MenuItems{item}) {}
    MenuGroup(MenuSeparator) {}
    [[nodiscard]] bool isSeparator() const { return !items_.has_value(); }
    [[nodiscard]] const MenuItems& items() const { return *items_; }

private:
    std::optional<MenuItems> items_;
};

/// A document command: runs `action` on the front tab inside the editor's command frame; disabled
/// without a front tab or when `enabled` (if given) says no.
MenuItems cmd(std::string_view title, std::string_view keySpec, CommandItem::EnabledFor enabled,
              CommandItem::EnabledFor checked, CommandItem::TitleFor titleFor,
              std::function<void(EditorWindowController&)> action);
/// An application command: runs `action` whatever is in front; always enabled.
MenuItems appCmd(std::string_view title, std::string_view keySpec, std::function<bool()> checked,
                 std::function<void()> action);
/// A plain action (cut, copy, paste, quit...) with the key of `keySpec` (aliases unused) and no
/// closures of its own beyond `action`; `enabled`, when given, is asked when its menu opens.
QAction* standardItem(std::string_view title, std::string_view keySpec, std::function<void()> action,
                      std::function<bool()> enabled = {});
/// An item with a submenu of the same title holding `groups` in order, a separator for each
/// `separator`. Answers the submenu's menu action; the menu validates its command items each time it
/// opens and belongs to whatever `adopt` gives it to (a parent `submenu` does so).
QAction* submenu(std::string_view title, const std::vector<MenuGroup>& groups);
/// Marks items hidden (never drawn, their shortcuts still bound by the menu bar); answers them.
MenuItems hidden(MenuItems items);
/// "Present" (Ctrl+Alt+Return) and "Preview" (Shift+Space), which end the View menu.
MenuItems prototypeItems();

/// Gives items (and the menus of submenu items) to `owner`, which then deletes them.
void adopt(QWidget* owner, const MenuItems& items);
/// Whether an item is hidden from view but keeps its shortcut (made by `hidden` or an alias twin).
[[nodiscard]] bool isHiddenItem(const QAction* item);
/// Brings an item's state up to date and answers whether it is enabled now. Unlike
/// `QAction::isEnabled`, which Qt keeps false for every invisible action, this answers for hidden
/// items too.
bool validateItem(QAction& item);
/// Validates every command item of `menu` (not of its submenus, which validate when they open).
void validateMenu(QMenu& menu);

/// The property of an item whose shortcut goes to the item even while a text field has focus, because
/// the command itself decides whether the field or the document gets it (Undo, Redo).
inline constexpr const char* keyOverFieldsProperty = "peltoKeyOverFields";

/// Sets the key rule `property` (one of the three below) on `item`, a menu's `submenu` item or a
/// command; answers it.
inline QAction* markWith(const char* property, QAction* item) {
    item->setProperty(property, true);
    return item;
}
/// Sets `property` on `items` (an item and its hidden twins); answers them.
inline MenuItems markWith(const char* property, MenuItems items) {
    for (QAction* item : items)
        markWith(property, item);
    return items;
}

/// The property of a top-level menu whose commands are about the program, its windows and files rather
/// than the document in front (the application, File, Window and Help menus): their keys still run
/// while a floating window or an overlay over the canvas holds the keyboard.
inline constexpr const char* aboutWindowsProperty = "peltoAboutWindows";
/// Marks the menu of `menuItem` (a `submenu`) as one about windows and files; answers it.
inline QAction* markAboutWindows(QAction* menuItem) {
    return markWith(aboutWindowsProperty, menuItem);
}

/// The property of a top-level menu, or of an item, whose keys still run while a text field of the
/// tab window holds the keyboard, since they change what the window shows rather than the document's
/// layers (the View menu; Find and its next and previous, which are typed in the Find field itself).
/// The keys of the other document commands, which act on the selected layers, are the field's then:
/// Ctrl+D or Ctrl+G typed while renaming a layer duplicate or group nothing.
inline constexpr const char* keyFromFieldsProperty = "peltoKeyFromFields";
/// Marks the menu of `menuItem` (a `submenu`) as one whose keys run from a text field; answers it.
inline QAction* markKeyFromFields(QAction* menuItem) {
    return markWith(keyFromFieldsProperty, menuItem);
}
/// Marks `items` (an item and its hidden twins) as running their keys from a text field; answers them.
inline MenuItems markKeyFromFields(MenuItems items) {
    return markWith(keyFromFieldsProperty, std::move(items));
}

/// The property of a top-level menu, or of an item, whose keys still run while a text is edited on the
/// canvas, since they act on that text (the Text menu; cut, copy, paste, paste over selection and
/// select all). The keys of the other commands that act on the selected layers are the text's then:
/// Ctrl+D or Ctrl+G typed with the caret in a text layer neither duplicate nor group it.
inline constexpr const char* keyInTextProperty = "peltoKeyInText";
/// Marks the menu of `menuItem` (a `submenu`), or an item, as running its keys in a text being edited;
/// answers it.
inline QAction* markKeyInText(QAction* menuItem) {
    return markWith(keyInTextProperty, menuItem);
}
/// Marks `items` (an item and its hidden twins) as running their keys in a text being edited.
inline MenuItems markKeyInText(MenuItems items) {
    return markWith(keyInTextProperty, std::move(items));
}

/// Prototype hooks of "Present" and "Preview"; empty until the prototype player is wired in.
struct PrototypeHooks {
    static inline std::function<void(EditorWindowController&)> present;
    static inline std::function<void(EditorWindowController&)> togglePreview;
};

/// The enablement predicates the menu tables share; each reads the tab's editor.
namespace menus {
/// Something is selected.
bool sel(EditorWindowController& c);
/// More than one top-level layer is selected.
bool multi(EditorWindowController& c);
/// More than two top-level layers are selected.
bool three(EditorWindowController& c);
/// At least one top-level selected layer lies inside no instance.
bool free(EditorWindowController& c);
bool freeMulti(EditorWindowController& c);
bool freeThree(EditorWindowController& c);
/// A text edit runs on the canvas, or a selected layer is a text layer.
bool text(EditorWindowController& c);
} // namespace menus

} // namespace pelto
