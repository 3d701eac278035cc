#pragma once

// Text as the `Bytes` values that sync changes and records carry, for the document tests.

#include "core/model/Bytes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace pelto::testing {

/// The UTF-8 bytes of `text` as a `Bytes` value.
inline Bytes utf8(std::string_view text) {
    return Bytes{std::vector<std::uint8_t>(text.begin(), text.end())};
}

} // namespace pelto::testing
