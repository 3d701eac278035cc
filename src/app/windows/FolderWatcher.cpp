#include "app/windows/FolderWatcher.h"

#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pelto {

namespace {

/// What a folder of the followed file is watched for: its own moves and removal only.
constexpr std::uint32_t ownMoves = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_ADD;

void closeHeld(int& fd) {
    if (fd >= 0) {
        ::close(fd);
    }
    fd = -1;
}

/// Where the file `fd` refers to is now; none when it has no name left.
std::optional<std::filesystem::path> placeOf(int fd) {
    struct stat held {};
    if (fd < 0 || ::fstat(fd, &held) != 0 || held.st_nlink == 0) {
        return std::nullopt;
    }
    // The kernel names the inode's place now; it is checked to still hold this inode.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> name(PATH_MAX + 1);
    const ssize_t length = ::readlink(link.c_str(), name.data(), name.size() - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    const std::filesystem::path place(std::string(name.data(), static_cast<std::size_t>(length)));
    struct stat there {};
    if (!place.is_absolute() || ::stat(place.c_str(), &there) != 0 || there.st_dev != held.st_dev ||
        there.st_ino != held.st_ino) {
        return std::nullopt;
    }
    return place;
}

} // namespace

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    }
}

FolderWatcher::~FolderWatcher() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    closeHeld(followed_);
    closeHeld(landing_);
}

void FolderWatcher::follow(const std::filesystem::path& file) {
    const std::lock_guard guard(followLock_);
    closeHeld(followed_);
    closeHeld(landing_);
    followedPath_ = file;
    refreshFollowed();
    watchFollowedFolders();
}

void FolderWatcher::watchFollowedFolders() {
    for (auto folder = folders_.begin(); folder != folders_.end();) {
        if (folder->second.entries) {
            ++folder;
        } else {
            ::inotify_rm_watch(fd_, folder->first);
            folder = folders_.erase(folder);
        }
    }
    if (fd_ < 0 || followedPath_.empty()) {
        return;
    }
    // Each folder up to the root: a rename of any of them gives the file another path. A folder
    // watched for its entries already keeps its watch (the kernel gives one watch per folder).
    for (std::filesystem::path folder = followedPath_.parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), ownMoves);
        if (wd >= 0) {
            folders_.try_emplace(wd, Folder{folder, false});
        }
        if (folder == folder.root_path()) {
            break;
        }
    }
}

void FolderWatcher::foldersMoved(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::string now = to.string();
    for (auto& [wd, folder] : folders_) {
        const std::filesystem::path below = from.lexically_relative(folder.path);
        if (below.empty() || *below.begin() == "..") {
            continue;
        }
        // Where the same names below it still lead to the file, the folder is what comes before them.
        const std::string tail = "/" + below.string();
        if (now.size() > tail.size() && now.compare(now.size() - tail.size(), tail.size(), tail) == 0) {
            const std::string place = now.substr(0, now.size() - tail.size());
            folder.path = place.empty() ? std::filesystem::path("/") : std::filesystem::path(place);
        }
    }
}

void FolderWatcher::refreshFollowed() {
    // A write that never gave its file the name removed it again.
    struct stat landing {};
    if (landing_ >= 0 && (::fstat(landing_, &landing) != 0 || landing.st_nlink == 0)) {
        closeHeld(landing_);
    }
    if (followedPath_.empty()) {
        return;
    }
    struct stat now {};
    if (::stat(followedPath_.c_str(), &now) != 0) {
        return;
    }
    struct stat held {};
    if (followed_ >= 0 && ::fstat(followed_, &held) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
        return;
    }
    if (followed_ >= 0) {
        ::close(followed_);
    }
    // A reference to the inode only: nothing is read, and no lock or lease is taken.
    followed_ = ::open(followedPath_.c_str(), O_PATH | O_CLOEXEC);
}

void FolderWatcher::writing(int written) {
    const std::lock_guard guard(followLock_);
    if (followedPath_.empty() || written < 0) {
        return;
    }
    const int held = ::fcntl(written, F_DUPFD_CLOEXEC, 0);
    if (held < 0) {
        return;
    }
    closeHeld(landing_);
    landing_ = held;
    landingTemporary_ = placeOf(held).value_or(std::filesystem::path());
}

void FolderWatcher::writtenAs(int written) {
    const std::lock_guard guard(followLock_);
    if (followedPath_.empty()) {
        return;
    }
    // The writer's own reference, not a look-up by name: the name may be somebody else's already.
    const int held = written >= 0 ? ::fcntl(written, F_DUPFD_CLOEXEC, 0)
                                  : ::open(followedPath_.c_str(), O_PATH | O_CLOEXEC);
    if (held < 0) {
        return;
    }
    closeHeld(followed_);
    followed_ = held;
    closeHeld(landing_);
}

std::optional<std::filesystem::path> FolderWatcher::whereFollowedIs() const {
    if (std::optional<std::filesystem::path> place = placeOf(followed_)) {
        return place;
    }
    // The followed inode is gone: a write of ours replaced it, and another program may have moved the
    // new file before the writer could say so. Still at its temporary name, it has not landed.
    if (std::optional<std::filesystem::path> place = placeOf(landing_); place && *place != landingTemporary_) {
        return place;
    }
    return std::nullopt;
}

bool FolderWatcher::watch(const std::filesystem::path& folder) {
    if (fd_ < 0) {
        return false;
    }
    const int wd = ::inotify_add_watch(fd_, folder.c_str(),
                                       IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE |
                                           ownMoves);
    if (wd < 0) {
        return false;
    }
    folders_[wd] = Folder{folder, true};
    return true;
}

void FolderWatcher::clear() {
    for (const auto& [wd, folder] : folders_) {
        ::inotify_rm_watch(fd_, wd);
    }
    folders_.clear();
}

void FolderWatcher::drain() {
    if (fd_ < 0) {
        return;
    }
    // Every event is read before any is reported: a receiver may close the window that owns this
    // watcher, and nothing of it may be touched after that.
    struct Report {
        enum class Kind { changed, moved, removed } kind;
        std::filesystem::path path;
        std::filesystem::path to;
    };
    std::vector<Report> reports;
    std::map<std::uint32_t, std::filesystem::path> movedFrom;
    std::unique_lock guard(followLock_);
    const std::filesystem::path followedBefore = followedPath_;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto folder = folders_.find(event->wd);
            if (folder == folders_.end()) {
                continue;
            }
            if (event->mask & IN_IGNORED) {
                // The folder is gone, or no longer watched.
                folders_.erase(folder);
                continue;
            }
            if (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF)) {
                // A folder moved: the followed file may have another path now, which its inode knows.
                // (Gone, it was reported by its own folder's deletion.)
                if (std::optional<std::filesystem::path> place = whereFollowedIs();
                    place && *place != followedPath_) {
                    foldersMoved(followedPath_, *place);
                    reports.push_back({Report::Kind::moved, followedPath_, *place});
                    followedPath_ = std::move(*place);
                }
                continue;
            }
            if (!folder->second.entries || event->len == 0) {
                continue;
            }
            std::filesystem::path path = folder->second.path / std::string(event->name);
            if (event->mask & IN_MOVED_FROM) {
                movedFrom[event->cookie] = std::move(path);
            } else if (event->mask & IN_MOVED_TO) {
                const auto from = movedFrom.find(event->cookie);
                if (from != movedFrom.end()) {
                    if (from->second == followedPath_) {
                        followedPath_ = path;
                    }
                    reports.push_back({Report::Kind::moved, std::move(from->second), std::move(path)});
                    movedFrom.erase(from);
                } else {
                    // Moved in from a folder nobody watches: new content under this name.
                    reports.push_back({Report::Kind::changed, std::move(path), {}});
                }
            } else if (event->mask & IN_DELETE) {
                reports.push_back({Report::Kind::removed, std::move(path), {}});
            } else if (event->mask & (IN_CLOSE_WRITE | IN_CREATE)) {
                reports.push_back({Report::Kind::changed, std::move(path), {}});
            }
        }
    }
    // A move whose other half never came went to a folder nobody watches: gone from here, unless it is
    // the followed file, whose inode says where it went.
    for (auto& [cookie, path] : movedFrom) {
        if (path == followedPath_) {
            if (std::optional<std::filesystem::path> place = whereFollowedIs()) {
                followedPath_ = *place;
                reports.push_back({Report::Kind::moved, std::move(path), std::move(*place)});
                continue;
            }
        }
        reports.push_back({Report::Kind::removed, std::move(path), {}});
    }
    // A writer that replaced the followed file left another inode under its name.
    refreshFollowed();
    if (followedPath_ != followedBefore) {
        watchFollowedFolders();
    }
    guard.unlock();
    const QPointer<FolderWatcher> self(this);
    for (const Report& report : reports) {
        if (!self) {
            return;
        }
        switch (report.kind) {
        case Report::Kind::changed:
            Q_EMIT changed(report.path);
            break;
        case Report::Kind::moved:
            Q_EMIT moved(report.path, report.to);
            break;
        case Report::Kind::removed:
            Q_EMIT removed(report.path);
            break;
        }
    }
}

} // namespace pelto
