#include "render/geometry/TextShapeHook.h"

#include "render/text/TextLayout.h"

namespace pelto::Geometry {

Path textOutlines(const TextData& text, Size box) {
    return TextLayout::outlines(text, box);
}

} // namespace pelto::Geometry
