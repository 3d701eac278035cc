#pragma once

// Stroking and dashing of paths as areas. The renderers draw ordinary strokes with Cairo; these
// builders exist for the places that need a stroke as a fillable area: booleans with open children,
// outline-stroke, the SVG writer, silhouettes of stroked layers and aligned strokes.
//
// Caps and joins follow the usual drawing model exactly: butt ends stop at the end point, square ends
// reach half the width beyond it, round ends are half discs; a miter join falls back to a bevel when
// the miter length exceeds `miterLimit` times the width; bevel joins cut the corner straight; round
// joins add the arc between the two offset edges.

#include "render/path/Path.h"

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
/// Curves are followed within `areaTolerance`, round caps and joins likewise. An empty path when the
/// width is not a finite number above 0. Closed subpaths are joined at their start and have no caps.
/// A subpath that draws but has no length (a zero-length line, a move closed at once) gets its caps
/// only, as a dot: a disc for round caps, a square along +x for square ones, nothing for butt ones.
/// A lone move draws nothing. Where a point is not finite, or too far out for the boolean grid (see
/// `combine`), the subpath's band (or the stretch of a long band that holds the point) is left out.
[[nodiscard]] Path strokeOutline(const Path& path, const StrokeStyle& style);

/// The same area as `strokeOutline`, with curves kept: the stroke's pieces (bands along segments and
/// curve stretches, joins, caps) side by side in one path, every piece turning the same way and none
/// united with another, so that filling by the non-zero rule gives the area. A curve's band follows
/// offset curves approximated by cubics within `tolerance`; where a curve bends more sharply than
/// half the width, that stretch is flattened within `tolerance`. For writing a stroke compactly (an
/// SVG file); the pieces overlap, so it is no input for further boolean work. An empty path when the
/// width is not a finite number above 0 or the tolerance is not above 0.
[[nodiscard]] Path strokeOutlineWithCurves(const Path& path, const StrokeStyle& style, double tolerance);

/// `path` cut into dashes: `lengths` alternate dash and gap, starting with a dash at `phase` into
/// the pattern, and repeat (an odd count repeats with dashes and gaps swapped). The pattern starts
/// afresh at `phase` on every subpath, as the usual drawing model has it. Curves stay curves: each
/// dash is the exact piece of the original segment, cut where its arc length says. A zero-length
/// dash is a move and a line to the same point, so that caps draw it as a dot. On a closed subpath a
/// dash running over the start goes on into the first dash, and a pattern that never turns off
/// leaves the subpath closed.
///
/// The path unchanged when the lengths are empty, contain a negative or non-finite length or add up
/// to 0, when the path's length is not finite, and when the pattern would cut it into more than
/// `maxDashCount` dashes (the lengths come from documents; that fine a pattern looks solid anyway).
[[nodiscard]] Path dashed(const Path& path, std::span<const double> lengths, double phase);

/// The most dashes one call of `dashed` makes.
inline constexpr double maxDashCount = 100'000;

} // namespace Geometry

} // namespace pelto
