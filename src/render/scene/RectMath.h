#pragma once

// Rectangle arithmetic of the render walk, with the null rectangle standing for "nothing".

#include "core/model/Geometry.h"

#include <algorithm>
#include <cmath>

namespace pelto::RectMath {

/// Every coordinate of the rectangle is a finite number (the null rectangle is not).
[[nodiscard]] inline bool isFinite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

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

/// The rectangle with a non-negative size covering the same area.
[[nodiscard]] inline Rect standardized(const Rect& r) {
    if (r.isNull())
        return r;
    return {{r.minX(), r.minY()}, {r.width(), r.height()}};
}

/// The common part; null when the two do not meet. Rectangles that only touch meet in a rectangle of
/// zero width or height, which is not null.
[[nodiscard]] inline Rect intersection(const Rect& a, const Rect& b) {
    if (a.isNull() || b.isNull())
        return Rect::null();
    const double x0 = std::max(a.minX(), b.minX()), x1 = std::min(a.maxX(), b.maxX());
    const double y0 = std::max(a.minY(), b.minY()), y1 = std::min(a.maxY(), b.maxY());
    if (!(x0 <= x1) || !(y0 <= y1))
        return Rect::null();
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

/// Grown by `d` on every side (shrunk for a negative `d`); null stays null, and a rectangle shrunk
/// past nothing becomes null.
[[nodiscard]] inline Rect grown(const Rect& r, double d) {
    if (r.isNull())
        return r;
    const double w = r.width() + 2 * d, h = r.height() + 2 * d;
    if (w < 0 || h < 0)
        return Rect::null();
    return {{r.minX() - d, r.minY() - d}, {w, h}};
}

/// A rectangle with no area (zero or negative width or height, or null).
[[nodiscard]] inline bool isEmpty(const Rect& r) {
    return r.isNull() || !(r.width() > 0) || !(r.height() > 0);
}

} // namespace pelto::RectMath
