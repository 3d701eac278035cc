#include "base/WorkerPool.h"

#include "base/ParallelFor.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace pelto {

WorkerPool::WorkerPool(std::size_t threads) {
    if (threads == 0)
        threads = std::max<std::size_t>(usableProcessorCount(), 1) - 1;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break; // fewer workers; the caller still runs every index itself
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

// Takes indices of the current loop until none is left. Called with `lock_` held; returns with it
// held. A call that throws keeps the first exception for the caller and ends the handing out.
void WorkerPool::drain() {
    while (body_ && next_ < count_) {
        const std::size_t i = next_++;
        ++active_;
        const std::function<void(std::size_t)>& body = *body_;
        lock_.unlock();
        std::exception_ptr thrown;
        try {
            body(i);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock_.lock();
        --active_;
        if (thrown) {
            if (!failure_)
                failure_ = std::move(thrown);
            next_ = count_;
        }
    }
    if (active_ == 0)
        done_.notify_all();
}

void WorkerPool::work() {
    std::unique_lock guard(lock_);
    std::size_t seen = generation_;
    for (;;) {
        wake_.wait(guard, [&] { return stopping_ || generation_ != seen; });
        if (stopping_)
            return;
        seen = generation_;
        drain();
    }
}

void WorkerPool::parallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
    if (count == 0)
        return;
    if (count == 1 || threads_.empty()) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    const std::lock_guard run(runLock_);
    std::unique_lock guard(lock_);
    body_ = &body;
    count_ = count;
    next_ = 0;
    ++generation_;
    wake_.notify_all();
    drain();
    done_.wait(guard, [&] { return next_ >= count_ && active_ == 0; });
    body_ = nullptr;
    if (std::exception_ptr failure = std::exchange(failure_, nullptr))
        std::rethrow_exception(failure);
}

} // namespace pelto
