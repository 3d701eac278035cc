#pragma once

// Path flattening and stroking for the raster kernel, which fills shapes from straight directed
// edges only. Everything works in page space: points are mapped by the item's transform before any
// flattening decision, so tolerances are page-space distances.
//
// A fill gives the path's subpaths as closed edge loops, so that the path's own fill rule applies to
// the edges. A stroke gives the outline of the stroked band (joins, caps and dashes) as closed loops
// whose non-zero winding covers the band. Coordinates are computed in doubles and rounded to floats
// only when an edge is written; no function writes a zero-length edge.
//
// The functions are pure and re-entrant: the geometry cache runs them for many items at once, each
// with its own edge array.

#include "render/path/Path.h"
#include "gpu/GPUFormats.h"
#include "gpu/GPUScene.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pelto::GPU::Geometry {

/// The most chords one cubic is cut into. Wang's bound asks for more only for curves millions of
/// pixels across; past this they are drawn coarser rather than filling memory.
inline constexpr std::int64_t maxCubicSteps = 1 << 16;

/// The most dashes one stroke is cut into; a finer pattern leaves the stroke solid, as it would look
/// solid anyway and its dash lengths come from documents.
inline constexpr double maxDashCount = 100'000;

/// The number of chords for the cubic p0…p3 (page space) at `tolerance`, by Wang's bound taken with
/// the largest second difference per axis: at least 1, at most `maxCubicSteps`, and 1 when a
/// coordinate is not finite or the tolerance is not a finite positive number.
[[nodiscard]] std::int64_t cubicSteps(Point p0, Point p1, Point p2, Point p3, double tolerance);

/// The path's subpaths flattened into polylines in page space. A subpath contributes when it has at
/// least two points; points are not de-duplicated.
[[nodiscard]] std::vector<Polyline> polylines(const Path& path, const AffineTransform& transform,
                                              double tolerance);

/// Appends the closed edge loops that bound the path's filled region.
void fill(const Path& path, const AffineTransform& transform, double tolerance, std::vector<Edge>& edges);

/// The dashes of one polyline, every one open. `pattern` alternates on and off lengths and must have
/// a positive sum; `phase` is the offset into it (negative phases count back from its end). On a
/// closed polyline the first and the last dash are not joined.
[[nodiscard]] std::vector<Polyline> dash(std::span<const Point> points, bool closed,
                                         std::span<const double> pattern, double phase);

/// Appends the edges of the stroke's outline. The width, dashes and phase are scaled by the
/// transform's linear scale; the alignment is ignored (aligned strokes arrive already turned into a
/// clipped centred stroke, see `strokeItems`).
void stroke(const Path& path, const StrokeStyle& style, const AffineTransform& transform, double tolerance,
            std::vector<Edge>& edges);

/// Appends the outline of one polyline: half width `h`, joins and caps of `style`, round joins and
/// caps cut into steps of at most `step` radians. Closed polylines give two loops of opposite
/// direction; open ones one loop with caps.
void outline(std::span<const Point> points, bool closed, double h, const StrokeStyle& style, double step,
             std::vector<Edge>& edges);

} // namespace pelto::GPU::Geometry
