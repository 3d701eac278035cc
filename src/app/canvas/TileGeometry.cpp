#include "app/canvas/TileGeometry.h"

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

constexpr double keyLimit = 1e9;

bool usable(double v) {
    return std::isfinite(v) && std::fabs(v) < keyLimit;
}

} // namespace

std::optional<KeyRange> keysCovering(const Rect& rect, double span) {
    if (rect.isNull() || rect.isInfinite() || rect.size.width < 0 || rect.size.height < 0 ||
        !std::isfinite(span) || span <= 0) {
        return std::nullopt;
    }
    const double x0 = std::floor(rect.minX() / span);
    const double y0 = std::floor(rect.minY() / span);
    const double x1 = std::ceil(rect.maxX() / span) - 1;
    const double y1 = std::ceil(rect.maxY() / span) - 1;
    if (!usable(x0) || !usable(y0) || !usable(x1) || !usable(y1)) {
        return std::nullopt;
    }
    KeyRange r{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1),
               static_cast<std::int32_t>(y1)};
    r.x1 = std::max(r.x1, r.x0);
    r.y1 = std::max(r.y1, r.y0);
    return r;
}

std::optional<TileKey> keyAt(Point p, double span) {
    const double x = std::floor(p.x / span);
    const double y = std::floor(p.y / span);
    constexpr double lo = -2147483648.0;
    constexpr double hi = 2147483647.0;
    if (!(x >= lo && x <= hi && y >= lo && y <= hi)) {
        return std::nullopt;
    }
    return TileKey{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

bool intersects(const Rect& a, const Rect& b) {
    if (a.isNull() || b.isNull()) {
        return false;
    }
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

Rect intersection(const Rect& a, const Rect& b) {
    if (!intersects(a, b)) {
        return Rect::null();
    }
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    return {{x0, y0}, {std::min(a.maxX(), b.maxX()) - x0, std::min(a.maxY(), b.maxY()) - y0}};
}

Rect unite(const Rect& a, const Rect& b) {
    if (a.isNull()) {
        return b;
    }
    if (b.isNull()) {
        return a;
    }
    const double x0 = std::min(a.minX(), b.minX());
    const double y0 = std::min(a.minY(), b.minY());
    return {{x0, y0}, {std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0}};
}

Rect inset(const Rect& r, double dx, double dy) {
    if (r.isNull()) {
        return r;
    }
    return {{r.minX() + dx, r.minY() + dy}, {r.width() - 2 * dx, r.height() - 2 * dy}};
}

bool contains(const Rect& outer, const Rect& inner) {
    if (outer.isNull() || inner.isNull()) {
        return false;
    }
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

bool contains(const Rect& r, Point p) {
    return !r.isNull() && p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

} // namespace pelto
