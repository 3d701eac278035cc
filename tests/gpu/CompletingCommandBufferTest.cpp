#include "gpu/CPUDevice.h"
#include "gpu/CompletingCommandBuffer_p.h"

#include "VulkanTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Waiting for a command buffer means waiting for its completed handlers as well: a caller that
// waits and then reads what a handler wrote must see it. The handlers below hold the work back
// until the waiter is about to wait, then linger a little before they write, so a wait that returns
// as soon as the status changes reads the value unwritten. (The linger only makes such a fault
// show; the outcome never depends on it.)

namespace pelto::GPU {
namespace completingcommandbuffertest {

using namespace std::chrono_literals;

// A command buffer that records nothing, whose end the test brings about as a device would.
class Manual final : public CompletingCommandBuffer {
public:
    void copyBufferToImage(std::shared_ptr<DeviceBuffer>, std::size_t, std::size_t,
                           std::shared_ptr<DeviceImage>, int, ImageRegion) override {}
    void copyImageToBuffer(std::shared_ptr<DeviceImage>, int, ImageRegion, std::shared_ptr<DeviceBuffer>,
                           std::size_t, std::size_t) override {}
    void copyImage(std::shared_ptr<DeviceImage>, ImageRegion, std::shared_ptr<DeviceImage>, int,
                   int) override {}
    void generateMipmaps(std::shared_ptr<DeviceImage>) override {}
    void raster(const RasterBindings&) override {}
    void blur(const BlurBindings&) override {}
    void commit() override { committed = markCommitted(); }

    using CompletingCommandBuffer::finish;
    using CompletingCommandBuffer::recording;

    /// What the last commit returned.
    bool committed = false;
};

// A handler that writes `value` into `written` once the waiter has said it is about to wait.
struct SlowWrite {
    std::latch running{1};
    std::latch waiterReady{1};
    int written = 0; // deliberately not atomic: only the wait orders the write before the read

    CompletingCommandBuffer::Handler handler(int value) {
        return [this, value](const CommandBuffer&) {
            running.count_down();
            waiterReady.wait();
            std::this_thread::sleep_for(20ms);
            written = value;
        };
    }
};

TEST(CompletingCommandBufferTest, WaitingBeforeCommitReturnsAtOnceAndCommitHappensOnce) {
    Manual cb;
    EXPECT_TRUE(cb.recording());
    cb.waitUntilCompleted();
    EXPECT_EQ(cb.status(), CommandStatus::recording);
    EXPECT_EQ(cb.gpuStartTime(), 0);
    EXPECT_EQ(cb.gpuEndTime(), 0);
    EXPECT_FALSE(cb.error());

    cb.commit();
    EXPECT_TRUE(cb.committed);
    EXPECT_FALSE(cb.recording());
    EXPECT_EQ(cb.status(), CommandStatus::committed);
    cb.commit();
    EXPECT_FALSE(cb.committed) << "a second commit must not hand the work to the device again";
    EXPECT_EQ(cb.gpuStartTime(), 0) << "no times before the end";
}

TEST(CompletingCommandBufferTest, HandlersRunOnceWithTheOutcomeVisible) {
    struct Case {
        std::string name;
        std::optional<std::string> failure;
        CommandStatus status;
    };
    const std::vector<Case> cases = {
        {"completed", std::nullopt, CommandStatus::completed},
        {"failed", "The device was lost.", CommandStatus::failed},
    };
    for (const Case& c : cases) {
        Manual cb;
        struct Seen {
            CommandStatus status = CommandStatus::recording;
            std::optional<std::string> error;
            double start = 0, end = 0;
            const CommandBuffer* buffer = nullptr;
        };
        std::vector<Seen> seen;
        const auto record = [&](const CommandBuffer& b) {
            seen.push_back({b.status(), b.error(), b.gpuStartTime(), b.gpuEndTime(), &b});
        };
        cb.addCompletedHandler(record);
        cb.addCompletedHandler(record);
        cb.commit();
        std::thread device([&] { cb.finish(c.failure, 5, 7); });
        cb.waitUntilCompleted();
        ASSERT_EQ(seen.size(), 2u) << c.name;
        for (const Seen& s : seen) {
            EXPECT_EQ(s.status, c.status) << c.name;
            EXPECT_EQ(s.error, c.failure) << c.name;
            EXPECT_EQ(s.start, 5) << c.name;
            EXPECT_EQ(s.end, 7) << c.name;
            EXPECT_EQ(s.buffer, &cb) << c.name;
        }
        device.join();

        // The end is final: a second report changes nothing and calls no handler again.
        cb.finish(c.failure ? std::nullopt : std::optional<std::string>("Late failure."), 9, 9);
        EXPECT_EQ(seen.size(), 2u) << c.name;
        EXPECT_EQ(cb.status(), c.status) << c.name;
        EXPECT_EQ(cb.error(), c.failure) << c.name;
        EXPECT_EQ(cb.gpuEndTime(), 7) << c.name;

        // A handler registered after the end runs at once, on the registering thread.
        std::optional<std::thread::id> ranOn;
        cb.addCompletedHandler([&](const CommandBuffer& b) {
            ranOn = std::this_thread::get_id();
            EXPECT_EQ(b.status(), c.status) << c.name;
        });
        EXPECT_EQ(ranOn, std::this_thread::get_id()) << c.name;
    }
}

TEST(CompletingCommandBufferTest, EveryWaiterSeesWhatTheHandlersWrote) {
    Manual cb;
    SlowWrite slow;
    cb.addCompletedHandler(slow.handler(42));
    // Handlers registered by a handler run before any waiter is released too.
    int late = 0;
    cb.addCompletedHandler([&](const CommandBuffer&) {
        cb.addCompletedHandler([&](const CommandBuffer&) {
            std::this_thread::sleep_for(20ms);
            late = 7;
        });
    });
    cb.commit();

    constexpr int waiters = 4;
    std::latch waiting{waiters};
    std::vector<int> seen(waiters, 0), seenLate(waiters, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&, i] {
            waiting.count_down();
            cb.waitUntilCompleted();
            seen[std::size_t(i)] = slow.written;
            seenLate[std::size_t(i)] = late;
        });
    std::thread device([&] { cb.finish(std::nullopt, 1, 2); });
    slow.running.wait();
    waiting.wait();
    slow.waiterReady.count_down();
    for (std::thread& t : threads)
        t.join();
    device.join();
    for (int i = 0; i < waiters; ++i) {
        EXPECT_EQ(seen[std::size_t(i)], 42) << "waiter " << i;
        EXPECT_EQ(seenLate[std::size_t(i)], 7) << "waiter " << i;
    }
    cb.waitUntilCompleted(); // after the end: at once
    EXPECT_EQ(slow.written, 42);
}

TEST(CompletingCommandBufferTest, AHandlerWaitingForItsOwnBufferDoesNotBlock) {
    Manual cb;
    std::atomic<bool> returned{false};
    cb.addCompletedHandler([&](const CommandBuffer& b) {
        cb.waitUntilCompleted();
        returned = b.status() == CommandStatus::completed;
    });
    cb.commit();
    std::thread device([&] { cb.finish(std::nullopt, 1, 2); });
    cb.waitUntilCompleted();
    EXPECT_TRUE(returned);
    device.join();
}

// The same, through the command buffers of every device there is.
class DeviceCompletionTest : public test::VulkanTest {};

TEST_F(DeviceCompletionTest, WaitingSeesWhatTheCompletedHandlersWrote) {
    std::vector<std::shared_ptr<ComputeDevice>> devices = {std::make_shared<CPUDevice>()};
    if (auto vulkan = device(8))
        devices.push_back(vulkan);
    else if (HasFailure())
        return; // a Vulkan device exists but could not be made
    for (const auto& d : devices) {
        for (const bool fails : {false, true}) {
            const std::string name = d->name() + (fails ? ", failing" : "");
            if (fails) {
                if (auto* cpu = dynamic_cast<CPUDevice*>(d.get()))
                    cpu->failNextCommandBuffer("Injected device failure.");
                else
                    continue; // only the CPU device can be made to fail
            }
            SlowWrite slow;
            const auto cb = d->makeCommandBuffer();
            cb->generateMipmaps(d->makeImage({8, 8, true}));
            cb->addCompletedHandler(slow.handler(42));
            cb->commit();
            slow.running.wait(); // the status has left "committed" by now
            slow.waiterReady.count_down();
            cb->waitUntilCompleted();
            EXPECT_EQ(slow.written, 42) << name;
            EXPECT_EQ(cb->status(), fails ? CommandStatus::failed : CommandStatus::completed) << name;
        }
    }
}

} // namespace completingcommandbuffertest
} // namespace pelto::GPU
