#pragma once

// A fixed set of worker threads for data-parallel loops that run often (every dispatch of the CPU
// device), so that no loop pays for starting threads. The calling thread takes part in its own
// loop; loops from different threads take turns. A loop follows the same exception rule as
// `parallelFor`: the first exception reaches the caller that waits.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelto {

class WorkerPool {
public:
    /// `threads` workers besides the caller; 0 for one fewer than the usable processors.
    explicit WorkerPool(std::size_t threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Calls `body(i)` once for each i in [0, count) and returns when all calls have returned. Calls
    /// run at the same time and in any order, so `body` must write only what belongs to its index.
    /// If a call throws, no further calls start and the first exception is rethrown on the caller's
    /// thread once every running call has returned; the pool stays usable. `body` must not start a
    /// loop on the same pool (it would wait for itself).
    void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body);

    [[nodiscard]] std::size_t threadCount() const { return threads_.size(); }

private:
    void work();
    void drain();

    std::vector<std::thread> threads_;
    std::mutex runLock_; // one loop at a time
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* body_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t active_ = 0;
    std::size_t generation_ = 0;
    std::exception_ptr failure_; // the first exception of the current loop
    bool stopping_ = false;
};

} // namespace pelto
