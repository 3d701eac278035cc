#pragma once

// Theme-token categories. A variable may carry its category; one without is given one by inference
// from its type and scopes (`tokenCategoryOf`).

#include "core/coding/Enum.h"

#include <array>
#include <string_view>

namespace pelto {

enum class TokenCategory {
    color,
    opacity,
    radius,
    spacing,
    container,
    breakpoint,
    fontFamily,
    fontWeight,
    fontSize,
    lineHeight,
    letterSpacing,
    motion,
};

template <> struct EnumNames<TokenCategory> {
    static constexpr std::string_view typeName = "TokenCategory";
    static constexpr std::array<std::string_view, 12> names{
        "color",      "opacity",    "radius",   "spacing",    "container",     "breakpoint",
        "fontFamily", "fontWeight", "fontSize", "lineHeight", "letterSpacing", "motion"};
};

} // namespace pelto
