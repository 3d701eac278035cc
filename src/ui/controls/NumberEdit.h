#pragma once

// One change reported by a numeric control: a phase and a transform from an object's current value
// to its new value. The control never applies a value itself; the caller applies the transform to
// every object it edits, so a relative entry ("+5") acts on each object from its own value. Live
// edits come only while a drag lasts and are followed by exactly one commit edit, which the caller
// makes its undo step.

#include <functional>
#include <utility>

namespace pelto {

struct NumberEdit {
    enum class Phase { live, commit };

    NumberEdit(Phase phase, std::function<double(double)> transform)
        : phase(phase), transform(std::move(transform)) {}

    /// An edit giving every object `value`.
    static NumberEdit to(Phase phase, double value) {
        return {phase, [value](double) { return value; }};
    }

    double operator()(double current) const { return transform(current); }

    Phase phase;
    std::function<double(double)> transform;
};

} // namespace pelto
