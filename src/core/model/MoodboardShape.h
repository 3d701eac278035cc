#pragma once

#include "core/coding/Enum.h"
#include "core/model/Geometry.h"

#include <array>
#include <string_view>

namespace pelto {

enum class MoodboardShape { portrait, landscape, square };

template <> struct EnumNames<MoodboardShape> {
    static constexpr std::string_view typeName = "MoodboardShape";
    static constexpr std::array<std::string_view, 3> names{"portrait", "landscape", "square"};
};

/// Landscape when wider than 1.1 × the height, portrait when narrower than height / 1.1, square in
/// between (limits included) and for a size with a side that is not positive.
[[nodiscard]] MoodboardShape moodboardShapeOf(Size size);

} // namespace pelto
