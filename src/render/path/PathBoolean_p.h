#pragma once

// Inside the geometry module only: booleans on polygons that are already straight, for builders
// (the stroker) that make their pieces flat themselves and must not pay for a second flattening.

#include "core/model/BooleanOp.h"
#include "render/path/Path.h"

#include <span>
#include <vector>

namespace pelto::Geometry {

/// The area of the polygons `a` (read with `aRule`) combined with that of `b` (read with `bRule`).
/// Every polyline counts as closed, whatever its `closed` flag. A polygon with a point that is not
/// finite or lies too far out for the integer grid the operation runs on is left out; one with fewer
/// than three distinct grid points has no area and is left out too. The result is closed polygons
/// without overlaps: outer contours turn clockwise on a y-down screen, holes the other way.
[[nodiscard]] Path combinePolygons(std::span<const Polyline> a, FillRule aRule, std::span<const Polyline> b,
                                   FillRule bRule, BooleanOp op);

/// The area the polygons cover under `rule`, as `combinePolygons` writes it.
[[nodiscard]] Path unitePolygons(std::span<const Polyline> polygons, FillRule rule);

/// The same area as `unitePolygons`, as closed polylines to go on into further operations.
[[nodiscard]] std::vector<Polyline> cleanPolygons(std::span<const Polyline> polygons, FillRule rule);

} // namespace pelto::Geometry
