#pragma once

// Cached drawable forms of gradient stops, shared by every render thread: the colour ramp of linear
// and radial gradients, and a 512 × 512 bitmap of the whole gradient for angular and diamond
// gradients, which the renderer stretches onto the paint's area. Two threads may build the same entry
// at once; both results are equal, and the later store simply replaces the earlier.

#include "core/model/Paint.h"
#include "render/cache/GenCache.h"
#include "render/image/Bitmap.h"
#include "render/paint/Gradient.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelto::GradientStore {

/// Side of the angular and diamond bitmaps.
inline constexpr int bitmapSide = 512;
/// Samples of the ramp the bitmaps are filled from.
inline constexpr int tableSize = 1024;

/// The cache key of a stop list, in the order given: "position:red,green,blue,alpha;" per stop, each
/// number as its shortest exact decimal text (1 is "1.0"). Empty for no stops.
[[nodiscard]] std::string key(std::span<const GradientStop> stops);

/// The ramp of the stops (sorted stably by position, locations clamped to 0...1); cached by `key`.
/// Nothing for no stops or a position that is not a number.
[[nodiscard]] GradientPtr gradient(std::span<const GradientStop> stops);

/// The 512 × 512 premultiplied argb32 bitmap of an angular gradient (`angularGradient`: 0 along +x,
/// growing clockwise on screen) or, for every other kind, a diamond gradient (0 at the centre, 1 on
/// the diamond through the middles of the edges and beyond). Cached under the kind's name, "|" and
/// `key`. Nothing when a position is not a number or memory runs out.
[[nodiscard]] BitmapPtr bitmap(PaintKind kind, std::span<const GradientStop> stops);

/// `n` premultiplied argb32 words sampled evenly along the stops from 0 to 1 (n ≥ 2): before the first
/// stop its colour, past the last stop its colour, linear between neighbours, and a hard step where
/// two stops share a position. All zero for no stops or a position that is not a number.
[[nodiscard]] std::vector<std::uint32_t> lookup(std::span<const GradientStop> stops, int n);

/// The caches: at most 2000 ramps and 64 bitmaps per generation, one entry costing 1.
[[nodiscard]] GenCache<std::string, GradientPtr>& gradients();
[[nodiscard]] GenCache<std::string, BitmapPtr>& bitmaps();

} // namespace pelto::GradientStore
