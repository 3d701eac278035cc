#include "ui/onboarding/HomeMove.h"

#include "services/PathRewrite.h"
#include "services/SettingsStore.h"
#include "services/StorageLocation.h"
#include "ui/home/HomeFiles.h"
#include "ui/home/HomeStore.h"
#include "ui/onboarding/StorageMove.h"

#include <cstdio>
#include <future>

namespace fs = std::filesystem;

namespace pelto {

namespace {

// The file system may block for long (a cloud mount): its calls run on a worker. The main thread
// waits without serving events, so nothing of the window (an automatic save above all) runs between
// the steps of a move.
template <class Work> auto offMain(Work&& work) {
    return std::async(std::launch::async, std::forward<Work>(work)).get();
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

HomeMove::HomeMove(HomeStore& store, SettingsStore& settings)
    : localFolder(FileStorage::localFolder()), store_(store), settings_(settings) {}

void HomeMove::move(const std::vector<std::string>& paths, const HomeMoveDestination& destination) {
    if (paths.empty())
        return;
    ++pending_;
    queue_.push_back({paths, destination});
    // A move asked while another one waits for an answer runs when that one ends, in order.
    if (running_)
        return;
    running_ = true;
    while (!queue_.empty()) {
        const Request request = std::move(queue_.front());
        queue_.pop_front();
        run(request);
        --pending_;
    }
    running_ = false;
}

std::optional<fs::path> HomeMove::folder(const HomeMoveDestination& destination) const {
    switch (destination.kind) {
    case HomeMoveDestination::Kind::folder:
        return fs::path(destination.folder);
    case HomeMoveDestination::Kind::thisMac:
        return localFolder;
    case HomeMoveDestination::Kind::iCloudDrive:
        break;
    }
    if (!FileStorage::iCloudDriveAvailable(settings_))
        return std::nullopt;
    // A remembered folder that was deleted since is resolved (and made) again rather than used.
    if (const std::optional<fs::path> known = FileStorage::knownICloudFolder(settings_)) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(*known, error)))
            return known;
    }
    return offMain([this] { return FileStorage::iCloudFolder(settings_); });
}

int HomeMove::answer(const MoveAlert& alert) const {
    return hooks.answer ? hooks.answer(alert) : -1;
}

void HomeMove::run(const Request& request) {
    last_ = {};
    const std::optional<fs::path> target = folder(request.destination);
    if (!target) {
        last_.report = unavailableAlert();
        (void)answer(*last_.report);
        return;
    }
    const std::vector<std::string> items = store_.movable(request.paths, target->string());
    if (items.empty())
        return;

    struct Places {
        bool targetInCloud = false;
        std::vector<bool> itemInCloud;
    };
    const Places places = offMain([&] {
        Places found{FileStorage::isInICloud(settings_, *target), {}};
        for (const std::string& item : items)
            found.itemInCloud.push_back(FileStorage::isInICloud(settings_, item));
        return found;
    });
    std::vector<std::string> leaving;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (places.itemInCloud[i])
            leaving.push_back(items[i]);
    }
    if (!places.targetInCloud && !leaving.empty() &&
        answer(leavingQuestion(leaving, store_.folderName(target->string()))) != 0)
        return;

    if (hooks.willMove) {
        for (const std::string& item : items)
            hooks.willMove(item);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (places.targetInCloud && !places.itemInCloud[i] && hooks.carryProjects) {
            const CarryWork work = hooks.carryProjects(item);
            const CarryResult carry = work ? offMain(work) : CarryResult{};
            if (carry.kind == CarryResult::Kind::sharedByOthers) {
                for (const fs::path& file : carry.files)
                    last_.keptShared.push_back(file.string());
                continue;
            }
            if (carry.kind == CarryResult::Kind::failed) {
                last_.failed.emplace_back(item,
                                          "its shared projects couldn\u2019t be prepared for the cloud.");
                continue;
            }
        }
        try {
            const fs::path now = offMain([&] { return StorageMove::moveItem(item, *target); });
            last_.moved.emplace_back(item, now.string());
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "Pelto moves: %s\n", failure.what());
            last_.failed.emplace_back(item, failure.what());
        }
    }

    if (!last_.moved.empty())
        settle(request.destination, *target);

    std::vector<std::string> failedNames;
    for (const auto& failed : last_.failed)
        failedNames.push_back(failed.first);
    last_.report = report(last_.keptShared.size(), failedNames);
    if (last_.report)
        (void)answer(*last_.report);
}

void HomeMove::settle(const HomeMoveDestination& destination, const fs::path& target) {
    PathRewrite::Moves moves;
    std::vector<std::string> select;
    for (const auto& [from, to] : last_.moved) {
        moves.emplace_back(from, to);
        select.push_back(to);
    }
    PathRewrite::rewriteSettings(settings_, settingsPrefix, moves);
    if (hooks.fileMoved) {
        for (const auto& [from, to] : last_.moved)
            hooks.fileMoved(from, to);
    }
    // Sent to one of the two places, the items are shown there, that place added to the sidebar first.
    std::optional<std::string> show;
    if (destination.kind != HomeMoveDestination::Kind::folder) {
        const std::string shown = HomeFiles::standardized(target);
        if (shown != HomeFiles::standardized(store_.draftsPath()) && !store_.isAddedFolder(shown))
            store_.addFolder(shown);
        show = shown;
    }
    store_.pathsChanged(select, show);
}

std::string HomeMove::displayName(const std::string& path) {
    fs::path p(path);
    if (!p.has_filename())
        p = p.parent_path();
    return p.stem().string();
}

MoveAlert HomeMove::unavailableAlert() {
    return {"Cloud Folder Isn\u2019t Available",
            "Pelto couldn\u2019t reach the cloud folder. Choose a cloud folder, then try again.",
            {}};
}

MoveAlert HomeMove::leavingQuestion(const std::vector<std::string>& leaving, const std::string& folderName) {
    const bool one = leaving.size() == 1;
    const std::string what =
        one ? "\u201c" + displayName(leaving.front()) + "\u201d" : counted(leaving.size(), "item", "items");
    return {"Move " + what + " out of the cloud folder?",
            std::string(one ? "It" : "They") +
                " will be removed from the cloud folder and from your other computers, and kept only on "
                "this computer in \u201c" +
                folderName + "\u201d.",
            {"Move", "Cancel"}};
}

std::optional<MoveAlert> HomeMove::report(std::size_t keptShared, const std::vector<std::string>& failed) {
    std::vector<std::string> paragraphs;
    if (keptShared > 0)
        paragraphs.push_back(counted(keptShared, "file", "files") +
                             " shared with you by others stayed on this computer: only the owner can move "
                             "a shared file into the cloud folder.");
    if (!failed.empty()) {
        std::string names;
        for (std::size_t i = 0; i < failed.size() && i < 5; ++i)
            names += (i ? ", " : "") + displayName(failed[i]);
        if (failed.size() > 5)
            names += " and " + std::to_string(failed.size() - 5) + " more";
        paragraphs.push_back(counted(failed.size(), "item", "items") + " couldn\u2019t be moved: " + names +
                             ". They are still where they were.");
    }
    if (paragraphs.empty())
        return std::nullopt;
    std::string text;
    for (const std::string& paragraph : paragraphs)
        text += (text.empty() ? "" : "\n\n") + paragraph;
    return MoveAlert{"Some Files Stayed Where They Were", text, {}};
}

} // namespace pelto
