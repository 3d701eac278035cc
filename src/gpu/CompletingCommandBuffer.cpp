#include "gpu/CompletingCommandBuffer_p.h"

#include <utility>

namespace pelto::GPU {

bool CompletingCommandBuffer::markCommitted() {
    const std::lock_guard guard(lock_);
    if (status_ != CommandStatus::recording)
        return false;
    status_ = CommandStatus::committed;
    return true;
}

bool CompletingCommandBuffer::recording() const {
    const std::lock_guard guard(lock_);
    return status_ == CommandStatus::recording;
}

void CompletingCommandBuffer::finish(std::optional<std::string> failure, double start, double end) {
    std::vector<Handler> handlers;
    {
        const std::lock_guard guard(lock_);
        if (status_ == CommandStatus::completed || status_ == CommandStatus::failed)
            return;
        status_ = failure ? CommandStatus::failed : CommandStatus::completed;
        error_ = std::move(failure);
        start_ = start;
        end_ = end;
        handling_ = std::this_thread::get_id();
        handlers.swap(handlers_);
    }
    // A handler may register further handlers, from this thread or another; they run here as well,
    // so that no waiter is released before them.
    for (;;) {
        for (Handler& handler : handlers)
            handler(*this);
        // Destroyed outside the lock: what a handler holds may take locks of its own as it goes.
        handlers.clear();
        const std::lock_guard guard(lock_);
        if (handlers_.empty()) {
            handled_ = true;
            handling_ = {};
            // Notified under the lock: a released waiter may destroy the buffer as soon as it returns.
            wake_.notify_all();
            return;
        }
        handlers.swap(handlers_);
    }
}

void CompletingCommandBuffer::addCompletedHandler(Handler handler) {
    {
        const std::lock_guard guard(lock_);
        if (!handled_) {
            handlers_.push_back(std::move(handler));
            return;
        }
    }
    handler(*this);
}

void CompletingCommandBuffer::waitUntilCompleted() {
    std::unique_lock guard(lock_);
    if (status_ == CommandStatus::recording || handling_ == std::this_thread::get_id())
        return;
    wake_.wait(guard, [&] { return handled_; });
}

CommandStatus CompletingCommandBuffer::status() const {
    const std::lock_guard guard(lock_);
    return status_;
}

std::optional<std::string> CompletingCommandBuffer::error() const {
    const std::lock_guard guard(lock_);
    return error_;
}

double CompletingCommandBuffer::gpuStartTime() const {
    const std::lock_guard guard(lock_);
    return start_;
}

double CompletingCommandBuffer::gpuEndTime() const {
    const std::lock_guard guard(lock_);
    return end_;
}

} // namespace pelto::GPU
