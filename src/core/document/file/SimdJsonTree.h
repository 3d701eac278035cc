#pragma once

// A second parser for the reader's fast road: simdjson validates and indexes the text several times
// faster than the plain parser reads it, and the tree is then built from its index.

#include "core/coding/Json.h"

#include <optional>
#include <string_view>

namespace pelto::DocumentFile {

/// The tree `parseJson` gives for `text`, built through simdjson; nothing when simdjson refuses the
/// text (any fault, an integer beyond 64 bits, nesting past 1,024 levels), so that the caller reads
/// it with `parseJson` and meets the plain parser's own error. Every accepted text reads as
/// `parseJson` reads it: the same types (integers without a sign as unsigned, negative ones as
/// signed, the rest as doubles), the same values and the last of repeated keys. The one difference
/// is invisible to decoding: "-0" reads as an unsigned 0, not a signed one. Never throws for bad
/// input; borrowed text, only read during the call.
[[nodiscard]] std::optional<Json> simdJsonTree(std::string_view text);

} // namespace pelto::DocumentFile
