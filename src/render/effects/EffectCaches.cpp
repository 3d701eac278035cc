#include "render/effects/EffectCaches.h"

namespace pelto {

EffectCaches::EffectCaches()
    : silhouettes(20'000, 16), shadowMasks(100'663'296), thumbnails(268'435'456), backdrops(134'217'728),
      glasses(134'217'728) {}

EffectCaches& EffectCaches::processDefault() {
    static auto* caches = new EffectCaches;
    return *caches;
}

SilhouetteCache& silhouetteCache() {
    return EffectCaches::processDefault().silhouettes;
}

GenCache<ShadowKey, ShadowMask>& shadowMasks() {
    return EffectCaches::processDefault().shadowMasks;
}

GenCache<ThumbKey, Thumbnail>& thumbnails() {
    return EffectCaches::processDefault().thumbnails;
}

GenCache<BackdropKey, Backdrop>& backdrops() {
    return EffectCaches::processDefault().backdrops;
}

GenCache<GlassKey, Backdrop>& glasses() {
    return EffectCaches::processDefault().glasses;
}

} // namespace pelto
