#pragma once

// The seven document menus, "File", "Edit", "View", "Object", "Text", "Arrange" and "Vector": every
// editing command of the application as tables of `cmd` and `appCmd` items (CommandItem.h). Each
// builder makes new items on every call, so the menu bar and the popup main menu share none.
//
// What a command needs beyond the front tab's editor (the application's file commands, prompts, the
// clipboard test, the beep) it reaches through `MenuHooks`, which the application object fills with
// closures that hold it weakly; an empty hook makes its command do nothing (a beep hook: silence).
//
//     auto hooks = std::make_shared<MenuHooks>();
//     hooks->newDocument = [app = QPointer(this)] { if (app) app->newDocument(); };
//     for (QAction* menu : documentMenus(hooks))
//         bar.addAction(menu);

#include "app/shell/CommandItem.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace pelto {

class Document;
class EditorWindowController;
class Preferences;
class SettingsStore;

/// The application side of the document menus. Every member may be empty.
struct MenuHooks {
    using App = std::function<void()>;
    using Tab = std::function<void(EditorWindowController&)>;

    // File
    App newDocument;
    App openDocument;
    App importFigma;
    App openSharedLink;
    Tab copyLink;
    Tab placeImage;
    /// A new untitled tab showing `document` (Duplicate); the new tab, or none.
    std::function<EditorWindowController*(Document document)> showNewDocument;
    /// Renames the document's file (or names an unsaved document).
    Tab renameFile;
    Tab moveFile;
    /// Shows the file in the file manager.
    std::function<void(const std::filesystem::path&)> showInFolder;
    Tab moveToTrash;
    std::function<bool(const std::filesystem::path&)> isStarred;
    std::function<void(const std::filesystem::path&)> toggleStar;
    Tab save;
    Tab saveLocalCopy;
    Tab saveVersion;
    Tab showVersionHistory;
    Tab exportSelection;
    Tab exportFramesToPDF;
    App closeTab;

    // Edit
    /// Moves to the next (1) or previous (-1) layer matching the find query.
    std::function<void(EditorWindowController&, int)> findNext;
    Tab findAndReplace;
    Tab copyAsPNG;
    Tab copyAsSVG;
    /// Asks for a colour on screen; calls back with red, green, blue and alpha (0…1), or never.
    std::function<void(EditorWindowController&, std::function<void(double, double, double, double)>)>
        pickColor;
    Tab renameLayers;

    // Object, Text, Arrange, Vector
    Tab createLink;
    Tab offsetVector;

    // Application, Window and Help menus
    App about;
    App checkForUpdates;
    /// The search palette on its All tab ("Actions…").
    App showSearch;
    /// The list of keyboard shortcuts.
    App showShortcuts;
    /// The "Preferences" submenu, new items on each call; none: the menus go without it.
    std::function<QAction*()> preferencesMenu;
    App quit;
    App home;
    App nextTab;
    App previousTab;

    // Shared
    /// The settings the view switches read and write (the user's preferences); none: they do nothing.
    SettingsStore* settings = nullptr;
    /// The application's preferences, which the View and Edit menus read and toggle; none (also once
    /// they are gone, as menus kept by a palette list may outlive them): those items do nothing and
    /// show no mark.
    QPointer<Preferences> preferences;
    /// The clipboard holds layers of ours ("pelto.layers").
    std::function<bool()> clipboardHasLayers;
    /// The system beep (commands of parts not wired in yet).
    App beep;
};

using MenuHooksPtr = std::shared_ptr<const MenuHooks>;

/// Calls a hook when it is set.
template <class Hook, class... Args> void callHook(const Hook& hook, Args&&... args) {
    if (hook)
        hook(std::forward<Args>(args)...);
}

/// The file of the tab's document; none while it is unsaved.
[[nodiscard]] std::optional<std::filesystem::path> fileOf(const EditorWindowController& c);
[[nodiscard]] bool hasFile(EditorWindowController& c);
/// A tab command that calls `hook` with the front tab.
[[nodiscard]] std::function<void(EditorWindowController&)> onTab(const MenuHooksPtr& hooks,
                                                                 MenuHooks::Tab MenuHooks::*hook);
/// "Add to sidebar" with its one item, "Starred" (checked while the tab's file is starred), as the
/// File menu and the file name menu both show it.
QAction* addToSidebarMenu(const MenuHooksPtr& hooks);

/// The seven menus in order: File, Edit, View, Object, Text, Arrange, Vector.
MenuItems documentMenus(const MenuHooksPtr& hooks);

QAction* fileMenu(const MenuHooksPtr& hooks);
QAction* editMenu(const MenuHooksPtr& hooks);
QAction* viewMenu(const MenuHooksPtr& hooks);
QAction* objectMenu(const MenuHooksPtr& hooks);
QAction* textMenu(const MenuHooksPtr& hooks);
QAction* arrangeMenu(const MenuHooksPtr& hooks);
QAction* vectorMenu(const MenuHooksPtr& hooks);

} // namespace pelto
