#pragma once

// Glyph outlines as paths, made once per font and glyph and shared by every text, frame and thread
// of the process through one sharded cache.

#include "render/cache/ShardedCache.h"
#include "render/path/Path.h"
#include "render/text/Font.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace pelto {

struct GlyphKey {
    FontRef font;
    std::uint16_t glyph = 0;

    /// Equal glyph numbers in interchangeable fonts (Font::operator==).
    [[nodiscard]] bool operator==(const GlyphKey& other) const {
        return glyph == other.glyph && (font == other.font || (font && other.font && *font == *other.font));
    }
};

struct GlyphKeyHash {
    [[nodiscard]] std::size_t operator()(const GlyphKey& key) const {
        std::size_t h = 0x9E3779B97F4A7C15ull ^ key.glyph;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= key.font ? key.font->hash() : 0;
        h *= 0x94D049BB133111EBull;
        return h ^ (h >> 31);
    }
};

/// The outline of one glyph in its font's own coordinates: points, y upwards, origin on the
/// baseline at the glyph's origin. No path for a glyph without an outline (a space, a bitmap glyph).
class GlyphPath {
public:
    explicit GlyphPath(std::optional<Path> path)
        : path_(std::move(path)), bounds_(path_ ? path_->controlPointBounds() : Rect::null()) {}
    [[nodiscard]] const std::optional<Path>& path() const { return path_; }
    /// Every point of the outline lies inside (control points included), in the same coordinates;
    /// `Rect::null()` without an outline. Kept so that a drawing can pass over glyphs outside what it
    /// draws without walking their outlines.
    [[nodiscard]] const Rect& bounds() const { return bounds_; }

private:
    std::optional<Path> path_;
    Rect bounds_;
};

using GlyphPathRef = std::shared_ptr<const GlyphPath>;
using GlyphPathCache = ShardedCache<GlyphKey, GlyphPathRef, GlyphKeyHash>;

/// The process's glyph outline cache: 64 shards of 781 outlines each.
[[nodiscard]] GlyphPathCache& glyphPaths();

/// The outline of `glyph` in `font`, from the cache or made and stored there. Glyph numbers above
/// 65535 do not exist in fonts and give no outline.
[[nodiscard]] GlyphPathRef glyphPath(const FontRef& font, std::uint32_t glyph);

} // namespace pelto
