#pragma once

// Zstandard data (RFC 8878) decoded in memory in one call: several frames in a row, skippable
// frames, raw, RLE and compressed blocks, every literals and sequences form. No dictionaries.
//
// The decoder is tolerant where a file from an older writer might not be exact: content checksums are
// skipped unread, and the frame content size, window size and block size limits are not enforced.
// It is strict about the coded data itself and names what broke in its error.

#include "base/Error.h"
#include "figimport/DecodeLimits.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelto::Zstd {

/// The frame magic number; the bytes 28 B5 2F FD in the data.
inline constexpr std::uint32_t magic = 0xFD2FB528;

class DecodeError : public Error {
public:
    enum class Kind { corrupt, badMagic, dictionaryNotSupported };
    /// "Corrupt zstd data (detail)."
    [[nodiscard]] static DecodeError corrupt(const char* detail);
    [[nodiscard]] static DecodeError badMagic();
    [[nodiscard]] static DecodeError dictionaryNotSupported();
    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    /// The detail of `corrupt`; empty otherwise.
    [[nodiscard]] const std::string& detail() const noexcept { return detail_; }

private:
    DecodeError(Kind kind, std::string detail, const std::string& text)
        : Error(text), kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

/// At least 4 bytes beginning with the frame magic number.
[[nodiscard]] bool isZstd(std::span<const std::uint8_t> data) noexcept;

/// The decoded bytes of every frame. Input shorter than 4 bytes gives an empty result. Bytes after the
/// last frame that do not start another one are ignored once some output exists. Throws
/// `DecodeError`, or `DecodeLimits::OutputTooLarge` when the output would pass `outputLimit` bytes.
[[nodiscard]] std::vector<std::uint8_t>
decompress(std::span<const std::uint8_t> data, std::uint64_t outputLimit = DecodeLimits::defaultOutputLimit);

/// As `decompress`, into `out`, whose contents are replaced. Its memory is reused: a caller decoding
/// frame after frame into one vector pays for allocating and clearing it only while it grows. On
/// failure `out` is left empty.
void decompressInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                    std::uint64_t outputLimit = DecodeLimits::defaultOutputLimit);

} // namespace pelto::Zstd
