#pragma once

// Small builders and measures for tests of vector network operations.

#include "interaction/VectorNetworkOps.h"
#include "render/geometry/VectorNetworkPath.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace pelto::test {

/// Vertices at `points`, straight segments between consecutive ones, closed back to the first when
/// `closed`; no regions.
inline VectorNetwork polyline(std::initializer_list<Point> points, bool closed = false) {
    VectorNetwork n;
    for (const Point p : points)
        n.vertices.emplace_back(p);
    const auto count = static_cast<std::int64_t>(n.vertices.size());
    for (std::int64_t i = 0; i + 1 < count; ++i)
        n.segments.emplace_back(i, i + 1);
    if (closed && count > 2)
        n.segments.emplace_back(count - 1, 0);
    return n;
}

/// A closed square with one region holding its loop.
inline VectorNetwork square(Point origin, double side) {
    VectorNetwork n = polyline(
        {origin, origin + Point{side, 0}, origin + Point{side, side}, origin + Point{0, side}}, true);
    n.regions = {VectorRegion({{0, 1, 2, 3}}, WindingRule::nonZero)};
    return n;
}

/// The area a fill of `path` covers by the non-zero rule, from its flattened outline (holes turning
/// against their outer contours count negatively).
inline double area(const Path& path) {
    double total = 0;
    for (const Polyline& line : path.flattened(1e-3)) {
        const std::vector<Point>& p = line.points;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Point a = p[i], b = p[(i + 1) % p.size()];
            total += a.x * b.y - b.x * a.y;
        }
    }
    return std::abs(total) / 2;
}

inline double fillArea(const VectorNetwork& network) {
    return area(Geometry::vectorFillPath(network));
}

} // namespace pelto::test
