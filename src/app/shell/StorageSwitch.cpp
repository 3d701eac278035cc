#include "app/shell/StorageSwitch.h"

#include "services/FileTransfer.h"
#include "services/PathRewrite.h"
#include "services/SettingsStore.h"
#include "ui/home/HomeStore.h"
#include "ui/onboarding/StorageProgress.h"

#include <QThreadPool>

#include <utility>

namespace pelto {

namespace fs = std::filesystem;
using Location = FileStorage::Location;

/// The working state of one switch, on the main thread.
struct StorageSwitch::Run {
    Location location = Location::thisMac;
    Location current = Location::thisMac;
    bool takeFiles = false;
    fs::path destination;
    std::optional<fs::path> source;
    bool sourceWasAdded = true;
    std::vector<fs::path> items;
    std::size_t next = 0;
    std::vector<fs::path> sharedByOthers;
    std::vector<fs::path> failed;
    /// Each wait has a token: a result arriving for an older token was overtaken by Stop.
    std::uint64_t token = 0;
    bool copiesToThisComputer() const { return location == Location::thisMac && takeFiles; }
};

StorageSwitch::StorageSwitch(SettingsStore& settings, HomeStore& home, Services services, QObject* parent)
    : QObject(parent), settings_(settings), home_(home), services_(std::move(services)) {}

StorageSwitch::~StorageSwitch() {
    endSheet();
}

StorageProgressSheet* StorageSwitch::sheet() const {
    return sheet_.data();
}

void StorageSwitch::runInBackground(Job job) {
    if (services_.background) {
        services_.background(std::move(job));
        return;
    }
    QThreadPool::globalInstance()->start(std::move(job));
}

void StorageSwitch::apply(Location location, bool takeFiles) {
    const std::optional<Location> chosen = FileStorage::chosen(settings_);
    const Location current = chosen.value_or(Location::thisMac);
    if (moving_ || (chosen && location == current))
        return;
    moving_ = true;
    ended_ = false;
    run_ = std::make_unique<Run>();
    run_->location = location;
    run_->current = current;
    run_->takeFiles = takeFiles;
    const bool intoCloud = location == Location::iCloudDrive;
    progress_ = std::make_unique<StorageProgress>(intoCloud ? "Moving Files to the Cloud Folder"
                                                            : "Copying Files to This Computer");
    progress_->waiting = intoCloud ? "Finding the cloud folder\u2026" : "Getting ready\u2026";
    if (QWidget* window = services_.window ? services_.window() : nullptr)
        sheet_ = StorageProgressSheet::present(*progress_, window);

    // Finding the destination can be stopped: Stop answers the wait with nothing.
    const std::uint64_t token = ++run_->token;
    progress_->onStop = [this, token] {
        if (run_ && run_->token == token) {
            ++run_->token;
            earlyEnd();
        }
    };
    if (!intoCloud) {
        // This computer's folder needs no search, but the answer still comes back through the loop,
        // as the cloud's does, so both roads run the same steps.
        QMetaObject::invokeMethod(
            this,
            [this, token] {
                if (run_ && run_->token == token)
                    found(FileStorage::localFolder());
            },
            Qt::QueuedConnection);
        return;
    }
    const std::optional<fs::path> documents = FileStorage::iCloudFolderPath(settings_);
    if (!documents) {
        QMetaObject::invokeMethod(
            this,
            [this, token] {
                if (run_ && run_->token == token)
                    found(std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
    const auto make = services_.makeCloudFolder ? services_.makeCloudFolder : &FileStorage::makeICloudFolder;
    const QPointer<StorageSwitch> self(this);
    runInBackground([self, token, make, folder = *documents] {
        const bool made = make(folder);
        QMetaObject::invokeMethod(
            self.data(),
            [self, token, made, folder] {
                if (!self || !self->run_ || self->run_->token != token)
                    return;
                if (made)
                    FileStorage::rememberICloudFolder(self->settings_, folder);
                self->found(made ? std::optional(folder) : std::nullopt);
            },
            Qt::QueuedConnection);
    });
}

void StorageSwitch::found(std::optional<fs::path> destination) {
    progress_->onStop = nullptr;
    if (!destination) {
        earlyEnd();
        if (services_.alert)
            services_.alert({"The Cloud Folder Isn\u2019t Available",
                             "Pelto couldn\u2019t reach the cloud folder. Your files stay on this computer; "
                             "try again in Preferences \u203a File Storage\u2026 once the cloud folder is "
                             "available.",
                             {}});
        return;
    }
    run_->destination = *destination;
    if (run_->location == run_->current) {
        resolvedSource(std::nullopt);
        return;
    }
    if (run_->current == Location::thisMac) {
        resolvedSource(FileStorage::localFolder());
        return;
    }
    // The cloud as the source: the folder remembered, else resolved now; Stop meanwhile only marks.
    std::error_code error;
    if (const std::optional<fs::path> known = FileStorage::knownICloudFolder(settings_);
        known && fs::is_directory(*known, error)) {
        resolvedSource(*known);
        return;
    }
    const std::optional<fs::path> documents = FileStorage::iCloudFolderPath(settings_);
    if (!documents) {
        resolvedSource(std::nullopt);
        return;
    }
    const std::uint64_t token = ++run_->token;
    const auto make = services_.makeCloudFolder ? services_.makeCloudFolder : &FileStorage::makeICloudFolder;
    const QPointer<StorageSwitch> self(this);
    runInBackground([self, token, make, folder = *documents] {
        const bool made = make(folder);
        QMetaObject::invokeMethod(
            self.data(),
            [self, token, made, folder] {
                if (self && self->run_ && self->run_->token == token)
                    self->resolvedSource(made ? std::optional(folder) : std::nullopt);
            },
            Qt::QueuedConnection);
    });
}

void StorageSwitch::resolvedSource(std::optional<fs::path> source) {
    if (progress_->stopped()) {
        earlyEnd();
        return;
    }
    Run& run = *run_;
    run.source = source;
    // Committed: the place is chosen and the Drafts follow it.
    FileStorage::setChosen(settings_, run.location);
    home_.relocateDrafts(run.destination.string());
    run.sourceWasAdded = !source || home_.isAddedFolder(source->string());
    if (source && !FileStorage::items(*source).empty() && !run.copiesToThisComputer())
        home_.addFolder(source->string());
    if (!run.takeFiles || !source) {
        // Copying from a cloud folder that cannot be reached copies nothing: the person must learn
        // that the files are still there, or they seem gone.
        const bool unreachable = run.takeFiles && !source && run.location != run.current;
        ending(false);
        if (unreachable && services_.alert)
            services_.alert({"Your Files Stayed in the Cloud Folder",
                             "Pelto couldn\u2019t reach the cloud folder, so nothing was copied to this "
                             "computer. New files go to this computer from now on.",
                             {}});
        return;
    }
    run.items = FileStorage::items(*source);
    progress_->setTotal(static_cast<int>(run.items.size()));
    nextItem();
}

void StorageSwitch::nextItem() {
    Run& run = *run_;
    if (run.next >= run.items.size()) {
        ending(false);
        return;
    }
    if (progress_->stopped()) {
        ending(true);
        return;
    }
    const fs::path item = run.items[run.next++];
    progress_->setCurrent(item.filename().string());
    // Only items going into the cloud carry their projects; one without any goes on at once.
    CarryWork carry = run.location == Location::iCloudDrive && services_.carryProjects
                          ? services_.carryProjects(item)
                          : CarryWork{};
    if (!carry) {
        carried(item, CarryResult{});
        return;
    }
    // Carrying the shared projects is not stoppable: Stop marks, and the next item is not started.
    const std::uint64_t token = ++run.token;
    const QPointer<StorageSwitch> self(this);
    runInBackground([self, token, carry = std::move(carry), item] {
        CarryResult result = carry();
        QMetaObject::invokeMethod(
            self.data(),
            [self, token, item, result = std::move(result)] {
                if (self && self->run_ && self->run_->token == token)
                    self->carried(item, result);
            },
            Qt::QueuedConnection);
    });
}

void StorageSwitch::carried(const fs::path& item, CarryResult result) {
    Run& run = *run_;
    if (result.kind == CarryResult::Kind::sharedByOthers) {
        run.sharedByOthers.insert(run.sharedByOthers.end(), result.files.begin(), result.files.end());
        progress_->advance();
        nextItem();
        return;
    }
    if (result.kind == CarryResult::Kind::failed) {
        run.failed.push_back(item);
        progress_->advance();
        nextItem();
        return;
    }
    // Stop during a transfer only marks: the item in hand is moved anyway, so the switch ends (and
    // says what stayed) once it has arrived, not while it is still on its way.
    const std::uint64_t token = ++run.token;
    const bool moves = run.location == Location::iCloudDrive;
    if (moves && services_.holdSaves)
        services_.holdSaves(item);
    ++outstanding_;
    const auto direction =
        moves ? FileStorage::TransferDirection::intoCloud : FileStorage::TransferDirection::toThisMac;
    const QPointer<StorageSwitch> self(this);
    runInBackground([self, token, item, destination = run.destination, direction, moves] {
        const FileStorage::TransferResult result = FileStorage::transfer(item, destination, direction);
        QMetaObject::invokeMethod(
            self.data(),
            [self, token, item, result, moves] {
                if (self)
                    self->transferred(token, item, result, moves);
            },
            Qt::QueuedConnection);
    });
}

void StorageSwitch::transferred(std::uint64_t token, const fs::path& item, FileStorage::TransferResult result,
                                bool moved) {
    --outstanding_;
    const bool late = !run_ || run_->token != token;
    // The open documents follow before their saves go on, now to the new place.
    const bool recorded = record(item, result);
    if (moved && services_.releaseSaves)
        services_.releaseSaves(item);
    if (late) {
        // The switch already ended without waiting for this item (it was torn down).
        settle();
        return;
    }
    if (!recorded)
        run_->failed.push_back(item);
    progress_->advance();
    nextItem();
}

bool StorageSwitch::record(const fs::path& old, const FileStorage::TransferResult& result) {
    if (result.kind == FileStorage::TransferResult::Kind::failed)
        return false;
    PathRewrite::rewriteSettings(settings_, "Pelto", old, result.url);
    if (services_.fileMoved)
        services_.fileMoved(old, result.url);
    return true;
}

void StorageSwitch::earlyEnd() {
    endSheet();
    progress_->onStop = nullptr;
    ended_ = true;
    run_.reset();
    settle();
}

void StorageSwitch::ending(bool stopped) {
    endSheet();
    Run& run = *run_;
    if (run.source) {
        const std::string source = run.source->string();
        const bool holdsItems = !FileStorage::items(*run.source).empty();
        if (holdsItems && !(run.copiesToThisComputer() && !stopped))
            home_.addFolder(source);
        else if (!run.sourceWasAdded && home_.isAddedFolder(source))
            home_.removeFolder(source);
    }
    home_.relocateDrafts(run.destination.string());
    const std::string verb = run.location == Location::iCloudDrive ? "moved" : "copied";
    // Named as All folders shows it: added folders have no rows of their own in the sidebar.
    const std::string sourceName = home_.folderName(run.source ? run.source->string() : std::string());
    const std::vector<std::string> paragraphs = notes(stopped, verb, sourceName, run.sharedByOthers.size(), run.failed);
    ended_ = true;
    run_.reset();
    if (!paragraphs.empty() && services_.alert) {
        std::string text;
        for (const std::string& paragraph : paragraphs)
            text += (text.empty() ? "" : "\n\n") + paragraph;
        services_.alert({"Some Files Stayed Where They Were", text, {}});
    }
    settle();
}

void StorageSwitch::settle() {
    // Running until the switch ended and every transfer it started was recorded.
    if (!ended_ || outstanding_ > 0 || !moving_)
        return;
    moving_ = false;
    Q_EMIT finished();
}

void StorageSwitch::endSheet() {
    if (sheet_)
        sheet_->end();
    sheet_ = nullptr;
}

std::vector<std::string> StorageSwitch::notes(bool stopped, const std::string& moved, const std::string& source,
                                              std::size_t sharedFiles, const std::vector<fs::path>& failed) {
    std::vector<std::string> paragraphs;
    if (stopped)
        paragraphs.push_back("Stopped. What wasn\u2019t " + moved + " yet is still in \u201c" + source +
                             "\u201d, under All folders in the sidebar.");
    if (sharedFiles > 0)
        paragraphs.push_back(std::to_string(sharedFiles) + (sharedFiles == 1 ? " file" : " files") +
                             " shared with you by others stayed on this computer, in \u201c" + source +
                             "\u201d under All folders in the sidebar.");
    if (!failed.empty()) {
        std::string names;
        for (std::size_t i = 0; i < failed.size() && i < 5; ++i)
            names += (i ? ", " : "") + failed[i].filename().string();
        if (failed.size() > 5)
            names += " and " + std::to_string(failed.size() - 5) + " more";
        paragraphs.push_back(std::to_string(failed.size()) + (failed.size() == 1 ? " item" : " items") +
                             " couldn\u2019t be " + moved + ": " + names + ". They are still in their old folder.");
    }
    return paragraphs;
}

} // namespace pelto
