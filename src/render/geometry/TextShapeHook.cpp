#include "render/geometry/TextShapeHook.h"

namespace pelto::Geometry {

// The text layout supplies the glyph outlines; until it is linked in, text layers have no outline
// of their own and are drawn, hit and bounded by their box alone.
Path textOutlines(const TextData& /*text*/, Size /*box*/) {
    return {};
}

} // namespace pelto::Geometry
