#pragma once

// Store calls keep off the main thread; their answers come back to it, where the objects that asked
// for them live.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace pelto {

/// Runs `work` through `executor`, or on the global thread pool when there is none, then calls the
/// function it returns on the main thread unless `owner`, which lives there, is gone by then.
void runInBackground(QObject* owner, const std::function<void(std::function<void()>)>& executor,
                     std::function<std::function<void()>()> work);

/// Runs `work` on a thread of its own, ignoring its errors, and waits for it at most `timeout`
/// seconds: on the way out an unreachable store must not keep the program from quitting.
void runWaitingAtMost(double timeout, std::function<void()> work);

/// How long a pool of store calls may still be waited for as its owner goes: `otherwise` milliseconds,
/// or, once the program began quitting, what is left until `quitBy` (never less than none).
[[nodiscard]] int poolWaitMilliseconds(const std::optional<std::chrono::steady_clock::time_point>& quitBy,
                                       int otherwise);

/// Store calls made while the program quits: each starts at once on a thread of its own, and they are
/// waited for together, so several shared documents cost one time limit rather than one each. A call
/// still unanswered at the limit is let go; its thread keeps what it uses alive and ends on its own.
class QuitWork {
public:
    QuitWork();
    ~QuitWork();
    QuitWork(const QuitWork&) = delete;
    QuitWork& operator=(const QuitWork&) = delete;

    /// Starts `work` now; its errors are ignored.
    void start(std::function<void()> work);
    /// Waits until every started work has ended or `timeout` seconds from now have passed; true when
    /// all ended.
    bool waitAtMost(double timeout);
    /// How many started works have not ended yet.
    [[nodiscard]] int running() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

/// Store calls that must land in the order they were made, as a record's save and its delete: each
/// starts once the ones made before it ended, whatever threads they run on. The calls run one after
/// another on one worker at a time, and keep the lane's state alive while they run, so what is queued
/// lands after its owner is gone too.
class CallLane {
public:
    CallLane();
    ~CallLane();
    CallLane(const CallLane&) = delete;
    CallLane& operator=(const CallLane&) = delete;

    /// Queues `call`; when none of the lane's calls runs, starts them through `executor`, or on the
    /// global thread pool when there is none. Returns at once.
    void post(const std::function<void(std::function<void()>)>& executor, std::function<void()> call);
    /// Runs `call` on this thread's behalf once the calls queued before it ended, and returns when it
    /// ended: for a thread of its own, such as a quit's. When none of the lane's calls runs now, this
    /// thread runs them and its own, so that a pool whose threads are all busy does not hold it. Its
    /// errors are ignored.
    void runInTurn(std::function<void()> call);

private:
    struct State;
    std::shared_ptr<State> state_;
};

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
