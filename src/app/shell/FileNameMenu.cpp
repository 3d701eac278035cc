#include "app/shell/FileNameMenu.h"

#include "app/windows/EditorWindowController.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/MenuPanel.h"

#include <QMenu>
#include <QWidget>

namespace pelto {

std::unique_ptr<QMenu> buildFileNameMenu(const MenuHooksPtr& hooks) {
    const auto always = CommandItem::EnabledFor{};
    const auto never = [](EditorWindowController&) { return false; };
    QAction* menu = submenu(
        "File name",
        {
            cmd("Show version history", "", always, {}, {}, onTab(hooks, &MenuHooks::showVersionHistory)),
            cmd("Export…", "⇧⌘E", always, {}, {}, onTab(hooks, &MenuHooks::exportSelection)),
            separator,
            addToSidebarMenu(hooks),
            separator,
            // Documents are drawn in sRGB; the other profile is shown for what it is, not offered.
            submenu("File color profile",
                    {cmd(
                         "sRGB", "", always, [](EditorWindowController&) { return true; }, {},
                         [](EditorWindowController&) {}),
                     cmd("Display P3", "", never, {}, {}, [](EditorWindowController&) {})}),
            separator,
            cmd("Duplicate", "", always, {}, {},
                [hooks](EditorWindowController& c) {
                    if (!hooks->showNewDocument)
                        return;
                    Document copy = c.editor().document();
                    const std::optional<std::filesystem::path> file = fileOf(c);
                    copy.name = (file ? file->stem().string() : c.editor().document().name) + " (Copy)";
                    if (EditorWindowController* tab = hooks->showNewDocument(std::move(copy)))
                        tab->editor().zoomToFitAll();
                }),
            cmd("Rename", "", always, {}, {}, onTab(hooks, &MenuHooks::renameFile)),
            cmd("Go to folder", "", hasFile, {}, {},
                [hooks](EditorWindowController& c) {
                    if (const std::optional<std::filesystem::path> file = fileOf(c))
                        callHook(hooks->showInFolder, *file);
                }),
            cmd("Move file…", "", hasFile, {}, {}, onTab(hooks, &MenuHooks::moveFile)),
            cmd("Move to trash", "", hasFile, {}, {}, onTab(hooks, &MenuHooks::moveToTrash)),
        });
    return std::unique_ptr<QMenu>(menu->menu());
}

void showFileNameMenu(MenuPanel::Session& menus, QMenu& menu, QWidget& anchor) {
    showFileNameMenu(menus, menu, anchor, anchor.rect());
}

void showFileNameMenu(MenuPanel::Session& menus, QMenu& menu, QWidget& view, const QRect& anchor) {
    menus.popUp(menu, nullptr, QPoint(anchor.left(), anchor.top() + anchor.height() + 4), &view, 0);
}

} // namespace pelto
