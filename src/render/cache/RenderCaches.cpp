#include "render/cache/RenderCaches.h"

#include "base/Lock.h"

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

} // namespace pelto
