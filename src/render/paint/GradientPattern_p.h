#pragma once

// Cairo patterns for a gradient ramp. Internal to the render module: it brings Cairo's header.
// Patterns are made per draw (a pattern's matrix is per use, and patterns are not shared between
// threads); adding a handful of stops is cheap beside drawing.

#include "core/model/Geometry.h"
#include "render/paint/Gradient.h"

#include <cairo.h>

namespace pelto::GradientPattern {

/// A linear pattern from `start` (location 0) to `end` (location 1), padded beyond both ends. The
/// caller owns the pattern (cairo_pattern_destroy).
[[nodiscard]] cairo_pattern_t* linear(const Gradient& gradient, Point start, Point end);

/// A radial pattern between two circles, padded beyond both. The caller owns the pattern.
[[nodiscard]] cairo_pattern_t* radial(const Gradient& gradient, Point startCentre, double startRadius,
                                      Point endCentre, double endRadius);

} // namespace pelto::GradientPattern
