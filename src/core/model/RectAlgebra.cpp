#include "core/model/RectAlgebra.h"

namespace pelto::RectAlgebra {

Rect inset(const Rect& r, double dx, double dy) {
    if (r.isNull() || r.isInfinite())
        return r;
    const double w = r.width() - 2 * dx, h = r.height() - 2 * dy;
    if (w < 0 || h < 0)
        return Rect::null();
    return {{r.minX() + dx, r.minY() + dy}, {w, h}};
}

Rect grown(const Rect& r, double d) {
    return inset(r, -d, -d);
}

Rect integral(const Rect& r) {
    if (r.isNull() || r.isInfinite())
        return r;
    return fromEdges(std::floor(r.minX()), std::floor(r.minY()), std::ceil(r.maxX()), std::ceil(r.maxY()));
}

} // namespace pelto::RectAlgebra
