#pragma once

// Byte views of text for the tests of checksums, digests and stored files.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pelto::testing {

/// The bytes of `text`, borrowed: valid while the text is.
inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// The bytes of `text`, copied.
inline std::vector<std::uint8_t> byteVector(std::string_view text) {
    const auto bytes = bytesOf(text);
    return {bytes.begin(), bytes.end()};
}

} // namespace pelto::testing
