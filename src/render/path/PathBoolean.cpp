#include "render/path/PathBoolean.h"

#include "render/path/PathBoolean_p.h"
#include "render/path/Stroker.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>

namespace pelto::Geometry {

namespace {

// Clipper works on integers. A unit of 1e-5 is a hundredth of the flattening tolerance, so rounding
// to the grid never shows, and coordinates up to 1e13 stay inside the range Clipper accepts (about
// 4.6e18 after scaling; the margin keeps its intermediate sums clear of the edge).
constexpr double gridScale = 1e5;
constexpr double gridLimit = 1e18;

ClipperLib::PolyFillType fillType(FillRule rule) {
    return rule == FillRule::evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

ClipperLib::ClipType clipType(BooleanOp op) {
    switch (op) {
    case BooleanOp::union_:
        return ClipperLib::ctUnion;
    case BooleanOp::subtract:
        return ClipperLib::ctDifference;
    case BooleanOp::intersect:
        return ClipperLib::ctIntersection;
    case BooleanOp::exclude:
        return ClipperLib::ctXor;
    }
    return ClipperLib::ctUnion;
}

// Clipper sweeps a line across the operands and walks every edge the line crosses at every vertex,
// so its time grows with the vertex count times the edges one line meets. A long, wavy shape (the
// stroke of a long curvy path, a row of glyphs) meets far fewer edges across its length than along
// it, so the plane is worked on with x and y swapped when the operands are wider than tall.
bool sweepAlongX(std::span<const Polyline> a, std::span<const Polyline> b) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (std::span<const Polyline> polygons : {a, b}) {
        for (const Polyline& polygon : polygons) {
            for (Point p : polygon.points) {
                // Points that cannot go on the grid do not count; NaN fails the comparisons.
                if (!(std::abs(p.x) * gridScale <= gridLimit && std::abs(p.y) * gridScale <= gridLimit))
                    continue;
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
        }
    }
    return maxX - minX > maxY - minY;
}

// Appends the polygons that fit on the grid; a polygon with one point off it is dropped whole, as a
// partial polygon would fill a different area.
void appendToGrid(std::span<const Polyline> polygons, bool swapped, ClipperLib::Paths& out) {
    out.reserve(out.size() + polygons.size());
    for (const Polyline& polygon : polygons) {
        if (polygon.points.size() < 3)
            continue;
        ClipperLib::Path grid;
        grid.reserve(polygon.points.size());
        bool fits = true;
        for (Point p : polygon.points) {
            const double x = std::round(p.x * gridScale), y = std::round(p.y * gridScale);
            // Written so that NaN fails too.
            if (!(std::abs(x) <= gridLimit && std::abs(y) <= gridLimit)) {
                fits = false;
                break;
            }
            const auto gx = static_cast<ClipperLib::cInt>(x), gy = static_cast<ClipperLib::cInt>(y);
            const ClipperLib::IntPoint q =
                swapped ? ClipperLib::IntPoint(gy, gx) : ClipperLib::IntPoint(gx, gy);
            if (grid.empty() || !(grid.back() == q))
                grid.push_back(q);
        }
        if (fits && grid.size() > 1 && grid.front() == grid.back())
            grid.pop_back();
        if (fits && grid.size() >= 3)
            out.push_back(std::move(grid));
    }
}

Point fromGrid(const ClipperLib::IntPoint& q, bool swapped) {
    const double x = static_cast<double>(q.X) / gridScale, y = static_cast<double>(q.Y) / gridScale;
    return swapped ? Point{y, x} : Point{x, y};
}

Path fromGrid(const ClipperLib::Paths& paths, bool swapped) {
    Path out;
    std::size_t points = 0;
    for (const ClipperLib::Path& path : paths)
        points += path.size();
    out.reserve(points + paths.size(), points);
    for (const ClipperLib::Path& path : paths) {
        if (path.size() < 3)
            continue;
        bool first = true;
        for (const ClipperLib::IntPoint& q : path) {
            const Point p = fromGrid(q, swapped);
            if (first)
                out.moveTo(p);
            else
                out.lineTo(p);
            first = false;
        }
        out.close();
    }
    return out;
}

struct Solution {
    ClipperLib::Paths paths;
    bool swapped = false;
};

Solution execute(std::span<const Polyline> a, FillRule aRule, std::span<const Polyline> b, FillRule bRule,
                 BooleanOp op) {
    Solution solution;
    solution.swapped = sweepAlongX(a, b);
    ClipperLib::Paths subject, clip;
    appendToGrid(a, solution.swapped, subject);
    appendToGrid(b, solution.swapped, clip);
    ClipperLib::Clipper clipper;
    // Swapping the axes mirrors the plane, and with it every contour's turning direction.
    clipper.ReverseSolution(solution.swapped);
    // Every coordinate was checked against the grid's range, so adding cannot throw.
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    clipper.AddPaths(clip, ClipperLib::ptClip, true);
    clipper.Execute(clipType(op), solution.paths, fillType(aRule), fillType(bRule));
    return solution;
}

} // namespace

Path combinePolygons(std::span<const Polyline> a, FillRule aRule, std::span<const Polyline> b, FillRule bRule,
                     BooleanOp op) {
    const Solution solution = execute(a, aRule, b, bRule, op);
    return fromGrid(solution.paths, solution.swapped);
}

Path unitePolygons(std::span<const Polyline> polygons, FillRule rule) {
    return combinePolygons(polygons, rule, {}, rule, BooleanOp::union_);
}

std::vector<Polyline> cleanPolygons(std::span<const Polyline> polygons, FillRule rule) {
    const Solution solution = execute(polygons, rule, {}, rule, BooleanOp::union_);
    std::vector<Polyline> out;
    out.reserve(solution.paths.size());
    for (const ClipperLib::Path& path : solution.paths) {
        Polyline polygon{{}, true};
        polygon.points.reserve(path.size());
        for (const ClipperLib::IntPoint& q : path)
            polygon.points.push_back(fromGrid(q, solution.swapped));
        out.push_back(std::move(polygon));
    }
    return out;
}

Path combine(const Path& a, FillRule aRule, const Path& b, FillRule bRule, BooleanOp op) {
    return combinePolygons(a.flattened(areaTolerance), aRule, b.flattened(areaTolerance), bRule, op);
}

Path normalized(const Path& path, FillRule rule) {
    return unitePolygons(path.flattened(areaTolerance), rule);
}

} // namespace pelto::Geometry
