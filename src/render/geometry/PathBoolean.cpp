#include "render/geometry/PathBoolean.h"

#include "render/geometry/PathBoolean_p.h"
#include "render/geometry/Stroker.h"

#include <polyclipping/clipper.hpp>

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

// Appends the polygons that fit on the grid; a polygon with one point off it is dropped whole, as a
// partial polygon would fill a different area.
void appendToGrid(std::span<const Polyline> polygons, ClipperLib::Paths& out) {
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
            const ClipperLib::IntPoint q(static_cast<ClipperLib::cInt>(x), static_cast<ClipperLib::cInt>(y));
            if (grid.empty() || !(grid.back() == q))
                grid.push_back(q);
        }
        if (fits && grid.size() > 1 && grid.front() == grid.back())
            grid.pop_back();
        if (fits && grid.size() >= 3)
            out.push_back(std::move(grid));
    }
}

Path fromGrid(const ClipperLib::Paths& paths) {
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
            const Point p{static_cast<double>(q.X) / gridScale, static_cast<double>(q.Y) / gridScale};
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

} // namespace

Path combinePolygons(std::span<const Polyline> a, FillRule aRule, std::span<const Polyline> b, FillRule bRule,
                     BooleanOp op) {
    ClipperLib::Paths subject, clip;
    appendToGrid(a, subject);
    appendToGrid(b, clip);
    ClipperLib::Clipper clipper;
    // Every coordinate was checked against the grid's range, so adding cannot throw.
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    clipper.AddPaths(clip, ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    clipper.Execute(clipType(op), solution, fillType(aRule), fillType(bRule));
    return fromGrid(solution);
}

Path unitePolygons(std::span<const Polyline> polygons, FillRule rule) {
    return combinePolygons(polygons, rule, {}, rule, BooleanOp::union_);
}

Path combine(const Path& a, FillRule aRule, const Path& b, FillRule bRule, BooleanOp op) {
    return combinePolygons(a.flattened(areaTolerance), aRule, b.flattened(areaTolerance), bRule, op);
}

Path normalized(const Path& path, FillRule rule) {
    return unitePolygons(path.flattened(areaTolerance), rule);
}

} // namespace pelto::Geometry
