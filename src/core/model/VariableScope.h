#pragma once

// The kinds of field a variable is meant for. The binding picker offers a variable for a field when
// its scopes admit that field; `allScopes` (or an empty list) admits every field.

#include "core/coding/Enum.h"

#include <array>
#include <string_view>

namespace pelto {

enum class VariableScope {
    allScopes,
    textContent,
    cornerRadius,
    widthHeight,
    gap,
    allFills,
    frameFill,
    shapeFill,
    textFill,
    strokeColor,
    strokeFloat,
    effectFloat,
    effectColor,
    opacity,
    fontFamily,
    fontStyle,
    fontWeight,
    fontSize,
    lineHeight,
    letterSpacing,
    paragraphSpacing,
    paragraphIndent,
    duration,
};

template <> struct EnumNames<VariableScope> {
    static constexpr std::string_view typeName = "VariableScope";
    static constexpr std::array<std::string_view, 23> names{
        "allScopes",   "textContent",   "cornerRadius",     "widthHeight",     "gap",         "allFills",
        "frameFill",   "shapeFill",     "textFill",         "strokeColor",     "strokeFloat", "effectFloat",
        "effectColor", "opacity",       "fontFamily",       "fontStyle",       "fontWeight",  "fontSize",
        "lineHeight",  "letterSpacing", "paragraphSpacing", "paragraphIndent", "duration"};
};

} // namespace pelto
