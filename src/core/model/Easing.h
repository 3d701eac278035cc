#pragma once

// The timing maths of prototype transitions: the preset curves of each `EasingKind`, cubic bezier
// easing, and the step response of a damped spring stretched so that its settling fills the
// transition. Everything here is pure. Results are not clamped to 0...1: the back curves and
// under-damped springs overshoot on purpose.

#include "core/model/Transition.h"

#include <array>
#include <optional>
#include <span>

namespace pelto {

/// A damped spring: mass, stiffness and damping in consistent (unitless) units.
struct Spring {
    double mass = 1;
    double stiffness = 100;
    double damping = 15;

    bool operator==(const Spring&) const = default;
};

namespace Easing {

/// The curve a custom bezier falls back to when its list does not hold exactly four numbers.
inline constexpr std::array<double, 4> defaultBezier{0.25, 0.1, 0.25, 1.0};

/// The control points x1, y1, x2, y2 of a preset bezier kind; nothing for `customBezier` and springs.
[[nodiscard]] std::optional<std::array<double, 4>> bezier(EasingKind kind);
/// The parameters of a preset spring kind; nothing for `customSpring` and beziers.
[[nodiscard]] std::optional<Spring> spring(EasingKind kind);
[[nodiscard]] bool isSpring(EasingKind kind);
/// The duration in seconds that suits a spring kind; nothing for beziers.
[[nodiscard]] std::optional<double> defaultDuration(EasingKind kind);

/// Progress at normalised time `x`: 0 at or before 0, 1 at or after 1, otherwise the kind's curve.
/// `customBezier` eases with `customBezier` (or `defaultBezier` unless it holds exactly four numbers)
/// and `customSpring` with `customSpring`.
[[nodiscard]] double value(EasingKind kind, double x, std::span<const double> customBezier,
                           const Spring& customSpring);

/// y of the bezier easing curve from (0, 0) to (1, 1) with inner control points (x1, y1), (x2, y2)
/// taken from the first four of `points`, at curve x `x`. The curve is solved for its parameter by
/// Newton's method, then by bisection when Newton stalls. With fewer than four numbers the default
/// curve is used.
[[nodiscard]] double cubicBezier(std::span<const double> points, double x);

/// Position at time `t` (seconds) of a spring released at 0 and coming to rest at 1.
[[nodiscard]] double springPosition(double mass, double stiffness, double damping, double t);
/// When the spring's decaying factor has fallen to 1/1000, in seconds; at most 10 (and 10 for an
/// undamped spring, which never settles).
[[nodiscard]] double springSettleTime(double mass, double stiffness, double damping);
/// `springPosition` at `x` × settle time: the spring's whole settling squeezed into 0...1.
[[nodiscard]] double springValue(double mass, double stiffness, double damping, double x);

} // namespace Easing
} // namespace pelto
