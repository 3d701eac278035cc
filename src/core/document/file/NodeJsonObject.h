#pragma once

// A layer as an untyped JSON object and back, for tools that read a layer as named values, merge
// changes into it and turn the result into a layer again (the agent tools).

#include "core/coding/Json.h"
#include "core/model/Node.h"

namespace pelto {

/// The layer in full form: a key for every field, also where it equals its default; optional fields
/// only when present. Throws `EncodingError` when a number is not finite.
[[nodiscard]] Json::object_t jsonObject(const Node& node);

/// A layer from any JSON value, normally an object from `jsonObject`: keys that are missing or null
/// take the schema default's values, unknown keys are ignored, and a present value of the wrong kind
/// fails with the tolerant decoder's `DecodingError`.
[[nodiscard]] Node decodeNode(const Json& jsonObject);

} // namespace pelto
