#pragma once

// A font: one face of an installed font file at one size, with its variation axis values. Fonts
// are made by the font library (FontLibrary.h), never changed once made, and shared as
// FontRef between threads; every operation here may be called from any thread at once.
//
// Units are points at the font's size. Vertical metrics are distances from the baseline with y
// upwards, as fonts give them: ascent is positive, descent is positive below the baseline,
// underlinePosition is negative below it.

#include "render/text/OutlineSink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

/// Where a face lives and what it is: the data a font is made from.
struct FontDescriptor {
    /// The typographic family ("Inter") and the face's style name within it ("Semi Bold Italic").
    std::string family;
    std::string style;
    /// On the scale of FontWeight.h.
    double weight = 0;
    bool italic = false;
    std::string file;
    /// The face inside the file; for a named instance of a variable font, the instance number + 1
    /// in the high 16 bits (Fontconfig's numbering).
    std::uint32_t index = 0;

    bool operator==(const FontDescriptor&) const = default;
};

/// One variation axis setting: the tag as a big-endian 32-bit number ('wdth' is 0x77647468).
struct FontVariation {
    std::uint32_t tag = 0;
    double value = 0;

    bool operator==(const FontVariation&) const = default;
};

struct FontMetrics {
    double unitsPerEm = 0;
    double ascent = 0;
    double descent = 0;
    /// The line gap: extra space the font asks for between lines; never negative.
    double leading = 0;
    double capHeight = 0;
    double xHeight = 0;
    double underlinePosition = 0;
    double underlineThickness = 0;
    double strikeoutPosition = 0;
    double strikeoutThickness = 0;
    /// Degrees, counter-clockwise from vertical: negative for faces that lean right.
    double italicAngle = 0;
};

class FontImpl;

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    [[nodiscard]] const FontDescriptor& descriptor() const;
    [[nodiscard]] const std::string& family() const { return descriptor().family; }
    [[nodiscard]] const std::string& style() const { return descriptor().style; }
    [[nodiscard]] double size() const;
    /// The axis settings applied, sorted by tag; a face without such an axis ignores its entry.
    [[nodiscard]] const std::vector<FontVariation>& variations() const;
    [[nodiscard]] const FontMetrics& metrics() const;

    /// Whether the face draws some glyphs from colour tables or bitmaps (emoji): such glyphs
    /// have no usable outline.
    [[nodiscard]] bool hasColorGlyphs() const;
    [[nodiscard]] std::size_t glyphCount() const;
    /// The glyph the face maps a code point to, if any.
    [[nodiscard]] std::optional<std::uint32_t> glyph(char32_t codePoint) const;
    /// The glyph's horizontal advance, unhinted, in points.
    [[nodiscard]] double advance(std::uint32_t glyph) const;

    /// Walks the glyph's outline into the sink. False, with nothing sent, for a glyph without an
    /// outline (a space, a bitmap glyph, a number out of range).
    bool outline(std::uint32_t glyph, OutlineSink& sink) const;

    /// Same face, size and axis values: interchangeable fonts.
    [[nodiscard]] bool operator==(const Font& other) const;
    [[nodiscard]] std::size_t hash() const;

    /// The engine-side state, for the text code's own files (Font_p.h).
    [[nodiscard]] const FontImpl& impl() const { return *d_; }

private:
    friend class FontImpl;
    explicit Font(std::unique_ptr<FontImpl> d);

    std::unique_ptr<FontImpl> d_;
};

using FontRef = std::shared_ptr<const Font>;

} // namespace pelto
