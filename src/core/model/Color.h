#pragma once

// Colours, blend modes, corner radii and edge insets: the small values almost every record carries.

#include "base/Hashing.h"
#include "core/coding/CompiledCoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelto {

/// Hue, saturation and brightness, each 0...1.
struct HSB {
    double h = 0;
    double s = 0;
    double b = 0;

    bool operator==(const HSB&) const = default;
};

/// An sRGB colour with alpha, components nominally 0...1 and stored as given (nothing clamps them;
/// only the hexadecimal text clamps what it writes).
struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static constexpr RGBA black() { return {0, 0, 0, 1}; }
    static constexpr RGBA white() { return {1, 1, 1, 1}; }
    static constexpr RGBA clear() { return {0, 0, 0, 0}; }

    /// Reads a colour typed or pasted as text: "#D9D9D9", "d9d9d9", the short forms "abc" (aabbcc),
    /// "7" (777777) and "7f" (7f7f7f), and eight digits RRGGBBAA. Spaces and tabs around the text and
    /// one leading "#" are ignored; anything else that is not such a text gives nothing.
    [[nodiscard]] static std::optional<RGBA> fromHex(std::string_view text);

    /// Six upper-case hexadecimal digits "RRGGBB", components clamped to 0...1; no alpha, no "#".
    [[nodiscard]] std::string hex() const;

    [[nodiscard]] constexpr RGBA withAlpha(double alpha) const { return {r, g, b, alpha}; }

    /// Component-wise linear mix, alpha included; `t` is not clamped (0 gives this colour, 1 `other`).
    [[nodiscard]] constexpr RGBA mixed(const RGBA& other, double t) const {
        return {r + t * (other.r - r), g + t * (other.g - g), b + t * (other.b - b), a + t * (other.a - a)};
    }

    /// Hue, saturation and brightness of r, g, b; alpha is ignored.
    [[nodiscard]] HSB hsb() const;

    /// The colour of hue `h`, saturation `s` and brightness `b` (each 0...1; hue 1 equals hue 0).
    [[nodiscard]] static RGBA fromHSB(double h, double s, double b, double a = 1);

    bool operator==(const RGBA&) const = default;
    static RGBA schemaDefault() { return black(); }
    template <class Self = RGBA> static constexpr auto codingFields() {
        return std::tuple{field("r", &Self::r), field("g", &Self::g), field("b", &Self::b),
                          field("a", &Self::a)};
    }
};
template <> struct Coder<RGBA> : CompiledCoder<RGBA> {};
extern template struct CompiledCoder<RGBA>;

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

/// Pass-through and normal: the modes that draw over what is below without blending with it.
[[nodiscard]] constexpr bool isNormal(BlendMode mode) {
    return mode == BlendMode::passThrough || mode == BlendMode::normal;
}

template <> struct EnumNames<BlendMode> {
    static constexpr std::string_view typeName = "BlendMode";
    static constexpr std::array<std::string_view, 19> names{
        "passThrough", "normal",      "darken",     "multiply", "linearBurn", "colorBurn", "lighten",
        "screen",      "linearDodge", "colorDodge", "overlay",  "softLight",  "hardLight", "difference",
        "exclusion",   "hue",         "saturation", "color",    "luminosity"};
};

/// The name shown to people ("Pass through", "Plus darker"); files keep the case name.
[[nodiscard]] std::string_view displayName(BlendMode mode);

/// Corner radii, clockwise from the top left.
struct CornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    [[nodiscard]] static constexpr CornerRadii all(double radius) { return {radius, radius, radius, radius}; }
    [[nodiscard]] static constexpr CornerRadii zero() { return {}; }

    [[nodiscard]] constexpr bool isUniform() const {
        return topLeft == topRight && topRight == bottomRight && bottomRight == bottomLeft;
    }
    [[nodiscard]] constexpr bool isZero() const {
        return topLeft == 0 && topRight == 0 && bottomRight == 0 && bottomLeft == 0;
    }
    [[nodiscard]] constexpr double maxValue() const {
        return std::max({topLeft, topRight, bottomRight, bottomLeft});
    }

    bool operator==(const CornerRadii&) const = default;
    static CornerRadii schemaDefault() { return {}; }
    template <class Self = CornerRadii> static constexpr auto codingFields() {
        return std::tuple{field("topLeft", &Self::topLeft), field("topRight", &Self::topRight),
                          field("bottomRight", &Self::bottomRight), field("bottomLeft", &Self::bottomLeft)};
    }
};
template <> struct Coder<CornerRadii> : CompiledCoder<CornerRadii> {};
extern template struct CompiledCoder<CornerRadii>;

/// Distances from four sides, clockwise from the top.
struct EdgeInsets4 {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;

    [[nodiscard]] static constexpr EdgeInsets4 all(double inset) { return {inset, inset, inset, inset}; }
    [[nodiscard]] static constexpr EdgeInsets4 zero() { return {}; }

    /// `left` + `right`.
    [[nodiscard]] constexpr double horizontal() const { return left + right; }
    /// `top` + `bottom`.
    [[nodiscard]] constexpr double vertical() const { return top + bottom; }
    [[nodiscard]] constexpr bool isUniform() const {
        return top == right && right == bottom && bottom == left;
    }

    bool operator==(const EdgeInsets4&) const = default;
    static EdgeInsets4 schemaDefault() { return {}; }
    template <class Self = EdgeInsets4> static constexpr auto codingFields() {
        return std::tuple{field("top", &Self::top), field("right", &Self::right),
                          field("bottom", &Self::bottom), field("left", &Self::left)};
    }
};
template <> struct Coder<EdgeInsets4> : CompiledCoder<EdgeInsets4> {};
extern template struct CompiledCoder<EdgeInsets4>;

} // namespace pelto

template <> struct std::hash<pelto::RGBA> {
    std::size_t operator()(const pelto::RGBA& c) const noexcept {
        return pelto::hashDoubles({c.r, c.g, c.b, c.a});
    }
};
