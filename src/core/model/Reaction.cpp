#include "core/model/Reaction.h"

#include <cmath>

namespace pelto {

double Reaction::delaySeconds(double milliseconds) {
    // A non-finite number would make the layer unwritable (JSON has no NaN), so it counts as none.
    if (!std::isfinite(milliseconds) || milliseconds < 0)
        return 0;
    return milliseconds / 1000;
}

} // namespace pelto
