#pragma once

// The user's trash in the layout desktop file managers share: the item goes to
// "$XDG_DATA_HOME/Trash/files" (by default "~/.local/share/Trash/files") and a ".trashinfo" file in
// "Trash/info" records where it came from and when, so file managers can put it back. Nothing that
// is already in the trash is ever replaced.

#include <filesystem>

namespace pelto::Trash {

/// The home trash folder.
[[nodiscard]] std::filesystem::path homeTrash();

/// Moves `item` (a file or a folder) to the home trash and returns its path there. Throws `Error`
/// when the item cannot be moved there (for one, when it lies on another file system).
std::filesystem::path moveToTrash(const std::filesystem::path& item);

} // namespace pelto::Trash
