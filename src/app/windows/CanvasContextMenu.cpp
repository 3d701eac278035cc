// The canvas's context menu of a document tab: commands on the selection, the clipboard and
// moodboards. Every item acts on this tab's editor, reached through the tab's controller held weakly:
// a menu left open while another document comes to the front still changes only its own document,
// and nothing at all once the tab is gone. Keys are written as the menu bar writes them, so an item
// shows the same key here and in the Edit and Object menus.

#include "app/windows/EditorWindowController.h"

#include "app/canvas/CanvasView.h"

#include "commands/AutoLayoutInference.h"
#include "commands/CommandFrame.h"
#include "commands/ComponentCommands.h"
#include "commands/DeleteDuplicate.h"
#include "commands/Grouping.h"
#include "commands/Nudge.h"
#include "commands/Order.h"
#include "commands/PropertyClipboard.h"
#include "commands/Setters.h"
#include "commands/VectorOps.h"
#include "editor/Editor.h"
#include "moodboards/MoodboardCommands.h"
#include "moodboards/MoodboardFetching.h"
#include "moodboards/MoodboardFolder.h"
#include "moodboards/MoodboardLocalAccess.h"
#include "moodboards/MoodboardPhotos.h"
#include "moodboards/MoodboardSyncer.h"
#include "services/KeySpec.h"
#include "ui/controls/DialogFolders.h"
#include "ui/moodboards/MoodboardIcon.h"
#include "ui/moodboards/MoodboardRecord.h"
#include "ui/moodboards/PhotosAlbumMenu.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>

#include <algorithm>

namespace pelto {

namespace {

using Command = void (*)(Editor&);
/// The clipboard items run through the tab's canvas, which knows the clipboard's kinds.
using CanvasCommand = void (*)(CanvasView&);
using Rule = bool (*)(const Editor&);

/// At least one selected layer may be restructured (does not lie inside an instance).
bool structural(const Editor& editor) {
    const std::vector<NodeID> top = editor.topLevelSelection();
    return !commands::structurallyEditable(editor.document(), top).empty();
}

struct ItemSpec {
    const char* title;
    /// A key spec as the menu tables write it ("⌥⌘C"); empty for none.
    const char* key;
    Command command;
    Rule rule = nullptr;
};

/// The key a spec binds first, shown beside the item.
QKeySequence keyOf(const char* spec) {
    const std::vector<QKeyCombination> keys = KeySpec::shortcuts(spec);
    return keys.empty() ? QKeySequence() : QKeySequence(keys.front());
}

/// The menu title of opening a board's source.
QString openTitle(MoodboardService service) {
    switch (service) {
    case MoodboardService::folder:
        return QStringLiteral("Show folder");
    case MoodboardService::photos:
        return QStringLiteral("Show album");
    case MoodboardService::arena:
    case MoodboardService::pinterest:
        break;
    }
    return QStringLiteral("Open on %1")
        .arg(QString::fromUtf8(displayName(service).data(), qsizetype(displayName(service).size())));
}

/// The moodboard frame `id` lies in (itself included), or none.
std::optional<NodeID> moodboardFrame(const Document& doc, NodeID id) {
    for (std::optional<NodeID> at = id; at; at = doc.parent(*at)) {
        const Node* n = doc.find(*at);
        if (n != nullptr && n->moodboard)
            return *at;
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<QMenu> EditorWindowController::contextMenu(std::optional<Point> at, bool onEmpty) {
    auto menu = std::make_unique<QMenu>();
    QPointer<EditorWindowController> weak(this);
    const Editor& editor = *editor_;
    const auto add = [&](const ItemSpec& spec) {
        QAction* item = menu->addAction(QString::fromUtf8(spec.title));
        item->setShortcut(keyOf(spec.key));
        item->setShortcutVisibleInContextMenu(true);
        item->setEnabled(spec.rule == nullptr || spec.rule(editor));
        connect(item, &QAction::triggered, this, [weak, command = spec.command] {
            if (weak)
                command(weak->editor());
        });
    };
    const auto addCanvas = [&](const char* title, const char* key, CanvasCommand command,
                               Rule rule = nullptr) {
        QAction* item = menu->addAction(QString::fromUtf8(title));
        item->setShortcut(keyOf(key));
        item->setShortcutVisibleInContextMenu(true);
        item->setEnabled(rule == nullptr || rule(editor));
        connect(item, &QAction::triggered, this, [weak, command] {
            if (weak)
                command(weak->canvas());
        });
    };
    const auto separator = [&] { menu->addSeparator(); };

    addCanvas("Copy", "⌘C", [](CanvasView& c) { c.copy(); });
    addCanvas("Paste here", "⌘V", [](CanvasView& c) { c.paste(false); });

    if (onEmpty || editor.selection().empty()) {
        separator();
        // The picture folders under Pictures, as the album tree.
        auto* albums = new PhotosAlbumMenu(QStringLiteral("Place Photos album"), menu.get());
        menu->addMenu(albums);
        albums->onChoose = [weak, at](const MoodboardLink& link) {
            if (weak && weak->canvas().placeHooks.insertMoodboard)
                (void)weak->canvas().placeHooks.insertMoodboard(link, at, std::nullopt);
        };
        addMoodboardItems(*menu);
        if (editor.selection().empty())
            return menu;
    } else {
        addMoodboardItems(*menu);
    }

    addCanvas(
        "Paste to replace", "⇧⌘R", [](CanvasView& c) { c.paste(true); }, structural);
    // The copies are the tab's commands: they toast in this tab.
    const auto addTabCommand = [&](const char* title, const char* key,
                                   void (EditorWindowController::*method)()) {
        QAction* item = menu->addAction(QString::fromUtf8(title));
        item->setShortcut(keyOf(key));
        item->setShortcutVisibleInContextMenu(true);
        connect(item, &QAction::triggered, this, [weak, method] {
            if (weak)
                (weak.data()->*method)();
        });
    };
    addTabCommand("Copy as PNG", "⇧⌘C", &EditorWindowController::copyAsPNG);
    addTabCommand("Copy as SVG", "", &EditorWindowController::copyAsSVG);
    add({"Copy properties", "⌥⌘C", [](Editor& e) { commands::copyProperties(e); }});
    if (commands::hasCopiedProperties())
        add({"Paste properties", "⌥⌘V", commands::pasteCopiedProperties});

    separator();
    add({"Bring to front", "]", [](Editor& e) { commands::moveInStack(e, commands::StackMove::front); },
         structural});
    add({"Send to back", "[", [](Editor& e) { commands::moveInStack(e, commands::StackMove::back); },
         structural});

    separator();
    add({"Group selection", "⌘G", commands::groupSelection, structural});
    add({"Frame selection", "⌥⌘G", commands::frameSelection, structural});
    // The Object menu's key for the same command.
    add({"Ungroup", "⌘⌫", commands::ungroupSelection, structural});
    add({"Flatten", "⌥⇧F", commands::flattenSelection, structural});
    add({"Outline stroke", "⌥⌘O", commands::outlineStroke, structural});

    separator();
    add({"Add auto layout", "⇧A", commands::addAutoLayout, structural});
    add({"Create component", "⌥⌘K", commands::createComponent, structural});
    const Document& doc = editor.document();
    if (std::any_of(editor.selection().begin(), editor.selection().end(), [&](NodeID id) {
            const Node* n = doc.find(id);
            return n != nullptr && n->kind == NodeKind::instance;
        })) {
        add({"Detach instance", "⌥⌘B", commands::detachInstances});
        add({"Reset all changes", "", commands::resetOverrides});
        add({"Go to main component", "", commands::goToMainComponent});
    }

    separator();
    add({"Show/Hide", "⇧⌘H", commands::toggleVisibility});
    add({"Lock/Unlock", "⇧⌘L", commands::toggleLock});
    add({"Flip horizontal", "⇧H", [](Editor& e) { commands::flip(e, commands::Axis::horizontal); },
         structural});
    add({"Flip vertical", "⇧V", [](Editor& e) { commands::flip(e, commands::Axis::vertical); }, structural});

    separator();
    // The Edit menu's key: the key that deletes on every keyboard.
    add({"Delete", "⌫", commands::deleteSelection});
    return menu;
}

void EditorWindowController::addMoodboardItems(QMenu& menu) {
    const Editor& editor = *editor_;
    const Document& doc = editor.document();
    std::vector<NodeID> frames;
    for (const NodeID id : editor.selection()) {
        if (const auto frame = moodboardFrame(doc, id))
            frames.push_back(*frame);
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    if (frames.empty())
        return;
    const Node* first = doc.find(frames.front());
    if (first == nullptr || !first->moodboard)
        return;
    const MoodboardService service = (*first->moodboard)->link.service;
    QPointer<EditorWindowController> weak(this);
    menu.addSeparator();
    const auto* syncer = dynamic_cast<const MoodboardSyncer*>(editor.moodboards());
    QAction* sync = menu.addAction(frames.size() == 1 ? QStringLiteral("Sync moodboard")
                                                      : QStringLiteral("Sync moodboards"));
    // Disabled while every chosen board is syncing already.
    sync->setEnabled(syncer != nullptr && std::any_of(frames.begin(), frames.end(),
                                                      [&](NodeID f) { return !syncer->isSyncing(f); }));
    connect(sync, &QAction::triggered, this, [weak, frames] {
        if (!weak)
            return;
        if (auto* s = dynamic_cast<MoodboardSyncer*>(weak->editor().moodboards()))
            for (const NodeID frame : frames)
                s->sync(frame);
    });

    // The page or folder of the first selected layer (an item's own page before its board's).
    const std::string pictures = MoodboardPhotos::picturesFolder();
    if (const std::optional<QUrl> page = boardPage(doc, editor.selection().front(), pictures)) {
        QAction* open = menu.addAction(openTitle(service));
        connect(open, &QAction::triggered, this, [weak, url = *page] {
            if (!weak)
                return;
            if (weak->openURL)
                weak->openURL(url);
            else
                QDesktopServices::openUrl(url);
        });
    }

    if (frames.size() == 1 && syncer != nullptr) {
        const NodeID frame = frames.front();
        const auto status = syncer->statuses().find(frame);
        const MoodboardRecovery recovery = status == syncer->statuses().end()
                                               ? MoodboardRecovery::none
                                               : recoveryFor(status->second, service);
        const auto relink = [weak, frame](const MoodboardLink& link) {
            if (!weak)
                return;
            auto* s = dynamic_cast<MoodboardSyncer*>(weak->editor().moodboards());
            if (s == nullptr)
                return;
            // The person chose this folder or album here: it may be read on this computer.
            if (const std::shared_ptr<MoodboardLocalAccess>& access = s->localAccess())
                access->allow(link);
            MoodboardCommands::relinkMoodboard(weak->editor(), *s, frame, link);
        };
        if (recovery != MoodboardRecovery::none && service == MoodboardService::photos &&
            status->second.failure != std::string(message(MoodboardError::photosNoAccess))) {
            auto* albums = new PhotosAlbumMenu(QStringLiteral("Choose album"), &menu, pictures);
            menu.addMenu(albums);
            albums->onChoose = relink;
        } else if (recovery != MoodboardRecovery::none) {
            QAction* offer = menu.addAction(QString::fromStdString(recoveryTitle(recovery, service)));
            connect(offer, &QAction::triggered, this, [weak, frame, recovery, relink] {
                if (!weak)
                    return;
                auto* s = dynamic_cast<MoodboardSyncer*>(weak->editor().moodboards());
                if (s == nullptr)
                    return;
                switch (recovery) {
                case MoodboardRecovery::none:
                case MoodboardRecovery::chooseAlbum: // albums are chosen from the submenu
                    return;
                case MoodboardRecovery::retry:
                    s->sync(frame);
                    return;
                case MoodboardRecovery::chooseFolder: {
                    const std::optional<std::filesystem::path> folder =
                        weak->chooseMoodboardFolder ? weak->chooseMoodboardFolder()
                                                    : [&]() -> std::optional<std::filesystem::path> {
                        // Where the inspector's own "Choose another folder…" opens, and then where
                        // either was last answered.
                        const QString chosen = QFileDialog::getExistingDirectory(
                            weak->rootWidget(), QStringLiteral("Choose a folder"),
                            DialogFolders::start(DialogFolders::Kind::pictures));
                        if (chosen.isEmpty())
                            return std::nullopt;
                        DialogFolders::remember(DialogFolders::Kind::pictures, chosen);
                        return std::filesystem::path(chosen.toStdString());
                    }();
                    if (folder)
                        relink(MoodboardFolder::link(folder->string()));
                    return;
                }
                case MoodboardRecovery::linkHere: {
                    const Node* n = weak->editor().document().find(frame);
                    if (n == nullptr || !n->moodboard)
                        return;
                    if (const std::shared_ptr<MoodboardLocalAccess>& access = s->localAccess())
                        access->allow((*n->moodboard)->link);
                    s->sync(frame);
                    return;
                }
                }
            });
        }
    }

    QAction* stop = menu.addAction(QStringLiteral("Stop syncing"));
    stop->setEnabled(syncer != nullptr && editor.canEdit());
    connect(stop, &QAction::triggered, this, [weak, frames] {
        if (!weak)
            return;
        if (auto* s = dynamic_cast<MoodboardSyncer*>(weak->editor().moodboards()))
            MoodboardCommands::stopSyncing(weak->editor(), *s, frames);
    });
    menu.addSeparator();
}

} // namespace pelto
