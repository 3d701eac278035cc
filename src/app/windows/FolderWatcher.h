#pragma once

// Outside changes of files from inotify on their folders. A folder watcher reports, per event batch:
// a file written and closed or created (`changed`), a file moved (`moved`, from and to paired by the
// kernel's cookie, so a rename inside one folder, or between two watched folders, is one move), and
// a file deleted or moved out to a folder nobody watches (`removed`). A rename-replace (a temporary
// file moved onto the name, as atomic writers do) is a move onto the name.
//
// Folders, not files, are watched: a watch on the file itself would follow the old inode after a
// rename-replace and lose the name. One file may also be followed by its inode (`follow`): a move of it
// into a folder nobody watches is then a move to where it went, not a removal (a move between file
// systems is a copy and a deletion, and stays a removal). Main thread.

#include <QObject>

#include <filesystem>
#include <map>
#include <mutex>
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
    /// Follows the file at `file` by its inode (it need not be in a watched folder's events' reach).
    /// The file stays referenced (not open for reading or writing) while it is followed.
    void follow(const std::filesystem::path& file);
    /// A write of ours just gave the followed file's name to the file `written` refers to (a
    /// descriptor, duplicated here; -1 when the writer holds none, and then the file now under the
    /// name is taken): follows that one, so that a move before its events are read, even before the
    /// writer could say so, still finds the file. Any thread.
    void writtenAs(int written);
    /// Reads and reports the events waiting now (tests call it instead of waiting for the notifier).
    void drain();

Q_SIGNALS:
    void changed(const std::filesystem::path& path);
    void moved(const std::filesystem::path& from, const std::filesystem::path& to);
    void removed(const std::filesystem::path& path);

private:
    /// Refers to the file now at the followed path, when a writer replaced it. Under `followLock_`.
    void refreshFollowed();
    /// Where the followed file went when it left its name; none when it is gone. Under `followLock_`.
    [[nodiscard]] std::optional<std::filesystem::path> whereFollowedWent() const;

    int fd_ = -1;
    // The followed file, also touched by writer threads (`writtenAs`).
    std::mutex followLock_;
    int followed_ = -1;
    std::filesystem::path followedPath_;
    QSocketNotifier* notifier_ = nullptr;
    std::map<int, std::filesystem::path> folders_;
};

} // namespace pelto
