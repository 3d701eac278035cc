#pragma once

// The picture of a pane of thick glass over a backdrop: inside the pane the frosted (blurred)
// backdrop, saturated and tinted; towards the rim the sharp backdrop bent outwards along the edge's
// normal, red and blue bent by different amounts, with a highlight on the edges facing the light and
// a shade on those facing away.
//
// All lengths are in pixels of the bitmaps given. Rows run from the top; angles turn from +x towards
// +y (clockwise on screen), so a light angle of -45 degrees lights the top-right edges.

#include "core/model/Color.h"
#include "core/model/Effect.h"
#include "render/image/Bitmap.h"

#include <cstdint>
#include <span>

namespace pelto::LiquidGlass {

/// The settings of one glass render.
struct Params {
    /// Thickness of the bevel: how far inside the edge the rim reaches.
    double depth = 0;
    /// How far the backdrop is displaced at the very edge, as a fraction of `depth` (0...1).
    double refraction = 0;
    /// How much further red and how much less far blue are displaced than green (0...1).
    double dispersion = 0;
    /// Direction of the light, in degrees.
    double angle = 0;
    /// Strength of highlights and shading (0...1).
    double intensity = 0;
    GlassStyle style = GlassStyle::regular;
    /// Laid over the glass; its alpha is the tint's strength.
    RGBA tint{0, 0, 0, 0};
    /// Softness of the rim highlight.
    double rimWidth = 0;

    bool operator==(const Params&) const = default;
};

/// The glass over `backdrop` (sharp) and `frosted` (the same backdrop blurred), both argb32 of
/// `width` × `height` pixels. `mask` holds `width` × `height` coverage bytes, row after row without
/// padding: the pane's shape. The result is premultiplied argb32 whose alpha is the mask: outside the
/// shape it is transparent. Nothing when a side is below 3 or above 16384, when the mask's length or
/// either bitmap's format or size does not match, or when memory runs out.
[[nodiscard]] BitmapPtr render(const Bitmap& backdrop, const Bitmap& frosted,
                               std::span<const std::uint8_t> mask, int width, int height,
                               const Params& params);

} // namespace pelto::LiquidGlass
