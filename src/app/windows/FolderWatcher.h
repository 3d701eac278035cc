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
// systems is a copy and a deletion, and stays a removal). The followed file's folder and every folder
// above it are watched for their own moves too: when one of them is renamed or moved, the file has a
// new path although nothing happened to its name, and the inode says where it is now.
//
// Threads: the watcher lives on the main thread; `watch`, `clear`, `follow` and `drain` run there and
// the signals are sent there. `writing` and `writtenAs` are called by writers on any thread.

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

    /// Watches `folder` (not recursively); false when it cannot be watched. Main thread.
    bool watch(const std::filesystem::path& folder);
    /// Stops watching every folder, the followed file's folders too until the next `follow`. Main
    /// thread.
    void clear();
    /// Follows the file at `file` by its inode (it need not be in a watched folder's events' reach),
    /// and watches its folder and the folders above it for their own moves. The file stays referenced
    /// (not open for reading or writing) while it is followed. Main thread.
    void follow(const std::filesystem::path& file);
    /// A write of ours is about to give the followed file's name to the file `written` refers to (a
    /// descriptor, duplicated here, that names its temporary now): until `writtenAs`, a move of the
    /// followed file read in between, when the old inode is gone, is looked for there. Any thread.
    void writing(int written);
    /// A write of ours just gave the followed file's name to the file `written` refers to (a
    /// descriptor, duplicated here; -1 when the writer holds none, and then the file now under the
    /// name is taken): follows that one, so that a move before its events are read, even before the
    /// writer could say so, still finds the file. Any thread.
    void writtenAs(int written);
    /// Reads and reports the events waiting now (tests call it instead of waiting for the notifier).
    /// Main thread.
    void drain();

Q_SIGNALS:
    void changed(const std::filesystem::path& path);
    void moved(const std::filesystem::path& from, const std::filesystem::path& to);
    void removed(const std::filesystem::path& path);

private:
    struct Folder {
        std::filesystem::path path;
        /// Whether the events of its entries are reported (`watch`), or only its own moves (a folder
        /// of the followed file's).
        bool entries = false;
    };
    /// Refers to the file now at the followed path, when a writer replaced it. Under `followLock_`.
    void refreshFollowed();
    /// Where the followed file is now: the followed inode's place, else that of the one a write is
    /// giving the name to once it has left its temporary name; none when both are gone. Under
    /// `followLock_`.
    [[nodiscard]] std::optional<std::filesystem::path> whereFollowedIs() const;
    /// The followed file's folders now watched for their own moves, and no others. Main thread, under
    /// `followLock_`.
    void watchFollowedFolders();
    /// The followed file has a new place after a folder of it moved: the paths of the watched folders
    /// above it follow. Main thread, under `followLock_`.
    void foldersMoved(const std::filesystem::path& from, const std::filesystem::path& to);

    int fd_ = -1;
    // The followed file, also touched by writer threads (`writing`, `writtenAs`).
    std::mutex followLock_;
    int followed_ = -1;
    int landing_ = -1;
    std::filesystem::path landingTemporary_;
    std::filesystem::path followedPath_;
    QSocketNotifier* notifier_ = nullptr;
    // Main thread only.
    std::map<int, Folder> folders_;
};

} // namespace pelto
