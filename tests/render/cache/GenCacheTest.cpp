#include "render/cache/GenCache.h"
#include "render/cache/KeyText.h"
#include "render/cache/ShardedCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pelto {
namespace gencachetest {

using Cache = GenCache<std::string, int>;

TEST(GenCache, OversizedValueIsStoredAndRotatedOutByTheNextStore) {
    Cache cache(10);
    cache.set("a", 1, 4);
    cache.set("big", 2, 50); // rotates: "a" goes to the old generation
    EXPECT_EQ(cache.curCost(), 50);
    EXPECT_EQ(cache.get("big"), 2);
    cache.set("c", 3, 1); // rotates again: "big" old, "a" dropped
    EXPECT_EQ(cache.curCost(), 1);
    EXPECT_EQ(cache.get("a"), std::nullopt);

    Cache empty(10);
    empty.set("big", 7, 50); // an empty generation takes it without rotating
    EXPECT_EQ(empty.curCost(), 50);
    EXPECT_EQ(empty.get("big"), 7);
}

TEST(GenCache, OldEntryFoundByGetIsPromotedWithItsCost) {
    Cache cache(10);
    cache.set("a", 1, 6);
    cache.set("b", 2, 6); // "a" is now old
    EXPECT_EQ(cache.curCost(), 6);
    EXPECT_EQ(cache.get("a"), 1); // 6 + 6 > 10: rotates, "b" old, "a" current
    EXPECT_EQ(cache.curCost(), 6);
    EXPECT_EQ(cache.get("b"), 2);
    EXPECT_EQ(cache.get("a"), 1);
}

TEST(GenCache, SetReplacesWithoutCountingBothCostsAndHidesAnOldValue) {
    Cache cache(10);
    cache.set("a", 1, 4);
    cache.set("a", 2, 5);
    EXPECT_EQ(cache.curCost(), 5);
    EXPECT_EQ(cache.get("a"), 2);

    cache.set("b", 3, 8); // rotates: "a" (value 2) goes old
    cache.set("a", 4, 1);
    EXPECT_EQ(cache.get("a"), 4);
    cache.set("c", 5, 10); // rotates: the current "a" goes old, and nothing stale can come back
    cache.set("d", 6, 10);
    EXPECT_EQ(cache.get("a"), std::nullopt);
}

TEST(GenCache, RemoveAllEmptiesBothGenerations) {
    Cache cache(10);
    cache.set("a", 1, 6);
    cache.set("b", 2, 6);
    cache.removeAll();
    EXPECT_EQ(cache.curCost(), 0);
    EXPECT_EQ(cache.get("a"), std::nullopt);
    EXPECT_EQ(cache.get("b"), std::nullopt);
}

// Values dropped by a rotation are destroyed after the lock is released: a value whose destructor
// uses the same cache would deadlock otherwise.
TEST(GenCache, DroppedValuesAreDestroyedOutsideTheLock) {
    using Reentrant = GenCache<int, std::shared_ptr<int>>;
    Reentrant cache(1);
    struct Probe {
        Reentrant* cache;
        ~Probe() { (void)cache->curCost(); }
    };
    for (int i = 0; i < 4; ++i) {
        auto probe = std::make_shared<Probe>(Probe{&cache});
        cache.set(i, std::shared_ptr<int>(probe, nullptr), 1);
    }
    cache.removeAll();
    SUCCEED();
}

TEST(GenCache, ManyThreadsStoreAndReadConsistentValues) {
    GenCache<int, int> cache(100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 5000; ++i) {
                const int key = (i * 7 + t) % 300;
                cache.set(key, key * 3, 1);
                if (auto v = cache.get((key + 11) % 300)) {
                    ASSERT_EQ(*v, ((key + 11) % 300) * 3);
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(cache.curCost(), 100);
}

TEST(ShardedCache, SplitsTheCapacityAndPicksShardsFromTheHashAboveTheLowFourBits) {
    ShardedCache<std::uint64_t, int> cache(1000, 16);
    EXPECT_EQ(cache.shardCount(), 16u);
    EXPECT_EQ(cache.shard(0).capacity(), 62);
    struct Case {
        std::uint64_t key;
        std::size_t shard;
    };
    const Case cases[] = {{0, 0}, {15, 0}, {16, 1}, {0xF0, 15}, {0x100, 0}, {0x1234, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(cache.shardIndex(c.key), c.shard) << "key " << c.key;
        cache.set(c.key, static_cast<int>(c.key), 1);
        EXPECT_EQ(cache.shard(c.shard).get(c.key), static_cast<int>(c.key)) << "key " << c.key;
    }
    cache.removeAll();
    for (const auto& c : cases)
        EXPECT_EQ(cache.get(c.key), std::nullopt) << "key " << c.key;
    EXPECT_THROW((ShardedCache<std::uint64_t, int>(100, 12)), std::invalid_argument);
}

TEST(KeyText, NumbersReadBackExactlyAndWholeNumbersCarryAPoint) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{1, "1.0"},          {0, "0.0"},   {-0.0, "-0.0"},
                          {0.5, "0.5"},        {0.1, "0.1"}, {1e-7, "1e-07"},
                          {2.5e20, "2.5e+20"}, {-3, "-3.0"}, {1.0 / 3, "0.3333333333333333"}};
    for (const auto& c : cases)
        EXPECT_EQ(keyNumber(c.value), c.text) << c.text;
}

} // namespace gencachetest
} // namespace pelto
