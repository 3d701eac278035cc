#include "base/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelto {
namespace workerpooltest {

TEST(WorkerPoolTest, RunsEveryIndexExactlyOnce) {
    for (const std::size_t workers : {0u, 1u, 3u}) {
        WorkerPool pool(workers);
        for (const std::size_t count : {0u, 1u, 2u, 7u, 1000u}) {
            std::vector<std::atomic<int>> calls(count);
            pool.parallelFor(count, [&](std::size_t i) { calls[i].fetch_add(1); });
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(calls[i].load(), 1) << workers << " workers, count " << count << ", index " << i;
        }
    }
}

// The same rule as `parallelFor`: the first exception reaches the caller once no call runs, and
// the pool serves the next loop as before.
TEST(WorkerPoolTest, RethrowsTheFailureToTheCallerAndStaysUsable) {
    for (const std::size_t workers : {1u, 3u}) {
        WorkerPool pool(workers);
        // A single index runs on the caller alone, many on the workers too.
        for (const std::size_t count : {1u, 1000u}) {
            std::atomic<int> running{0};
            std::atomic<std::size_t> started{0};
            const auto run = [&] {
                pool.parallelFor(count, [&](std::size_t i) {
                    running.fetch_add(1);
                    started.fetch_add(1);
                    if (i == count / 2) {
                        running.fetch_sub(1);
                        throw std::runtime_error("index " + std::to_string(i));
                    }
                    running.fetch_sub(1);
                });
            };
            EXPECT_THROW(run(), std::runtime_error) << workers << " workers, count " << count;
            EXPECT_EQ(running.load(), 0) << "a call still ran when the caller had the exception";
            EXPECT_LE(started.load(), count);

            std::vector<std::atomic<int>> calls(count);
            pool.parallelFor(count, [&](std::size_t i) { calls[i].fetch_add(1); });
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(calls[i].load(), 1) << "after a failure, index " << i;
        }
    }
}

// Every call failing at once still gives the caller one exception and stops the handing out.
TEST(WorkerPoolTest, ManyFailuresGiveTheCallerOne) {
    WorkerPool pool(3);
    std::atomic<std::size_t> started{0};
    EXPECT_THROW(pool.parallelFor(10'000,
                                  [&](std::size_t) {
                                      started.fetch_add(1);
                                      throw std::runtime_error("every call");
                                  }),
                 std::runtime_error);
    // Each of the four threads starts at most one call after the first failure is seen.
    EXPECT_LT(started.load(), 10'000u);
}

} // namespace workerpooltest
} // namespace pelto
