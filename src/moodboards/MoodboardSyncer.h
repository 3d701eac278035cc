#pragma once

// Keeps the moodboard frames of one editor's document in step with their boards. A sync of a frame is
// a run: a chain of continuations on the main thread, each started by a fetcher's answer, a worker's
// result or the editor's clock, each checking first that its run is still the frame's current one (its
// token), so a cancelled or replaced run stops at its next step without writing.
//
// Whoever opens a document owns the syncer beside the editor; the syncer registers itself as the
// editor's moodboards and unregisters when it goes.

#include "core/model/MoodboardColors.h"
#include "core/model/NodeID.h"
#include "editor/EditorHooks.h"
#include "moodboards/MoodboardFetching.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFileSystemWatcher;

namespace pelto {

class Editor;
class MoodboardIconCache;
class MoodboardLocalAccess;
struct DocumentChange;

class MoodboardSyncer final : public QObject, public EditorMoodboards {
    Q_OBJECT

public:
    /// Adds are downloaded and placed this many at a time.
    static constexpr std::size_t batchSize = 6;
    /// How often a run looks again while the user holds an edit open.
    static constexpr double waitStep = 0.1;
    /// A watched folder or album syncs this long after its last change; a folder once more `recheck`
    /// later, for files that were still being copied.
    static constexpr double settleDelay = 0.4;
    static constexpr double recheckDelay = 3.0;

    MoodboardSyncer(Editor& editor, std::shared_ptr<MoodboardFetching> fetcher);
    ~MoodboardSyncer() override;
    MoodboardSyncer(const MoodboardSyncer&) = delete;
    MoodboardSyncer& operator=(const MoodboardSyncer&) = delete;

    /// Starts a sync of the frame whose changes join the undo step `joining` while it stays the newest,
    /// or, while one runs, asks for one more afterwards (without a step).
    void sync(NodeID frame, std::optional<std::int64_t> joining = std::nullopt);
    /// Syncs every moodboard frame of the document (local ones only when the document can be edited).
    void syncAll();
    /// Stops the frame's sync and watch and clears its status.
    void cancel(NodeID frame);
    [[nodiscard]] bool isSyncing(NodeID frame) const { return tasks_.contains(frame); }
    [[nodiscard]] bool isWatching(NodeID frame) const {
        const auto it = watchers_.find(frame);
        return it != watchers_.end() && !it->second.waiting;
    }
    /// A picture-folder moodboard whose album is missing waits for the next change of the Pictures
    /// folder, which syncs it once more.
    [[nodiscard]] bool isWaiting(NodeID frame) const {
        const auto it = watchers_.find(frame);
        return it != watchers_.end() && it->second.waiting;
    }
    /// No sync runs; `idle` is sent when the last one ends.
    [[nodiscard]] bool isIdle() const { return tasks_.empty(); }

    [[nodiscard]] const std::map<NodeID, MoodboardStatus>& statuses() const { return statuses_; }
    /// Sets or clears a status; the editor's overlay is told when it changed.
    void set(NodeID frame, std::optional<MoodboardStatus> status);

    [[nodiscard]] MoodboardFetching& fetcher() const { return *fetcher_; }
    void setFetcher(std::shared_ptr<MoodboardFetching> fetcher);
    /// The folder whose sub-folders are the picture albums, for watching them.
    void setPicturesFolder(std::string folder) { picturesFolder_ = std::move(folder); }
    /// Local boards are read only when `access` says this user linked them here; without one, all are.
    void setLocalAccess(std::shared_ptr<MoodboardLocalAccess> access) { access_ = std::move(access); }
    /// Where the marks of boards linked here are kept; none when every local board may be read.
    [[nodiscard]] const std::shared_ptr<MoodboardLocalAccess>& localAccess() const { return access_; }

    /// Stops the frame's watch and its pending delayed sync.
    void unwatch(NodeID frame);
    /// Watches `folder` (and its parent, which sees it renamed or deleted, nothing else beside it) for
    /// the frame; the same folder keeps its watch.
    void watch(NodeID frame, const std::string& folder);
    /// A watched folder or album changed: one sync after `settleDelay` of quiet, for a folder one
    /// more after `recheckDelay`.
    void localChanged(NodeID frame);

    void setSearching(bool searching) { searching_ = searching; }

    /// Reads the colours of the frame's items that have none, as one change without an undo step of
    /// its own; nothing while the frame syncs (its run reads them when it ends) or is being read.
    void readColors(NodeID frame);
    /// Frames whose item colours are being read.
    [[nodiscard]] const std::set<NodeID>& readingColors() const { return readingColors_; }

    // EditorMoodboards
    [[nodiscard]] bool searching() const override { return searching_; }
    void stepApplied(const std::vector<NodeID>& ids) override;
    [[nodiscard]] std::optional<MoodboardStatus> status(NodeID frame) const override;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> icon(MoodboardService service) const override;
    /// Fetches the icon of a web service once while the syncer lives; the overlay is told when it came.
    /// With the web fetcher, a cached icon shows first and a fresh one is not fetched again.
    void requestIcon(MoodboardService service);
    /// Where icons are kept between editors; none keeps none.
    void setIconCache(std::shared_ptr<const MoodboardIconCache> cache) { iconCache_ = std::move(cache); }

Q_SIGNALS:
    void statusesChanged();
    void readingColorsChanged();
    void idle();

private:
    struct Run;
    using RunPtr = std::shared_ptr<Run>;

    void start(NodeID frame, std::optional<std::int64_t> step);
    [[nodiscard]] bool current(const Run& run) const;
    void end(const RunPtr& run);
    /// Clears the status and ends the run when its frame or editor went away; true when the run may
    /// go on.
    bool stillThere(const RunPtr& run);
    void whenQuiet(const RunPtr& run, std::function<void()> then);
    void begin(const RunPtr& run);
    void fetch(const RunPtr& run);
    void fetched(const RunPtr& run, MoodboardResult<MoodboardBoard> result);
    void plan(const RunPtr& run);
    void download(const RunPtr& run);
    /// Reads the colours of the downloaded batch on a worker, then places it.
    void readBatchColors(const RunPtr& run);
    void place(const RunPtr& run);
    /// The colour pass of a frame; `alive` false drops its results; `then` runs when it is over.
    void readFrameColors(NodeID frame, std::function<bool()> alive, std::function<void()> then);
    void writeColors(NodeID frame, std::vector<std::pair<NodeID, MoodboardColors>> found,
                     std::function<bool()> alive, std::function<void()> then);
    /// Ends the run after the colour pass of its frame.
    void finishWithColors(const RunPtr& run);
    void documentChanged(const DocumentChange& change);
    void reconcile(const std::set<NodeID>& ids);
    [[nodiscard]] std::optional<std::string> albumFolder(const MoodboardLink& link) const;

    QPointer<Editor> editor_;
    std::shared_ptr<MoodboardFetching> fetcher_;
    std::string picturesFolder_;
    std::shared_ptr<MoodboardLocalAccess> access_;
    std::map<NodeID, MoodboardStatus> statuses_;
    std::map<NodeID, RunPtr> tasks_;
    std::int64_t nextToken_ = 0;
    std::set<NodeID> again_;
    bool searching_ = false;
    struct FolderWatch {
        std::string path;
        std::unique_ptr<QFileSystemWatcher> watcher;
        bool waiting = false;
    };
    std::map<NodeID, FolderWatch> watchers_;
    /// The pending delayed sync of each frame, by a ticket a scheduled task must still match.
    std::map<NodeID, std::uint64_t> settle_;
    std::uint64_t nextTicket_ = 0;
    void setIcon(MoodboardService service, MoodboardBytes data);

    std::map<MoodboardService, MoodboardBytes> icons_;
    std::shared_ptr<const MoodboardIconCache> iconCache_;
    std::set<MoodboardService> iconRequests_;
    std::set<NodeID> readingColors_;
    /// Item layers whose picture gave no colours; never read again while the syncer lives.
    std::set<NodeID> unreadable_;
};

} // namespace pelto
