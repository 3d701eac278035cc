#pragma once

// Crash backups of the open documents. For each tracked editor the service watches the unsaved flag,
// waits until the user pauses (`delay`, 2 s in the application) but never longer than `maxDelay`
// (20 s) after the first change not yet secured, and then either lets the application save the
// document into its own file (`saveInPlace`) or writes a backup folder (BackupFolder.h) on the serial
// writer queue "pelto.autosave". A backup disappears when the document is saved, its tab closes or the
// application quits normally; after a crash the folders stay and `recover` brings them back.
//
//     Autosave autosave(BackupFolder::defaultDirectory(), 2, 20, clock);
//     autosave.track(editor);              // every editor the application opens
//     ...
//     autosave.flush();                    // SIGTERM: write the newest state of every document
//
// A backup is counted as written only when the writer reports success, so a failed write is tried
// again at the next trigger and `flush` always writes the newest state. View-only documents are never
// backed up. All operations run on the main thread; `flush`, `discardAll`, `relinquish`,
// `waitUntilIdle` and `recover` block until the writer queue has run what was queued before them.

#include "editor/EditorClock.h"
#include "services/BackupFolder.h"
#include "services/SerialQueue.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pelto {

class Editor;

class Autosave final : public QObject {
    Q_OBJECT
public:
    Autosave(std::filesystem::path directory, double delay, double maxDelay,
             std::shared_ptr<EditorClock> clock = EditorClock::system(), QObject* parent = nullptr);
    /// Neither flushes nor deletes anything; waits for the writer queue to finish.
    ~Autosave() override;

    /// The application's in-place save: true when it took care of the document itself.
    std::function<bool(Editor&)> saveInPlace;
    /// The modification date of the editor's file as the application last saw it (seconds since
    /// 2001), or nothing.
    std::function<std::optional<double>(Editor&)> fileDate;
    /// Called on the writer queue after each backup reached the disk, with the slot's folder name and
    /// the change count it holds (the application's autosave checks, tests).
    std::function<void(const std::string& folder, std::int64_t changeCount)> backupWritten;

    [[nodiscard]] const std::filesystem::path& directory() const { return directory_; }

    /// Starts watching `editor`; with `recovered` the slot continues that backup folder and owns its
    /// lock.
    void track(Editor& editor, std::optional<RecoveredBackup> recovered = std::nullopt);
    /// Schedules the editor's backup as a change would, when it is tracked and unsaved (after an
    /// in-place write). A move of its file is followed on its own.
    void changed(Editor& editor);
    /// Backs the editor up now, without the in-place save, even inside an edit transaction.
    void backUp(Editor& editor);
    /// Stops tracking the editor and deletes its backup folder.
    void discard(Editor& editor);
    /// `discard` for every tracked editor, then waits for the writer queue.
    void discardAll();
    /// Writes every pending backup now and waits for the writer queue.
    void flush();
    /// `flush`, then lets go of every slot, keeping the folders and releasing their locks.
    void relinquish();
    void waitUntilIdle() { queue_.waitUntilIdle(); }
    /// Runs at once every backup whose timer is armed.
    void fireNow();
    /// The editor's backup folder when it is tracked and the folder holds "document.json".
    [[nodiscard]] std::optional<std::filesystem::path> backupFolder(const Editor& editor) const;
    /// The folders left by other processes, oldest first; the slots' own folders are skipped.
    [[nodiscard]] std::vector<RecoveredBackup> recover();
    /// Whether a backup of the editor is waiting for its timer.
    [[nodiscard]] bool isPending(const Editor& editor) const;

private:
    struct Slot;
    struct PendingBackup;
    using SlotPtr = std::shared_ptr<Slot>;

    void prune();
    void schedule(const SlotPtr& slot);
    void armTimer(const SlotPtr& slot, double wait, bool inPlace);
    void backupStep(const SlotPtr& slot, bool inPlace, bool force);
    void writeBackup(const SlotPtr& slot);
    void writeFolder(Slot& slot, const std::filesystem::path& folder, const PendingBackup& pending);
    void removeBackup(const SlotPtr& slot);
    void queueRemoval(const SlotPtr& slot);
    void drop(const SlotPtr& slot);
    [[nodiscard]] SlotPtr slotOf(const Editor& editor) const;

    std::filesystem::path directory_;
    double delay_;
    double maxDelay_;
    std::shared_ptr<EditorClock> clock_;
    std::map<const Editor*, SlotPtr> slots_;
    std::uint64_t timerSerial_ = 0;
    SerialQueue queue_{"pelto.autosave"};
};

} // namespace pelto
