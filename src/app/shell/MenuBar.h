#pragma once

// The window's menu bar and the popup main menu, built from the menu tables: the application menu
// ("Pelto"), the seven document menus, "Window" and "Help". The bar sits at the top of the tab window.
//
// It also guards the keyboard: a shortcut without Ctrl (a plain letter, Shift with a key, Meta with a
// key) reaches the menus only while a document tab of the window is active, no dialog is up, and
// nothing is being typed (a text field or the canvas's text edit), so typing "n" into a field types
// it instead of jumping to the next frame. A floating window of the tab window (the variables window)
// and an overlay of it holding the keyboard (a picker or popover that was clicked) keep every key
// typed in them, but for those of the commands about windows and files (the menus marked so: the
// application, File, Window and Help menus; Undo and Redo): none acts on the canvas behind. The same
// holds for anything of the tab window that floats over the canvas and its panels and has the
// keyboard (a comment thread's card, a field on the canvas): what has the keyboard decides, not its
// kind, and a key such a surface leaves alone never climbs on into the canvas. A text field of the
// tab window, wherever it sits (the Layers panel's rename field, the Find field, the inspector's
// fields), keeps the keys of the commands that act on the selected layers (the Edit, Object, Text,
// Arrange and Vector menus but Undo, Redo and Find), while those about windows, files and what the
// window shows (the View menu) still run from it. So does the text edited on the canvas, whose caret
// also takes the keys of the commands that act on that text (the Text menu, cut, copy, paste and
// select all). Before
// any shortcut reaches the menus, the commands bound to it are validated against the front document,
// so a disabled command never runs from its key.
//
// Hidden items (never drawn) keep their shortcuts through bindings of their own on the window.
//
//     MenuBar bar(host, hooks);          // installs the bar and the keyboard guard
//     std::cout << bar.dumpText();       // the "--dump-menus" text of the bar
//
// Main thread only.

#include "app/shell/DocumentMenus.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QShortcut;
class QWidget;

namespace pelto {

class TabWindowHost;

class MenuBar final : public QObject {
    Q_OBJECT
public:
    /// Builds the bar into `host` (above its tab strip) and starts guarding the keyboard.
    MenuBar(TabWindowHost& host, MenuHooksPtr hooks);
    ~MenuBar() override;

    [[nodiscard]] QMenuBar& bar() const { return *bar_; }
    /// The menu of the top-level item titled `title`; none when there is no such item.
    [[nodiscard]] QMenu* menu(const QString& title) const;

    /// The popup main menu: the actions items, the document menus, the preferences and Help, all new
    /// items.
    [[nodiscard]] static std::unique_ptr<QMenu> buildPopupMenu(const MenuHooksPtr& hooks);
    /// "Help": "Keyboard shortcuts", "Actions…", "About Pelto".
    [[nodiscard]] static QAction* helpMenu(const MenuHooksPtr& hooks);
    /// The three "Actions…" items (Ctrl+K, and hidden twins on Ctrl+, and Ctrl+/).
    [[nodiscard]] static MenuItems actionsItems(const MenuHooksPtr& hooks);

    /// Whether shortcuts without Ctrl are refused now: no active window, a window other than the tab
    /// window (a dialog) active, Home in front, a text field focused, or a text edit on the canvas.
    [[nodiscard]] bool plainKeysBlocked() const;

    /// The text dump of every menu of the bar (`MenuWalker::dump`).
    [[nodiscard]] std::string dumpText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindHiddenItems(QMenu& menu);
    void releaseWindowShortcuts();
    /// Validates the items bound to `combination` and mirrors their state on their bindings; true when
    /// one of them is enabled and takes its key over text fields.
    bool validateBoundTo(QKeyCombination combination);
    /// Whether `window` floats over the tab window: Qt hands such a window the tab window's shortcuts.
    [[nodiscard]] bool floatsOverHost(const QWidget* window) const;
    /// Whether keys typed at `widget` of the tab window are the document's: the window itself, Home,
    /// or the front tab's canvas and the panels beside it.
    [[nodiscard]] bool passesDocumentKeys(const QWidget& widget) const;
    /// Whether the keyboard is with a floating window of the tab window, or with anything of the tab
    /// window that floats over its canvas and panels (a popover or picker that was clicked, a comment
    /// thread's card, a field on the canvas), rather than with the canvas or a panel beside it.
    [[nodiscard]] bool keyboardOverCanvas() const;
    /// What holds the keyboard of the tab window, and so which commands its keys may reach.
    enum class KeyHolder {
        /// The canvas, a panel control that takes no text, Home or the window: every command.
        document,
        /// A text field of the window (a rename field, a search, a field of the inspector): all but the
        /// commands that act on the selected layers.
        field,
        /// The canvas, while a text is edited on it: as a field, and the commands that act on the text.
        text,
        /// A floating window of the tab window, or anything of it floating over the canvas and its
        /// panels: only the commands about windows and files.
        surface,
    };
    [[nodiscard]] KeyHolder keyHolder() const;
    /// Whether `combination` runs a command that may be reached while `holder` has the keyboard: one of
    /// the menus marked as about windows and files (the application, File, Window and Help menus),
    /// Undo, Redo, or one of the tab window's own keys; from a text field also the menus and items
    /// marked as running their keys from fields (the View menu, Find), and with the caret in a text
    /// on the canvas those marked as running their keys in it (the Text menu, cut, copy, paste).
    [[nodiscard]] bool runsOver(QKeyCombination combination, KeyHolder holder) const;

    TabWindowHost& host_;
    MenuHooksPtr hooks_;
    QMenuBar* bar_;
    /// Hidden items and the window bindings that carry their keys.
    std::vector<std::pair<QAction*, QShortcut*>> hiddenBindings_;
};

} // namespace pelto
