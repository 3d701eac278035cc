#pragma once

// For the collaboration source files only.

#include "core/coding/Json.h"
#include "core/model/Node.h"

#include <set>
#include <string_view>

namespace pelto::detail {

/// Writes the named fields of `node` into `object` as the compact form would (a field equal to its
/// value in a fresh layer is left out; "kind" and "name" are always written). Throws `EncodingError`.
void encodeFields(const Node& node, const Node& fresh, const std::set<std::string_view>& names,
                  Json::object_t& object);

} // namespace pelto::detail
