#pragma once

// The character style of text: family, face, size, line height, tracking, case, decoration, paints,
// link and font features. A text layer has a base style and runs of other styles over parts of its
// text (TextData.h); a text style keeps one as its typography. Plain values; nothing is clamped.

#include "core/coding/CompiledCoder.h"
#include "core/model/Paint.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

enum class LineHeightUnit {
    auto_,   ///< the font's own line height (ascent + descent + leading); the value is ignored
    pixels,  ///< the value in points
    percent, ///< the value in per cent of the font size
};

template <> struct EnumNames<LineHeightUnit> {
    static constexpr std::string_view typeName = "LineHeightUnit";
    static constexpr std::array<std::string_view, 3> names{"auto", "pixels", "percent"};
};

enum class LetterSpacingUnit {
    pixels,  ///< points of extra advance
    percent, ///< per cent of the font size
};

template <> struct EnumNames<LetterSpacingUnit> {
    static constexpr std::string_view typeName = "LetterSpacingUnit";
    static constexpr std::array<std::string_view, 2> names{"pixels", "percent"};
};

enum class TextCase { original, upper, lower, title, smallCaps, smallCapsForced };

template <> struct EnumNames<TextCase> {
    static constexpr std::string_view typeName = "TextCase";
    static constexpr std::array<std::string_view, 6> names{"original", "upper",     "lower",
                                                           "title",    "smallCaps", "smallCapsForced"};
};

enum class TextDecoration { none, underline, strikethrough };

template <> struct EnumNames<TextDecoration> {
    static constexpr std::string_view typeName = "TextDecoration";
    static constexpr std::array<std::string_view, 3> names{"none", "underline", "strikethrough"};
};

struct LineHeight {
    constexpr LineHeight() = default;
    constexpr LineHeight(LineHeightUnit unit, double value) : unit(unit), value(value) {}

    /// The font's own line height.
    static const LineHeight auto_;

    LineHeightUnit unit = LineHeightUnit::auto_;
    double value = 0;

    bool operator==(const LineHeight&) const = default;
    static LineHeight schemaDefault() { return {}; }
    template <class Self = LineHeight> static constexpr auto codingFields() {
        return std::tuple{field("unit", &Self::unit), field("value", &Self::value)};
    }
};
template <> struct Coder<LineHeight> : CompiledCoder<LineHeight> {};
extern template struct CompiledCoder<LineHeight>;

inline constexpr LineHeight LineHeight::auto_{};

struct LetterSpacing {
    /// (percent, 0), not (pixels, 0).
    constexpr LetterSpacing() = default;
    constexpr LetterSpacing(LetterSpacingUnit unit, double value) : unit(unit), value(value) {}

    LetterSpacingUnit unit = LetterSpacingUnit::percent;
    double value = 0;

    bool operator==(const LetterSpacing&) const = default;
    static LetterSpacing schemaDefault() { return {}; }
    template <class Self = LetterSpacing> static constexpr auto codingFields() {
        return std::tuple{field("unit", &Self::unit), field("value", &Self::value)};
    }
};
template <> struct Coder<LetterSpacing> : CompiledCoder<LetterSpacing> {};
extern template struct CompiledCoder<LetterSpacing>;

struct TextStyle {
    std::string fontFamily = "Inter";
    /// The face within the family ("Regular", "Bold Italic").
    std::string fontStyle = "Regular";
    /// Points.
    double fontSize = 12;
    LineHeight lineHeight;
    LetterSpacing letterSpacing;
    TextCase textCase = TextCase::original;
    TextDecoration decoration = TextDecoration::none;
    /// Paints of the glyphs; absent leaves the choice to the layer.
    std::optional<std::vector<Paint>> fills;
    /// Link target.
    std::optional<std::string> link;
    /// OpenType feature tag → on or off.
    std::map<std::string, bool> features;
    /// Variable-font axis name → value.
    std::map<std::string, double> axes;
    /// Id of the text style this style follows.
    std::optional<std::string> styleID;

    bool operator==(const TextStyle&) const = default;
    static TextStyle schemaDefault() { return {}; }
    template <class Self = TextStyle> static constexpr auto codingFields() {
        return std::tuple{field("fontFamily", &Self::fontFamily),
                          field("fontStyle", &Self::fontStyle),
                          field("fontSize", &Self::fontSize),
                          field("lineHeight", &Self::lineHeight),
                          field("letterSpacing", &Self::letterSpacing),
                          field("textCase", &Self::textCase),
                          field("decoration", &Self::decoration),
                          field("fills", &Self::fills),
                          field("link", &Self::link),
                          field("features", &Self::features),
                          field("axes", &Self::axes),
                          field("styleID", &Self::styleID)};
    }
};
template <> struct Coder<TextStyle> : CompiledCoder<TextStyle> {};
extern template struct CompiledCoder<TextStyle>;

} // namespace pelto
