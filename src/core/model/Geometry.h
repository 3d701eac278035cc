#pragma once

// Points, sizes, rectangles and affine transforms: doubles throughout, y growing downwards on screen.
// A transform maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty); A concatenated with B applies A first.

#include "core/coding/Coder.h"

namespace pelto {

struct Point {
    double x = 0;
    double y = 0;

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

    bool operator==(const AffineTransform&) const = default;
};

/// The record form of a transform that does not depend on any graphics library; the same six numbers
/// and arithmetic as `AffineTransform`, so it is the same type.
using PortableAffineTransform = AffineTransform;

/// Points are written [x, y].
template <> struct Coder<Point> {
    static Json encode(const Point& p, const Encoder& e);
    static Point decode(const Decoder& d);
};

/// Sizes are written [width, height].
template <> struct Coder<Size> {
    static Json encode(const Size& s, const Encoder& e);
    static Size decode(const Decoder& d);
};

/// Rectangles are written [[x, y], [width, height]].
template <> struct Coder<Rect> {
    static Json encode(const Rect& r, const Encoder& e);
    static Rect decode(const Decoder& d);
};

/// Transforms are written [a, b, c, d, tx, ty]; elements after the sixth are ignored.
template <> struct Coder<AffineTransform> {
    static Json encode(const AffineTransform& t, const Encoder& e);
    static AffineTransform decode(const Decoder& d);
};

} // namespace pelto
