#pragma once

// The algebra of rectangles that every layer shares: both renderers, the layer bounds, the export
// area and the document's extents.
//
// Two rectangles stand for sets rather than areas:
// - The null rectangle (`Rect::null()`) is "nothing". It is the identity of union and absorbs
//   intersection; growing, insetting, rounding and standardising leave it null. Rectangles that do
//   not meet intersect in it.
// - The infinite rectangle (`Rect::infinite()`) is "everything": the square from -max/2 to max/2 of
//   the doubles on both axes. It absorbs union, and growing, insetting, rounding and standardising
//   leave it infinite. Intersection treats it as the square it is, so intersecting it with a
//   rectangle gives that rectangle (standardised), cut to the square where an edge lies beyond it.
//
// Rectangles that only touch meet in a rectangle of zero width or height, which is not null. Every
// result other than null and infinite is standardised (a non-negative width and height), except
// that the null rectangle adds nothing to a union: the other rectangle comes back as it is.

#include "core/model/Geometry.h"

#include <algorithm>
#include <cmath>

namespace pelto::RectAlgebra {

// Calls between these helpers name their namespace: argument-dependent lookup on `Rect` would also
// find like-named rectangle helpers that other modules keep in namespace pelto.

/// Every coordinate of the rectangle is a finite number (the null rectangle is not; the infinite
/// one is).
[[nodiscard]] inline bool isFinite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

/// Without area: null, or zero, negative or NaN width or height.
[[nodiscard]] inline bool isEmpty(const Rect& r) {
    return r.isNull() || !(r.width() > 0) || !(r.height() > 0);
}

/// The rectangle between two edges on each axis (`maxX` ≥ `minX` and `maxY` ≥ `minY` for a
/// standardised one).
[[nodiscard]] constexpr Rect fromEdges(double minX, double minY, double maxX, double maxY) {
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

/// The same area with a non-negative width and height; null and infinite stay as they are.
[[nodiscard]] inline Rect standardized(const Rect& r) {
    if (r.isNull() || r.isInfinite())
        return r;
    return fromEdges(r.minX(), r.minY(), r.maxX(), r.maxY());
}

/// The common part; null when the two do not meet.
[[nodiscard]] inline Rect intersection(const Rect& a, const Rect& b) {
    if (a.isNull() || b.isNull())
        return Rect::null();
    const double x0 = std::max(a.minX(), b.minX()), x1 = std::min(a.maxX(), b.maxX());
    const double y0 = std::max(a.minY(), b.minY()), y1 = std::min(a.maxY(), b.maxY());
    if (!(x0 <= x1) || !(y0 <= y1))
        return Rect::null();
    return fromEdges(x0, y0, x1, y1);
}

/// Whether the two share at least a point (touching counts).
[[nodiscard]] inline bool intersects(const Rect& a, const Rect& b) {
    return !RectAlgebra::intersection(a, b).isNull();
}

/// The smallest rectangle holding both; the other one, as it is, when one is null; infinite when
/// either is.
[[nodiscard]] inline Rect united(const Rect& a, const Rect& b) {
    if (a.isNull())
        return b;
    if (b.isNull())
        return a;
    if (a.isInfinite() || b.isInfinite())
        return Rect::infinite();
    return fromEdges(std::min(a.minX(), b.minX()), std::min(a.minY(), b.minY()), std::max(a.maxX(), b.maxX()),
                     std::max(a.maxY(), b.maxY()));
}

/// The rectangle grown to hold `p`; from the null rectangle the zero-size rectangle at `p`.
[[nodiscard]] inline Rect united(const Rect& r, Point p) {
    return RectAlgebra::united(r, Rect{p, {0, 0}});
}

/// Moved in by `dx` on the left and right and `dy` at the top and bottom (out for negative
/// values); a rectangle inset past nothing becomes null.
[[nodiscard]] inline Rect inset(const Rect& r, double dx, double dy) {
    if (r.isNull() || r.isInfinite())
        return r;
    const double w = r.width() - 2 * dx, h = r.height() - 2 * dy;
    if (w < 0 || h < 0)
        return Rect::null();
    return {{r.minX() + dx, r.minY() + dy}, {w, h}};
}

/// Grown by `d` on every side (shrunk for a negative `d`); a rectangle shrunk past nothing becomes
/// null.
[[nodiscard]] inline Rect grown(const Rect& r, double d) {
    return RectAlgebra::inset(r, -d, -d);
}

/// The smallest rectangle with integral edges that holds `r`.
[[nodiscard]] Rect integral(const Rect& r);

} // namespace pelto::RectAlgebra
