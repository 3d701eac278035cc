#include "core/model/MoodboardShape.h"

namespace pelto {

MoodboardShape moodboardShapeOf(Size size) {
    if (!(size.width > 0 && size.height > 0))
        return MoodboardShape::square;
    const double q = size.width / size.height;
    if (q > 1.1)
        return MoodboardShape::landscape;
    if (q < 0.9090909090909091)
        return MoodboardShape::portrait;
    return MoodboardShape::square;
}

} // namespace pelto
