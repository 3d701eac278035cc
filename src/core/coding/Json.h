#pragma once

// The JSON value tree every coder reads and writes. Kept in one header so the heavy library include
// has one home (and one precompiled-header entry).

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
/// is not JSON, numbers too large for a double included; no exception of the JSON library leaves it.
[[nodiscard]] Json parseJson(std::string_view text);

/// The deepest nesting accepted from a peer (an MCP client, the bridge's server). Copying, printing and
/// comparing a tree recurse once per level, so a tree nested tens of thousands deep, which a short
/// request can carry, would run any of them off the stack; refusing it while parsing means no such tree
/// ever exists. A few hundred levels is far beyond any request a tool takes.
inline constexpr int maxPeerJsonDepth = 512;

/// Parses text from a peer, refusing nesting deeper than `maxDepth` before the deeper values are built.
/// Nothing (never an exception) when the text is not JSON or nests too deep.
[[nodiscard]] std::optional<Json> parseJsonBounded(std::string_view text, int maxDepth = maxPeerJsonDepth);

/// The name of a value's JSON kind as decoding errors print it ("Number", "String", "Dictionary", ...).
[[nodiscard]] std::string_view jsonTypeName(const Json& value);

} // namespace pelto
