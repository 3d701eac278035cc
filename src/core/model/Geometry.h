#pragma once

// Points, sizes, rectangles and affine transforms: doubles throughout, y growing downwards on screen.
// A transform maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty); A concatenated with B applies A first.

#include "core/coding/CompiledCoder.h"
#include "base/Hashing.h"

#include <array>
#include <cstddef>
#include <limits>

namespace pelto {

struct AffineTransform;

struct Point {
    double x = 0;
    double y = 0;

    [[nodiscard]] double distance(Point to) const;
    /// The distance from the origin.
    [[nodiscard]] double length() const;

    friend constexpr Point operator+(Point l, Point r) { return {l.x + r.x, l.y + r.y}; }
    friend constexpr Point operator-(Point l, Point r) { return {l.x - r.x, l.y - r.y}; }
    friend constexpr Point operator*(Point p, double k) { return {p.x * k, p.y * k}; }

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    [[nodiscard]] constexpr double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    [[nodiscard]] constexpr double minY() const {
        return size.height < 0 ? origin.y + size.height : origin.y;
    }
    [[nodiscard]] constexpr double maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
    [[nodiscard]] constexpr double maxY() const {
        return size.height < 0 ? origin.y : origin.y + size.height;
    }
    [[nodiscard]] constexpr double width() const { return size.width < 0 ? -size.width : size.width; }
    [[nodiscard]] constexpr double height() const { return size.height < 0 ? -size.height : size.height; }
    [[nodiscard]] constexpr double midX() const { return origin.x + size.width / 2; }
    [[nodiscard]] constexpr double midY() const { return origin.y + size.height / 2; }

    [[nodiscard]] constexpr Point center() const { return {midX(), midY()}; }
    /// (minX, minY), (maxX, minY), (maxX, maxY), (minX, maxY): clockwise on screen from the top left.
    [[nodiscard]] constexpr std::array<Point, 4> corners() const {
        return {Point{minX(), minY()}, Point{maxX(), minY()}, Point{maxX(), maxY()}, Point{minX(), maxY()}};
    }
    /// The smallest axis-aligned rectangle holding the four corners after `t`; the rectangle itself
    /// (unstandardised) under the identity.
    [[nodiscard]] Rect boundingBox(const AffineTransform& t) const;

    /// The rectangle that stands for "no rectangle": its origin lies at +infinity.
    [[nodiscard]] static constexpr Rect null() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {{inf, inf}, {0, 0}};
    }
    /// The rectangle that covers the whole plane.
    [[nodiscard]] static constexpr Rect infinite() {
        constexpr double big = std::numeric_limits<double>::max();
        return {{-big / 2, -big / 2}, {big, big}};
    }
    [[nodiscard]] constexpr bool isNull() const {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return origin.x == inf || origin.y == inf;
    }
    [[nodiscard]] constexpr bool isInfinite() const { return *this == infinite(); }

    bool operator==(const Rect&) const = default;
};

struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    [[nodiscard]] static constexpr AffineTransform identity() { return {}; }
    [[nodiscard]] constexpr bool isIdentity() const { return *this == AffineTransform{}; }

    [[nodiscard]] static constexpr AffineTransform translation(double x, double y) {
        return {1, 0, 0, 1, x, y};
    }
    [[nodiscard]] static constexpr AffineTransform scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
    /// Rotation by `angle` radians (positive turns +x towards +y).
    [[nodiscard]] static AffineTransform rotation(double angle);
    /// Rotation by `angle` radians about `pivot`.
    [[nodiscard]] static AffineTransform rotation(double angle, Point pivot);
    /// Scale by (sx, sy) about `pivot`, which stays fixed.
    [[nodiscard]] static AffineTransform scale(double sx, double sy, Point pivot);

    /// atan2(b, a), in radians.
    [[nodiscard]] double rotationAngle() const;
    /// The length of the mapped x axis.
    [[nodiscard]] double scaleX() const;
    /// The determinant over `scaleX`, so a mirrored transform has a negative `scaleY`; 0 when the
    /// x axis collapses.
    [[nodiscard]] double scaleY() const;
    [[nodiscard]] constexpr Point translation() const { return {tx, ty}; }
    /// a·d − b·c: the factor by which the transform scales areas, negative when it mirrors.
    [[nodiscard]] constexpr double determinant() const { return a * d - b * c; }
    /// True when the determinant is negative (the transform mirrors).
    [[nodiscard]] constexpr bool isFlipped() const { return b * c > a * d; }

    /// This transform, then `next`.
    [[nodiscard]] constexpr AffineTransform concatenating(const AffineTransform& next) const {
        return {a * next.a + b * next.c,
                a * next.b + b * next.d,
                c * next.a + d * next.c,
                c * next.b + d * next.d,
                tx * next.a + ty * next.c + next.tx,
                tx * next.b + ty * next.d + next.ty};
    }
    /// The inverse; this transform unchanged when it is singular (determinant exactly 0).
    [[nodiscard]] constexpr AffineTransform inverted() const {
        const double det = determinant();
        if (det == 0)
            return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    /// The translation by (x, y) applied before this transform.
    [[nodiscard]] constexpr AffineTransform translatedBy(double x, double y) const {
        return {a, b, c, d, a * x + c * y + tx, b * x + d * y + ty};
    }
    /// The scale by (x, y) applied before this transform.
    [[nodiscard]] constexpr AffineTransform scaledBy(double x, double y) const {
        return {a * x, b * x, c * y, d * y, tx, ty};
    }
    /// The rotation by `angle` radians applied before this transform.
    [[nodiscard]] AffineTransform rotated(double angle) const;

    [[nodiscard]] constexpr Point apply(Point p) const {
        return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
    }
    /// A size is a vector: no translation.
    [[nodiscard]] constexpr Size apply(Size s) const {
        return {a * s.width + c * s.height, b * s.width + d * s.height};
    }
    /// The bounds of the mapped corners; the null and the infinite rectangle are returned unchanged.
    [[nodiscard]] Rect apply(const Rect& r) const;

    bool operator==(const AffineTransform&) const = default;
};

/// The record form of a transform that does not depend on any graphics library; the same six numbers
/// and arithmetic as `AffineTransform`, so it is the same type.
using PortableAffineTransform = AffineTransform;

/// Points are written [x, y].
template <> struct Coder<Point> {
    static Json encode(const Point& p, const Encoder& e);
    static Point decode(const Decoder& d);
    static Point read(JsonPull& p);
    static void write(const Point& p, JsonWriter& w);
};

/// Sizes are written [width, height].
template <> struct Coder<Size> {
    static Json encode(const Size& s, const Encoder& e);
    static Size decode(const Decoder& d);
    static Size read(JsonPull& p);
    static void write(const Size& s, JsonWriter& w);
};

/// Rectangles are written [[x, y], [width, height]].
template <> struct Coder<Rect> {
    static Json encode(const Rect& r, const Encoder& e);
    static Rect decode(const Decoder& d);
    static Rect read(JsonPull& p);
    static void write(const Rect& r, JsonWriter& w);
};

/// Transforms are written [a, b, c, d, tx, ty]; elements after the sixth are ignored.
template <> struct Coder<AffineTransform> {
    static Json encode(const AffineTransform& t, const Encoder& e);
    static AffineTransform decode(const Decoder& d);
    static AffineTransform read(JsonPull& p);
    static void write(const AffineTransform& t, JsonWriter& w);
};

} // namespace pelto

template <> struct std::hash<pelto::AffineTransform> {
    std::size_t operator()(const pelto::AffineTransform& t) const noexcept {
        return pelto::hashDoubles({t.a, t.b, t.c, t.d, t.tx, t.ty});
    }
};
