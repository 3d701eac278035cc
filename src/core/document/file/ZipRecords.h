#pragma once

// The ZIP structures both of our archive readers share (the document container's `StoredZip` and the
// importer's reader of foreign archives): signatures, the fixed header sizes, bounded little-endian
// reads, the search for the end record and the decoding of entry names. The readers differ in what
// they accept (stored entries only, checksums, ZIP64, compression), so each keeps its own walk.
//
// Every read here is bounds-checked: a field that would run past the data reads as 0, so a check on
// the value that follows fails instead of a read leaving the archive.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pelto::zip {

inline constexpr std::uint32_t localSignature = 0x04034B50;
inline constexpr std::uint32_t centralSignature = 0x02014B50;
inline constexpr std::uint32_t endSignature = 0x06054B50;
inline constexpr std::uint32_t zip64EndSignature = 0x06064B50;
inline constexpr std::uint32_t zip64LocatorSignature = 0x07064B50;
inline constexpr std::size_t localHeaderSize = 30;
inline constexpr std::size_t centralHeaderSize = 46;
inline constexpr std::size_t endRecordSize = 22;
inline constexpr std::size_t zip64LocatorSize = 20;
inline constexpr std::size_t zip64EndSize = 56;
inline constexpr std::size_t longestComment = 0xFFFF;

/// Whether `length` bytes from `start` lie inside the data (no overflow for any inputs).
[[nodiscard]] inline bool inRange(std::span<const std::uint8_t> data, std::uint64_t start,
                                  std::uint64_t length) noexcept {
    return start <= data.size() && length <= data.size() - start;
}

[[nodiscard]] inline std::uint16_t read16(std::span<const std::uint8_t> data, std::uint64_t at) noexcept {
    if (!inRange(data, at, 2))
        return 0;
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

[[nodiscard]] inline std::uint32_t read32(std::span<const std::uint8_t> data, std::uint64_t at) noexcept {
    if (!inRange(data, at, 4))
        return 0;
    return static_cast<std::uint32_t>(read16(data, at)) | static_cast<std::uint32_t>(read16(data, at + 2))
                                                              << 16;
}

[[nodiscard]] inline std::uint64_t read64(std::span<const std::uint8_t> data, std::uint64_t at) noexcept {
    if (!inRange(data, at, 8))
        return 0;
    return static_cast<std::uint64_t>(read32(data, at)) | static_cast<std::uint64_t>(read32(data, at + 4))
                                                              << 32;
}

/// The offset of the end of central directory record nearest the end, searched from `size - 22`
/// down to `size - 65,557` (the record and the longest comment); nothing when there is none.
[[nodiscard]] std::optional<std::uint64_t> findEndRecord(std::span<const std::uint8_t> data) noexcept;

/// An entry name as UTF-8, each ill-formed sequence replaced by U+FFFD (maximal subparts, as Unicode
/// recommends).
[[nodiscard]] std::string decodeName(std::span<const std::uint8_t> bytes);

/// The fixed fields of a central directory file header.
struct CentralHeader {
    /// The writer's system in the high byte (3 is Unix) and its ZIP version in the low byte.
    std::uint16_t madeBy = 0;
    std::uint16_t method = 0;
    std::uint32_t checksum = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    /// For a Unix writer, the file's mode (type and permission bits) in the high 16 bits.
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeader = 0;

    /// Offset of the header after this one: 46 + name + extra + comment bytes on.
    [[nodiscard]] std::uint64_t length() const noexcept {
        return centralHeaderSize + nameLength + extraLength + commentLength;
    }
};

/// The fixed fields at `at`; nothing when the signature is wrong or the 46 bytes do not fit.
[[nodiscard]] std::optional<CentralHeader> centralHeader(std::span<const std::uint8_t> data,
                                                         std::uint64_t at) noexcept;

/// Where an entry's data begins: after the local header's 30 bytes and its own name and extra field
/// (whose lengths may differ from the central directory's). Nothing when the signature is wrong or
/// the fixed bytes do not fit.
[[nodiscard]] std::optional<std::uint64_t> localDataStart(std::span<const std::uint8_t> data,
                                                          std::uint64_t localHeader) noexcept;

} // namespace pelto::zip
