#pragma once

// Carrying document files between folders without ever replacing what is already there, and telling
// when two paths name one file.
//
// The cloud-drive place of the storage choice is a configured cloud folder here: moving into or out
// of it is a move between two local folders, so only the folder-to-folder moves live in this file.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace pelto {

class SettingsStore;

namespace FileStorage {

/// Where `item` can be placed in `folder` without replacing anything: its own name when free, else
/// the base name, a space and the first free number from 2 on. Documents keep their extension after
/// the number ("Plan 2.pelt"); other items get the number after the whole name ("notes.txt 2",
/// "Photos 2").
[[nodiscard]] std::filesystem::path freeName(const std::filesystem::path& item,
                                             const std::filesystem::path& folder);

/// Moves `item` (a file or a folder) into `folder` under `freeName`, creating `folder` when needed,
/// and returns the new path. An item that appears at the destination in between is never replaced:
/// the move is refused by the kernel (renameat2 with RENAME_NOREPLACE, or link and unlink where the
/// file system lacks it) and the next free name is tried. Throws `Error` with the reason.
std::filesystem::path move(const std::filesystem::path& item, const std::filesystem::path& folder);

/// Renames `from` to `to` only when nothing is at `to`; false when something is (errno EEXIST).
/// Throws `Error` for other failures.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

/// The identity of a file: its device and inode. Two paths name one file (through a symbolic link,
/// "..", a hard link) exactly when their identities are equal.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

/// The identity of the file at `path` (following links), or nothing when it cannot be reached.
[[nodiscard]] std::optional<FileIdentity> identity(const std::filesystem::path& path);

/// Whether `a` and `b` name one existing file; for paths that do not exist, whether their canonical
/// forms are equal.
[[nodiscard]] bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

/// Makes the list of paths under `key` (an array of texts) follow a move: `from` leaves it and `to`
/// is added once when `from` was listed, so a starred file moved onto a starred file keeps one star.
void followMoveInList(SettingsStore& store, const std::string& key, const std::string& from,
                      const std::string& to);

} // namespace FileStorage
} // namespace pelto
