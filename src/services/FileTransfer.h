#pragma once

// Carrying documents between the two storage places when the user changes the place: into the cloud
// folder by moving, back to this machine by copying (the cloud copy stays). An identical item already
// at the target is taken as carried; a different one of the same name is never replaced, the carried
// item takes the next free name instead (see `freeName`).
//
// Both places are ordinary folders here. When they lie on different file systems, an item is copied
// under a hidden temporary name, put in place without replacing, and only then is the original
// removed, so a failure half-way never loses it.
//
// These calls block on the file system: run them off the main thread.

#include <filesystem>
#include <utility>
#include <vector>

namespace pelto {

namespace FileStorage {

struct TransferResult {
    enum class Kind {
        done,         // the item now lives at `url` (moved or copied)
        alreadyThere, // an identical item was already at `url`; nothing was copied
        failed,       // carrying failed; the item is where it was
    };
    Kind kind = Kind::failed;
    std::filesystem::path url;
    bool operator==(const TransferResult&) const = default;
};

enum class TransferDirection {
    intoCloud, // move the item into the cloud documents folder
    toThisMac, // copy the item out of the cloud folder
};

/// Carries one item into `folder` (created when missing). Into the cloud, an item whose identical
/// copy is already there goes to the trash. Never throws.
TransferResult transfer(const std::filesystem::path& item, const std::filesystem::path& folder,
                        TransferDirection direction);

struct TransferBatch {
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved; // (from, now at)
    std::vector<std::filesystem::path> failed;
};

/// `transfer` of every entry of `items(source)`, in listing order.
TransferBatch transferAll(const std::filesystem::path& source, const std::filesystem::path& target,
                          TransferDirection direction);

/// Whether the items at `a` and `b` have equal contents: equal bytes for files, equal link targets for
/// symbolic links, and for folders the same names with equal contents, recursively.
[[nodiscard]] bool contentsEqual(const std::filesystem::path& a, const std::filesystem::path& b);

/// Copies `item` into `folder` under `freeName`, never replacing anything, and returns where it went.
/// Throws `Error` with the reason; a failed copy leaves nothing behind.
std::filesystem::path copyNoReplace(const std::filesystem::path& item, const std::filesystem::path& folder);

/// Moves `item` into `folder` like `move`, and also between file systems (copy, then remove the
/// original). Throws `Error` with the reason.
std::filesystem::path moveAcross(const std::filesystem::path& item, const std::filesystem::path& folder);

} // namespace FileStorage
} // namespace pelto
