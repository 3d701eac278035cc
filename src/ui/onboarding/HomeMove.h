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
// The file work runs on a worker while the main thread waits without serving events: between the
// settling of a tab's automatic saves (`willMove`) and its following (`fileMoved`) no save can be
// queued, so none writes the old path again.
//
//     HomeMove mover(store, settings);
//     mover.hooks.answer = [&](const MoveAlert& alert) { return show(alert); };
//     store.moveHandler = [&](const auto& paths, const auto& to) { mover.move(paths, to); };

#include "ui/home/HomeTypes.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
        /// Before `path` moves: the automatic saves of its open documents finish.
        std::function<void(const std::string& path)> willMove;
        /// After `from` moved to `to`: open documents at or under `from` follow.
        std::function<void(const std::string& from, const std::string& to)> fileMoved;
        /// Carries the shared projects of an item going into the cloud folder: called on the main
        /// thread, its work runs on the worker. Without it nothing is shared: every item is carried.
        std::function<CarryWork(const std::filesystem::path& item)> carryProjects;
    };
    /// What one move did, for the log and for tests; the reasons are never shown in the report.
    struct Outcome {
        std::vector<std::pair<std::string, std::string>> moved;  // (from, now at)
        std::vector<std::pair<std::string, std::string>> failed; // (path, reason)
        std::vector<std::string> keptShared;
        std::optional<MoveAlert> report;
    };

    /// The settings prefix whose stored paths follow the moved files.
    static constexpr const char* settingsPrefix = "Pelto";

    HomeMove(HomeStore& store, SettingsStore& settings);
    HomeMove(const HomeMove&) = delete;
    HomeMove& operator=(const HomeMove&) = delete;

    /// Queues a move of `paths` to `destination`; runs it now unless another move is under way.
    void move(const std::vector<std::string>& paths, const HomeMoveDestination& destination);
    /// Moves asked for and not yet ended.
    [[nodiscard]] std::int64_t pending() const { return pending_; }
    /// The last ended move.
    [[nodiscard]] const Outcome& lastOutcome() const { return last_; }

    /// The folder a destination names; nothing when the cloud folder cannot be reached.
    [[nodiscard]] std::optional<std::filesystem::path> folder(const HomeMoveDestination& destination) const;

    // ---- Texts
    /// The item's name as the person knows it: the last component without its extension.
    [[nodiscard]] static std::string displayName(const std::string& path);
    [[nodiscard]] static MoveAlert unavailableAlert();
    [[nodiscard]] static MoveAlert leavingQuestion(const std::vector<std::string>& leaving,
                                                   const std::string& folderName);
    /// The closing report, or nothing when every item moved.
    [[nodiscard]] static std::optional<MoveAlert> report(std::size_t keptShared,
                                                         const std::vector<std::string>& failed);

    /// The folder of documents on this computer; tests point it into their own tree.
    std::filesystem::path localFolder;
    Hooks hooks;

private:
    struct Request {
        std::vector<std::string> paths;
        HomeMoveDestination destination;
    };
    void run(const Request& request);
    /// After items moved: stored paths, open documents and Home follow them.
    void settle(const HomeMoveDestination& destination, const std::filesystem::path& target);
    [[nodiscard]] int answer(const MoveAlert& alert) const;

    HomeStore& store_;
    SettingsStore& settings_;
    std::deque<Request> queue_;
    bool running_ = false;
    std::int64_t pending_ = 0;
    Outcome last_;
};

} // namespace pelto
