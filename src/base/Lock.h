#pragma once

// The owner of one mutex. Render caches hold it only around map work, never while drawing or
// decoding, so a plain mutex (no fairness, no recursion) is all they need.

#include <mutex>

namespace pelto {

class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // BasicLockable, so std::lock_guard and std::unique_lock work with it.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

    /// The underlying mutex, for a condition variable that waits under this lock.
    [[nodiscard]] std::mutex& native() noexcept { return mutex_; }

private:
    std::mutex mutex_;
};

} // namespace pelto
