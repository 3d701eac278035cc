#pragma once

// The on-disk form of autosave backups. Each open document with unsaved changes has a folder of its
// own in the backup directory, named by its slot id (an upper-case UUID):
//
//     document.json   the document's payload, compact
//     info.json       one `BackupInfo` record
//     images/<hash>   each image's bytes, written only when missing
//     previews/<hash> each stored preview, written only when missing
//     .lock           empty; its flock marks the folder as owned by a running process
//
// Every file is replaced atomically, so a crash leaves the previous or the new version, never a torn
// one. The recovery scan turns folders left by a crashed or killed process into `RecoveredBackup`s.
//
// Image names come from files on disk: only names of the content-hash form are read or written, so a
// damaged or hostile folder can never make a backup reach outside its own folder.
//
// Everything here does file work and runs on the autosave writer queue or, for the scan, on the
// calling thread before the recovered documents are shown.

#include "core/document/tree/Document.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {

/// Dates in backups are seconds since 1 January 2001 00:00:00 UTC.
[[nodiscard]] double referenceDateNow();

/// The "info.json" record of a backup folder.
struct BackupInfo {
    std::string name;
    std::optional<std::string> file;
    std::optional<std::uint64_t> page;
    double created = 0;
    double saved = 0;
    std::optional<double> fileDate;

    bool operator==(const BackupInfo&) const = default;

    [[nodiscard]] std::string encode() const;
    /// Nothing when a required key is missing or mistyped; other keys are ignored.
    [[nodiscard]] static std::optional<BackupInfo> decode(const std::string& bytes);
};

/// A descriptor that holds a folder's flock until it is closed or moved away; the lock also ends with
/// the process, so a crash releases it.
class FolderLock final {
public:
    FolderLock() = default;
    explicit FolderLock(int descriptor) : fd_(descriptor) {}
    FolderLock(FolderLock&& other) noexcept : fd_(other.release()) {}
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { reset(); }

    /// Takes the folder's ".lock" (created 0644, close-on-exec) with an exclusive, non-blocking
    /// flock; nothing when the file cannot be opened or another descriptor holds the lock.
    [[nodiscard]] static std::optional<FolderLock> take(const std::filesystem::path& folder);

    [[nodiscard]] bool holds() const { return fd_ >= 0; }
    [[nodiscard]] int descriptor() const { return fd_; }
    void reset();
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

/// One folder the recovery scan brought back; the entry owns the folder's lock.
struct RecoveredBackup {
    std::string id;
    Document document;
    std::optional<std::string> file;
    std::optional<NodeID> page;
    double saved = 0;
    std::optional<double> fileDate;
    double created = 0;
    std::shared_ptr<FolderLock> lock;
};

namespace BackupFolder {

/// "PELTO_AUTOSAVE_DIR" when set and not empty (a leading "~/" is the home folder), else the user's
/// data folder followed by "Pelto/Autosave". Not created here.
[[nodiscard]] std::filesystem::path defaultDirectory();

/// Whether `name` may stand as a file name under "images" or "previews".
[[nodiscard]] bool isImageName(const std::string& name);

/// Writes `document` and `info` into `folder`: images and previews that are missing, then
/// "document.json" and "info.json", then removes image and preview files the document no longer
/// holds. Throws `Error` with the reason when a step fails; the files written before stay.
void write(const std::filesystem::path& folder, const Document& document, const BackupInfo& info);

/// Deletes the folder and everything in it; failures are ignored.
void remove(const std::filesystem::path& folder);

/// The recovery scan of `directory`: folders whose lock no running process holds, oldest `created`
/// first. Folders named in `skip` or beginning with "." are not touched. A folder without
/// "document.json" is an unfinished backup and deleted; one whose document cannot be read or
/// decoded is logged and kept for the next start.
[[nodiscard]] std::vector<RecoveredBackup> recover(const std::filesystem::path& directory,
                                                   const std::set<std::string>& skip);

} // namespace BackupFolder
} // namespace pelto
