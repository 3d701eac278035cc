#pragma once

// What the overlay's parts share: where a 1-point line falls, and which layers draw in the component
// colour.

#include "core/model/Geometry.h"
#include "core/model/Node.h"

#include <cmath>

namespace pelto::overlay {

/// Rounded to the pixel and moved onto the pixel's centre, so 1-point lines stay crisp.
inline Point pixelCentre(Point view) {
    return {std::round(view.x) + 0.5, std::round(view.y) + 0.5};
}

inline bool isComponentKind(NodeKind k) {
    return k == NodeKind::component || k == NodeKind::componentSet || k == NodeKind::instance;
}

} // namespace pelto::overlay
