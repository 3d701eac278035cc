#include "render/cache/RenderCaches.h"

#include "render/cache/Lock.h"

#include <mutex>
#include <utility>
#include <vector>

namespace pelto {

namespace {

struct Registry {
    Lock lock;
    std::vector<std::function<void()>> purgers;
};

Registry& registry() {
    // Never destroyed: a render thread may still purge while the process exits.
    static auto* shared = new Registry;
    return *shared;
}

} // namespace

namespace RenderCaches {

void addPurger(std::function<void()> purger) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.purgers.push_back(std::move(purger));
}

void purgeAll() {
    Registry& r = registry();
    std::vector<std::function<void()>> purgers;
    {
        std::lock_guard guard(r.lock);
        purgers = r.purgers;
    }
    for (const auto& purger : purgers)
        purger();
}

} // namespace RenderCaches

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

ShardedCache<HashKey, std::shared_ptr<const PathBox>>& pathCache() {
    static auto* cache = new ShardedCache<HashKey, std::shared_ptr<const PathBox>>(4'000'000, 256);
    return *cache;
}

ShardedCache<HashKey, std::shared_ptr<const LeafItems>>& leafCache() {
    static auto* cache = new ShardedCache<HashKey, std::shared_ptr<const LeafItems>>(4'000'000, 256);
    return *cache;
}

} // namespace pelto
