#pragma once

// Outside changes of files from inotify on their folders. A folder watcher reports, per event batch:
// a file written and closed or created (`changed`), a file moved (`moved`, from and to paired by the
// kernel's cookie, so a rename inside one folder, or between two watched folders, is one move), and
// a file deleted or moved out to a folder nobody watches (`removed`). A rename-replace (a temporary
// file moved onto the name, as atomic writers do) is a move onto the name.
//
// Folders, not files, are watched: a watch on the file itself would follow the old inode after a
// rename-replace and lose the name. Main thread.

#include <QObject>

#include <filesystem>
#include <map>
#include <optional>

class QSocketNotifier;

namespace pelto {

class FolderWatcher final : public QObject {
    Q_OBJECT
public:
    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    /// Watches `folder` (not recursively); false when it cannot be watched.
    bool watch(const std::filesystem::path& folder);
    /// Stops watching every folder.
    void clear();
    /// Reads and reports the events waiting now (tests call it instead of waiting for the notifier).
    void drain();

Q_SIGNALS:
    void changed(const std::filesystem::path& path);
    void moved(const std::filesystem::path& from, const std::filesystem::path& to);
    void removed(const std::filesystem::path& path);

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, std::filesystem::path> folders_;
};

} // namespace pelto
