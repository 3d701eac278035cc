#pragma once

// Store calls keep off the main thread; their answers come back to it, where the objects that asked
// for them live.

#include <cstdint>
#include <functional>

class QObject;

namespace pelto {

/// Runs `work` through `executor`, or on the global thread pool when there is none, then calls the
/// function it returns on the main thread unless `owner`, which lives there, is gone by then.
void runInBackground(QObject* owner, const std::function<void(std::function<void()>)>& executor,
                     std::function<std::function<void()>()> work);

/// Runs `work` on a thread of its own, ignoring its errors, and waits for it at most `timeout`
/// seconds: on the way out an unreachable store must not keep the program from quitting.
void runWaitingAtMost(double timeout, std::function<void()> work);

/// A retry whose delay doubles from `first` up to `longest` while attempts keep failing. At most one
/// is pending; a success drops it and starts the delays over.
class RetryBackoff {
public:
    using Later = std::function<void(double seconds, std::function<void()> fn)>;

    /// Schedules `retry` through `later` unless one is pending; it runs only while `owner`, which
    /// holds this backoff, still exists.
    void schedule(QObject* owner, double first, double longest, const Later& later,
                  std::function<void()> retry);
    void succeeded();
    [[nodiscard]] double delay() const { return delay_; }

private:
    bool scheduled_ = false;
    std::uint64_t generation_ = 0;
    double delay_ = 0;
};

} // namespace pelto
