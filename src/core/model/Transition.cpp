#include "core/model/Transition.h"

#include "core/model/Easing.h"

#include <algorithm>
#include <cmath>

namespace pelto {

double Transition::effectiveDuration() const {
    if (kind == TransitionKind::instant)
        return 0;
    return duration >= 0 ? duration : 0;
}

double Transition::progress(double at) const {
    if (kind == TransitionKind::instant)
        return 1;
    const double d = duration;
    if (!(d > 0))
        return 1;
    if (at <= 0)
        return 0;
    if (at >= d)
        return 1;
    return Easing::value(easing, at / d, bezier, Spring{springMass, springStiffness, springDamping});
}

double Transition::durationSeconds(double milliseconds) {
    constexpr double shortest = 0.001;
    // A non-finite number would make the layer unwritable (JSON has no NaN), so it counts as none.
    if (!std::isfinite(milliseconds))
        return shortest;
    return std::max(milliseconds / 1000, shortest);
}

} // namespace pelto
