#pragma once

// The seven adjustments of an image paint, as our own pixel code. They run in this order, each only
// when its inputs are not neutral, on straight (un-premultiplied) sRGB-encoded values without clamping
// in between:
//
// - exposure: every channel times 2^(2 × exposure);
// - contrast and saturation (together): with luma = 0.2125 r + 0.7154 g + 0.0721 b, each channel
//   becomes luma + (c − luma) × max(saturation + 1, 0), then (c − 0.5) × (contrast × 0.5 + 1) + 0.5;
// - temperature and tint (together): an approximation of adapting white from 6500 K to a target of
//   6500 − 3000 × temperature kelvin and a tint of 100 × tint: in linear light, red gains and blue
//   loses as the target warms (gains exponential in the change of reciprocal temperature), and green
//   loses as tint grows (toward magenta). Positive temperature warms, positive tint turns magenta;
// - highlights and shadows (together): an approximation on luma L: shadows s = clamp(shadows, −1, 1)
//   lift or deepen the darks, L + s·L·(1 − L)²; highlights h = clamp(highlights + 1, 0, 1) − 1 (so only
//   negative values act) pull the brights down, L + 0.4·h·L²; each channel is scaled by the new luma
//   over the old.
//
// Each approximation is the identity at its neutral values and monotone in its inputs: raising
// temperature never lowers red nor raises blue, raising tint never raises green, raising shadows or
// highlights never darkens. Results are clamped to 0...1 and premultiplied again.

#include "core/model/Paint.h"
#include "render/image/Bitmap.h"

namespace pelto {

/// The adjusted copy of an argb32 bitmap; nothing when memory runs out or the bitmap is not argb32.
[[nodiscard]] std::shared_ptr<Bitmap> adjustedPixels(const Bitmap& image, const ImageFilters& filters);

} // namespace pelto
