#include "core/model/Easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace pelto {
namespace easingtest {

using Points = std::array<double, 4>;

// Reference for the bezier solver: the curve in Bernstein form, solved for its parameter by plain
// bisection run far past double precision. Valid for curves whose x is monotonic (x1, x2 in 0...1).
double referenceBezier(const Points& p, double x) {
    auto bernstein = [](double p1, double p2, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (bernstein(p[0], p[2], mid) < x ? lo : hi) = mid;
    }
    return bernstein(p[1], p[3], (lo + hi) / 2);
}

// Reference for the spring: m·x'' + c·x' + k·(x − 1) = 0 from rest at 0, integrated with small RK4
// steps instead of the closed forms.
double referenceSpring(double m, double k, double c, double t) {
    const int steps = 20000;
    const double h = t / steps;
    double x = 0, v = 0;
    auto accel = [&](double px, double pv) { return (-k * (px - 1) - c * pv) / m; };
    for (int i = 0; i < steps; ++i) {
        const double k1x = v, k1v = accel(x, v);
        const double k2x = v + h / 2 * k1v, k2v = accel(x + h / 2 * k1x, v + h / 2 * k1v);
        const double k3x = v + h / 2 * k2v, k3v = accel(x + h / 2 * k2x, v + h / 2 * k2v);
        const double k4x = v + h * k3v, k4v = accel(x + h * k3x, v + h * k3v);
        x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    }
    return x;
}

double inf() {
    return std::numeric_limits<double>::infinity();
}

TEST(EasingKinds, PresetTable) {
    struct Case {
        EasingKind kind;
        std::optional<Points> bezier;
        std::optional<Spring> spring;
        bool isSpring;
        std::optional<double> defaultDuration;
    };
    const Case cases[] = {
        {EasingKind::linear, Points{0, 0, 1, 1}, std::nullopt, false, std::nullopt},
        {EasingKind::easeIn, Points{0.42, 0, 1, 1}, std::nullopt, false, std::nullopt},
        {EasingKind::easeOut, Points{0, 0, 0.58, 1}, std::nullopt, false, std::nullopt},
        {EasingKind::easeInAndOut, Points{0.42, 0, 0.58, 1}, std::nullopt, false, std::nullopt},
        {EasingKind::easeInBack, Points{0.3, -0.05, 0.7, -0.5}, std::nullopt, false, std::nullopt},
        {EasingKind::easeOutBack, Points{0.45, 1.45, 0.8, 1}, std::nullopt, false, std::nullopt},
        {EasingKind::easeInAndOutBack, Points{0.7, -0.4, 0.4, 1.4}, std::nullopt, false, std::nullopt},
        {EasingKind::customBezier, std::nullopt, std::nullopt, false, std::nullopt},
        {EasingKind::gentle, std::nullopt, Spring{1, 100, 15}, true, 0.6},
        {EasingKind::quick, std::nullopt, Spring{1, 300, 20}, true, 0.3},
        {EasingKind::bouncy, std::nullopt, Spring{1, 600, 15}, true, 0.8},
        {EasingKind::slow, std::nullopt, Spring{1, 80, 20}, true, 0.6},
        {EasingKind::customSpring, std::nullopt, std::nullopt, true, 0.6},
    };
    ASSERT_EQ(std::size(cases), allCases<EasingKind>().size());
    for (const Case& c : cases) {
        const auto name = toString(c.kind);
        EXPECT_EQ(Easing::bezier(c.kind), c.bezier) << name;
        EXPECT_EQ(Easing::spring(c.kind), c.spring) << name;
        EXPECT_EQ(Easing::isSpring(c.kind), c.isSpring) << name;
        EXPECT_EQ(Easing::defaultDuration(c.kind), c.defaultDuration) << name;
    }
}

TEST(CubicBezier, MatchesAnIndependentSolveAcrossTheCurve) {
    struct Case {
        const char* name;
        Points points;
    };
    const Case cases[] = {
        {"linear", {0, 0, 1, 1}},
        {"easeIn", {0.42, 0, 1, 1}},
        {"easeOut", {0, 0, 0.58, 1}},
        {"easeInAndOut", {0.42, 0, 0.58, 1}},
        {"easeInBack", {0.3, -0.05, 0.7, -0.5}},
        {"easeOutBack", {0.45, 1.45, 0.8, 1}},
        {"easeInAndOutBack", {0.7, -0.4, 0.4, 1.4}},
        {"default custom", {0.25, 0.1, 0.25, 1}},
        // x'(u) vanishes at u = 0.5, where Newton stalls and bisection has to finish the solve.
        {"flat middle", {1, 0, 0, 1}},
        {"steep start", {0, 1, 0, 1}},
        {"steep end", {1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        for (int i = 1; i < 200; ++i) {
            const double x = i / 200.0;
            EXPECT_NEAR(Easing::cubicBezier(c.points, x), referenceBezier(c.points, x), 2e-5)
                << c.name << " at " << x;
        }
    }
}

TEST(CubicBezier, KnownValues) {
    struct Case {
        const char* name;
        EasingKind kind;
        std::vector<double> custom;
        double x;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {"linear", EasingKind::linear, {}, 0.3, 0.3, 0.001},
        {"easeInAndOut middle", EasingKind::easeInAndOut, {}, 0.5, 0.5, 0.001},
        {"easeIn quarter", EasingKind::easeIn, {}, 0.25, 0.0935, 0.001},
        {"easeOut quarter", EasingKind::easeOut, {}, 0.25, 0.378, 0.001},
        {"easeIn half", EasingKind::easeIn, {}, 0.5, 0.3153, 0.002},
        {"three numbers fall back", EasingKind::customBezier, {0.1, 0.2, 0.3}, 0.5, 0.8024, 0.001},
        {"five numbers fall back", EasingKind::customBezier, {0.42, 0, 1, 1, 9}, 0.5, 0.8024, 0.001},
        {"empty falls back", EasingKind::customBezier, {}, 0.5, 0.8024, 0.001},
        {"own four numbers", EasingKind::customBezier, {0.42, 0, 1, 1}, 0.5, 0.3153, 0.002},
    };
    const Spring unused{1, 1, 1};
    for (const Case& c : cases)
        EXPECT_NEAR(Easing::value(c.kind, c.x, c.custom, unused), c.expected, c.tolerance) << c.name;
}

TEST(CubicBezier, ListsOtherThanFourNumbers) {
    const std::vector<double> longer{0.42, 0, 1, 1, 0.9, 0.9};
    EXPECT_EQ(Easing::cubicBezier(longer, 0.5), Easing::cubicBezier(Points{0.42, 0, 1, 1}, 0.5))
        << "only the first four numbers count";
    const std::vector<double> shorter{0.42};
    EXPECT_EQ(Easing::cubicBezier(shorter, 0.5), Easing::cubicBezier(Easing::defaultBezier, 0.5))
        << "too few numbers ease with the default curve rather than reading past the list";
}

TEST(CubicBezier, CurvesFromDamagedFilesStillGiveAnAnswer) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Points> curves{
        {2, 0, -1, 1}, {-3, 5, 4, -2}, {nan, 0, 1, 1}, {0, inf(), 1, 1}, {1e300, 0, 0, 1}};
    for (const Points& p : curves) {
        for (double x : {0.01, 0.5, 0.99, nan})
            (void)Easing::cubicBezier(p, x); // bounded iterations: must return, whatever it returns
    }
    EXPECT_TRUE(std::isfinite(Easing::cubicBezier(Points{2, 0, -1, 1}, 0.3)));
}

TEST(CubicBezier, SymmetryAndOvershoot) {
    const Spring unused;
    for (int i = 0; i <= 100; ++i) {
        const double x = i / 100.0;
        EXPECT_NEAR(Easing::value(EasingKind::easeInAndOut, x, {}, unused) +
                        Easing::value(EasingKind::easeInAndOut, 1 - x, {}, unused),
                    1, 1e-6)
            << x;
    }
    double highest = -inf();
    double lowest = inf();
    for (int i = 0; i <= 10000; ++i) {
        const double x = i / 10000.0;
        highest = std::max(highest, Easing::value(EasingKind::easeOutBack, x, {}, unused));
        lowest = std::min(lowest, Easing::value(EasingKind::easeInBack, x, {}, unused));
    }
    EXPECT_NEAR(highest, 1.066, 0.002);
    EXPECT_NEAR(lowest, -0.102, 0.002);
}

TEST(EasingValue, EndsAreExactAndCustomArgumentsOnlyServeCustomKinds) {
    const std::vector<double> custom{0.9, 0.9, 0.9, 0.9};
    const Spring customSpring{2, 50, 3};
    for (EasingKind kind : allCases<EasingKind>()) {
        for (double x : {-5.0, -0.0, 0.0})
            EXPECT_EQ(Easing::value(kind, x, custom, customSpring), 0) << toString(kind) << " " << x;
        for (double x : {1.0, 1.5})
            EXPECT_EQ(Easing::value(kind, x, custom, customSpring), 1) << toString(kind) << " " << x;
    }
    EXPECT_EQ(Easing::value(EasingKind::customBezier, 0.4, custom, customSpring),
              Easing::cubicBezier(custom, 0.4));
    EXPECT_EQ(Easing::value(EasingKind::customSpring, 0.4, custom, customSpring),
              Easing::springValue(2, 50, 3, 0.4));
    EXPECT_EQ(Easing::value(EasingKind::bouncy, 0.4, custom, customSpring),
              Easing::springValue(1, 600, 15, 0.4));
    EXPECT_EQ(Easing::value(EasingKind::easeIn, 0.4, custom, customSpring),
              Easing::cubicBezier(Points{0.42, 0, 1, 1}, 0.4));
}

TEST(Spring, PresetSettleTimesAndRest) {
    struct Case {
        EasingKind kind;
        double settle;
    };
    const Case cases[] = {
        {EasingKind::gentle, 0.92103},
        {EasingKind::quick, 0.69078},
        {EasingKind::bouncy, 0.92103},
        {EasingKind::slow, 1.24962},
    };
    for (const Case& c : cases) {
        const Spring s = *Easing::spring(c.kind);
        const double settle = Easing::springSettleTime(s.mass, s.stiffness, s.damping);
        EXPECT_NEAR(settle, c.settle, 1e-5) << toString(c.kind);
        EXPECT_NEAR(Easing::springPosition(s.mass, s.stiffness, s.damping, settle), 1, 0.002)
            << toString(c.kind);
        EXPECT_NEAR(Easing::springValue(s.mass, s.stiffness, s.damping, 0.999), 1, 0.01) << toString(c.kind);
    }
}

TEST(Spring, ClosedFormsMatchIntegratingTheMotion) {
    struct Case {
        const char* name;
        Spring spring;
    };
    const Case cases[] = {
        {"gentle", {1, 100, 15}}, {"bouncy", {1, 600, 15}}, {"critical", {1, 100, 20}},
        {"slow", {1, 80, 20}},    {"heavy", {3, 40, 2}},    {"very over-damped", {1, 10, 60}},
        {"undamped", {1, 50, 0}}, {"light", {0.2, 200, 5}},
    };
    for (const Case& c : cases) {
        for (double t : {0.02, 0.1, 0.25, 0.5, 1.0, 2.0}) {
            EXPECT_NEAR(Easing::springPosition(c.spring.mass, c.spring.stiffness, c.spring.damping, t),
                        referenceSpring(c.spring.mass, c.spring.stiffness, c.spring.damping, t), 1e-7)
                << c.name << " at " << t;
        }
    }
    EXPECT_DOUBLE_EQ(Easing::springPosition(1, 100, 20, 0.5), 0.9595723180054871);
}

TEST(Spring, OvershootOfBouncyAndNoneForSlow) {
    double bouncyPeak = 0;
    double slowPeak = 0;
    for (int i = 0; i <= 10000; ++i) {
        const double x = i / 10000.0;
        bouncyPeak = std::max(bouncyPeak, Easing::springValue(1, 600, 15, x));
        slowPeak = std::max(slowPeak, Easing::springValue(1, 80, 20, x));
    }
    EXPECT_GT(bouncyPeak, 1.05);
    // The first peak of an under-damped step response is 1 + e^(−ζπ/√(1−ζ²)).
    const double zeta = 15 / (2 * std::sqrt(600.0));
    EXPECT_NEAR(bouncyPeak, 1 + std::exp(-zeta * std::numbers::pi / std::sqrt(1 - zeta * zeta)), 1e-6);
    EXPECT_NEAR(bouncyPeak, 1.363, 0.002);
    EXPECT_LE(slowPeak, 1);
}

TEST(Spring, ParametersOutsideTheirRangeAreClamped) {
    struct Case {
        const char* name;
        Spring given;
        Spring used;
    };
    const Case cases[] = {
        {"zero mass and stiffness", {0, 0, 0.01}, {1e-4, 1e-4, 0.01}},
        {"negative mass and stiffness", {-3, -1, 0.01}, {1e-4, 1e-4, 0.01}},
        {"negative damping", {1, 100, -5}, {1, 100, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Easing::springSettleTime(c.given.mass, c.given.stiffness, c.given.damping),
                  Easing::springSettleTime(c.used.mass, c.used.stiffness, c.used.damping))
            << c.name;
        EXPECT_EQ(Easing::springPosition(c.given.mass, c.given.stiffness, c.given.damping, 0.7),
                  Easing::springPosition(c.used.mass, c.used.stiffness, c.used.damping, 0.7))
            << c.name;
    }
    EXPECT_EQ(Easing::springSettleTime(0, 0, 0), 10) << "an undamped spring never settles";
    EXPECT_EQ(Easing::springSettleTime(1, 1, 1e-9), 10) << "slow settling is capped";
    EXPECT_TRUE(std::isfinite(Easing::springValue(0, 0, 0, 0.5)));
}

} // namespace easingtest
} // namespace pelto
