#pragma once

// The installed font families and the one place where the font fields of a character style
// (family, style name, size, variation axes) become a font. Any thread may call any of these at any
// time: the family list and the style lists are guarded by one lock, the font cache by its own.
//
// Families are the typographic families Fontconfig knows (the first family name of each face), with
// the interface typeface Inter registered for the process from the packaged files when the system
// configuration lacks it. Family names are matched exactly; style names loosely, through
// FontWeight::normalizedStyle.
//
// Nothing here fails: an unknown family gives the system font (Inter) of the weight and slant
// that the style name names, and a style that a family lacks gives its nearest face.

#include "render/text/Font.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// One face of a family as the font library sees it.
struct FontMember {
    /// The face's style name as the font gives it ("Regular", "Semi Bold Italic").
    std::string style;
    /// On the scale of FontWeight.h.
    double weight = 0;
    bool italic = false;
    FontDescriptor descriptor;
};

/// How a code point asks to be drawn: as plain text, or as a colour emoji.
enum class GlyphPresentation { text, emoji };

struct FontLibrary {
    /// The installed family names, without names that begin with "." and without duplicates,
    /// sorted case-insensitively for the user's locale. Computed once per process.
    [[nodiscard]] static std::vector<std::string> families();

    /// The style names of a family, lightest first and upright before italic at equal weight;
    /// empty for an unknown family. Computed once per family.
    [[nodiscard]] static std::vector<std::string> styles(const std::string& family);

    /// A font of the family's face whose style name matches `style`, else its nearest face by
    /// weight and slant, else the system font; at `size` points, with the axes whose tags are four
    /// bytes long (others are ignored). A size that is not positive and finite takes the default
    /// size, 12. Null only on a machine without a single usable font. The same four inputs return
    /// the same shared font while it stays in the cache.
    [[nodiscard]] static FontRef font(const std::string& family, const std::string& style, double size,
                                      const std::map<std::string, double>& axes = {});

    /// Whether the family has a face whose normalised style name equals the normalised `style`.
    [[nodiscard]] static bool isAvailable(const std::string& family, const std::string& style);

    /// The system font: the interface typeface's face nearest to the weight (FontWeight.h) and
    /// slant, at `size`; when Inter is missing, Fontconfig's sans-serif of that weight and slant.
    /// Null only on a machine without a single usable font.
    [[nodiscard]] static FontRef systemFont(double size, double weight, bool italic);

    /// A font at `base`'s size that draws `codePoint`, chosen by Fontconfig among the installed
    /// fonts near `base`'s weight and slant; the emoji presentation prefers a colour emoji font.
    /// Null when no installed font has the code point. Answers are cached.
    [[nodiscard]] static FontRef fallbackFont(const Font& base, char32_t codePoint,
                                              GlyphPresentation presentation);

    /// The presentation a code point has on its own: emoji for those whose default presentation
    /// is emoji (U+1F600), text for the rest (U+2764 without a variation selector).
    [[nodiscard]] static GlyphPresentation defaultPresentation(char32_t codePoint);

    // The parts of resolution, open for tests and for the font picker.

    /// The faces of a family, in a stable order (by file, then face number); variable faces appear
    /// as their named instances.
    [[nodiscard]] static std::vector<FontMember> members(const std::string& family);

    /// The index of the face `style` resolves to among `members`: the first whose normalised
    /// style equals the normalised `style`, else the lowest score of |weight − FontWeight::forStyle|
    /// plus 1 for a slant other than the one asked, the earliest on a tie. None when empty.
    [[nodiscard]] static std::optional<std::size_t> resolve(const std::vector<FontMember>& members,
                                                            std::string_view style);

    /// The font cache's key of the four inputs: "Inter|Bold|14.0|wght=700.0"; sizes and values in
    /// their shortest decimal form with at least one decimal, axes sorted by tag.
    [[nodiscard]] static std::string cacheKey(const std::string& family, const std::string& style,
                                              double size, const std::map<std::string, double>& axes);

    /// The axis settings of `axes` that a font takes: tags of exactly four bytes of UTF-8, read as
    /// big-endian 32-bit numbers.
    [[nodiscard]] static std::vector<FontVariation> variations(const std::map<std::string, double>& axes);
};

} // namespace pelto
