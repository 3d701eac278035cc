#pragma once

// Boolean operations on path areas. Operands are flattened within `Geometry::areaTolerance`, so
// results are made of straight lines only; each operand is read with its own fill rule and the
// result is a clean area (no self-overlap) that fills the same with either rule.

#include "core/model/BooleanOp.h"
#include "render/geometry/Path.h"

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
