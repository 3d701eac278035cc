#pragma once

// Moving one item between two folders that may lie on different file systems (this computer and the
// cloud folder), without ever losing it: within one file system the item is renamed, never onto
// something that exists; across file systems it is copied under a hidden name, the copy is compared
// with the original byte for byte, and only then is the original removed.
//
// These calls block on the file system: the Home mover runs them on a worker and waits.

#include "base/Error.h"

#include <filesystem>
#include <string>

namespace pelto::StorageMove {

/// Whether `name` can only name an entry inside its folder: not empty, not "." or "..", no "/" and
/// no NUL.
[[nodiscard]] bool isPlainName(const std::string& name);

/// A move across file systems whose copy arrived whole and matched, but whose original could not be
/// removed, or only in part: the item now lives at `copy`, and what is left at the old place may be
/// incomplete.
class OriginalNotRemoved : public Error {
public:
    OriginalNotRemoved(const std::string& sentence, std::filesystem::path copy)
        : Error(sentence), copy(std::move(copy)) {}
    std::filesystem::path copy;
};

/// Moves `item` into `folder` (created when missing) under the folder's first free name and returns
/// the new path. Throws `Error` with an English sentence naming the item and the reason; after a
/// failure the item is still complete at its old place (a copy that did not match is removed), except
/// for `OriginalNotRemoved`, after which it is complete at the copy only.
std::filesystem::path moveItem(const std::filesystem::path& item, const std::filesystem::path& folder);

} // namespace pelto::StorageMove
