#include "app/windows/FolderWatcher.h"

#include <QPointer>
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
    // Every event is read before any is reported: a receiver may close the window that owns this
    // watcher, and nothing of it may be touched after that.
    struct Report {
        enum class Kind { changed, moved, removed } kind;
        std::filesystem::path path;
        std::filesystem::path to;
    };
    std::vector<Report> reports;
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
            std::filesystem::path path = folder->second / std::string(event->name);
            if (event->mask & IN_MOVED_FROM) {
                movedFrom[event->cookie] = std::move(path);
            } else if (event->mask & IN_MOVED_TO) {
                const auto from = movedFrom.find(event->cookie);
                if (from != movedFrom.end()) {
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
    // A move whose other half never came went to a folder nobody watches: gone from here.
    for (auto& [cookie, path] : movedFrom) {
        reports.push_back({Report::Kind::removed, std::move(path), {}});
    }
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
