// The memory-pressure watcher: a trigger on the kernel's pressure file where there is one, and a
// quiet watcher, never a failure, where there is none.

#include "services/MemoryPressure.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace memorypressuretest {

using namespace pelto;

TEST(MemoryPressure, WatchesWhereTheKernelTakesATriggerAndStaysQuietElsewhere) {
    const MemoryPressure missing("/nonexistent/pressure/memory", MemoryPressure::defaultStall,
                                 MemoryPressure::defaultWindow);
    EXPECT_FALSE(missing.isWatching());
    if (!std::filesystem::exists("/proc/pressure/memory"))
        GTEST_SKIP() << "this kernel has no pressure-stall information";
    const MemoryPressure system;
    EXPECT_TRUE(system.isWatching()) << "the kernel refused a trigger of 150 ms in 2 s";
    // A window the kernel refuses leaves the watcher off rather than failing.
    const MemoryPressure refused("/proc/pressure/memory", 5'000'000, 1'000'000);
    EXPECT_FALSE(refused.isWatching());
}

} // namespace memorypressuretest
