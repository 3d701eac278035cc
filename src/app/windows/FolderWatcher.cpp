#include "app/windows/FolderWatcher.h"

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    std::map<std::uint32_t, std::filesystem::path> movedFrom;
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
            const std::filesystem::path path = folder->second / std::string(event->name);
            if (event->mask & IN_MOVED_FROM) {
                movedFrom[event->cookie] = path;
            } else if (event->mask & IN_MOVED_TO) {
                const auto from = movedFrom.find(event->cookie);
                if (from != movedFrom.end()) {
                    const std::filesystem::path source = from->second;
                    movedFrom.erase(from);
                    Q_EMIT moved(source, path);
                } else {
                    // Moved in from a folder nobody watches: new content under this name.
                    Q_EMIT changed(path);
                }
            } else if (event->mask & IN_DELETE) {
                Q_EMIT removed(path);
            } else if (event->mask & (IN_CLOSE_WRITE | IN_CREATE)) {
                Q_EMIT changed(path);
            }
        }
    }
    // A move whose other half never came went to a folder nobody watches: gone from here.
    for (const auto& [cookie, path] : movedFrom) {
        Q_EMIT removed(path);
    }
}

} // namespace pelto
