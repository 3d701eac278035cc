#pragma once

// Saving documents into their own files by themselves. The autosave service asks `saveInPlace` when
// an editor's changes are due; when the document may be written into its file now, a snapshot is
// taken on the main thread and encoded and written on one serial queue shared by every window
// ("pelto.autosave-in-place"); the result comes back to the main thread and marks the editor saved
// when the snapshot is still its newest state. Anything unsafe (no file, a file in the trash, a file
// somebody else rewrote) is left to the crash backup and shows the unsaved dot.
//
// The write checks the file again just before replacing it, under the coordination lock: its date,
// size and inode must still be what the window last saw. The check made when the write was queued
// is not enough, since the write may run seconds later; a file replaced in between is never
// overwritten, the write fails and the crash backup takes the changes.
//
// Main thread, except the write jobs on the queue.

#include "app/windows/FilePresenters.h"
#include "services/SerialQueue.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace pelto {

class Autosave;
class EditorClock;
class EditorWindowController;

class InPlaceSaver final : public QObject {
    Q_OBJECT
public:
    /// A write slower than this makes the next one of its window wait `backOffFactor` times as long.
    static constexpr double slowWrite = 0.25;
    static constexpr double backOffFactor = 4;
    /// How long an answer of the unsaved-dot question is reused.
    static constexpr double markCacheLife = 0.5;

    explicit InPlaceSaver(std::shared_ptr<EditorClock> clock, QObject* parent = nullptr);
    ~InPlaceSaver() override;

    /// The autosave hook: true when the due pass is taken care of (a write started, runs already or
    /// is deferred), false when the service should write its crash backup.
    bool saveInPlace(EditorWindowController& controller, Autosave& autosave);
    /// Whether the document may be written into its own file now.
    [[nodiscard]] bool maySaveInPlace(const EditorWindowController& controller) const;
    /// Whether the window and its tab show the unsaved dot.
    [[nodiscard]] bool showsUnsavedMark(const EditorWindowController& controller);
    /// Drops the reused answer of the unsaved-dot question: something it depends on just changed.
    void forgetMark(const EditorWindowController& controller) { markCache_.erase(&controller); }
    /// Holds the writes of documents at or under `path` while a move of it is under way: they are
    /// not written in place (the automatic save writes its crash backup instead). Holds nest.
    void hold(const std::filesystem::path& path) { held_.insert(path.lexically_normal()); }
    void release(const std::filesystem::path& path);
    [[nodiscard]] bool isHeld(const std::filesystem::path& file) const;
    /// Blocks until every write queued so far has run (never from the queue).
    void waitForAutomaticSaves() { writes_.waitUntilIdle(); }
    /// After `waitForAutomaticSaves`: applies the window's finished write at once; true when it marked
    /// the editor saved.
    bool settleFinishedWrite(EditorWindowController& controller);
    /// Asked when a tab with changes closes: true when it may close without the question (its changes
    /// are in its file, or were saved now).
    bool saveBeforeClosing(EditorWindowController& controller);
    /// The tab closed: a write still queued runs, but its result touches the tab no more.
    void closed(const EditorWindowController& controller);
    [[nodiscard]] bool isWriting(const EditorWindowController& controller) const;
    [[nodiscard]] bool isWarned(const EditorWindowController& controller) const;

    /// Runs on the queue before each write, with the target (tests hold or change the file there).
    std::function<void(const std::filesystem::path&)> beforeWrite;
    /// Where failures are logged; the system log by default.
    std::function<void(const std::string&)> log;

private:
    struct Finished {
        std::int64_t count = 0;
        std::optional<FileStamp> stamp;
        /// The shared file's identity the write gave it (empty for a file that is not shared).
        std::string identity;
    };
    struct Outcome {
        std::optional<std::string> error;
        double elapsed = 0;
        std::optional<FileStamp> stamp;
    };
    void complete(QPointer<EditorWindowController> controller, const EditorWindowController* key,
                  const std::filesystem::path& path, std::int64_t count, const Outcome& outcome,
                  QPointer<Autosave> autosave);

    std::shared_ptr<EditorClock> clock_;
    std::set<const EditorWindowController*> writing_;
    std::map<const EditorWindowController*, double> notBefore_;
    std::set<const EditorWindowController*> warned_;
    std::map<const EditorWindowController*, std::pair<double, bool>> markCache_;
    std::multiset<std::filesystem::path> held_;
    std::set<const EditorWindowController*> closed_;
    mutable std::mutex finishedLock_;
    std::map<const EditorWindowController*, Finished> finished_;
    SerialQueue writes_{"pelto.autosave-in-place"};
};

/// Whether `path` lies in a trash folder: the freedesktop home trash, a "$topdir/.Trash-$uid" or
/// "$topdir/.Trash/$uid" folder, or a ".Trashes" folder.
[[nodiscard]] bool isInTrash(const std::filesystem::path& path);

/// Whether two file dates are the same to the millisecond (less than 0.001 s apart).
[[nodiscard]] inline bool sameDate(double a, double b) {
    return (a > b ? a - b : b - a) < 0.001;
}

} // namespace pelto
