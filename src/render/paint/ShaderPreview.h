#pragma once

// The small still pictures of shader effects shown in the styles panel.

#include "core/model/Geometry.h"
#include "core/model/ShaderSettings.h"
#include "render/image/Bitmap.h"

namespace pelto::ShaderPreview {

/// The settings drawn over the whole of `size` at `scale` device pixels per point, at time 0: still,
/// so served from the shader cache after the first draw. Nothing when the shader raster draws nothing
/// (an empty size, a scale that is not positive, a side beyond 8192 pixels).
[[nodiscard]] BitmapPtr image(const ShaderSettings& settings, Size size, double scale);

} // namespace pelto::ShaderPreview
