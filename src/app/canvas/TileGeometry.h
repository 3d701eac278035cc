#pragma once

// Keys of canvas tiles and the key ranges that cover page rectangles.

#include "core/model/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace pelto {

/// The column and row of a tile; tile (x, y) of a generation covers (x · span, y · span, span, span).
struct TileKey {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const TileKey&) const = default;
};

struct TileKeyHash {
    std::size_t operator()(const TileKey& k) const noexcept {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.x)) << 32 |
                                          static_cast<std::uint32_t>(k.y));
    }
};

/// An inclusive range of tile keys.
struct KeyRange {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    [[nodiscard]] std::int64_t count() const {
        return (static_cast<std::int64_t>(x1) - x0 + 1) * (static_cast<std::int64_t>(y1) - y0 + 1);
    }
    bool operator==(const KeyRange&) const = default;
};

/// The keys covering `rect` with tiles of `span` page units: none for a null, infinite or negative
/// rectangle, for a span that is not a positive number, and for keys of magnitude 1e9 or more. A
/// rectangle of zero width or height still gives one column or row.
[[nodiscard]] std::optional<KeyRange> keysCovering(const Rect& rect, double span);

/// The page rectangle of a tile.
[[nodiscard]] inline Rect tileRect(TileKey k, double span) {
    return {{k.x * span, k.y * span}, {span, span}};
}

/// The key of the tile holding `p`, or none when it does not fit in 32 bits.
[[nodiscard]] std::optional<TileKey> keyAt(Point p, double span);

// Rectangle helpers on standardised rectangles (the null rectangle meets nothing).
[[nodiscard]] bool intersects(const Rect& a, const Rect& b);
[[nodiscard]] Rect intersection(const Rect& a, const Rect& b);
[[nodiscard]] Rect unite(const Rect& a, const Rect& b);
[[nodiscard]] Rect inset(const Rect& r, double dx, double dy);
[[nodiscard]] bool contains(const Rect& outer, const Rect& inner);
[[nodiscard]] bool contains(const Rect& r, Point p);

} // namespace pelto
