#pragma once

// The caches of the effects: shadow silhouettes, blurred shadow masks, subtree thumbnails,
// background-blur backdrops and glass images.
//
// An `EffectCaches` is made by its owner (an application, a window, a headless server, a test) and
// handed to the renderers that fill it, so that the owner can drop it with all it holds. Renderers
// made without one share `EffectCaches::processDefault()`, which lives until the process ends; the
// free functions below reach that one. Any thread may use any cache at once. Costs are entries for
// caches of small values and bytes for bitmap caches, so a bitmap cache holds about its capacity in
// pixel memory per generation.

#include "render/cache/GenCache.h"
#include "render/cache/ShardedCache.h"
#include "render/effects/EffectCacheKeys.h"
#include "render/path/Path.h"

#include <memory>

namespace pelto {

using SilhouetteCache = ShardedCache<SilhouetteKey, std::shared_ptr<const Path>>;

class EffectCaches {
public:
    EffectCaches();
    EffectCaches(const EffectCaches&) = delete;
    EffectCaches& operator=(const EffectCaches&) = delete;

    /// The caches of renderers made without their own; made on first use and never destroyed, so that
    /// no render thread still running at exit meets a destroyed cache.
    [[nodiscard]] static EffectCaches& processDefault();

    /// The outlines that cast layers' drop shadows: 16 shards, 20,000 paths in all, one unit a path.
    SilhouetteCache silhouettes;
    /// Blurred silhouettes, 96 MiB, costing width × height.
    GenCache<ShadowKey, ShadowMask> shadowMasks;
    /// Subtree thumbnails, 256 MiB, costing their bytes.
    GenCache<ThumbKey, Thumbnail> thumbnails;
    /// Background-blur backdrops, 128 MiB, costing width × height × 4.
    GenCache<BackdropKey, Backdrop> backdrops;
    /// Glass images, 128 MiB, costing width × height × 8.
    GenCache<GlassKey, Backdrop> glasses;
};

/// The caches of `EffectCaches::processDefault()`.
[[nodiscard]] SilhouetteCache& silhouetteCache();
[[nodiscard]] GenCache<ShadowKey, ShadowMask>& shadowMasks();
[[nodiscard]] GenCache<ThumbKey, Thumbnail>& thumbnails();
[[nodiscard]] GenCache<BackdropKey, Backdrop>& backdrops();
[[nodiscard]] GenCache<GlassKey, Backdrop>& glasses();

} // namespace pelto
