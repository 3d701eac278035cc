#include "ui/onboarding/HomeMove.h"

#include "services/PathRewrite.h"
#include "services/SettingsStore.h"
#include "services/StorageLocation.h"
#include "ui/home/HomeFiles.h"
#include "ui/home/HomeStore.h"
#include "ui/onboarding/StorageMove.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <cstdio>
#include <future>
#include <memory>

namespace fs = std::filesystem;

namespace pelto {

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

/// The working state of the running move, on the main thread.
struct HomeMove::Run {
    Request request;
    std::filesystem::path target;
    std::vector<std::string> items;
    bool targetInCloud = false;
    std::vector<bool> itemInCloud;
    std::size_t next = 0;
    /// The paths whose saves are held, released when the move ends.
    std::vector<std::string> held;
};

HomeMove::HomeMove(HomeStore& store, SettingsStore& settings)
    : localFolder(FileStorage::localFolder()), store_(store), settings_(settings),
      context_(std::make_unique<QObject>()) {}

HomeMove::~HomeMove() = default;

template <class Result>
void HomeMove::offMain(std::function<Result()> work, std::function<void(Result)> then) {
    const QPointer<QObject> context(context_.get());
    std::function<void()> job = [context, work = std::move(work), then = std::move(then)] {
        auto result = std::make_shared<Result>(work());
        QMetaObject::invokeMethod(
            context.data(),
            [context, result, then] {
                if (context)
                    then(std::move(*result));
            },
            Qt::QueuedConnection);
    };
    if (hooks.background)
        hooks.background(std::move(job));
    else
        QThreadPool::globalInstance()->start(std::move(job));
}

void HomeMove::move(const std::vector<std::string>& paths, const HomeMoveDestination& destination) {
    if (paths.empty())
        return;
    ++pending_;
    queue_.push_back({paths, destination});
    // A move asked while another one runs or waits for an answer starts when that one ends, in order.
    startNext();
}

void HomeMove::startNext() {
    if (run_ || queue_.empty())
        return;
    run_ = std::make_unique<Run>();
    run_->request = std::move(queue_.front());
    queue_.pop_front();
    last_ = {};
    const HomeMoveDestination& destination = run_->request.destination;
    if (destination.kind != HomeMoveDestination::Kind::iCloudDrive) {
        resolved(folder(destination));
        return;
    }
    if (!FileStorage::iCloudDriveAvailable(settings_)) {
        resolved(std::nullopt);
        return;
    }
    // A remembered folder that was deleted since is resolved (and made) again rather than used.
    if (const std::optional<fs::path> known = FileStorage::knownICloudFolder(settings_)) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(*known, error))) {
            resolved(known);
            return;
        }
    }
    const std::optional<fs::path> documents = FileStorage::iCloudFolderPath(settings_);
    if (!documents) {
        resolved(std::nullopt);
        return;
    }
    offMain<bool>([folder = *documents] { return FileStorage::makeICloudFolder(folder); },
                  [this, folder = *documents](bool) {
                      // A folder that could not be made shows when the items go into it.
                      FileStorage::rememberICloudFolder(settings_, folder);
                      resolved(folder);
                  });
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
    if (const std::optional<fs::path> known = FileStorage::knownICloudFolder(settings_)) {
        std::error_code error;
        if (fs::exists(fs::symlink_status(*known, error)))
            return known;
    }
    return std::async(std::launch::async, [this] { return FileStorage::iCloudFolder(settings_); }).get();
}

int HomeMove::answer(const MoveAlert& alert) const {
    return hooks.answer ? hooks.answer(alert) : -1;
}

void HomeMove::resolved(std::optional<fs::path> target) {
    if (!target) {
        last_.report = unavailableAlert();
        (void)answer(*last_.report);
        endRun();
        return;
    }
    run_->target = *target;
    run_->items = store_.movable(run_->request.paths, target->string());
    if (run_->items.empty()) {
        endRun();
        return;
    }
    struct Places {
        bool targetInCloud = false;
        std::vector<bool> itemInCloud;
    };
    const std::optional<fs::path> cloud = FileStorage::configuredICloudFolder(settings_);
    offMain<Places>(
        [cloud, target = *target, items = run_->items] {
            Places found;
            found.targetInCloud = cloud && FileStorage::isInFolder(target, *cloud);
            for (const std::string& item : items)
                found.itemInCloud.push_back(cloud && FileStorage::isInFolder(item, *cloud));
            return found;
        },
        [this](Places places) { placed(places.targetInCloud, std::move(places.itemInCloud)); });
}

void HomeMove::placed(bool targetInCloud, std::vector<bool> itemInCloud) {
    Run& run = *run_;
    run.targetInCloud = targetInCloud;
    run.itemInCloud = std::move(itemInCloud);
    std::vector<std::string> leaving;
    for (std::size_t i = 0; i < run.items.size(); ++i) {
        if (run.itemInCloud[i])
            leaving.push_back(run.items[i]);
    }
    if (!run.targetInCloud && !leaving.empty() &&
        answer(leavingQuestion(leaving, store_.folderName(run.target.string()))) != 0) {
        endRun();
        return;
    }
    for (const std::string& item : run.items) {
        if (hooks.holdSaves)
            hooks.holdSaves(item);
        run.held.push_back(item);
    }
    nextItem();
}

void HomeMove::nextItem() {
    Run& run = *run_;
    if (run.next >= run.items.size()) {
        finish();
        return;
    }
    const std::size_t i = run.next;
    if (!run.targetInCloud || run.itemInCloud[i] || !hooks.carryProjects) {
        transfer();
        return;
    }
    CarryWork work = hooks.carryProjects(run.items[i]);
    if (!work) {
        transfer();
        return;
    }
    offMain<CarryResult>(std::move(work), [this](CarryResult carry) { carried(std::move(carry)); });
}

void HomeMove::carried(CarryResult carry) {
    Run& run = *run_;
    const std::string& item = run.items[run.next];
    if (carry.kind == CarryResult::Kind::sharedByOthers) {
        for (const fs::path& file : carry.files)
            last_.keptShared.push_back(file.string());
        ++run.next;
        nextItem();
        return;
    }
    if (carry.kind == CarryResult::Kind::failed) {
        last_.failed.emplace_back(item, "its shared projects couldn\u2019t be prepared for the cloud.");
        ++run.next;
        nextItem();
        return;
    }
    transfer();
}

void HomeMove::transfer() {
    const Run& run = *run_;
    offMain<Transfer>(
        [item = run.items[run.next], target = run.target] {
            Transfer result;
            try {
                result.now = StorageMove::moveItem(item, target).string();
            } catch (const StorageMove::OriginalNotRemoved& partly) {
                result.now = partly.copy.string();
                result.reason = partly.what();
                result.partly = true;
            } catch (const std::exception& failure) {
                result.reason = failure.what();
            }
            return result;
        },
        [this](Transfer result) { transferred(result); });
}

void HomeMove::transferred(const Transfer& result) {
    Run& run = *run_;
    const std::string& item = run.items[run.next];
    if (!result.reason.empty())
        std::fprintf(stderr, "Pelto moves: %s\n", result.reason.c_str());
    if (result.now) {
        last_.moved.emplace_back(item, *result.now);
        if (result.partly)
            last_.partlyRemoved.emplace_back(item, *result.now);
    } else {
        last_.failed.emplace_back(item, result.reason);
    }
    ++run.next;
    nextItem();
}

void HomeMove::finish() {
    Run& run = *run_;
    if (!last_.moved.empty())
        settle(run.request.destination, run.target);
    // The open documents followed: their saves go on, now to the new place.
    if (hooks.releaseSaves) {
        for (const std::string& path : run.held)
            hooks.releaseSaves(path);
    }
    run.held.clear();
    std::vector<std::string> failedNames;
    for (const auto& failed : last_.failed)
        failedNames.push_back(failed.first);
    std::vector<std::string> partlyNames;
    for (const auto& partly : last_.partlyRemoved)
        partlyNames.push_back(partly.first);
    last_.report =
        report(last_.keptShared.size(), failedNames, partlyNames, store_.folderName(run.target.string()));
    if (last_.report)
        (void)answer(*last_.report);
    endRun();
}

void HomeMove::endRun() {
    run_.reset();
    --pending_;
    if (hooks.ended)
        hooks.ended();
    startNext();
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

std::optional<MoveAlert> HomeMove::report(std::size_t keptShared, const std::vector<std::string>& failed,
                                          const std::vector<std::string>& partlyRemoved,
                                          const std::string& folderName) {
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
    if (!partlyRemoved.empty()) {
        // The item is safe at its new place: the report must say so, not that it stayed.
        const bool one = partlyRemoved.size() == 1;
        std::string names;
        for (std::size_t i = 0; i < partlyRemoved.size() && i < 5; ++i)
            names += (i ? ", " : "") + displayName(partlyRemoved[i]);
        if (partlyRemoved.size() > 5)
            names += " and " + std::to_string(partlyRemoved.size() - 5) + " more";
        paragraphs.push_back(counted(partlyRemoved.size(), "item was", "items were") +
                             " copied but couldn\u2019t be removed completely from the old folder: " + names +
                             ". " + (one ? "The complete copy is" : "The complete copies are") +
                             " in \u201c" + folderName +
                             "\u201d; what is left in the old folder may be "
                             "incomplete.");
    }
    if (paragraphs.empty())
        return std::nullopt;
    std::string text;
    for (const std::string& paragraph : paragraphs)
        text += (text.empty() ? "" : "\n\n") + paragraph;
    return MoveAlert{"Some Files Stayed Where They Were", text, {}};
}

} // namespace pelto
