#pragma once

// Readers the layer form's parts share (NodeSpec*.cpp only).

#include "mcp/AsciiText.h"
#include "mcp/ToolValues.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace pelto::NodeSpecDetail {

/// A share read as agents write it: above 1 a percentage, then clamped to 0…1.
[[nodiscard]] inline double fraction(double value) {
    return std::clamp(value > 1 ? value / 100 : value, 0.0, 1.0);
}

/// The enumeration case whose name is exactly `text`.
template <class E, std::size_t N>
[[nodiscard]] std::optional<E> exactCase(const std::array<std::string_view, N>& names,
                                         std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text)
            return static_cast<E>(i);
    return std::nullopt;
}

/// The enumeration case whose lower-cased name equals `lowered`.
template <class E, std::size_t N>
[[nodiscard]] std::optional<E> loweredCase(const std::array<std::string_view, N>& names,
                                           std::string_view lowered) {
    for (std::size_t i = 0; i < N; ++i)
        if (asciiLower(names[i]) == lowered)
            return static_cast<E>(i);
    return std::nullopt;
}

/// Whether the key is in the object, null counting as present.
[[nodiscard]] inline bool present(const Json& object, const char* key) {
    return object.is_object() && object.contains(key);
}

/// A JSON value as agents see it in messages: strings without quotes.
[[nodiscard]] inline std::string printed(const Json& value) {
    return value.is_string() ? value.get<std::string>()
                             : value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace pelto::NodeSpecDetail
