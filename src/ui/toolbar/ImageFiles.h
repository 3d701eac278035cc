#pragma once

// Reading a picture file the user chose to place. The path may name anything: a FIFO that never ends,
// a link to a device, a file of gigabytes. Only a regular file (after links) of at most `maxBytes` is
// read (without blocking on it); everything else gives nothing, and the caller skips it as it skips an
// unreadable file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pelto::ImageFiles {

/// The largest picture file placed from disk.
inline constexpr std::uint64_t maxBytes = std::uint64_t{256} << 20;

/// The bytes of the regular file at `path` when it holds at most `limit` bytes; nothing for other
/// kinds of file, larger files and read errors.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read(const std::filesystem::path& path,
                                                            std::uint64_t limit = maxBytes);

} // namespace pelto::ImageFiles
