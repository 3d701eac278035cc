#pragma once

// Keys and values of the renderer's effect caches: shadow silhouettes, blurred shadow masks, subtree
// thumbnails, background-blur backdrops and glass images. The caches themselves are in
// render/effects/EffectCaches.h.
//
// Every key compares field by field and hashes every field (see HashMix.h); doubles compare as
// numbers, so 0 and -0 are one key. Values are small records holding a shared, never-written bitmap
// and where to draw it, so a cache hands them out by copy.

#include "core/model/Color.h"
#include "core/model/Effect.h"
#include "core/model/Geometry.h"
#include "base/HashMix.h"
#include "render/image/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace pelto {

/// The key of a silhouette: the layer's silhouette identity and the spread in 1/64 points. Both
/// take part in equality, so two layers never share an entry unless both their identity and their
/// quantised spread agree.
struct SilhouetteKey {
    std::uint64_t identity = 0;
    /// round(spread × 64), halves away from zero.
    std::int64_t spread = 0;

    /// The key of `identity` at `spread` points. Spreads too large for the quantised range are held
    /// at its ends, and a spread that is not a number counts as 0.
    [[nodiscard]] static SilhouetteKey make(std::uint64_t identity, double spread) noexcept;

    bool operator==(const SilhouetteKey&) const = default;
};

/// A blurred silhouette: `serial` is the silhouette identity, `level` the ladder rung of the mask.
struct ShadowKey {
    std::uint64_t serial = 0;
    double radius = 0;
    double spread = 0;
    std::int64_t level = 0;

    bool operator==(const ShadowKey&) const = default;
};

/// A cached drawing of a subtree: `stamp` is its subtree stamp, `level` the ladder rung, `flags` 1
/// when layout grids are drawn, else 0.
struct ThumbKey {
    std::uint64_t stamp = 0;
    std::int64_t level = 0;
    std::int64_t flags = 0;

    bool operator==(const ThumbKey&) const = default;
};

/// A blurred backdrop. `node` is the serial of the layer's stored box and `page` the page's subtree
/// stamp: any change of the layer or of anything on its page makes a new key, so a backdrop is
/// reused only while what lies behind the layer is unchanged.
struct BackdropKey {
    std::uint64_t node = 0;
    std::uint64_t page = 0;
    std::int64_t level = 0;
    double radius = 0;
    double startRadius = 0;
    bool progressive = false;
    RGBA background;

    bool operator==(const BackdropKey&) const = default;
};

/// A glass image; `node`, `page` and `level` as in `BackdropKey`.
struct GlassKey {
    std::uint64_t node = 0;
    std::uint64_t page = 0;
    std::int64_t level = 0;
    RGBA background;
    double frost = 0;
    double depth = 0;
    double refraction = 0;
    double dispersion = 0;
    double angle = 0;
    double intensity = 0;
    GlassStyle style = GlassStyle::regular;
    RGBA tint;

    bool operator==(const GlassKey&) const = default;
};

/// A blurred silhouette as one coverage byte per pixel (a8), and the rectangle it covers in the
/// casting layer's coordinates. Costs width × height.
struct ShadowMask {
    BitmapPtr image;
    Rect rect;
};

/// A subtree drawn once (argb32) and the rectangle it covers in the layer's coordinates. Costs its
/// bytes.
struct Thumbnail {
    BitmapPtr image;
    Rect rect;
};

/// What lies behind a layer, blurred or refracted (argb32), and where it goes in page coordinates.
/// Costs width × height × 4 as a backdrop, × 8 as glass (which keeps two such bitmaps).
struct Backdrop {
    BitmapPtr image;
    Rect pageRect;
};

inline SilhouetteKey SilhouetteKey::make(std::uint64_t identity, double spread) noexcept {
    // std::round takes halves away from zero. The clamp keeps the conversion defined (the integer
    // range ends just past ±9.2e18).
    const double quantised = std::round(spread * 64);
    if (std::isnan(quantised))
        return {identity, 0};
    constexpr double limit = 9.0e18;
    return {identity, static_cast<std::int64_t>(std::clamp(quantised, -limit, limit))};
}

namespace detail {
inline HashMix& addColor(HashMix& h, const RGBA& c) noexcept {
    return h.add(c.r).add(c.g).add(c.b).add(c.a);
}
} // namespace detail

} // namespace pelto

template <> struct std::hash<pelto::SilhouetteKey> {
    std::size_t operator()(const pelto::SilhouetteKey& k) const noexcept {
        return pelto::HashMix().add(k.identity).add(k.spread).value();
    }
};

template <> struct std::hash<pelto::ShadowKey> {
    std::size_t operator()(const pelto::ShadowKey& k) const noexcept {
        return pelto::HashMix().add(k.serial).add(k.radius).add(k.spread).add(k.level).value();
    }
};

template <> struct std::hash<pelto::ThumbKey> {
    std::size_t operator()(const pelto::ThumbKey& k) const noexcept {
        return pelto::HashMix().add(k.stamp).add(k.level).add(k.flags).value();
    }
};

template <> struct std::hash<pelto::BackdropKey> {
    std::size_t operator()(const pelto::BackdropKey& k) const noexcept {
        pelto::HashMix h;
        h.add(k.node).add(k.page).add(k.level).add(k.radius).add(k.startRadius).add(k.progressive);
        return pelto::detail::addColor(h, k.background).value();
    }
};

template <> struct std::hash<pelto::GlassKey> {
    std::size_t operator()(const pelto::GlassKey& k) const noexcept {
        pelto::HashMix h;
        h.add(k.node).add(k.page).add(k.level);
        pelto::detail::addColor(h, k.background);
        h.add(k.frost).add(k.depth).add(k.refraction).add(k.dispersion).add(k.angle).add(k.intensity);
        h.add(static_cast<std::uint64_t>(k.style));
        return pelto::detail::addColor(h, k.tint).value();
    }
};
