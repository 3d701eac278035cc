#pragma once

// Bitmap blurs for layer blurs, background blurs and glass: a Gaussian-like blur made of three box
// filters, and a progressive blur whose strength grows along a line.

#include "core/model/Geometry.h"
#include "render/image/Bitmap.h"

namespace pelto::Blur {

/// What lies beyond a bitmap's edges while blurring.
enum class Edges {
    transparent, ///< transparent black (0, 0, 0, 0): a blurred opaque image fades out at its borders
    extend,      ///< the edge pixels repeated: borders keep their colour and opacity
};

/// Kernels are capped at this width. A kernel this wide already spans twice the largest bitmap the
/// renderer makes, and the cap keeps the box sums within 64 bits whatever sigma a document holds.
inline constexpr int maxKernel = 65535;

/// The odd box width that three passes use to stand in for a Gaussian of `sigma` pixels, or 0 when
/// the blur would leave the pixels as they are (sigma ≤ 0.3, not a number, or a box under 2).
[[nodiscard]] int kernelSize(double sigma) noexcept;

/// Blurs `pixels` in place with three box passes of `kernelSize(sigma)` in both directions. Each
/// byte channel is filtered on its own, so premultiplied argb32 stays premultiplied and a8 works
/// alike. Does nothing for a small sigma, an empty buffer or when the scratch bitmap cannot be had.
void apply(PixelBuffer pixels, double sigma, Edges edges);

/// A blur that grows from `startSigma` at `from` to `endSigma` at `to` (pixel coordinates, y down):
/// five copies blurred at evenly spaced sigmas are cross-faded in four linear ramps, each a quarter
/// of the way from `from` to `to`. Before `from` the image is blurred at startSigma, past `to` at
/// endSigma. When the two points coincide there is no direction to ramp along, and the whole image
/// takes endSigma. Nothing when the image is not argb32, a side lies outside 1...16384 or memory
/// runs out.
[[nodiscard]] BitmapPtr progressive(const Bitmap& image, Point from, Point to, double startSigma,
                                    double endSigma, Edges edges);

} // namespace pelto::Blur
