// The canvas's context menu of a document tab: commands on the selection, the clipboard and
// moodboards. Every item acts on this tab's editor, reached through the tab's controller held weakly:
// a menu left open while another document comes to the front still changes only its own document,
// and nothing at all once the tab is gone. Items whose command this program does not have yet show
// disabled.

#include "app/windows/EditorWindowController.h"

#include "app/canvas/CanvasView.h"

#include "commands/CommandFrame.h"
#include "commands/DeleteDuplicate.h"
#include "commands/Grouping.h"
#include "commands/Nudge.h"
#include "commands/Order.h"
#include "commands/Setters.h"
#include "editor/Editor.h"
#include "moodboards/MoodboardCommands.h"
#include "moodboards/MoodboardSyncer.h"
#include "ui/moodboards/PhotosAlbumMenu.h"

#include <QAction>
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
    QKeySequence shortcut;
    /// None: the command is not in this program yet, and the item shows disabled.
    Command command;
    Rule rule = nullptr;
};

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
        item->setShortcut(spec.shortcut);
        item->setShortcutVisibleInContextMenu(true);
        item->setEnabled(spec.command != nullptr && (spec.rule == nullptr || spec.rule(editor)));
        if (const Command command = spec.command) {
            connect(item, &QAction::triggered, this, [weak, command] {
                if (weak)
                    command(weak->editor());
            });
        }
    };
    const auto addCanvas = [&](const char* title, QKeySequence shortcut, CanvasCommand command,
                               Rule rule = nullptr) {
        QAction* item = menu->addAction(QString::fromUtf8(title));
        item->setShortcut(shortcut);
        item->setShortcutVisibleInContextMenu(true);
        item->setEnabled(rule == nullptr || rule(editor));
        connect(item, &QAction::triggered, this, [weak, command] {
            if (weak)
                command(weak->canvas());
        });
    };
    const auto separator = [&] { menu->addSeparator(); };
    const QKeySequence none;
    const int ctrl = Qt::CTRL;
    const int alt = Qt::ALT;
    const int shift = Qt::SHIFT;

    addCanvas("Copy", QKeySequence(ctrl | Qt::Key_C), [](CanvasView& c) { c.copy(); });
    addCanvas("Paste here", QKeySequence(ctrl | Qt::Key_V), [](CanvasView& c) { c.paste(false); });

    const auto moodboardSection = [&] {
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
        separator();
        const auto* syncer = dynamic_cast<const MoodboardSyncer*>(editor.moodboards());
        QAction* sync = menu->addAction(frames.size() == 1 ? QStringLiteral("Sync moodboard")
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
        QAction* stop = menu->addAction(QStringLiteral("Stop syncing"));
        stop->setEnabled(syncer != nullptr && editor.canEdit());
        connect(stop, &QAction::triggered, this, [weak, frames] {
            if (!weak)
                return;
            if (auto* s = dynamic_cast<MoodboardSyncer*>(weak->editor().moodboards()))
                MoodboardCommands::stopSyncing(weak->editor(), *s, frames);
        });
        separator();
    };

    if (onEmpty || editor.selection().empty()) {
        separator();
        // The picture folders under Pictures, as the album tree.
        auto* albums = new PhotosAlbumMenu(QStringLiteral("Place Photos album"), menu.get());
        menu->addMenu(albums);
        albums->onChoose = [weak, at](const MoodboardLink& link) {
            if (weak && weak->canvas().placeHooks.insertMoodboard)
                (void)weak->canvas().placeHooks.insertMoodboard(link, at, std::nullopt);
        };
        moodboardSection();
        if (editor.selection().empty())
            return menu;
    } else {
        moodboardSection();
    }

    addCanvas(
        "Paste to replace", QKeySequence(ctrl | shift | Qt::Key_R), [](CanvasView& c) { c.paste(true); },
        structural);
    // The copies are the tab's commands: they toast in this tab.
    const auto addTabCommand = [&](const char* title, const QKeySequence& shortcut,
                                   void (EditorWindowController::*method)()) {
        QAction* item = menu->addAction(QString::fromUtf8(title));
        item->setShortcut(shortcut);
        item->setShortcutVisibleInContextMenu(true);
        connect(item, &QAction::triggered, this, [weak, method] {
            if (weak)
                (weak.data()->*method)();
        });
    };
    addTabCommand("Copy as PNG", QKeySequence(ctrl | shift | Qt::Key_C), &EditorWindowController::copyAsPNG);
    addTabCommand("Copy as SVG", none, &EditorWindowController::copyAsSVG);
    add({"Copy properties", QKeySequence(ctrl | alt | Qt::Key_C), nullptr});
    // "Paste properties" shows only while properties are held, which nothing can copy yet.

    separator();
    add({"Bring to front", QKeySequence(Qt::Key_BracketRight),
         [](Editor& e) { commands::moveInStack(e, commands::StackMove::front); }, structural});
    add({"Send to back", QKeySequence(Qt::Key_BracketLeft),
         [](Editor& e) { commands::moveInStack(e, commands::StackMove::back); }, structural});

    separator();
    add({"Group selection", QKeySequence(ctrl | Qt::Key_G), nullptr, structural});
    add({"Frame selection", QKeySequence(ctrl | alt | Qt::Key_G), nullptr, structural});
    add({"Ungroup", QKeySequence(ctrl | shift | Qt::Key_G), commands::ungroupSelection, structural});
    add({"Flatten", QKeySequence(alt | shift | Qt::Key_F), nullptr, structural});
    add({"Outline stroke", QKeySequence(ctrl | alt | Qt::Key_O), nullptr, structural});

    separator();
    add({"Add auto layout", QKeySequence(shift | Qt::Key_A), nullptr, structural});
    add({"Create component", QKeySequence(ctrl | alt | Qt::Key_K), nullptr, structural});
    const Document& doc = editor.document();
    if (std::any_of(editor.selection().begin(), editor.selection().end(), [&](NodeID id) {
            const Node* n = doc.find(id);
            return n != nullptr && n->kind == NodeKind::instance;
        })) {
        add({"Detach instance", QKeySequence(ctrl | alt | Qt::Key_B), nullptr});
        add({"Reset all changes", none, nullptr});
        add({"Go to main component", none, nullptr});
    }

    separator();
    add({"Show/Hide", QKeySequence(ctrl | shift | Qt::Key_H), commands::toggleVisibility});
    add({"Lock/Unlock", QKeySequence(ctrl | shift | Qt::Key_L), commands::toggleLock});
    add({"Flip horizontal", QKeySequence(shift | Qt::Key_H),
         [](Editor& e) { commands::flip(e, commands::Axis::horizontal); }, structural});
    add({"Flip vertical", QKeySequence(shift | Qt::Key_V),
         [](Editor& e) { commands::flip(e, commands::Axis::vertical); }, structural});

    separator();
    add({"Delete", QKeySequence(Qt::Key_Delete), commands::deleteSelection});
    return menu;
}

} // namespace pelto
