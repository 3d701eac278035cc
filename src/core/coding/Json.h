#pragma once

// The JSON value tree every coder reads and writes. Kept in one header so the heavy library include
// has one home (and one precompiled-header entry).

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace pelto {

using Json = nlohmann::json;

/// Serialises a tree. Text that is not valid UTF-8 is written with U+FFFD in place of the bad bytes
/// instead of failing the whole write: one damaged name must never make a save throw.
[[nodiscard]] std::string writeJson(const Json& value, int indent = -1);

/// Parses text into a tree. Throws `JSONParseError` (a data-corrupted `DecodingError`) on any text that
/// is not JSON, numbers too large for a double included; no exception of the JSON library leaves it.
[[nodiscard]] Json parseJson(std::string_view text);

/// The name of a value's JSON kind as decoding errors print it ("Number", "String", "Dictionary", ...).
[[nodiscard]] std::string_view jsonTypeName(const Json& value);

} // namespace pelto
