#include "core/model/Transition.h"

#include <algorithm>
#include <cmath>

namespace pelto {

double Transition::durationSeconds(double milliseconds) {
    constexpr double shortest = 0.001;
    // A non-finite number would make the layer unwritable (JSON has no NaN), so it counts as none.
    if (!std::isfinite(milliseconds))
        return shortest;
    return std::max(milliseconds / 1000, shortest);
}

} // namespace pelto
