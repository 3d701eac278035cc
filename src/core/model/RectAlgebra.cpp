#include "core/model/RectAlgebra.h"

namespace pelto::RectAlgebra {

Rect integral(const Rect& r) {
    if (r.isNull() || r.isInfinite())
        return r;
    return fromEdges(std::floor(r.minX()), std::floor(r.minY()), std::ceil(r.maxX()), std::ceil(r.maxY()));
}

} // namespace pelto::RectAlgebra
