#pragma once

// Shrinking premultiplied argb32 pixels by area averaging: each output pixel is the mean of the
// source area it covers, fractional edges weighted by how much of them it covers.

#include "render/image/Bitmap.h"

#include <cstdint>

namespace pelto {

/// `width` × `height` argb32 pixels at `data` (rows `stride` bytes apart) shrunk to `outWidth` ×
/// `outHeight`, each no larger than the source's. Nothing when a size is not positive, the output
/// would be larger, or memory runs out. `opaque` is passed on to the result.
[[nodiscard]] std::shared_ptr<Bitmap> shrunk(const std::uint8_t* data, int width, int height, int stride,
                                             int outWidth, int outHeight, bool opaque);

} // namespace pelto
