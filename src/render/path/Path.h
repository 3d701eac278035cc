#pragma once

// A two-dimensional path: subpaths of straight lines, quadratic and cubic Bézier curves, each begun
// by a move and optionally closed. Coordinates are doubles in whatever space the caller works in
// (a layer's local space, y growing downwards, in most of the renderer).
//
// `Path` is a plain value: copies are independent, equality compares every element exactly. The
// elements are stored as one vector of verbs and one of points, so building, copying and walking a
// path touches two contiguous arrays.
//
// Invariant: every subpath starts with a move. A line or curve added after a close starts a new
// subpath at the closed one's start point (a move is inserted there); a line or curve added to a
// path with no current point at all (an empty path) is dropped, as there is nowhere to start it.
//
//     Path p;
//     p.moveTo({0, 0});
//     p.lineTo({10, 0});
//     p.quadTo({10, 10}, {0, 10});
//     p.close();
//     for (const PathElement& e : p) { ... e.verb, e.points ... }

#include "core/model/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

namespace pelto {

enum class PathVerb : std::uint8_t {
    /// Starts a subpath at points[0].
    move,
    /// A straight line from the current point to points[0].
    line,
    /// A quadratic curve with control points[0] ending at points[1].
    quad,
    /// A cubic curve with controls points[0] and points[1] ending at points[2].
    cubic,
    /// A straight line back to the subpath's start, which ends the subpath. No points.
    close,
};

/// How many points an element of this verb carries: 1, 1, 2, 3, 0.
[[nodiscard]] constexpr std::size_t pointCount(PathVerb verb) {
    constexpr std::size_t counts[] = {1, 1, 2, 3, 0};
    return counts[static_cast<std::size_t>(verb)];
}

/// Which points a fill covers: non-zero winding number, or an odd number of crossings.
enum class FillRule { nonZero, evenOdd };

/// One element of a path as the walk yields it. `points` borrows the path's storage: it is valid
/// while the path is alive and unchanged, and must not be stored beyond that.
struct PathElement {
    PathVerb verb = PathVerb::move;
    std::span<const Point> points;

    /// The point the element ends at; not defined for a close, which carries no points.
    [[nodiscard]] Point end() const { return points.back(); }
};

/// A run of straight pieces from flattening one subpath. `closed` says that the last point joins the
/// first (the last point is not a copy of the first unless the subpath itself returned there).
struct Polyline {
    std::vector<Point> points;
    bool closed = false;

    bool operator==(const Polyline&) const = default;
};

class Path {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PathElement;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = PathElement;

        Iterator() = default;
        PathElement operator*() const {
            return {verbs_[verb_], std::span<const Point>(points_ + point_, pointCount(verbs_[verb_]))};
        }
        Iterator& operator++() {
            point_ += pointCount(verbs_[verb_]);
            ++verb_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return verb_ == other.verb_; }

    private:
        friend class Path;
        Iterator(const PathVerb* verbs, const Point* points, std::size_t verb, std::size_t point)
            : verbs_(verbs), points_(points), verb_(verb), point_(point) {}

        const PathVerb* verbs_ = nullptr;
        const Point* points_ = nullptr;
        std::size_t verb_ = 0;
        std::size_t point_ = 0;
    };

    Path() = default;

    /// A closed rectangle (see `addRect`).
    [[nodiscard]] static Path rect(const Rect& rect);
    /// A closed ellipse inscribed in the rectangle (see `addEllipse`).
    [[nodiscard]] static Path ellipse(const Rect& rect);

    // Building.

    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point control, Point end);
    void curveTo(Point control1, Point control2, Point end);
    /// Ends the current subpath with a line back to its start. Does nothing without a current point
    /// or right after another close.
    void close();

    /// Move to (minX, minY), lines to (maxX, minY), (maxX, maxY), (minX, maxY), close: clockwise on a
    /// y-down screen.
    void addRect(const Rect& rect);
    /// Four cubics from (maxX, midY) through (midX, maxY), (minX, midY) and (midX, minY), closed: the
    /// same turning direction as `addRect`. The usual four-arc approximation (handle 0.5523 of the
    /// radius); a zero-sized rectangle gives a degenerate closed subpath at one point.
    void addEllipse(const Rect& rect);
    /// A circular arc about `center` from `startAngle` over `sweep` radians (positive sweeps turn from
    /// +x towards +y, clockwise on a y-down screen), in cubics of at most a quarter turn each. A line
    /// from the current point to the arc's start comes first; without a current point the arc starts
    /// with a move. Sweeps beyond a full turn are cut to one. Adds nothing when an argument is not
    /// finite.
    void addArc(Point center, double radius, double startAngle, double sweep);
    /// The arc of `radius` tangent to the line from the current point to `tangent1` and to the line
    /// from `tangent1` to `tangent2`, preceded by the straight piece up to the first tangent point.
    /// A line to `tangent1` instead when the three points are collinear or the radius is not above 0;
    /// nothing without a current point.
    void arcTo(Point tangent1, Point tangent2, double radius);
    /// Appends every element of `other`, each point mapped through `transform`.
    void addPath(const Path& other, const AffineTransform& transform = AffineTransform::identity());

    void reserve(std::size_t verbs, std::size_t points);
    void clear();

    // Reading.

    /// No elements at all (a lone move is not empty).
    [[nodiscard]] bool isEmpty() const { return verbs_.empty(); }
    /// The end of the last element; after a close the start of the closed subpath; nothing when empty.
    [[nodiscard]] std::optional<Point> currentPoint() const;
    [[nodiscard]] std::size_t elementCount() const { return verbs_.size(); }
    [[nodiscard]] std::span<const PathVerb> verbs() const { return verbs_; }
    [[nodiscard]] std::span<const Point> points() const { return points_; }

    [[nodiscard]] Iterator begin() const { return {verbs_.data(), points_.data(), 0, 0}; }
    [[nodiscard]] Iterator end() const {
        return {verbs_.data(), points_.data(), verbs_.size(), points_.size()};
    }

    /// Every point mapped through `transform` (curves map exactly under affine transforms).
    [[nodiscard]] Path transformed(const AffineTransform& transform) const;
    void transform(const AffineTransform& transform);

    /// The same path with each quadratic written as the cubic that draws exactly the same curve, for
    /// consumers that know only cubics.
    [[nodiscard]] Path cubicsOnly() const;

    /// The smallest rectangle holding every point the path passes through: move points, line ends,
    /// and each curve's ends and extrema (not its control points). `Rect::null()` for an empty path.
    [[nodiscard]] Rect bounds() const;
    /// The smallest rectangle holding every stored point, control points included; `Rect::null()` for
    /// an empty path. Never smaller than `bounds()`.
    [[nodiscard]] Rect controlPointBounds() const;

    /// Whether a fill of the path with `rule` covers `p`. Open subpaths count as closed by a straight
    /// line, as a fill draws them. Crossings with lines are exact; curves are split where they turn
    /// vertically and each piece is solved for the crossing. Points on the outline may go either way.
    [[nodiscard]] bool contains(Point p, FillRule rule) const;
    /// The sum of the signed crossings of a ray from `p` towards +x (each subpath taken as closed).
    [[nodiscard]] int windingNumber(Point p) const;

    /// The path as straight pieces, each within `tolerance` (an absolute distance in path units) of
    /// the curve it replaces, one polyline per subpath that has at least one point. The number of
    /// pieces per curve follows Wang's bound and is capped at `maxFlattenSegments`, so huge curves are
    /// coarser than asked rather than unbounded; a curve with a non-finite coordinate or a tolerance
    /// that is not a finite positive number gives a single piece.
    [[nodiscard]] std::vector<Polyline> flattened(double tolerance) const;

    /// The pieces one quadratic (three points) or cubic (four points) is flattened into at
    /// `tolerance`: at least 1 and at most `maxFlattenSegments`.
    [[nodiscard]] static int flattenSegmentCount(std::span<const Point> curve, double tolerance);

    static constexpr int maxFlattenSegments = 1024;

    bool operator==(const Path&) const = default;

private:
    void startIfClosed();

    std::vector<PathVerb> verbs_;
    std::vector<Point> points_;
    /// Index into `points_` of the current subpath's move; meaningful only when not empty.
    std::size_t subpathStart_ = 0;
};

} // namespace pelto
