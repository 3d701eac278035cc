#include "cloud/Background.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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
