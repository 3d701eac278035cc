#pragma once

// Reading a whole file that a user or another program may have replaced by anything: a folder, a pipe,
// a device or a link. Only a regular file is read, and opening never blocks, so a pipe put where a
// file was can never hold the caller.
//
//     const RegularFile::Contents photo = RegularFile::read(folder / "photo.jpg");
//     if (!photo.bytes)
//         log("cannot read: %s", std::strerror(photo.error));

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace pelto::RegularFile {

/// Whether a symbolic link at the path itself is followed. Inside folders the program owns, a link
/// may lead anywhere and is refused.
enum class Links { follow, refuse };

struct Contents {
    /// The whole file; nothing when it could not be read.
    std::optional<std::string> bytes;
    /// Why not: an errno value; EISDIR for a folder, ELOOP for a refused link, EINVAL for anything
    /// else that is not a regular file (a pipe, a device, a socket), EFBIG past the size limit.
    int error = 0;
};

/// The largest file `read` takes unless told otherwise.
inline constexpr std::uint64_t defaultSizeLimit = std::uint64_t{1} << 32;

/// A look at a file's last bytes before it is read whole: `check` gets the last `tailBytes` (all of a
/// smaller file) and the file's size, and throws to refuse the file, which is then not read.
struct TailCheck {
    std::size_t tailBytes = 0;
    std::function<void(std::span<const std::uint8_t> tail, std::uint64_t size)> check;
};

/// Reads the whole regular file at `path`, opened without blocking and checked after opening, so a
/// file swapped in between cannot slip through. With `tail`, its check runs on the same open file
/// first; what it throws leaves `read`.
[[nodiscard]] Contents read(const std::filesystem::path& path, Links links = Links::follow,
                            std::uint64_t sizeLimit = defaultSizeLimit, const TailCheck& tail = {});

} // namespace pelto::RegularFile
