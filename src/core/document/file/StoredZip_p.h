#pragma once

// Internals of StoredZip that its tests reach: the size planning of the writer, which decides
// whether an archive fits the format before a byte of it is built. Not for other modules.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pelto::storedzip {

struct EntryExtent {
    std::size_t nameLength = 0;
    std::size_t dataLength = 0;
};

struct ArchiveExtent {
    std::uint64_t localPartSize = 0;   ///< Local headers, names and data; also the central directory offset.
    std::uint64_t centralPartSize = 0; ///< Central headers with names.
    [[nodiscard]] std::uint64_t archiveSize() const { return localPartSize + centralPartSize + 22; }
};

/// 0xFFFFFFFF in a size or offset field tells readers to look for ZIP64 records, so 32-bit fields
/// stop one short of it.
constexpr std::uint64_t maxField32 = 0xFFFFFFFE;

/// The sizes of the archive of these entries, or nothing when it would not fit: more than
/// `StoredZip::maxEntries` entries, a name longer than 65,535 bytes, or a local header offset, data
/// size, central directory offset or central directory size past `maxField32`. Every local offset
/// and data size lies below the central directory offset, so checking that offset bounds them all.
[[nodiscard]] std::optional<ArchiveExtent> planArchive(std::span<const EntryExtent> entries);

} // namespace pelto::storedzip
