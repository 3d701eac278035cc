#pragma once

// The moves the Home tab asks for: items dropped on a folder, and "Move to Cloud Folder" and "Move to
// this Computer…" of the item menu. The store hands the paths and the destination to its
// `moveHandler`; the application points that at `HomeMove::move`.
//
// Requests run one after another in the order asked; one asked while another waits for a person's
// answer only queues. A move asks before anything leaves the cloud folder, keeps files that others
// shared with the user on this computer, moves every item under a free name (see StorageMove.h: never
// replacing, across file systems copy, compare, then remove), rewrites the stored paths, lets open
// documents follow and finally reports in one alert what stayed where it was.
//
// The file work runs on a worker, one step at a time, while the window keeps serving the person: the
// answer of each step comes back through the event loop, as the storage switch's do. From before the
// first item moves until its open documents followed (`fileMoved`), their automatic saves are held,
// so none writes the old path again.
//
//     HomeMove mover(store, settings);
//     mover.hooks.answer = [&](const MoveAlert& alert) { return show(alert); };
//     store.moveHandler = [&](const auto& paths, const auto& to) { mover.move(paths, to); };

#include "ui/home/HomeTypes.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QObject;

namespace pelto {

class HomeStore;
class SettingsStore;

/// An alert a move shows: its message, informative text and buttons in order (none: a lone "OK").
struct MoveAlert {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    bool operator==(const MoveAlert&) const = default;
};

/// What carrying an item into the cloud folder found: nothing in the way, files that others shared
/// (the item stays), or a failure.
struct CarryResult {
    enum class Kind { carried, sharedByOthers, failed };
    Kind kind = Kind::carried;
    std::vector<std::filesystem::path> files;
};

/// The file work of carrying one item, run off the main thread. It is made on the main thread by a
/// carry hook, which reads there what only the main thread may read (the map of shared files in the
/// settings) and hands it to the work by value. An empty work has nothing to carry.
using CarryWork = std::function<CarryResult()>;

class HomeMove {
public:
    struct Hooks {
        /// Shows an alert and answers the index of the chosen button. Without it every question is
        /// answered "no" and reports are dropped.
        std::function<int(const MoveAlert&)> answer;
        /// Before `path` moves: the automatic saves of its open documents finish, then wait until
        /// `releaseSaves`, which comes after `fileMoved`.
        std::function<void(const std::string& path)> holdSaves;
        std::function<void(const std::string& path)> releaseSaves;
        /// After `from` moved to `to`: open documents at or under `from` follow.
        std::function<void(const std::string& from, const std::string& to)> fileMoved;
        /// Carries the shared projects of an item going into the cloud folder: called on the main
        /// thread, its work runs on the worker. Without it nothing is shared: every item is carried.
        std::function<CarryWork(const std::filesystem::path& item)> carryProjects;
        /// Runs file work off the main thread (the shared pool when empty); the job hands its result
        /// back through the event loop itself.
        std::function<void(std::function<void()>)> background;
        /// A move ended (after its report); `pending` counts it no longer.
        std::function<void()> ended;
    };
    /// What one move did, for the log and for tests; the reasons are never shown in the report.
    struct Outcome {
        std::vector<std::pair<std::string, std::string>> moved;  // (from, now at)
        std::vector<std::pair<std::string, std::string>> failed; // (path, reason)
        std::vector<std::string> keptShared;
        /// Moved across file systems, but the original could not be removed whole: (from, copy), also
        /// in `moved`.
        std::vector<std::pair<std::string, std::string>> partlyRemoved;
        std::optional<MoveAlert> report;
    };

    /// The settings prefix whose stored paths follow the moved files.
    static constexpr const char* settingsPrefix = "Pelto";

    HomeMove(HomeStore& store, SettingsStore& settings);
    ~HomeMove();
    HomeMove(const HomeMove&) = delete;
    HomeMove& operator=(const HomeMove&) = delete;

    /// Queues a move of `paths` to `destination` and returns at once; it starts now unless another
    /// move is under way.
    void move(const std::vector<std::string>& paths, const HomeMoveDestination& destination);
    /// Moves asked for and not yet ended.
    [[nodiscard]] std::int64_t pending() const { return pending_; }
    /// The last ended move.
    [[nodiscard]] const Outcome& lastOutcome() const { return last_; }

    /// The folder a destination names; nothing when the cloud folder cannot be reached. Resolving the
    /// cloud folder blocks on the file system: a move does it on the worker instead.
    [[nodiscard]] std::optional<std::filesystem::path> folder(const HomeMoveDestination& destination) const;

    // ---- Texts
    /// The item's name as the person knows it: the last component without its extension.
    [[nodiscard]] static std::string displayName(const std::string& path);
    [[nodiscard]] static MoveAlert unavailableAlert();
    [[nodiscard]] static MoveAlert leavingQuestion(const std::vector<std::string>& leaving,
                                                   const std::string& folderName);
    /// The closing report, or nothing when every item moved whole. `partlyRemoved` are items whose
    /// complete copies are in the folder named `folderName` while their originals are partly gone.
    [[nodiscard]] static std::optional<MoveAlert> report(std::size_t keptShared,
                                                         const std::vector<std::string>& failed,
                                                         const std::vector<std::string>& partlyRemoved = {},
                                                         const std::string& folderName = {});

    /// The folder of documents on this computer; tests point it into their own tree.
    std::filesystem::path localFolder;
    Hooks hooks;

private:
    struct Request {
        std::vector<std::string> paths;
        HomeMoveDestination destination;
    };
    struct Run;
    /// Starts the next queued move, when none runs.
    void startNext();
    void resolved(std::optional<std::filesystem::path> target);
    void placed(bool targetInCloud, std::vector<bool> itemInCloud);
    void nextItem();
    void carried(CarryResult carry);
    void transfer();
    /// The outcome of one item's file work: where it is now (nothing when it stayed), the reason it
    /// stayed, or that its original is partly left behind.
    struct Transfer {
        std::optional<std::string> now;
        std::string reason;
        bool partly = false;
    };
    void transferred(const Transfer& result);
    void finish();
    /// The end of a move: it no longer counts, and the next one may start.
    void endRun();
    /// After items moved: stored paths, open documents and Home follow them.
    void settle(const HomeMoveDestination& destination, const std::filesystem::path& target);
    [[nodiscard]] int answer(const MoveAlert& alert) const;
    /// Runs `work` on the worker; `then` gets its result on the main thread, unless this mover is gone.
    template <class Result> void offMain(std::function<Result()> work, std::function<void(Result)> then);

    HomeStore& store_;
    SettingsStore& settings_;
    std::deque<Request> queue_;
    std::unique_ptr<Run> run_;
    std::int64_t pending_ = 0;
    Outcome last_;
    /// Receives the workers' answers; gone with the mover, so a late answer is dropped.
    std::unique_ptr<QObject> context_;
};

} // namespace pelto
