#include "core/model/Geometry.h"

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

// The rectangle from the smallest to the largest x and y of `points`.
Rect bounds(const std::array<Point, 4>& points) {
    double minX = points[0].x;
    double maxX = points[0].x;
    double minY = points[0].y;
    double maxY = points[0].y;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

} // namespace

double Point::distance(Point to) const {
    return std::sqrt((to.x - x) * (to.x - x) + (to.y - y) * (to.y - y));
}

double Point::length() const {
    return std::sqrt(x * x + y * y);
}

Rect Rect::boundingBox(const AffineTransform& t) const {
    if (t.isIdentity())
        return *this;
    if (t.b == 0 && t.c == 0) {
        const double x1 = t.tx + t.a * minX();
        const double x2 = t.tx + t.a * maxX();
        const double y1 = t.ty + t.d * minY();
        const double y2 = t.ty + t.d * maxY();
        return {{std::min(x1, x2), std::min(y1, y2)}, {std::abs(x2 - x1), std::abs(y2 - y1)}};
    }
    const std::array<Point, 4> c = corners();
    return bounds({t.apply(c[0]), t.apply(c[1]), t.apply(c[2]), t.apply(c[3])});
}

AffineTransform AffineTransform::rotation(double angle) {
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    return {cosine, sine, -sine, cosine, 0, 0};
}

AffineTransform AffineTransform::rotation(double angle, Point pivot) {
    return translation(-pivot.x, -pivot.y)
        .concatenating(rotation(angle))
        .concatenating(translation(pivot.x, pivot.y));
}

AffineTransform AffineTransform::scale(double sx, double sy, Point pivot) {
    return translation(-pivot.x, -pivot.y)
        .concatenating(scale(sx, sy))
        .concatenating(translation(pivot.x, pivot.y));
}

double AffineTransform::rotationAngle() const {
    return std::atan2(b, a);
}

double AffineTransform::scaleX() const {
    return std::sqrt(a * a + b * b);
}

double AffineTransform::scaleY() const {
    const double squared = a * a + b * b;
    if (squared == 0)
        return 0;
    return (a * d - b * c) / std::sqrt(squared);
}

AffineTransform AffineTransform::rotated(double angle) const {
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    return {
        a * cosine + c * sine, b * cosine + d * sine, c * cosine - a * sine, d * cosine - b * sine, tx, ty};
}

Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull() || r.isInfinite())
        return r;
    return bounds({apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                   apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})});
}

} // namespace pelto
