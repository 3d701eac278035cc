#include "render/paint/ShaderPreview.h"

#include "render/paint/ShaderRaster.h"

namespace pelto::ShaderPreview {

BitmapPtr image(const ShaderSettings& settings, Size size, double scale) {
    return ShaderRaster::image(settings, size, Rect{{0, 0}, size}, scale, 0);
}

} // namespace pelto::ShaderPreview
