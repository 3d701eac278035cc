#include "render/effects/EffectCaches.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pelto {
namespace effectcachestest {

TEST(EffectCaches, InstancesHaveTheirCapacitiesAndShards) {
    EXPECT_EQ(silhouetteCache().shardCount(), 16u);
    EXPECT_EQ(silhouetteCache().shard(0).capacity(), 1250);
    struct Case {
        const char* name;
        std::int64_t capacity;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"shadowMasks", shadowMasks().capacity(), 96ll << 20},
        {"thumbnails", thumbnails().capacity(), 256ll << 20},
        {"backdrops", backdrops().capacity(), 128ll << 20},
        {"glasses", glasses().capacity(), 128ll << 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.capacity, c.expected) << c.name;
}

} // namespace effectcachestest
} // namespace pelto
