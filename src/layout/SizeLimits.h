#pragma once

// A layer's own size under its min/max limits. The minimum wins over a smaller maximum, and a size
// never goes below 0.

#include "core/model/Node.h"

#include <optional>

namespace pelto {

/// `x` lowered to `max` when set and smaller, then raised to `min` when set and not smaller, then 0
/// when not positive.
[[nodiscard]] inline double clampedLength(double x, std::optional<double> min, std::optional<double> max) {
    if (max && *max < x)
        x = *max;
    if (min && *min >= x)
        x = *min;
    return x > 0 ? x : 0;
}

[[nodiscard]] inline double clampedWidth(const Node& node, double x) {
    return clampedLength(x, node.minWidth, node.maxWidth);
}

[[nodiscard]] inline double clampedHeight(const Node& node, double x) {
    return clampedLength(x, node.minHeight, node.maxHeight);
}

} // namespace pelto
