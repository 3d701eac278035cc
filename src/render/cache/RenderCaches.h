#pragma once

// The purge registry of the render caches, and the process-wide caches of effects and of the GPU
// scene builder.
//
// Every cache is made on first use and lives until the process ends; any thread may use any of them
// at once. Costs are entries for caches of small values and bytes for bitmap caches, so a bitmap
// cache holds about its capacity in pixel memory per generation.
//
// Colour: there are no colour-space objects here. Every argb32 bitmap the renderers make, cache or
// hand on holds sRGB values (premultiplied, as Cairo draws them), and every a8 bitmap holds coverage
// or mask values; whoever reads pixels reads them as such.
//
// The other process-wide caches live with their owners: decoded and adjusted images in ImageStore.h,
// gradients in GradientStore.h, fonts in FontLibrary.cpp, and the layer shape, bounds, text layout,
// glyph outline and shader image caches in the files of those subsystems.

#include "render/cache/GenCache.h"
#include "render/cache/HashKey.h"
#include "render/cache/ShardedCache.h"
#include "render/effects/EffectCacheKeys.h"
#include "render/geometry/Path.h"

#include <functional>
#include <memory>

namespace pelto {

namespace RenderCaches {

/// Adds a closure for `purgeAll` to run. Closures are kept for the life of the process.
void addPurger(std::function<void()> purger);

/// Runs every added closure, in the order they were added. The closures run outside the registry's
/// lock, so a closure may take any cache's lock or add a purger.
void purgeAll();

} // namespace RenderCaches

/// The outlines that cast layers' drop shadows: 16 shards, 20,000 paths in all, one unit a path.
[[nodiscard]] ShardedCache<SilhouetteKey, std::shared_ptr<const Path>>& silhouetteCache();

/// Blurred silhouettes, 96 MiB, costing width × height.
[[nodiscard]] GenCache<ShadowKey, ShadowMask>& shadowMasks();

/// Subtree thumbnails, 256 MiB, costing their bytes.
[[nodiscard]] GenCache<ThumbKey, Thumbnail>& thumbnails();

/// Background-blur backdrops, 128 MiB, costing width × height × 4.
[[nodiscard]] GenCache<BackdropKey, Backdrop>& backdrops();

/// Glass images, 128 MiB, costing width × height × 8.
[[nodiscard]] GenCache<GlassKey, Backdrop>& glasses();

/// The GPU scene builder's converted layer paths and finished leaf items, defined by the builder.
class PathBox;
class LeafItems;

/// GPU paths of layers: 256 shards, 4,000,000 units in all, an entry costing its path elements + 1.
[[nodiscard]] ShardedCache<HashKey, std::shared_ptr<const PathBox>>& pathCache();

/// Finished items of childless layers: 256 shards, 4,000,000 units in all, an entry costing its
/// items + 1.
[[nodiscard]] ShardedCache<HashKey, std::shared_ptr<const LeafItems>>& leafCache();

} // namespace pelto
