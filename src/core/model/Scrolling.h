#pragma once

// How a frame and its layers scroll in a prototype.

#include "core/coding/Enum.h"

#include <array>
#include <string_view>

namespace pelto {

/// The axes on which a frame's content scrolls.
enum class OverflowDirection { none, horizontal, vertical, both };

template <> struct EnumNames<OverflowDirection> {
    static constexpr std::string_view typeName = "OverflowDirection";
    static constexpr std::array<std::string_view, 4> names{"none", "horizontal", "vertical", "both"};
};

/// How a layer behaves when its scrolling parent scrolls.
enum class ScrollBehavior { scrolls, fixed, sticky };

template <> struct EnumNames<ScrollBehavior> {
    static constexpr std::string_view typeName = "ScrollBehavior";
    static constexpr std::array<std::string_view, 3> names{"scrolls", "fixed", "sticky"};
};

} // namespace pelto
