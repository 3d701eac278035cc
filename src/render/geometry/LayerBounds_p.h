#pragma once

// The reach of a layer's stroke and effects beyond its outline; the pieces of `ownBounds`, open to
// the geometry's own files and tests.

#include "core/model/Node.h"
#include "render/geometry/ShapePath.h"

namespace pelto::Geometry {

/// How far the layer's stroke reaches outside `shape` (0 without a visible stroke), leaving room
/// for miters and cap decorations.
[[nodiscard]] double outset(const Node& node, const ShapePath& shape);

/// How far the visible effects reach beyond the drawing on each side; 0 where nothing reaches.
struct EffectOutset {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    bool operator==(const EffectOutset&) const = default;
};

[[nodiscard]] EffectOutset effectOutset(const Node& node);

} // namespace pelto::Geometry
