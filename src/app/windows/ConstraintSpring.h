#pragma once

// Animates one length (a panel's width) to its resting value with a critically damped spring,
// ω = 10π per second: it settles in about a quarter of a second and never overshoots. Ticks come at
// 120 Hz from the given clock, so tests drive it with a fake clock.
//
//     ConstraintSpring spring(clock, [&] { return width; }, [&](double w) { width = w; relayout(); });
//     spring.animate(301);

#include <QObject>

#include <functional>
#include <numbers>

namespace pelto {

class EditorClock;

class ConstraintSpring final : public QObject {
    Q_OBJECT
public:
    static constexpr double omega = 10 * std::numbers::pi;
    static constexpr double tick = 1.0 / 120;
    /// A target at most this far from the current value is taken at once.
    static constexpr double snapDistance = 0.5;
    /// The animation ends, on the target, once the value is closer than this.
    static constexpr double stopDistance = 0.25;

    ConstraintSpring(EditorClock& clock, std::function<double()> read, std::function<void(double)> write,
                     QObject* parent = nullptr);

    /// Springs from the current value to `target`, restarting a running animation from where it is.
    void animate(double target);
    /// Stops a running animation where it is.
    void stop() {
        ++ticket_;
        running_ = false;
    }
    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] double target() const { return target_; }

    /// The value `seconds` after the start of a spring from `from` to `target`.
    [[nodiscard]] static double valueAt(double from, double target, double seconds);

private:
    void step(unsigned ticket);

    EditorClock& clock_;
    std::function<double()> read_;
    std::function<void(double)> write_;
    double from_ = 0;
    double target_ = 0;
    double start_ = 0;
    unsigned ticket_ = 0;
    bool running_ = false;
};

} // namespace pelto
