#pragma once

// A small parallel loop: the caller hands out iterations to a few short-lived threads and waits for
// all of them. Iterations are taken one at a time from a shared counter, so one long iteration (a
// large entry among many small ones) does not hold back the rest.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pelto {

/// The number of processors this process may run on: the affinity mask when the system gives one
/// (containers and `taskset` narrow it), else the hardware thread count; at least 1.
[[nodiscard]] std::size_t usableProcessorCount();

/// Calls `body(i)` once for every i in [0, count), on up to one thread per hardware thread, the
/// caller's among them; returns when every call has returned. Calls may run in any order and at the
/// same time, so `body` must only write state of its own index. If a call throws, no further
/// iterations start and the first exception is rethrown on the caller's thread once all threads
/// have stopped (the rule `WorkerPool::parallelFor` follows too). If the system refuses new
/// threads, the caller runs the remaining iterations.
template <class Body> void parallelFor(std::size_t count, const Body& body) {
    if (count == 0)
        return;
    const std::size_t helpers = std::min(count, usableProcessorCount()) - 1;

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::exception_ptr failure;
    std::mutex failureLock;

    const auto work = [&] {
        while (!stopped.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count)
                return;
            try {
                body(i);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                stopped.store(true, std::memory_order_relaxed);
            }
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer helpers; the caller's own loop still covers every iteration
        }
    }
    work();
    for (auto& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace pelto
