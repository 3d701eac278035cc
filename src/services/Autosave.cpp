#include "services/Autosave.h"

#include "editor/Editor.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace fs = std::filesystem;

namespace pelto {

// What a backup folder holds: the change count and file path it was written with.
struct BackupState {
    std::int64_t changeCount = -1;
    std::optional<std::string> file;
    bool operator==(const BackupState&) const = default;
};

struct Autosave::PendingBackup {
    Document document;
    BackupInfo info;
    BackupState state;
};

struct Autosave::Slot {
    QPointer<Editor> editor;
    std::string id;
    double created = 0;
    // Main thread.
    std::uint64_t timer = 0; // serial of the armed timer, 0 for none
    bool timerInPlace = true;
    std::optional<double> firstPending;
    BackupState queued; // the last state handed to the writer
    QMetaObject::Connection unsavedConnection;
    QMetaObject::Connection fileConnection;
    // Set by the writer on success, read on the main thread.
    std::mutex writtenMutex;
    BackupState written;
    std::atomic<int> inFlight{0};
    // The newest backup waiting for the writer, under `writtenMutex`. A backup taken while one waits
    // replaces it: a writer slower than the triggers then skips states instead of falling behind.
    std::optional<PendingBackup> next;
    // Writer queue only.
    std::shared_ptr<FolderLock> lock;

    void disconnect() {
        QObject::disconnect(unsavedConnection);
        QObject::disconnect(fileConnection);
    }

    [[nodiscard]] BackupState confirmed() {
        std::lock_guard guard(writtenMutex);
        return written;
    }
    void setWritten(BackupState state) {
        std::lock_guard guard(writtenMutex);
        written = std::move(state);
    }
};

Autosave::Autosave(fs::path directory, double delay, double maxDelay, std::shared_ptr<EditorClock> clock,
                   QObject* parent)
    : QObject(parent), directory_(std::move(directory)), delay_(delay), maxDelay_(maxDelay),
      clock_(std::move(clock)) {}

Autosave::~Autosave() {
    for (auto& [editor, slot] : slots_)
        slot->disconnect();
    queue_.waitUntilIdle();
}

Autosave::SlotPtr Autosave::slotOf(const Editor& editor) const {
    auto it = slots_.find(&editor);
    return it == slots_.end() || it->second->editor.isNull() ? nullptr : it->second;
}

void Autosave::prune() {
    std::erase_if(slots_, [](const auto& entry) { return entry.second->editor.isNull(); });
}

void Autosave::track(Editor& editor, std::optional<RecoveredBackup> recovered) {
    prune();
    if (SlotPtr old = slotOf(editor)) {
        if (!recovered)
            return;
        drop(old);
        queueRemoval(old);
    }
    auto slot = std::make_shared<Slot>();
    slot->editor = &editor;
    slot->id = recovered ? recovered->id
                         : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    slot->created = recovered ? recovered->created : referenceDateNow();
    if (recovered) {
        // The folder already holds the state the editor was loaded with.
        const BackupState state{editor.changeCount(), editor.filePath()};
        slot->queued = state;
        slot->setWritten(state);
        queue_.async([slot, lock = recovered->lock] { slot->lock = lock; });
    }
    slots_[&editor] = slot;
    std::weak_ptr<Slot> weak = slot;
    slot->unsavedConnection =
        connect(&editor, &Editor::hasUnsavedChangesPublished, this, [this, weak](bool unsaved) {
            if (SlotPtr s = weak.lock()) {
                if (unsaved)
                    schedule(s);
                else
                    removeBackup(s);
            }
        });
    // A moved or renamed file reaches "info.json" at the next backup even though nothing else
    // changed: the written state includes the path.
    slot->fileConnection =
        connect(&editor, &Editor::filePathPublished, this, [this, weak](const std::optional<std::string>&) {
            SlotPtr s = weak.lock();
            if (s && s->editor && s->editor->hasUnsavedChanges())
                schedule(s);
        });
    if (editor.hasUnsavedChanges())
        schedule(slot);
}

void Autosave::changed(Editor& editor) {
    if (SlotPtr slot = slotOf(editor); slot && editor.hasUnsavedChanges())
        schedule(slot);
}

void Autosave::backUp(Editor& editor) {
    if (SlotPtr slot = slotOf(editor)) {
        slot->timer = 0;
        slot->firstPending.reset();
        if (editor.hasUnsavedChanges() && editor.canEdit())
            writeBackup(slot);
    }
}

void Autosave::schedule(const SlotPtr& slot) {
    const double now = clock_->now();
    if (!slot->firstPending)
        slot->firstPending = now;
    const double elapsed = now - *slot->firstPending;
    armTimer(slot, std::max(0.0, std::min(delay_, maxDelay_ - elapsed)), true);
}

void Autosave::armTimer(const SlotPtr& slot, double wait, bool inPlace) {
    const std::uint64_t serial = ++timerSerial_;
    slot->timer = serial;
    slot->timerInPlace = inPlace;
    std::weak_ptr<Slot> weak = slot;
    clock_->schedule(wait, this, [this, weak, serial, inPlace] {
        SlotPtr s = weak.lock();
        if (s && s->timer == serial) // a later schedule or a cancel replaced this timer
            backupStep(s, inPlace, false);
    });
}

void Autosave::backupStep(const SlotPtr& slot, bool inPlace, bool force) {
    slot->timer = 0;
    Editor* editor = slot->editor.data();
    if (!editor || !editor->hasUnsavedChanges() || !editor->canEdit()) {
        slot->firstPending.reset();
        return;
    }
    if (editor->isEditing() && !force) {
        // A gesture holds the transaction open: check again soon, and secure its state at most once
        // per `maxDelay`.
        const double now = clock_->now();
        if (slot->firstPending && now - *slot->firstPending >= maxDelay_) {
            slot->firstPending = now;
            writeBackup(slot);
        }
        armTimer(slot, std::min(delay_, 1.0), inPlace);
        return;
    }
    slot->firstPending.reset();
    if (inPlace && saveInPlace && saveInPlace(*editor))
        return;
    writeBackup(slot);
}

void Autosave::writeBackup(const SlotPtr& slot) {
    Editor* editor = slot->editor.data();
    if (!editor)
        return;
    const BackupState state{editor->changeCount(), editor->filePath()};
    if (state == slot->confirmed())
        return; // the folder already holds this state
    if (state == slot->queued && slot->inFlight.load() > 0)
        return; // the writer is on it; a failure leaves `written` behind and the next trigger retries
    slot->queued = state;
    Document document = editor->savableDocument();
    BackupInfo info{document.name, state.file,         editor->currentPage().raw,
                    slot->created, referenceDateNow(), std::nullopt};
    if (state.file && fileDate)
        info.fileDate = fileDate(*editor);
    {
        std::lock_guard guard(slot->writtenMutex);
        const bool waiting = slot->next.has_value();
        slot->next = PendingBackup{std::move(document), std::move(info), state};
        if (waiting)
            return; // the task already queued writes this newer state
    }
    const fs::path folder = directory_ / slot->id;
    slot->inFlight.fetch_add(1);
    queue_.async([this, slot, folder] {
        std::optional<PendingBackup> pending;
        {
            std::lock_guard guard(slot->writtenMutex);
            pending.swap(slot->next);
        }
        if (pending)
            writeFolder(*slot, folder, *pending);
        slot->inFlight.fetch_sub(1);
    });
}

void Autosave::writeFolder(Slot& slot, const fs::path& folder, const PendingBackup& pending) {
    std::error_code ignored; // a folder that cannot be made fails the write below
    fs::create_directories(folder, ignored);
    if (!slot.lock || !slot.lock->holds()) {
        // Another process holding the folder is not an error: the next write tries again.
        if (std::optional<FolderLock> lock = FolderLock::take(folder))
            slot.lock = std::make_shared<FolderLock>(std::move(*lock));
    }
    try {
        BackupFolder::write(folder, pending.document, pending.info);
        slot.setWritten(pending.state);
    } catch (const std::exception& e) {
        qWarning("Pelto autosave of \u201c%s\u201d failed: %s", pending.info.name.c_str(), e.what());
        return;
    }
    if (backupWritten)
        backupWritten(slot.id, pending.state.changeCount);
}

void Autosave::removeBackup(const SlotPtr& slot) {
    slot->timer = 0;
    slot->firstPending.reset();
    slot->queued = {};
    slot->setWritten({});
    queueRemoval(slot);
}

void Autosave::queueRemoval(const SlotPtr& slot) {
    {
        // A backup still waiting would only be deleted again; one taken later queues after this.
        std::lock_guard guard(slot->writtenMutex);
        slot->next.reset();
    }
    const fs::path folder = directory_ / slot->id;
    queue_.async([slot, folder] {
        BackupFolder::remove(folder);
        slot->setWritten({});
        if (slot->lock)
            slot->lock->reset();
        slot->lock.reset();
    });
}

void Autosave::drop(const SlotPtr& slot) {
    slot->timer = 0;
    slot->disconnect();
    slots_.erase(slot->editor.data());
}

void Autosave::discard(Editor& editor) {
    if (SlotPtr slot = slotOf(editor)) {
        drop(slot);
        queueRemoval(slot);
    }
}

void Autosave::discardAll() {
    for (auto& [editor, slot] : slots_) {
        slot->timer = 0;
        slot->disconnect();
        if (!slot->editor.isNull())
            queueRemoval(slot);
    }
    slots_.clear();
    queue_.waitUntilIdle();
}

void Autosave::flush() {
    // Let writes already queued finish first, so a write that failed is seen as unwritten here.
    queue_.waitUntilIdle();
    for (auto& [key, slot] : slots_) {
        slot->timer = 0;
        slot->firstPending.reset();
        Editor* editor = slot->editor.data();
        if (editor && editor->hasUnsavedChanges() && editor->canEdit())
            writeBackup(slot);
    }
    queue_.waitUntilIdle();
}

void Autosave::relinquish() {
    flush();
    std::vector<SlotPtr> released;
    for (auto& [editor, slot] : slots_) {
        slot->timer = 0;
        slot->disconnect();
        released.push_back(slot);
    }
    slots_.clear();
    queue_.async([released] {
        for (const SlotPtr& slot : released) {
            if (slot->lock)
                slot->lock->reset();
            slot->lock.reset();
        }
    });
    queue_.waitUntilIdle();
}

void Autosave::fireNow() {
    std::vector<std::pair<SlotPtr, bool>> armed;
    for (auto& [editor, slot] : slots_)
        if (slot->timer != 0)
            armed.emplace_back(slot, slot->timerInPlace);
    for (auto& [slot, inPlace] : armed)
        backupStep(slot, inPlace, false);
}

std::optional<fs::path> Autosave::backupFolder(const Editor& editor) const {
    SlotPtr slot = slotOf(editor);
    if (!slot)
        return std::nullopt;
    const fs::path folder = directory_ / slot->id;
    std::error_code error;
    if (!fs::exists(folder / "document.json", error))
        return std::nullopt;
    return folder;
}

std::vector<RecoveredBackup> Autosave::recover() {
    queue_.waitUntilIdle();
    std::set<std::string> own;
    for (auto& [editor, slot] : slots_)
        own.insert(slot->id);
    return BackupFolder::recover(directory_, own);
}

bool Autosave::isPending(const Editor& editor) const {
    SlotPtr slot = slotOf(editor);
    return slot && slot->timer != 0;
}

} // namespace pelto
