#pragma once

// The process-wide caches of the effects: shadow silhouettes, blurred shadow masks, subtree
// thumbnails, background-blur backdrops and glass images.
//
// Every cache is made on first use and lives until the process ends; any thread may use any of them
// at once. Costs are entries for caches of small values and bytes for bitmap caches, so a bitmap
// cache holds about its capacity in pixel memory per generation.

#include "render/cache/GenCache.h"
#include "render/cache/ShardedCache.h"
#include "render/effects/EffectCacheKeys.h"
#include "render/path/Path.h"

#include <memory>

namespace pelto {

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

} // namespace pelto
