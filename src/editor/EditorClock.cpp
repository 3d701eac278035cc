#include "editor/EditorClock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

class SystemClock final : public EditorClock {
public:
    SystemClock() { timer_.start(); }
    [[nodiscard]] double now() const override { return static_cast<double>(timer_.nsecsElapsed()) / 1e9; }
    void schedule(double delay, QObject* guard, std::function<void()> task) override {
        const int ms = delay <= 0 ? 0 : static_cast<int>(std::ceil(std::min(delay, 86400.0) * 1000.0));
        // The guard is the timer's context: Qt drops the call when the guard goes first.
        QTimer::singleShot(ms, guard, std::move(task));
    }

private:
    QElapsedTimer timer_;
};

} // namespace

std::shared_ptr<EditorClock> EditorClock::system() {
    return std::make_shared<SystemClock>();
}

void FakeClock::schedule(double delay, QObject* guard, std::function<void()> task) {
    tasks_.emplace(std::pair{now_ + std::max(delay, 0.0), sequence_++}, Task{guard, std::move(task)});
}

void FakeClock::advance(double seconds) {
    const double until = now_ + std::max(seconds, 0.0);
    // A task may schedule more; each pass takes the earliest one still due.
    while (!tasks_.empty() && tasks_.begin()->first.first <= until) {
        auto first = tasks_.begin();
        now_ = std::max(now_, first->first.first);
        Task task = std::move(first->second);
        tasks_.erase(first);
        if (task.guard)
            task.run();
    }
    now_ = until;
}

} // namespace pelto
