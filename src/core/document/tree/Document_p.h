#pragma once

// Helpers shared by the document's source files; not for use outside them.

#include "core/model/Geometry.h"

#include <algorithm>

namespace pelto::detail {

/// The union of two rectangles, where the null rectangle adds nothing.
inline Rect unitedRect(const Rect& a, const Rect& b) {
    if (a.isNull())
        return b;
    if (b.isNull())
        return a;
    const double minX = std::min(a.minX(), b.minX());
    const double minY = std::min(a.minY(), b.minY());
    const double maxX = std::max(a.maxX(), b.maxX());
    const double maxY = std::max(a.maxY(), b.maxY());
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

} // namespace pelto::detail
