#pragma once

// The animation of a prototype action: which transition, in which direction, for how long and along
// which timing curve.

#include "core/coding/CompiledCoder.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// The animation between two states.
enum class TransitionKind { instant, dissolve, smartAnimate, moveIn, moveOut, push, slideIn, slideOut };

template <> struct EnumNames<TransitionKind> {
    static constexpr std::string_view typeName = "TransitionKind";
    static constexpr std::array<std::string_view, 8> names{"instant", "dissolve", "smartAnimate", "moveIn",
                                                           "moveOut", "push",     "slideIn",      "slideOut"};
};

/// Where a moving transition (move, push, slide) comes from or goes to.
enum class TransitionDirection { left, right, top, bottom };

template <> struct EnumNames<TransitionDirection> {
    static constexpr std::string_view typeName = "TransitionDirection";
    static constexpr std::array<std::string_view, 4> names{"left", "right", "top", "bottom"};
};

/// The timing curve of a transition: preset and custom cubic beziers, then preset and custom springs.
/// The curves themselves live in Easing.h.
enum class EasingKind {
    linear,
    easeIn,
    easeOut,
    easeInAndOut,
    easeInBack,
    easeOutBack,
    easeInAndOutBack,
    customBezier,
    gentle,
    quick,
    bouncy,
    slow,
    customSpring,
};

template <> struct EnumNames<EasingKind> {
    static constexpr std::string_view typeName = "EasingKind";
    static constexpr std::array<std::string_view, 13> names{
        "linear",       "easeIn", "easeOut", "easeInAndOut", "easeInBack", "easeOutBack", "easeInAndOutBack",
        "customBezier", "gentle", "quick",   "bouncy",       "slow",       "customSpring"};
};

struct Transition {
    TransitionKind kind = TransitionKind::instant;
    /// Used by the moving kinds only; kept for the others so switching back restores it.
    TransitionDirection direction = TransitionDirection::left;
    /// Seconds. Stored as written: a negative or zero duration is read as "no animation" by `progress`.
    double duration = 0.3;
    EasingKind easing = EasingKind::easeOut;
    /// x1, y1, x2, y2 of a `customBezier` curve. A list of any other length is kept as written and
    /// eased with the default curve.
    std::vector<double> bezier{0.25, 0.1, 0.25, 1.0};
    double springMass = 1.0;
    double springStiffness = 100.0;
    double springDamping = 15.0;
    bool matchLayers = false;
    /// Id of a number variable (milliseconds) that sets `duration` when bindings are applied.
    std::optional<std::string> durationVariable;

    /// How long the transition runs, in seconds: 0 for `instant` or a negative duration.
    [[nodiscard]] double effectiveDuration() const;
    /// The eased progress `at` seconds after the start: 0 before it, 1 from the end on (and at once
    /// for an instant transition or one without a positive duration), the easing curve in between.
    /// Uses the stored `duration`; binding `durationVariable` is the caller's business.
    [[nodiscard]] double progress(double at) const;

    /// The duration a bound variable of `milliseconds` gives: in seconds, never below a millisecond,
    /// so a bound transition always animates forwards.
    [[nodiscard]] static double durationSeconds(double milliseconds);

    bool operator==(const Transition&) const = default;
    static Transition schemaDefault() { return {}; }
    template <class Self = Transition> static constexpr auto codingFields() {
        return std::tuple{field("kind", &Self::kind),
                          field("direction", &Self::direction),
                          field("duration", &Self::duration),
                          field("easing", &Self::easing),
                          field("bezier", &Self::bezier),
                          field("springMass", &Self::springMass),
                          field("springStiffness", &Self::springStiffness),
                          field("springDamping", &Self::springDamping),
                          field("matchLayers", &Self::matchLayers),
                          field("durationVariable", &Self::durationVariable)};
    }
};
template <> struct Coder<Transition> : CompiledCoder<Transition> {};
extern template struct CompiledCoder<Transition>;

} // namespace pelto
