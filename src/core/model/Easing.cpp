#include "core/model/Easing.h"

#include <cmath>

namespace pelto {
namespace Easing {

namespace {

constexpr double settleLimit = 10;
constexpr double ln1000 = 6.907755278982137;

/// Stiffness and mass are kept away from 0 so ω stays finite; negative damping would make the
/// spring grow without bound, so it counts as none.
struct Clamped {
    double omega;
    double zeta;
};

Clamped clamp(double mass, double stiffness, double damping) {
    constexpr double floor = 1e-4;
    const double m = mass <= floor ? floor : mass;
    const double k = stiffness <= floor ? floor : stiffness;
    const double c = damping <= 0 ? 0 : damping;
    return {std::sqrt(k / m), c / (2 * std::sqrt(k * m))};
}

/// One axis of the curve, X(u) or Y(u), as a polynomial in the curve parameter u.
struct Axis {
    double a, b, c;

    Axis(double p1, double p2) : a(1 - 3 * p2 + 3 * p1), b(3 * p2 - 6 * p1), c(3 * p1) {}
    [[nodiscard]] double at(double u) const { return ((a * u + b) * u + c) * u; }
    [[nodiscard]] double slope(double u) const { return (3 * a * u + 2 * b) * u + c; }
};

double solveParameter(const Axis& axis, double x) {
    constexpr double epsilon = 1e-7;
    double u = x;
    for (int step = 0; step < 8; ++step) {
        const double error = axis.at(u) - x;
        if (std::fabs(error) < epsilon)
            return u;
        const double slope = axis.slope(u);
        if (std::fabs(slope) < 1e-6)
            break;
        u -= error / slope;
    }
    // Newton stalled on a flat stretch or did not converge; bisection on 0...1 always ends.
    u = x;
    double lo = 0;
    double hi = 1;
    for (int round = 0; round < 40; ++round) {
        const double at = axis.at(u);
        if (std::fabs(at - x) < epsilon)
            break;
        if (at < x)
            lo = u;
        else
            hi = u;
        u = (lo + hi) / 2;
    }
    return u;
}

std::span<const double> usableCustomBezier(std::span<const double> points) {
    return points.size() == 4 ? points : std::span<const double>(defaultBezier);
}

} // namespace

std::optional<std::array<double, 4>> bezier(EasingKind kind) {
    using R = std::array<double, 4>;
    switch (kind) {
    case EasingKind::linear:
        return R{0, 0, 1, 1};
    case EasingKind::easeIn:
        return R{0.42, 0, 1, 1};
    case EasingKind::easeOut:
        return R{0, 0, 0.58, 1};
    case EasingKind::easeInAndOut:
        return R{0.42, 0, 0.58, 1};
    case EasingKind::easeInBack:
        return R{0.3, -0.05, 0.7, -0.5};
    case EasingKind::easeOutBack:
        return R{0.45, 1.45, 0.8, 1};
    case EasingKind::easeInAndOutBack:
        return R{0.7, -0.4, 0.4, 1.4};
    case EasingKind::customBezier:
    case EasingKind::gentle:
    case EasingKind::quick:
    case EasingKind::bouncy:
    case EasingKind::slow:
    case EasingKind::customSpring:
        break;
    }
    return std::nullopt;
}

std::optional<Spring> spring(EasingKind kind) {
    switch (kind) {
    case EasingKind::gentle:
        return Spring{1, 100, 15};
    case EasingKind::quick:
        return Spring{1, 300, 20};
    case EasingKind::bouncy:
        return Spring{1, 600, 15};
    case EasingKind::slow:
        return Spring{1, 80, 20};
    default:
        return std::nullopt;
    }
}

bool isSpring(EasingKind kind) {
    return spring(kind).has_value() || kind == EasingKind::customSpring;
}

std::optional<double> defaultDuration(EasingKind kind) {
    switch (kind) {
    case EasingKind::quick:
        return 0.3;
    case EasingKind::bouncy:
        return 0.8;
    case EasingKind::gentle:
    case EasingKind::slow:
    case EasingKind::customSpring:
        return 0.6;
    default:
        return std::nullopt;
    }
}

double value(EasingKind kind, double x, std::span<const double> customBezier, const Spring& customSpring) {
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    if (const auto points = bezier(kind))
        return cubicBezier(*points, x);
    if (kind == EasingKind::customBezier)
        return cubicBezier(usableCustomBezier(customBezier), x);
    const Spring s = spring(kind).value_or(customSpring);
    return springValue(s.mass, s.stiffness, s.damping, x);
}

double cubicBezier(std::span<const double> points, double x) {
    if (points.size() < 4)
        points = defaultBezier;
    const Axis xAxis(points[0], points[2]);
    const Axis yAxis(points[1], points[3]);
    return yAxis.at(solveParameter(xAxis, x));
}

double springPosition(double mass, double stiffness, double damping, double t) {
    const auto [omega, zeta] = clamp(mass, stiffness, damping);
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) *
                       (std::cos(omegaD * t) + (zeta * omega / omegaD) * std::sin(omegaD * t));
    }
    if (zeta == 1)
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    const double s = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - s);
    const double r2 = -omega * (zeta + s);
    return 1 + (r2 / (r1 - r2)) * std::exp(r1 * t) - (r1 / (r1 - r2)) * std::exp(r2 * t);
}

double springSettleTime(double mass, double stiffness, double damping) {
    const auto [omega, zeta] = clamp(mass, stiffness, damping);
    // The slower of the two exponentials decides when an over-damped spring has settled.
    const double rate = zeta < 1 ? omega * zeta : omega * (zeta - std::sqrt(zeta * zeta - 1));
    if (!(rate > 0))
        return settleLimit;
    return std::fmin(ln1000 / rate, settleLimit);
}

double springValue(double mass, double stiffness, double damping, double x) {
    return springPosition(mass, stiffness, damping, x * springSettleTime(mass, stiffness, damping));
}

} // namespace Easing
} // namespace pelto
