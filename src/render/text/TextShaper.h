#pragma once

// Shaping: the glyphs, advances and positions of a stretch of UTF-16 text in one font, through
// HarfBuzz, for the text layout to cut lines from. Positions and clusters count UTF-16 code units of
// the whole text handed in, so a run shaped from the middle of a paragraph (with the rest as
// context) reports clusters that index that paragraph directly.
//
// Units are points at the font's size. Glyph offsets follow the font's convention: y upwards from
// the baseline. Variation axes travel with the font (FontLibrary::font takes them), so the glyphs,
// advances and outlines of a run always agree on them.
//
// Every function may be called from any thread; results are plain values.

#include "render/text/Font.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// One OpenType feature setting over a whole run: the tag ("liga", "tnum") and its value, 0 for
/// off and 1 for on (higher values pick alternates). Tags that are not four bytes are ignored.
struct FontFeature {
    std::string tag;
    std::uint32_t value = 1;

    bool operator==(const FontFeature&) const = default;
};

enum class TextDirection { leftToRight, rightToLeft };

struct ShapedGlyph {
    std::uint32_t glyph = 0;
    /// The UTF-16 index, in the whole text, of the first code unit of the cluster this glyph
    /// belongs to. Glyphs of one cluster share it; a ligature's cluster covers all its characters.
    std::uint32_t cluster = 0;
    double advance = 0;
    double xOffset = 0;
    double yOffset = 0;

    bool operator==(const ShapedGlyph&) const = default;
};

struct ShapedRun {
    FontRef font;
    /// The characters shaped: UTF-16 units start ..< start + length of the text.
    std::size_t start = 0;
    std::size_t length = 0;
    TextDirection direction = TextDirection::leftToRight;
    /// In visual order: for right-to-left text the first glyph is the rightmost character's.
    std::vector<ShapedGlyph> glyphs;
    /// The sum of the advances.
    double width = 0;
};

struct TextShaper {
    /// The feature settings of a style's on/off map, in the map's order.
    [[nodiscard]] static std::vector<FontFeature> features(const std::map<std::string, bool>& enabled);

    /// Shapes units start ..< start + length of `text` (clamped to the text) with `font`; the text
    /// around that range is context only (for joining and contextual forms). Code points the font
    /// lacks come out as glyph 0.
    [[nodiscard]] static ShapedRun shape(std::u16string_view text, std::size_t start, std::size_t length,
                                         const FontRef& font, std::span<const FontFeature> features = {},
                                         TextDirection direction = TextDirection::leftToRight);

    /// As shape, but characters `font` cannot draw go to fallback fonts of the font library
    /// (emoji to the colour emoji font): one run per stretch of one font, in text order. Marks,
    /// joiners, variation selectors and emoji modifiers stay with the character before them.
    [[nodiscard]] static std::vector<ShapedRun>
    shapeWithFallback(std::u16string_view text, std::size_t start, std::size_t length, const FontRef& font,
                      std::span<const FontFeature> features = {},
                      TextDirection direction = TextDirection::leftToRight);
};

} // namespace pelto
