#pragma once

// Colours, blend modes, corner radii and edge insets: the small values almost every record carries.

#include "core/coding/Record.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelto {

/// An sRGB colour with alpha, components nominally 0...1 and stored as given (nothing clamps them).
struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static constexpr RGBA black() { return {0, 0, 0, 1}; }
    static constexpr RGBA white() { return {1, 1, 1, 1}; }
    static constexpr RGBA clear() { return {0, 0, 0, 0}; }

    bool operator==(const RGBA&) const = default;
    static RGBA schemaDefault() { return black(); }
    static constexpr auto codingFields() {
        return std::tuple{field("r", &RGBA::r), field("g", &RGBA::g), field("b", &RGBA::b),
                          field("a", &RGBA::a)};
    }
};

enum class BlendMode {
    passThrough,
    normal,
    darken,
    multiply,
    linearBurn,
    colorBurn,
    lighten,
    screen,
    linearDodge,
    colorDodge,
    overlay,
    softLight,
    hardLight,
    difference,
    exclusion,
    hue,
    saturation,
    color,
    luminosity,
};

template <> struct EnumNames<BlendMode> {
    static constexpr std::string_view typeName = "BlendMode";
    static constexpr std::array<std::string_view, 19> names{
        "passThrough", "normal",      "darken",     "multiply", "linearBurn", "colorBurn", "lighten",
        "screen",      "linearDodge", "colorDodge", "overlay",  "softLight",  "hardLight", "difference",
        "exclusion",   "hue",         "saturation", "color",    "luminosity"};
};

/// Corner radii, clockwise from the top left.
struct CornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    bool operator==(const CornerRadii&) const = default;
    static CornerRadii schemaDefault() { return {}; }
    static constexpr auto codingFields() {
        return std::tuple{field("topLeft", &CornerRadii::topLeft), field("topRight", &CornerRadii::topRight),
                          field("bottomRight", &CornerRadii::bottomRight),
                          field("bottomLeft", &CornerRadii::bottomLeft)};
    }
};

/// Distances from four sides, clockwise from the top.
struct EdgeInsets4 {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;

    bool operator==(const EdgeInsets4&) const = default;
    static EdgeInsets4 schemaDefault() { return {}; }
    static constexpr auto codingFields() {
        return std::tuple{field("top", &EdgeInsets4::top), field("right", &EdgeInsets4::right),
                          field("bottom", &EdgeInsets4::bottom), field("left", &EdgeInsets4::left)};
    }
};

} // namespace pelto
