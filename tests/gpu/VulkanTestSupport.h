#pragma once

// Shared by the tests of the Vulkan device: one device per kernel span for the whole run (compiling
// the kernels is the slow part), a fixture that fails a test on any message of the validation layers
// (synchronization validation included) and ends the run when the device stops answering, and the
// tile-by-tile comparison with the CPU device.

#include "GPUTestSupport.h"
#include "gpu/VulkanDevice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pelto::GPU::test {

/// The Vulkan device built with `span` pixels per kernel thread and validation on, or null when
/// there is none; `why` then says whether the machine has no device or one that could not be made.
struct VulkanDevices {
    std::map<int, std::shared_ptr<VulkanDevice>> made;
    std::string unavailable; // set when the machine has no Vulkan device
    std::string broken;      // set when a device exists but could not be made

    std::shared_ptr<VulkanDevice> get(int span);
};

VulkanDevices& vulkanDevices();

/// Ends the process with a message when it is not disarmed within its limit: a kernel that does not
/// finish would otherwise block the whole run without saying which test hung.
class HangGuard {
public:
    explicit HangGuard(std::string what);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

class VulkanTest : public ::testing::Test {
protected:
    // The device for `span`, or null after failing the test (a device exists but could not be made).
    std::shared_ptr<VulkanDevice> device(int span = 8);

    void SetUp() override;
    void TearDown() override;

private:
    std::map<VulkanDevice*, std::size_t> seen_;
    std::unique_ptr<HangGuard> guard_;
};

// Declares `name`, the device of `span`; skips the test on a machine without Vulkan.
#define VULKAN_DEVICE(name, span)                                                                            \
    const std::shared_ptr<VulkanDevice> name = device(span);                                                 \
    if (!name) {                                                                                             \
        if (!::pelto::GPU::test::vulkanDevices().unavailable.empty())                                        \
            GTEST_SKIP() << "No Vulkan device: " << ::pelto::GPU::test::vulkanDevices().unavailable;         \
        return;                                                                                              \
    }

/// Where the two renderings differ by more than `tolerance` in any channel: the first tile that does,
/// with its worst pixel; empty when they agree.
std::string compareTiles(const Pixels& expected, const Pixels& actual, int tolerance);

} // namespace pelto::GPU::test
