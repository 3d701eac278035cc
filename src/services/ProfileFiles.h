#pragma once

// The files behind profiles, the user's own and other people's: where their folders live and how a
// photo or list is read whole and replaced in one step, so that the profile and the directory keep
// their files the same way.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelto::ProfileFiles {

/// The data folder plus "Pelto" and `name`; nothing when the system names no data folder.
[[nodiscard]] std::optional<std::filesystem::path> dataFolder(std::string_view name);

/// The whole content of `file`; nothing when it is not a regular file (a folder, a pipe) or cannot be
/// read to its end.
[[nodiscard]] std::optional<std::string> read(const std::filesystem::path& file);

/// Replaces `file` by `bytes` at once: a reader sees the old content or the new, never a part.
/// False when the file could not be written.
bool writeAtomically(const std::filesystem::path& file, std::string_view bytes);

} // namespace pelto::ProfileFiles
