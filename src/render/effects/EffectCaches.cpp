#include "render/effects/EffectCaches.h"

namespace pelto {

// The caches are made on first use and never destroyed, so that no render thread still running at
// exit meets a destroyed cache.

ShardedCache<SilhouetteKey, std::shared_ptr<const Path>>& silhouetteCache() {
    static auto* cache = new ShardedCache<SilhouetteKey, std::shared_ptr<const Path>>(20'000, 16);
    return *cache;
}

GenCache<ShadowKey, ShadowMask>& shadowMasks() {
    static auto* cache = new GenCache<ShadowKey, ShadowMask>(100'663'296);
    return *cache;
}

GenCache<ThumbKey, Thumbnail>& thumbnails() {
    static auto* cache = new GenCache<ThumbKey, Thumbnail>(268'435'456);
    return *cache;
}

GenCache<BackdropKey, Backdrop>& backdrops() {
    static auto* cache = new GenCache<BackdropKey, Backdrop>(134'217'728);
    return *cache;
}

GenCache<GlassKey, Backdrop>& glasses() {
    static auto* cache = new GenCache<GlassKey, Backdrop>(134'217'728);
    return *cache;
}

} // namespace pelto
