#pragma once

// The moodboard filter and orderings applied to layers: what they read of a layer is its name, its
// size and the moodboard item it shows.

#include "core/model/MoodboardFilter.h"
#include "core/model/MoodboardOrder.h"
#include "core/model/Node.h"

#include <cstddef>
#include <string>
#include <unordered_map>

namespace pelto {

/// Whether the layer passes the filter (`MoodboardFilter::matches` on its name, size and item).
[[nodiscard]] bool matches(const MoodboardFilter& filter, const Node& layer);

/// Board order of two layers by their items' places in `boardPositions` (item id → position).
[[nodiscard]] MoodboardPrecedence
compareByBoard(const Node& a, const Node& b,
               const std::unordered_map<std::string, std::size_t>& boardPositions);

/// Colour order of two layers by their items' colours.
[[nodiscard]] MoodboardPrecedence compareByColor(const Node& a, const Node& b);

} // namespace pelto
