#include "app/windows/FolderWatcher.h"

#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace pelto {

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
    if (followed_ >= 0) {
        ::close(followed_);
    }
}

void FolderWatcher::follow(const std::filesystem::path& file) {
    const std::lock_guard guard(followLock_);
    if (followed_ >= 0) {
        ::close(followed_);
        followed_ = -1;
    }
    followedPath_ = file;
    refreshFollowed();
}

void FolderWatcher::refreshFollowed() {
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
    if (followed_ >= 0) {
        ::close(followed_);
    }
    followed_ = held;
}

std::optional<std::filesystem::path> FolderWatcher::whereFollowedWent() const {
    struct stat held {};
    if (followed_ < 0 || ::fstat(followed_, &held) != 0 || held.st_nlink == 0) {
        return std::nullopt;
    }
    // The kernel names the inode's place now; it is checked to still hold this inode.
    const std::string link = "/proc/self/fd/" + std::to_string(followed_);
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

bool FolderWatcher::watch(const std::filesystem::path& folder) {
    if (fd_ < 0) {
        return false;
    }
    const int wd = ::inotify_add_watch(fd_, folder.c_str(),
                                       IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE |
                                           IN_ONLYDIR);
    if (wd < 0) {
        return false;
    }
    folders_[wd] = folder;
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
            if (folder == folders_.end() || event->len == 0) {
                continue;
            }
            std::filesystem::path path = folder->second / std::string(event->name);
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
            if (std::optional<std::filesystem::path> place = whereFollowedWent()) {
                followedPath_ = *place;
                reports.push_back({Report::Kind::moved, std::move(path), std::move(*place)});
                continue;
            }
        }
        reports.push_back({Report::Kind::removed, std::move(path), {}});
    }
    // A writer that replaced the followed file left another inode under its name.
    refreshFollowed();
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
