#include "app/windows/DocumentPresenter.h"

#include "app/windows/CoordinatedFile.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/FolderWatcher.h"
#include "editor/EditorClock.h"
#include "services/Trash.h"

namespace pelto {

DocumentPresenter::DocumentPresenter(EditorWindowController& controller, EditorClock& clock)
    : controller_(controller), clock_(clock), watcher_(std::make_unique<FolderWatcher>()) {
    connect(watcher_.get(), &FolderWatcher::changed, this, &DocumentPresenter::changedOnDisk);
    connect(watcher_.get(), &FolderWatcher::moved, this, &DocumentPresenter::movedOnDisk);
    connect(watcher_.get(), &FolderWatcher::removed, this, &DocumentPresenter::removedOnDisk);
}

DocumentPresenter::~DocumentPresenter() {
    // Out of the registry before this object is half gone: a writer thread may be telling it.
    FilePresenters::remove(*this);
}

void DocumentPresenter::track(const std::filesystem::path& path) {
    keepingMine = false;
    const std::filesystem::path standardized = standardizedPath(path);
    if (standardized == path_) {
        return;
    }
    path_ = standardized;
    FilePresenters::add(*this, path_);
    watchFolders();
}

void DocumentPresenter::watchFolders() {
    watcher_->clear();
    watcher_->watch(path_.parent_path());
    // The home trash is watched too, so a move there is paired with its origin and reads as a
    // move to the trash rather than as a deletion. The folder is made when missing, as every
    // trash-aware program may.
    std::error_code error;
    const std::filesystem::path trashFiles = standardizedPath(Trash::homeTrash() / "files");
    std::filesystem::create_directories(trashFiles, error);
    if (trashFiles != path_.parent_path()) {
        watcher_->watch(trashFiles);
    }
    // Followed by its inode too: moved into a folder nobody watches, it is still found.
    watcher_->follow(path_);
}

void DocumentPresenter::drainEvents() {
    watcher_->drain();
}

void DocumentPresenter::presentedItemChanged() {
    controller_.fileChangedOnDisk();
}

void DocumentPresenter::ownWriteFinished(const FileStamp& stamp, int written) {
    {
        const std::lock_guard guard(ownLock_);
        ownStamp_ = stamp;
    }
    // The file under its name is a new inode now; another program may move it before the events of
    // this write are read.
    watcher_->writtenAs(written);
}

void DocumentPresenter::ownWriteLanding(int written) {
    // Told before the rename too: the main thread may read a move of the new file before the writer,
    // still syncing the folder, says it finished.
    watcher_->writing(written);
}

bool DocumentPresenter::isOwnWrite() const {
    const auto now = fileStamp(path_);
    const std::lock_guard guard(ownLock_);
    return now && ownStamp_ && *now == *ownStamp_;
}

void DocumentPresenter::changedOnDisk(const std::filesystem::path& path) {
    if (path != path_) {
        return;
    }
    {
        // The folder watcher may report our own replace before the writer has told its presenter
        // the stamp it left; writers do that before they release the exclusive lock, so once the
        // shared lock is ours, a write of this process has been told.
        const CoordinatedFile::Lock settled(path_, CoordinatedFile::Lock::Mode::shared);
    }
    if (isOwnWrite()) {
        return;
    }
    controller_.fileChangedOnDisk();
}

void DocumentPresenter::movedOnDisk(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (to == path_) {
        // Something moved onto the name: a rename-replace, new content under the same name.
        changedOnDisk(to);
        return;
    }
    if (from != path_) {
        return;
    }
    const bool otherFolder = standardizedPath(to).parent_path() != path_.parent_path();
    path_ = standardizedPath(to);
    FilePresenters::add(*this, path_);
    if (otherFolder) {
        // Its new folder is the one to watch from now on.
        watchFolders();
    }
    controller_.fileMovedOnDisk(from, to);
}

void DocumentPresenter::removedOnDisk(const std::filesystem::path& path) {
    if (path != path_) {
        return;
    }
    const std::filesystem::path removed = path_;
    clock_.schedule(deletionRecheck, this, [this, removed] {
        if (path_ != removed) {
            return;
        }
        std::error_code error;
        if (std::filesystem::exists(removed, error)) {
            controller_.fileChangedOnDisk();
        } else {
            controller_.fileDeletedOnDisk();
        }
    });
}

} // namespace pelto
