#pragma once

// Cutting a path down to the neighbourhood of what is visible, for rasterisers that keep coordinates
// in a narrow fixed-point range (Cairo's 24.8 bits reach about ±8.4 million pixels; a frame 1e10 units
// wide at any zoom passes that and draws nothing). What lies far outside the visible box is replaced by
// straight lines along a larger box, which changes nothing inside the visible box for a fill of either
// rule, and nothing for a stroke that reaches less than half the margin from its path.

#include "render/path/Path.h"

namespace pelto {

/// What the clipped path is for: a fill closes every subpath (as filling does), a stroke keeps open
/// subpaths open.
enum class ClipUse { fill, stroke };

/// `path` with every part farther than `margin` outside `visible` replaced by lines on the box
/// `margin` outside it: every point of the result lies within that box. Curves that reach into the
/// box are split until each piece lies inside it or well outside `visible`; a piece outside becomes
/// its chord. For a stroke, `margin` must be at least twice the stroke's reach from its path.
[[nodiscard]] Path clippedToBox(const Path& path, const Rect& visible, double margin, ClipUse use);

} // namespace pelto
