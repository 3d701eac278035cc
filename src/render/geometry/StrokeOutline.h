#pragma once

// The area of a layer's stroke: aligned, dashed, capped and joined, or following a width profile,
// and the band of a box stroked with a different width on each side.

#include "core/model/StrokeProps.h"
#include "render/geometry/ShapePath.h"

#include <optional>

namespace pelto {

struct Node;

/// What a box layer with per-side stroke widths draws: `band`, filled with the stroke paint (even-odd
/// when `evenOdd`), inside `clip` when one is given.
struct SideStroke {
    Path band;
    bool evenOdd = false;
    std::optional<Path> clip;

    bool operator==(const SideStroke&) const = default;
};

namespace Geometry {

/// The area the layer's stroke covers, in the shape's coordinates; nothing when the stroke has no
/// width (and no width profile).
[[nodiscard]] std::optional<Path> strokedPath(const ShapePath& shape, const StrokeProps& stroke);

/// A stroke's area as it is written out: the band with curves kept (`strokeOutlineWithCurves`), and
/// the part of it that shows, which for a closed shape's inside or outside stroke is the band cut by
/// the shape's fill area (inside) or by everything but it (outside); `align` is then that stroke's
/// alignment, and `center` when the band shows whole.
struct CurvedStroke {
    Path band;
    StrokeAlign align = StrokeAlign::center;
};

/// The layer's stroke as a band with curves kept, its curves followed within `tolerance`; nothing
/// when the stroke has no width. A stroke whose width follows a width profile is its flattened
/// outline, shown whole.
[[nodiscard]] std::optional<CurvedStroke> curvedStroke(const ShapePath& shape, const StrokeProps& stroke,
                                                       double tolerance);

/// The band of a stroke whose width follows the stroke's width profile over the whole length of
/// `path`; possibly empty.
[[nodiscard]] Path variableWidthOutline(const Path& path, const StrokeProps& stroke);

/// The band of a box stroked with `sides` (top, right, bottom, left) widths.
[[nodiscard]] SideStroke sideStroke(const Node& node, const EdgeInsets4& sides);

} // namespace Geometry

} // namespace pelto
