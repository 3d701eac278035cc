#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace pelto {

/// Jobs posted for an owner that can go away before they run (a tab's tile cache, its canvas): a job
/// wrapped by `guard` does nothing once its owner is destroyed, so a closed tab's queued tiles cost
/// nothing and touch nothing. A job already running when the owner goes finishes on what it holds.
class JobOwner {
public:
    JobOwner() = default;
    ~JobOwner() { alive_->store(false, std::memory_order_release); }
    JobOwner(const JobOwner&) = delete;
    JobOwner& operator=(const JobOwner&) = delete;

    template <typename Job> [[nodiscard]] std::function<void()> guard(Job job) const {
        return [alive = alive_, job = std::move(job)]() mutable {
            if (alive->load(std::memory_order_acquire))
                job();
        };
    }

private:
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

} // namespace pelto
