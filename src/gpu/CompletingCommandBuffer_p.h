#pragma once

// The completion half of a command buffer, the same for every backend: the status as it moves from
// recording through committed to completed or failed, the failure's message, the device's start and
// end times, the completed handlers and the threads waiting for them. A backend's command buffer
// derives from it, records, and on commit hands the work to its device; the device calls `finish`
// once it is done with the work (or could not do it).
//
//     void XCommandBuffer::commit() {
//         if (markCommitted())
//             device.enqueue(shared_from_this());
//     }
//     // later, on the device's thread:
//     finish(failure, start, end);
//
// Waiting means waiting for the handlers too: a caller that waits and then reads what a handler
// wrote sees it.

#include "gpu/ComputeDevice.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelto::GPU {

class CompletingCommandBuffer : public CommandBuffer {
public:
    using Handler = std::function<void(const CommandBuffer&)>;

    CompletingCommandBuffer() = default;
    CompletingCommandBuffer(const CompletingCommandBuffer&) = delete;
    CompletingCommandBuffer& operator=(const CompletingCommandBuffer&) = delete;

    /// On a buffer that has already finished, the handler is called at once on the calling thread.
    void addCompletedHandler(Handler handler) final;
    /// Returns once the buffer has finished and every handler has returned; at once for a buffer
    /// that was never committed, and for a handler waiting for its own buffer (which would otherwise
    /// wait for itself).
    void waitUntilCompleted() final;

    [[nodiscard]] CommandStatus status() const final;
    [[nodiscard]] std::optional<std::string> error() const final;
    [[nodiscard]] double gpuStartTime() const final;
    [[nodiscard]] double gpuEndTime() const final;

protected:
    /// Moves a recording buffer to committed. False, and nothing changes, when it was committed
    /// before: the work goes to the device only on true.
    [[nodiscard]] bool markCommitted();
    /// Whether commands may still be recorded.
    [[nodiscard]] bool recording() const;

    /// Ends the buffer: failed with `failure` when there is one, else completed, with the device's
    /// times in seconds of a monotonic clock. The status, message and times are visible before the
    /// handlers run, each once, on the calling thread and outside the lock (handlers registered while
    /// they run are run too); only then are the waiters released. Later calls change nothing.
    void finish(std::optional<std::string> failure, double start, double end);

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    CommandStatus status_ = CommandStatus::recording;
    std::optional<std::string> error_;
    double start_ = 0;
    double end_ = 0;
    std::vector<Handler> handlers_;
    /// Set once the status is final and every handler registered until then has returned.
    bool handled_ = false;
    /// The thread running the handlers, while it does.
    std::thread::id handling_;
};

} // namespace pelto::GPU
