#include "core/document/ParallelFor.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pelto {
namespace {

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

} // namespace
} // namespace pelto
