#pragma once

// The paths of one version of a layer's shape, and the builders of the basic shapes: the rounded
// rectangle with corner smoothing, the ellipse with arc and ring, and the rounded polygon and star.
//
// Coordinates are the layer's local space: its box runs from (0, 0) to its size, y grows downwards.
// The builders are pure functions of their arguments.

#include "core/model/ArcData.h"
#include "core/model/Color.h"
#include "render/path/Path.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pelto {

/// A layer's geometry: immutable once built and shared by the geometry caches through
/// `std::shared_ptr<const ShapePath>`.
struct ShapePath {
    /// The area that fill paints cover; empty for shapes without an area.
    Path fill;
    /// The outline strokes follow; equal to `fill` for every closed basic shape.
    Path stroke;
    /// Fill `fill` with the even-odd rule rather than non-zero winding.
    bool evenOdd = false;
    /// `fill` encloses an area, so strokes may be aligned inside or outside.
    bool closed = false;
    /// `fill` is exactly the plain rectangle (0, 0, width, height) without rounding.
    bool isRect = false;

    [[nodiscard]] FillRule fillRule() const { return evenOdd ? FillRule::evenOdd : FillRule::nonZero; }

    bool operator==(const ShapePath&) const = default;
};

namespace Geometry {

/// The most points a regular polygon or star is built with. Point counts come from documents, peers
/// and imports; past this a shape is indistinguishable from an ellipse anyway, while an unbounded
/// count would let one stored number exhaust memory.
inline constexpr std::int64_t maxShapePointCount = 10'000;

/// The closed rectangle with each corner rounded by its radius (cut to half the shorter side) and
/// smoothed by `smoothing` (clamped to 0…1; 0 gives circular corners). The plain rectangle when a
/// side is not longer than 0. Starts at the top-right corner and runs clockwise on screen.
[[nodiscard]] Path roundedRect(const Rect& rect, const CornerRadii& radii, double smoothing);

/// The ellipse inscribed in `rect`, or the arc, wedge or ring piece that `arc` selects. An empty
/// path when an angle is not finite: such a sweep cannot be drawn.
[[nodiscard]] Path ellipse(const Rect& rect, const ArcData& arc);

/// The closed polygon through `points` stretched so that their bounds fill `rect`, with corners
/// rounded by at most `radius` (less where the adjacent edges are short). An empty path for fewer
/// than 3 points.
[[nodiscard]] Path polygon(const Rect& rect, std::span<const Point> points, double radius);

/// The corners of a regular polygon on the unit circle, the first at the top, turning clockwise on
/// screen. At least 3 and at most `maxShapePointCount` points.
[[nodiscard]] std::vector<Point> regularPolygonPoints(std::int64_t pointCount);

/// The 2n points of a star with n tips (n at least 3, at most `maxShapePointCount`): tips on the unit
/// circle, the first at the top, inner points at `starRatio` (clamped to 0.001…1) between them.
[[nodiscard]] std::vector<Point> starPoints(std::int64_t pointCount, double starRatio);

} // namespace Geometry

} // namespace pelto
