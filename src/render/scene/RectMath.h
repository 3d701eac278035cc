#pragma once

// Rectangle arithmetic of the render walk, with the null rectangle standing for "nothing": the
// shared rectangle algebra and the cut to the plane that geometry can work with.

#include "core/model/RectAlgebra.h"

#include <algorithm>
#include <cmath>

namespace pelto::RectMath {

using RectAlgebra::grown;
using RectAlgebra::intersection;
using RectAlgebra::isEmpty;
using RectAlgebra::isFinite;
using RectAlgebra::standardized;

/// The part of `r` that geometry can work with: null when a coordinate is not a number, and cut to
/// ±`planeLimit` where it reaches to infinity (a size that overflowed), so that transforming and
/// intersecting it never produces NaN.
inline constexpr double planeLimit = 1e12;
[[nodiscard]] inline Rect workable(const Rect& r) {
    if (r.isNull() || std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) ||
        std::isnan(r.size.height))
        return Rect::null();
    if (isFinite(r) && std::isfinite(r.maxX()) && std::isfinite(r.maxY()))
        return r;
    const double x0 = std::clamp(r.minX(), -planeLimit, planeLimit),
                 x1 = std::clamp(r.maxX(), -planeLimit, planeLimit);
    const double y0 = std::clamp(r.minY(), -planeLimit, planeLimit),
                 y1 = std::clamp(r.maxY(), -planeLimit, planeLimit);
    if (std::isnan(x1 - x0) || std::isnan(y1 - y0))
        return Rect::null();
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

} // namespace pelto::RectMath
