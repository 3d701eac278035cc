#pragma once

// Where the editor and its companions take the time and defer work. Production code uses the
// system clock and Qt timers; tests and benchmarks use `FakeClock`, whose time moves only when they
// advance it, so every throttle, tour and fade runs on a scripted timeline and no test sleeps.
//
// Times are seconds as a double on the clock's own scale; only differences between them mean
// anything. Deferred work names a guard object: when the guard is destroyed before the work is due,
// the work never runs, so a timer can never reach a closed editor.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <utility>

namespace pelto {

class EditorClock {
public:
    /// Earlier than any time a clock reports: the "distant past".
    static constexpr double distantPast = -std::numeric_limits<double>::infinity();

    virtual ~EditorClock() = default;
    /// The current time in seconds.
    [[nodiscard]] virtual double now() const = 0;
    /// Runs `task` on the main thread `delay` seconds from now (at the next turn of the event loop when
    /// the delay is 0 or less), unless `guard` is destroyed first.
    virtual void schedule(double delay, QObject* guard, std::function<void()> task) = 0;

    /// The monotonic system clock with QTimer-driven tasks (an event loop must run).
    [[nodiscard]] static std::shared_ptr<EditorClock> system();
};

/// A clock that stands still until `advance` moves it; `advance` runs the tasks that fall due, in
/// order of their due time (then of scheduling), each at its own due time.
class FakeClock final : public EditorClock {
public:
    explicit FakeClock(double start = 1000.0) : now_(start) {}

    [[nodiscard]] double now() const override { return now_; }
    void schedule(double delay, QObject* guard, std::function<void()> task) override;

    /// Moves the time forward by `seconds`, running every task due up to the new time.
    void advance(double seconds);
    /// Runs the tasks due now without moving the time.
    void runDue() { advance(0); }
    /// The number of tasks waiting, whether or not their guard still lives.
    [[nodiscard]] std::size_t pending() const { return tasks_.size(); }

private:
    struct Task {
        QPointer<QObject> guard;
        std::function<void()> run;
    };
    double now_;
    std::uint64_t sequence_ = 0;
    std::multimap<std::pair<double, std::uint64_t>, Task> tasks_;
};

} // namespace pelto
