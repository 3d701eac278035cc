#pragma once

// Stroking and dashing of paths as areas. The renderers draw ordinary strokes with Cairo; these
// builders exist for the places that need a stroke as a fillable area: booleans with open children,
// outline-stroke, the SVG writer, silhouettes of stroked layers and aligned strokes.
//
// Caps and joins follow the usual drawing model exactly: butt ends stop at the end point, square ends
// reach half the width beyond it, round ends are half discs; a miter join falls back to a bevel when
// the miter length exceeds `miterLimit` times the width; bevel joins cut the corner straight; round
// joins add the arc between the two offset edges.

#include "render/geometry/Path.h"

#include <span>

namespace pelto {

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
    double width = 1;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    double miterLimit = 10;

    bool operator==(const StrokeStyle&) const = default;
};

namespace Geometry {

/// The distance within which flattened curves stay of the true curve for every area-producing
/// operation (stroke outlines, booleans, silhouettes): small enough to be invisible at the largest
/// canvas zoom.
inline constexpr double areaTolerance = 1e-3;

/// The area a stroke of `style` covers along `path`, as closed subpaths meant to be filled with the
/// non-zero winding rule, every piece turning the same way so that overlapping pieces never cancel.
/// Curves are followed within `areaTolerance`. An empty path when the width is not a finite number
/// above 0. Closed subpaths are joined at their start and have no caps; a subpath of one point (a
/// lone move followed by nothing, or a zero-length segment) gets its caps only, as a dot.
[[nodiscard]] Path strokeOutline(const Path& path, const StrokeStyle& style);

/// `path` cut into dashes: `lengths` alternate dash and gap, starting with a dash at `phase` into
/// the pattern, and repeat; the pattern runs on across the subpaths of one call. Curves stay curves
/// (each dash is the exact piece of the original segment). The path unchanged when the lengths are
/// empty, contain a negative or non-finite length, or add up to 0.
[[nodiscard]] Path dashed(const Path& path, std::span<const double> lengths, double phase);

} // namespace Geometry

} // namespace pelto
