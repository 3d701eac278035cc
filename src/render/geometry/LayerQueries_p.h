#pragma once

// Distance tests against paths, open to the geometry's own files and tests.

#include "render/path/Path.h"

namespace pelto::Geometry {

/// Whether `q` lies within `radius` of the line `path` draws: each subpath as drawn (a closed one
/// including its closing segment, a lone point as a dot). The same answer as whether `q` lies in
/// the path stroked with width 2 × `radius` and round caps and joins, without building the stroke.
/// Curves are followed within a small fraction of the radius.
[[nodiscard]] bool isNearPath(const Path& path, Point q, double radius);

} // namespace pelto::Geometry
