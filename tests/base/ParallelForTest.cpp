#include "base/ParallelFor.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <stdexcept>

namespace pelto {
namespace parallelfortest {

TEST(ParallelForTest, RunsEveryIterationExactlyOnce) {
    for (const std::size_t count : {0u, 1u, 2u, 7u, 1000u, 20'000u}) {
        std::vector<std::atomic<int>> calls(count);
        parallelFor(count, [&](std::size_t i) { calls[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(calls[i].load(), 1) << "count " << count << ", iteration " << i;
    }
}

TEST(ParallelForTest, RethrowsTheFailureAfterAllThreadsStop) {
    std::atomic<int> running{0};
    const auto run = [&] {
        parallelFor(1000, [&](std::size_t i) {
            running.fetch_add(1);
            if (i == 10) {
                running.fetch_sub(1);
                throw std::runtime_error("iteration 10");
            }
            running.fetch_sub(1);
        });
    };
    EXPECT_THROW(run(), std::runtime_error);
    // No iteration may still be running once the caller has the exception.
    EXPECT_EQ(running.load(), 0);
}

} // namespace parallelfortest
} // namespace pelto

namespace pelto {
namespace parallelfortest {

TEST(UsableProcessorCount, FollowsTheAffinityMask) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    const std::size_t all = usableProcessorCount();
    EXPECT_GE(all, 1u);
    EXPECT_EQ(all, static_cast<std::size_t>(CPU_COUNT(&original)));

    // Narrow this thread to one processor, as `taskset -c 0` would, and put the mask back after.
    int first = 0;
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usableProcessorCount(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

} // namespace parallelfortest
} // namespace pelto
