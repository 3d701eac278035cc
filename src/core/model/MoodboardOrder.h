#pragma once

// How a moodboard's image layers are ordered, and the two comparisons behind it. Each comparison
// may leave a pair undecided; the sort that uses them keeps such pairs in their current order.

#include "core/coding/Enum.h"
#include "core/model/MoodboardItemRef.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pelto {

enum class MoodboardOrder { board, color };

template <> struct EnumNames<MoodboardOrder> {
    static constexpr std::string_view typeName = "MoodboardOrder";
    static constexpr std::array<std::string_view, 2> names{"board", "color"};
};

/// The verdict of comparing layer a with layer b.
enum class MoodboardPrecedence { before, notBefore, undecided };

/// Like the board: layers whose item the board lists come first, in `boardPositions` order (item id
/// to position); the others follow. `a` and `b` are the layers' moodboard items, null for a layer
/// without one.
[[nodiscard]] MoodboardPrecedence
compareByBoard(const MoodboardItemRef* a, const MoodboardItemRef* b,
               const std::unordered_map<std::string, std::size_t>& boardPositions);

/// By colour: layers with known colours first, grouped by leading hue from red to neutral, each group
/// from light to dark; layers whose colours are unknown follow.
[[nodiscard]] MoodboardPrecedence compareByColor(const MoodboardItemRef* a, const MoodboardItemRef* b);

} // namespace pelto
