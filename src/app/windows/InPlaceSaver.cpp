#include "app/windows/InPlaceSaver.h"

#include "app/windows/CoordinatedFile.h"
#include "app/windows/DocumentPresenter.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowCloud.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "services/Autosave.h"
#include "services/Trash.h"

#include <QtGlobal>

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace pelto {

bool isInTrash(const std::filesystem::path& path) {
    const std::string standardized = standardizedPath(path).string();
    const std::string home = standardizedPath(Trash::homeTrash()).string() + "/";
    if (standardized.rfind(home, 0) == 0) {
        return true;
    }
    const std::string uid = std::to_string(::getuid());
    for (const std::string& marker :
         {std::string("/.Trash-") + uid + "/", std::string("/.Trash/"), std::string("/.Trashes/")}) {
        if (standardized.find(marker) != std::string::npos) {
            return true;
        }
    }
    return false;
}

InPlaceSaver::InPlaceSaver(std::shared_ptr<EditorClock> clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)) {
    log = [](const std::string& line) { qWarning("%s", line.c_str()); };
}

InPlaceSaver::~InPlaceSaver() {
    writes_.waitUntilIdle();
}

bool InPlaceSaver::isWriting(const EditorWindowController& controller) const {
    return writing_.contains(&controller);
}

bool InPlaceSaver::isWarned(const EditorWindowController& controller) const {
    return warned_.contains(&controller);
}

bool InPlaceSaver::maySaveInPlace(const EditorWindowController& controller) const {
    const Editor& editor = controller.editor();
    if (!editor.canEdit() || !editor.filePath()) {
        return false;
    }
    const std::filesystem::path path = *editor.filePath();
    std::string extension = path.extension().string();
    if (extension.empty() || !DocumentFile::isDocumentExtension(std::string_view(extension).substr(1))) {
        return false;
    }
    if (isInTrash(path) || isHeld(path)) {
        return false;
    }
    const auto now = fileStamp(path);
    const auto& seen = controller.diskStamp();
    // A file rewritten by anybody else since this window last looked is never overwritten by itself.
    return now && seen && sameDate(now->modified, seen->modified);
}

void InPlaceSaver::release(const std::filesystem::path& path) {
    if (const auto one = held_.find(path.lexically_normal()); one != held_.end())
        held_.erase(one);
}

bool InPlaceSaver::isHeld(const std::filesystem::path& file) const {
    const std::filesystem::path normal = file.lexically_normal();
    for (const std::filesystem::path& moving : held_) {
        const auto [end, rest] = std::mismatch(moving.begin(), moving.end(), normal.begin(), normal.end());
        (void)rest;
        if (end == moving.end())
            return true;
    }
    return false;
}

bool InPlaceSaver::saveInPlace(EditorWindowController& controller, Autosave& autosave) {
    if (writing_.contains(&controller)) {
        return true;
    }
    if (!maySaveInPlace(controller)) {
        return false;
    }
    Editor& editor = controller.editor();
    const std::filesystem::path path = *editor.filePath();
    if (const auto wait = notBefore_.find(&controller);
        wait != notBefore_.end() && wait->second > clock_->now()) {
        QPointer<Autosave> service(&autosave);
        QPointer<Editor> target(&editor);
        clock_->schedule(wait->second - clock_->now(), this, [service, target] {
            if (service && target) {
                service->changed(*target);
            }
        });
        return true;
    }
    // The snapshot, on the main thread: a value copy of the document and what the file was.
    auto document = std::make_shared<const Document>(editor.savableDocument());
    // The project entry is read on this thread: the store of projects lives here.
    const QPointer<WindowCloud> cloud(controller.cloud);
    WindowCloud::SaveEntries save = cloud ? cloud->extras(editor, path) : WindowCloud::SaveEntries{};
    std::vector<DocumentFile::ExtraEntry> extras = std::move(save.entries);
    const std::int64_t count = editor.changeCount();
    const std::optional<FileStamp> expected = controller.diskStamp();
    const FilePresenter* presenter = controller.presenter();
    writing_.insert(&controller);
    QPointer<EditorWindowController> weak(&controller);
    QPointer<Autosave> service(&autosave);
    const EditorWindowController* key = &controller;
    writes_.async([this, weak, key, service, path, document, count, expected, presenter, extras, cloud,
                   identity = std::move(save.identity)] {
        const auto start = std::chrono::steady_clock::now();
        Outcome outcome;
        try {
            if (beforeWrite) {
                beforeWrite(path);
            }
            const std::vector<std::uint8_t> bytes = DocumentFile::containerData(*document, extras);
            const CoordinatedFile::Lock lock(path, CoordinatedFile::Lock::Mode::exclusive);
            const auto now = fileStamp(path);
            if (!now) {
                throw FileAccessError("The file doesn\u2019t exist.", path);
            }
            // Checked again under the lock, just before replacing: the file must still be the one
            // the window last saw, not one somebody wrote since the write was queued.
            if (!expected || !sameDate(now->modified, expected->modified) || now->size != expected->size ||
                now->inode != expected->inode) {
                throw FileAccessError("The file was changed by another program.", path);
            }
            CoordinatedFile::writeLocked(bytes, path, presenter);
            outcome.stamp = fileStamp(path);
            const std::lock_guard guard(finishedLock_);
            finished_[key] = Finished{count, outcome.stamp, identity};
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        outcome.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        QMetaObject::invokeMethod(
            this,
            [this, weak, key, service, path, count, outcome, cloud, identity] {
                // Whether or not the tab is still there: the file's identity is settled either way.
                if (cloud)
                    cloud->saveEnded(identity, !outcome.error);
                complete(weak, key, path, count, outcome, service);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void InPlaceSaver::complete(QPointer<EditorWindowController> controller, const EditorWindowController* key,
                            const std::filesystem::path& path, std::int64_t count, const Outcome& outcome,
                            QPointer<Autosave> autosave) {
    writing_.erase(key);
    {
        const std::lock_guard guard(finishedLock_);
        finished_.erase(key);
    }
    if (outcome.elapsed > slowWrite) {
        notBefore_[key] = clock_->now() + backOffFactor * outcome.elapsed;
    } else {
        notBefore_.erase(key);
    }
    if (closed_.erase(key) > 0 || !controller) {
        return;
    }
    Editor& editor = controller->editor();
    if (!editor.filePath() || standardizedPath(*editor.filePath()) != standardizedPath(path)) {
        return;
    }
    if (outcome.error) {
        if (autosave) {
            autosave->backUp(editor);
        }
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            if (log) {
                log("Pelto could not save \u201c" + path.string() +
                    "\u201d automatically: " + *outcome.error);
            }
            if (warned_.insert(key).second) {
                ToastView::show(
                    "Couldn\u2019t save \u201c" + path.stem().string() +
                        "\u201d automatically. Use Save local copy\u2026 (Shift+Ctrl+S) to keep your "
                        "changes.",
                    editor);
            }
        }
    } else {
        warned_.erase(key);
        const auto now = fileStamp(path);
        if (now && outcome.stamp && sameDate(now->modified, outcome.stamp->modified)) {
            controller->noteDiskState();
        }
        if (editor.changeCount() == count) {
            editor.markSaved(path.string());
        } else if (autosave) {
            autosave->changed(editor);
        }
    }
    markCache_.erase(key);
    controller->updateTitle();
}

bool InPlaceSaver::settleFinishedWrite(EditorWindowController& controller) {
    Finished entry;
    {
        const std::lock_guard guard(finishedLock_);
        const auto found = finished_.find(&controller);
        if (found == finished_.end()) {
            return false;
        }
        entry = found->second;
    }
    // The write landed: the file carries its identity from now on, even when the program ends before
    // the write's own completion is heard.
    if (controller.cloud && !entry.identity.empty()) {
        controller.cloud->saveEnded(entry.identity, true);
    }
    Editor& editor = controller.editor();
    if (!editor.filePath()) {
        return false;
    }
    const auto now = fileStamp(*editor.filePath());
    if (!now || !entry.stamp || !sameDate(now->modified, entry.stamp->modified)) {
        return false;
    }
    controller.noteDiskState();
    if (editor.hasUnsavedChanges() && editor.changeCount() == entry.count) {
        editor.markSaved(*editor.filePath());
        return true;
    }
    return false;
}

bool InPlaceSaver::saveBeforeClosing(EditorWindowController& controller) {
    waitForAutomaticSaves();
    Editor& editor = controller.editor();
    if (!editor.canEdit()) {
        return true;
    }
    settleFinishedWrite(controller);
    if (!editor.hasUnsavedChanges()) {
        return true;
    }
    if (!maySaveInPlace(controller) || warned_.contains(&controller)) {
        return false;
    }
    return controller.saveDocument(false);
}

bool InPlaceSaver::showsUnsavedMark(const EditorWindowController& controller) {
    const Editor& editor = controller.editor();
    if (!editor.hasUnsavedChanges() || !editor.canEdit()) {
        return false;
    }
    if (warned_.contains(&controller)) {
        return true;
    }
    const double now = clock_->now();
    if (const auto cached = markCache_.find(&controller);
        cached != markCache_.end() && now - cached->second.first < markCacheLife) {
        return !cached->second.second;
    }
    const bool may = maySaveInPlace(controller);
    markCache_[&controller] = {now, may};
    return !may;
}

void InPlaceSaver::closed(const EditorWindowController& controller) {
    // Only a write still on its way needs to know; its completion forgets the mark again.
    if (writing_.contains(&controller)) {
        closed_.insert(&controller);
    }
    warned_.erase(&controller);
    notBefore_.erase(&controller);
    markCache_.erase(&controller);
}

} // namespace pelto
