#pragma once

#include "render/path/Path.h"

#include <array>
#include <cstddef>
#include <vector>

namespace pelto::Geometry {

/// The dot and cross products of two points taken as vectors.
[[nodiscard]] inline double dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}
[[nodiscard]] inline double cross(Point a, Point b) {
    return a.x * b.y - a.y * b.x;
}

/// One drawing element of a subpath with its start point in front of the element's own points: 2
/// points for a line, 3 for a quadratic, 4 for a cubic.
struct PathSegment {
    PathVerb verb = PathVerb::line;
    std::array<Point, 4> points{};

    [[nodiscard]] std::size_t count() const { return pointCount(verb) + 1; }
    [[nodiscard]] Point end() const { return points[count() - 1]; }
    /// Every point is the start point: the segment has no length and no direction.
    [[nodiscard]] bool isDegenerate() const;
    /// The direction the segment leaves its start in, from the first control point that differs
    /// from it; (1, 0) for a degenerate segment.
    [[nodiscard]] Point startTangent() const;
    /// The direction the segment arrives at its end in, likewise.
    [[nodiscard]] Point endTangent() const;
    /// The point at parameter `t` of a quadratic or cubic.
    [[nodiscard]] Point at(double t) const;
};

/// A subpath as a list of segments. Closing a subpath whose current point is not its start adds the
/// closing line as its last segment.
struct Subpath {
    Point start;
    std::vector<PathSegment> segments;
    bool closed = false;
    /// The last segment is the line that closing adds, not one of the path's own elements.
    bool closingLine = false;
    /// Whether it has a drawing element or a close: a lone move draws nothing, a zero-length line
    /// draws a dot.
    bool draws = false;
};

/// The subpaths of `path`, zero-length segments included.
std::vector<Subpath> subpathsOf(const Path& path);

/// Continues `path` from its current point (the segment's start) along the segment.
void appendSegment(Path& path, const PathSegment& segment);

} // namespace pelto::Geometry
