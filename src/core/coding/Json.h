#pragma once

// The JSON value tree every coder reads and writes. Kept in one header so the heavy library include
// has one home (and one precompiled-header entry).

#include "base/Nesting.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace pelto {

using Json = nlohmann::json;

/// Serialises a tree. Text that is not valid UTF-8 is written with U+FFFD in place of the bad bytes
/// instead of failing the whole write: one damaged name must never make a save throw.
[[nodiscard]] std::string writeJson(const Json& value, int indent = -1);

/// Parses text into a tree. Throws `JSONParseError` (a data-corrupted `DecodingError`) on any text that
/// is not JSON, numbers too large for a double included, and on text nested deeper than `maxNesting`
/// (base/Nesting.h), refused before any tree is built: copying, printing, comparing and decoding a tree
/// recurse once per level. No exception of the JSON library leaves it.
[[nodiscard]] Json parseJson(std::string_view text);

/// Parses text as `parseJson` does, refusing nesting deeper than `maxDepth`; nothing (never an
/// exception) when the text is not JSON or nests too deep. For readers that treat a bad answer as none.
[[nodiscard]] std::optional<Json> parseJsonBounded(std::string_view text, int maxDepth = maxNesting);

/// The name of a value's JSON kind as decoding errors print it ("Number", "String", "Dictionary", ...).
[[nodiscard]] std::string_view jsonTypeName(const Json& value);

} // namespace pelto
