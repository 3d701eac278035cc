#include "cloud/Background.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace pelto {

void runInBackground(QObject* owner, const std::function<void(std::function<void()>)>& executor,
                     std::function<std::function<void()>()> work) {
    Q_ASSERT(QCoreApplication::instance() && owner->thread() == QCoreApplication::instance()->thread());
    // The worker never reads the guard: the owner may be mid-deletion on the main thread. The answer
    // goes to the application object, which outlives every owner, and the guard is read there.
    auto job = [self = QPointer<QObject>(owner), work = std::move(work)]() mutable {
        auto answer = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), answer = std::move(answer)] {
                if (self)
                    answer();
            },
            Qt::QueuedConnection);
    };
    if (executor)
        executor(std::move(job));
    else
        QThreadPool::globalInstance()->start(std::move(job));
}

void runWaitingAtMost(double timeout, std::function<void()> work) {
    QuitWork quit;
    quit.start(std::move(work));
    quit.waitAtMost(timeout);
}

int poolWaitMilliseconds(const std::optional<std::chrono::steady_clock::time_point>& quitBy, int otherwise) {
    if (!quitBy)
        return otherwise;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*quitBy - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, otherwise));
}

struct QuitWork::State {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

QuitWork::QuitWork() : state_(std::make_shared<State>()) {}

QuitWork::~QuitWork() = default;

void QuitWork::start(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->running;
    }
    // The thread only signals, and is let go: a call stuck past the wait must not hold the caller.
    std::thread([state = state_, work = std::move(work)] {
        try {
            work();
        } catch (...) {
        }
        std::lock_guard lock(state->mutex);
        --state->running;
        state->ended.notify_all();
    }).detach();
}

bool QuitWork::waitAtMost(double timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, std::chrono::duration<double>(std::max(timeout, 0.0)),
                                  [this] { return state_->running == 0; });
}

int QuitWork::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

struct CallLane::State {
    std::mutex mutex;
    std::condition_variable ended;
    std::deque<std::function<void()>> calls;
    /// A drain was handed to the executor and has not started: a busy pool may hold it for long.
    bool scheduled = false;
    /// A thread runs the queued calls.
    bool draining = false;
    std::uint64_t queued = 0;
    std::uint64_t finished = 0;

    /// The drain handed to the executor: it runs the calls unless another thread took them meanwhile.
    static void drainScheduled(const std::shared_ptr<State>& state) {
        {
            std::lock_guard lock(state->mutex);
            state->scheduled = false;
            if (state->draining)
                return;
            state->draining = true;
        }
        drain(state);
    }

    /// Runs the queued calls in turn until none is left (`draining` was set for this thread).
    static void drain(const std::shared_ptr<State>& state) {
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(state->mutex);
                if (state->calls.empty()) {
                    state->draining = false;
                    return;
                }
                call = std::move(state->calls.front());
                state->calls.pop_front();
            }
            try {
                call();
            } catch (...) {
            }
            std::lock_guard lock(state->mutex);
            ++state->finished;
            state->ended.notify_all();
        }
    }
};

CallLane::CallLane() : state_(std::make_shared<State>()) {}

CallLane::~CallLane() = default;

void CallLane::post(const std::function<void(std::function<void()>)>& executor, std::function<void()> call) {
    {
        std::lock_guard lock(state_->mutex);
        state_->calls.push_back(std::move(call));
        ++state_->queued;
        if (state_->draining || std::exchange(state_->scheduled, true))
            return;
    }
    auto drain = [state = state_] { State::drainScheduled(state); };
    if (executor)
        executor(std::move(drain));
    else
        QThreadPool::globalInstance()->start(std::move(drain));
}

void CallLane::runInTurn(std::function<void()> call) {
    std::unique_lock lock(state_->mutex);
    state_->calls.push_back(std::move(call));
    const std::uint64_t turn = ++state_->queued;
    if (!std::exchange(state_->draining, true)) {
        // No call of the lane runs now, though a drain may wait for a thread of a busy pool: this
        // thread runs the calls, up to its own and whatever follows it.
        lock.unlock();
        State::drain(state_);
        return;
    }
    state_->ended.wait(lock, [&] { return state_->finished >= turn; });
}

void RetryBackoff::schedule(QObject* owner, double first, double longest, const Later& later,
                            std::function<void()> retry) {
    if (scheduled_)
        return;
    delay_ = delay_ == 0 ? first : std::min(delay_ * 2, longest);
    scheduled_ = true;
    const std::uint64_t generation = ++generation_;
    later(delay_, [guard = QPointer<QObject>(owner), this, generation, retry = std::move(retry)] {
        if (!guard || generation != generation_)
            return;
        scheduled_ = false;
        retry();
    });
}

void RetryBackoff::succeeded() {
    if (scheduled_)
        ++generation_;
    scheduled_ = false;
    delay_ = 0;
}

} // namespace pelto
