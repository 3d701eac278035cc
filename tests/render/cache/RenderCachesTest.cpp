#include "render/cache/RenderCaches.h"
#include "base/HashMix.h"
#include "render/cache/HashKey.h"
#include "render/cache/LadderScale.h"
#include "render/cache/ShardedCache.h"
#include "render/effects/EffectCaches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace pelto {
namespace rendercachestest {

TEST(LadderScale, RoundsUpToTheNextHalfOctave) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double scale;
        std::int64_t index;
        double rungScale;
    };
    const Case cases[] = {
        {"one", 1, 0, 1},
        {"between 1 and √2", 1.3, 1, std::sqrt(2.0)},
        {"between √2 and 2", 1.5, 2, 2},
        {"two", 2, 2, 2},
        {"four", 4, 4, 4},
        {"just above one", 1.0000001, 1, std::sqrt(2.0)},
        {"half", 0.5, -2, 0.5},
        {"below one", 0.3, -3, 0.35355339059327379},
        {"tiny", 1e-3, -19, std::pow(2.0, -9.5)},
        {"zero", 0, 0, 1},
        {"negative", -2, 0, 1},
        {"not a number", std::nan(""), 0, 1},
        {"positive infinity", inf, 0, 1},
        {"negative infinity", -inf, 0, 1},
    };
    for (const Case& c : cases) {
        const LadderStep step = ladderScale(c.scale);
        EXPECT_EQ(step.index, c.index) << c.name;
        EXPECT_NEAR(step.scale, c.rungScale, 1e-12 * c.rungScale) << c.name;
        EXPECT_GE(step.scale * (1 + 1e-12), c.scale > 0 && std::isfinite(c.scale) ? c.scale : 1) << c.name;
    }
}

// A bitmap made at a rung's scale and asked for again at that scale must find the same rung, or a
// cache keyed by the rung would make it twice.
TEST(LadderScale, RungScalesMapToThemselves) {
    for (std::int64_t index = -40; index <= 40; ++index) {
        const LadderStep step = ladderScale(std::pow(2.0, double(index) * 0.5));
        EXPECT_EQ(step.index, index) << "rung " << index;
        EXPECT_EQ(ladderScale(step.scale), step) << "rung " << index;
    }
}

TEST(HashKey, EqualExactlyWhenTheValuesAreEqualAndHashesAsItsValue) {
    EXPECT_EQ(HashKey{42}, HashKey{42});
    EXPECT_NE(HashKey{42}, HashKey{43});
    EXPECT_EQ(std::hash<HashKey>{}(HashKey{0xDEADBEEFull}), 0xDEADBEEFu);

    ShardedCache<HashKey, int> cache(1000, 4);
    cache.set(HashKey{7}, 1, 1);
    cache.set(HashKey{7 + (1ull << 32)}, 2, 1);
    EXPECT_EQ(cache.get(HashKey{7}), 1);
    EXPECT_EQ(cache.get(HashKey{7 + (1ull << 32)}), 2);
    EXPECT_EQ(cache.get(HashKey{8}), std::nullopt);
}

TEST(RenderCaches, PurgeAllRunsThePurgersInOrderOutsideTheLock) {
    // The registry is process-wide and keeps what is added, so the purgers count into statics that
    // later purges of other tests may bump again without harm.
    static std::vector<std::string> log;
    static std::atomic<int> added{0};
    log.clear();
    RenderCaches::addPurger([] { log.push_back("first"); });
    RenderCaches::addPurger([] {
        log.push_back("second");
        // A purger may register another (it would deadlock if the registry lock were held) and may
        // empty a cache.
        if (added++ == 0)
            RenderCaches::addPurger([] { log.push_back("late"); });
        silhouetteCache().removeAll();
    });
    RenderCaches::purgeAll();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "first");
    EXPECT_EQ(log.back(), "second");

    // The purger added during the purge runs in the next one, after the others.
    log.clear();
    RenderCaches::purgeAll();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "first");
    EXPECT_EQ(log[log.size() - 2], "second");
    EXPECT_EQ(log.back(), "late");
}

// Several threads storing, reading and emptying one sharded cache: every value read must be the one
// stored for its key, and nothing may deadlock or crash (run under a thread sanitizer to see races).
TEST(ShardedCache, ManyThreadsShareShardsConsistently) {
    ShardedCache<HashKey, std::shared_ptr<const std::string>> cache(4096, 16);
    constexpr int keys = 2000;
    auto valueOf = [](std::uint64_t key) { return "value " + std::to_string(key); };
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                const std::uint64_t key = std::uint64_t(i * 13 + t * 101) % keys;
                // Mixed, as real callers' hashes are, so the keys spread over the shards.
                const HashKey k{splitMix64(key)};
                if (i % 3 == 0)
                    cache.set(k, std::make_shared<const std::string>(valueOf(k.value)), 1 + i % 4);
                else if (auto hit = cache.get(k); hit && **hit != valueOf(k.value))
                    wrong = true;
                if (t == 0 && i % 5000 == 4999)
                    cache.removeAll();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(wrong.load());
    for (std::size_t s = 0; s < cache.shardCount(); ++s)
        EXPECT_LE(cache.shard(s).curCost(), cache.shard(s).capacity()) << "shard " << s;
}

} // namespace rendercachestest
} // namespace pelto
