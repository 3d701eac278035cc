#pragma once

// Rectangle arithmetic of the GPU renderer. The null rectangle stands for "nothing" and the infinite
// rectangle for "everything"; union and intersection treat both the way the scene model expects:
// the null rectangle is the identity of union, the infinite one absorbs it.

#include "core/model/Geometry.h"

#include <algorithm>
#include <cmath>

namespace pelto::GPU {

/// The same area with a non-negative width and height; null and infinite stay as they are.
[[nodiscard]] inline Rect standardized(const Rect& r) {
    if (r.isNull() || r.isInfinite())
        return r;
    return {{r.minX(), r.minY()}, {r.width(), r.height()}};
}

/// The smallest rectangle holding both; null when both are null, infinite when either is.
[[nodiscard]] inline Rect unite(const Rect& a, const Rect& b) {
    if (a.isNull())
        return standardized(b);
    if (b.isNull())
        return standardized(a);
    if (a.isInfinite() || b.isInfinite())
        return Rect::infinite();
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

/// The rectangle grown to hold `p`; from the null rectangle the zero-size rectangle at `p`.
[[nodiscard]] inline Rect unite(const Rect& r, Point p) {
    return unite(r, Rect{p, {0, 0}});
}

/// The common part; null when they do not meet. Rectangles that only touch meet in a rectangle of
/// zero width or height, which is not null. The infinite rectangle gives the other one.
[[nodiscard]] inline Rect intersect(const Rect& a, const Rect& b) {
    if (a.isNull() || b.isNull())
        return Rect::null();
    if (a.isInfinite())
        return standardized(b);
    if (b.isInfinite())
        return standardized(a);
    const double x0 = std::max(a.minX(), b.minX()), x1 = std::min(a.maxX(), b.maxX());
    const double y0 = std::max(a.minY(), b.minY()), y1 = std::min(a.maxY(), b.maxY());
    if (!(x0 <= x1) || !(y0 <= y1))
        return Rect::null();
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

/// Whether the two share at least a point (touching counts).
[[nodiscard]] inline bool intersects(const Rect& a, const Rect& b) {
    return !intersect(a, b).isNull();
}

/// Grown by `d` on every side (shrunk for a negative `d`); null and infinite stay as they are, and a
/// rectangle shrunk past nothing becomes null.
[[nodiscard]] inline Rect inset(const Rect& r, double dx, double dy) {
    if (r.isNull() || r.isInfinite())
        return r;
    const double w = r.width() - 2 * dx, h = r.height() - 2 * dy;
    if (w < 0 || h < 0)
        return Rect::null();
    return {{r.minX() + dx, r.minY() + dy}, {w, h}};
}

[[nodiscard]] inline Rect grown(const Rect& r, double d) {
    return inset(r, -d, -d);
}

/// Null, or without area.
[[nodiscard]] inline bool isEmpty(const Rect& r) {
    return r.isNull() || !(r.width() > 0) || !(r.height() > 0);
}

/// The smallest rectangle with integral edges that holds `r`; null stays null.
[[nodiscard]] inline Rect integral(const Rect& r) {
    if (r.isNull() || r.isInfinite())
        return r;
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    const double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

} // namespace pelto::GPU
