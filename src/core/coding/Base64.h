#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// Standard Base64 (RFC 4648 alphabet) with "=" padding, no line breaks.
[[nodiscard]] std::string base64Encode(std::span<const std::uint8_t> bytes);

/// Strict reading: the length must be a multiple of four, padding is required, and any character
/// outside the alphabet (white space and line breaks included) makes the text unreadable.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace pelto
