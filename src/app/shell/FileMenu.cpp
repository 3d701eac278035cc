#include "app/shell/DocumentMenus.h"

#include "app/canvas/CanvasView.h"
#include "app/windows/EditorWindowController.h"
#include "commands/ViewCommands.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/moodboards/PhotosAlbumMenu.h"

#include <QDesktopServices>
#include <QUrl>

namespace pelto {

std::optional<std::filesystem::path> fileOf(const EditorWindowController& c) {
    if (const std::optional<std::string>& path = c.editor().filePath())
        return std::filesystem::path(*path);
    return std::nullopt;
}

bool hasFile(EditorWindowController& c) {
    return fileOf(c).has_value();
}

QAction* addToSidebarMenu(const MenuHooksPtr& hooks) {
    return submenu("Add to sidebar", {cmd(
                                         "Starred", "", hasFile,
                                         [hooks](EditorWindowController& c) {
                                             const std::optional<std::filesystem::path> file = fileOf(c);
                                             return file && hooks->isStarred && hooks->isStarred(*file);
                                         },
                                         {},
                                         [hooks](EditorWindowController& c) {
                                             if (const std::optional<std::filesystem::path> file = fileOf(c))
                                                 callHook(hooks->toggleStar, *file);
                                         })});
}

std::function<void(EditorWindowController&)> onTab(const MenuHooksPtr& hooks,
                                                   MenuHooks::Tab MenuHooks::*hook) {
    return [hooks, hook](EditorWindowController& c) { callHook((*hooks).*hook, c); };
}

namespace {

/// The copy's name: the file's name without its extension, else the document's name, then " (Copy)".
std::string duplicateName(const EditorWindowController& c) {
    const std::optional<std::filesystem::path> file = fileOf(c);
    return (file ? file->stem().string() : c.editor().document().name) + " (Copy)";
}

/// The picture folders as albums; the chosen one becomes a moodboard in the front document.
QAction* placePhotosAlbumItem() {
    auto* albums = new PhotosAlbumMenu(QStringLiteral("Place Photos album"));
    albums->onChoose = [](const MoodboardLink& link) {
        EditorWindowController* tab = CommandItem::front();
        if (tab != nullptr && tab->canvas().placeHooks.insertMoodboard)
            (void)tab->canvas().placeHooks.insertMoodboard(link, std::nullopt, std::nullopt);
    };
    return albums->menuAction();
}

} // namespace

QAction* fileMenu(const MenuHooksPtr& hooks) {
    const auto always = CommandItem::EnabledFor{};
    return markAboutWindows(submenu(
        "File",
        {
            appCmd("New design", "⌘N", {}, [hooks] { callHook(hooks->newDocument); }),
            appCmd("Open…", "⌘O", {}, [hooks] { callHook(hooks->openDocument); }),
            appCmd("Import from Figma…", "", {}, [hooks] { callHook(hooks->importFigma); }),
            appCmd("Open Shared Link…", "", {}, [hooks] { callHook(hooks->openSharedLink); }),
            cmd("Copy link", "⌘L", always, {}, {}, onTab(hooks, &MenuHooks::copyLink)),
            separator,
            cmd("Place image/video…", "⇧⌘K", always, {}, {}, onTab(hooks, &MenuHooks::placeImage)),
            placePhotosAlbumItem(),
            separator,
            cmd("Duplicate", "", always, {}, {},
                [hooks](EditorWindowController& c) {
                    if (!hooks->showNewDocument)
                        return;
                    Document copy = c.editor().document();
                    copy.name = duplicateName(c);
                    if (EditorWindowController* tab = hooks->showNewDocument(std::move(copy)))
                        tab->editor().zoomToFitAll();
                }),
            cmd("Rename", "", always, {}, {}, onTab(hooks, &MenuHooks::renameFile)),
            cmd("Move file…", "", hasFile, {}, {}, onTab(hooks, &MenuHooks::moveFile)),
            cmd("Go to folder", "", hasFile, {}, {},
                [hooks](EditorWindowController& c) {
                    const std::optional<std::filesystem::path> file = fileOf(c);
                    if (!file)
                        return;
                    if (hooks->showInFolder)
                        hooks->showInFolder(*file);
                    else
                        QDesktopServices::openUrl(
                            QUrl::fromLocalFile(QString::fromStdString(file->parent_path().string())));
                }),
            addToSidebarMenu(hooks),
            cmd("Move to trash", "", hasFile, {}, {}, onTab(hooks, &MenuHooks::moveToTrash)),
            separator,
            cmd("Save", "⌘S", always, {}, {},
                [hooks](EditorWindowController& c) {
                    if (hooks->save)
                        hooks->save(c);
                    else
                        c.saveDocument(false);
                }),
            cmd("Save local copy…", "⇧⌘S", always, {}, {}, onTab(hooks, &MenuHooks::saveLocalCopy)),
            cmd("Save to version history…", "⌥⌘S", always, {}, {}, onTab(hooks, &MenuHooks::saveVersion)),
            cmd("Show version history", "", always, {}, {}, onTab(hooks, &MenuHooks::showVersionHistory)),
            separator,
            cmd("Export…", "⇧⌘E", always, {}, {}, onTab(hooks, &MenuHooks::exportSelection)),
            cmd(
                "Export frames to PDF…", "",
                [](EditorWindowController& c) { return !commands::topLevelFrames(c.editor()).empty(); }, {},
                {}, onTab(hooks, &MenuHooks::exportFramesToPDF)),
            separator,
            standardItem("Close tab", "⌘W", [hooks] { callHook(hooks->closeTab); }),
        }));
}

} // namespace pelto
