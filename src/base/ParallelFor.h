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

/// How many parts `parallelParts` makes of `count` indices: one per `grain`, at most two per usable
/// processor, at least one.
[[nodiscard]] inline std::size_t partCount(std::size_t count, std::size_t grain) {
    return std::min<std::size_t>(2 * usableProcessorCount(), count / grain + 1);
}

namespace detail {

// `body(part, begin, end)` for `parts` consecutive parts of [0, count), one `parallelFor` iteration
// each.
template <class Body> void runParts(std::size_t count, std::size_t parts, const Body& body) {
    const std::size_t partSize = (count + parts - 1) / parts;
    parallelFor(parts, [&](std::size_t part) {
        const std::size_t begin = std::min(count, part * partSize);
        body(part, begin, std::min(count, begin + partSize));
    });
}

} // namespace detail

/// Calls `body(begin, end)` for consecutive parts of [0, count), on `parallelFor`: a part per
/// `grain` indices (`partCount`), so that a short range stays on the caller's thread and a long one
/// is shared without a task per index.
template <class Body> void parallelParts(std::size_t count, std::size_t grain, const Body& body) {
    detail::runParts(count, partCount(count, grain),
                     [&](std::size_t, std::size_t begin, std::size_t end) { body(begin, end); });
}

/// The items for which `keep(item)` holds, in their order, tested in parts on several threads
/// (`parallelParts`). `keep` must only read shared state.
template <class T, class Keep>
[[nodiscard]] std::vector<T> parallelFilter(const std::vector<T>& items, std::size_t grain,
                                            const Keep& keep) {
    // One count for the slots and the parts: the processors this process may use can change.
    const std::size_t parts = partCount(items.size(), grain);
    std::vector<std::vector<T>> found(parts);
    detail::runParts(items.size(), parts, [&](std::size_t part, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (keep(items[i]))
                found[part].push_back(items[i]);
    });
    std::vector<T> out;
    for (std::vector<T>& part : found)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace pelto
