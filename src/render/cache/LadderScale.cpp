#include "render/cache/LadderScale.h"

#include <cmath>

namespace pelto {

LadderStep ladderScale(double scale) noexcept {
    if (!(scale > 0) || !std::isfinite(scale))
        return {};
    // The ladder spans every finite positive double: 2·log2 lies within ±2150, so the rung fits.
    // log2 of a rung's own scale can come out a hair above the whole number (2·log2 √2 gives
    // 1.0000000000000002), which would push the scale a bitmap was made at onto the next rung; scales
    // within a billionth of a rung count as that rung, a difference no pixel shows.
    const double rung = std::ceil(2 * std::log2(scale) - 1e-9);
    return {static_cast<std::int64_t>(rung), std::pow(2.0, rung * 0.5)};
}

} // namespace pelto
