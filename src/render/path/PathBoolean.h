#pragma once

// Boolean operations on path areas. Operands are flattened within `Geometry::areaTolerance`, so
// results are made of straight lines only; each operand is read with its own fill rule and the
// result is a clean area (no self-overlap) that fills the same with either rule: closed polygons,
// outer contours turning clockwise on a y-down screen and holes the other way.
//
// Open subpaths of an operand count as closed by a straight line, as a fill draws them. The work
// runs on an integer grid of 1e-5 units; a subpath with a point that is not finite or lies more
// than 1e13 units out cannot be placed on it and is left out of its operand (the rest still
// counts), rather than failing the whole operation.

#include "core/model/BooleanOp.h"
#include "render/path/Path.h"

namespace pelto {

namespace Geometry {

/// The area of `a` combined with the area of `b`: `union_` a ∪ b, `subtract` a − b, `intersect`
/// a ∩ b, `exclude` the symmetric difference.
[[nodiscard]] Path combine(const Path& a, FillRule aRule, const Path& b, FillRule bRule, BooleanOp op);

/// The area `path` fills under `rule`, rewritten as non-overlapping closed subpaths: holes turn
/// against their outer contours, so the result fills the same under non-zero winding. Used to turn
/// even-odd areas into ones that combine with non-zero operands.
[[nodiscard]] Path normalized(const Path& path, FillRule rule);

} // namespace Geometry

} // namespace pelto
