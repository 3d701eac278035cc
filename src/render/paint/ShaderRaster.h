#pragma once

// Procedural shader fills drawn on the processor. A shader effect's settings become a program, a
// colour function of a point in the layer's own coordinates (points, origin at the layer's top left);
// `image` evaluates it at the centre of every device pixel of a rectangle, in parallel bands of rows,
// into a premultiplied argb32 bitmap.
//
// The arithmetic is single precision in a fixed order (this module is built without contraction or
// fast-math), so equal settings give equal bytes in every build and every band split. Still images
// (phase 0) are cached by their full key; animated ones are drawn afresh every time.
//
// Every function may be called from any thread; a program is immutable once made.

#include "core/model/Geometry.h"
#include "core/model/ShaderSettings.h"
#include "render/image/Bitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pelto {

/// A colour in single precision with r, g and b already multiplied by a.
struct PColor {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    bool operator==(const PColor&) const = default;
};

namespace ShaderRaster {

/// The colour function of one shader with the constants it captured when made (premultiplied
/// colours, control points, blobs, the dither matrix). Cheap to copy; copies share the constants.
class Program {
public:
    struct Impl;

    explicit Program(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

    /// The colour at (x, y) in the layer's coordinates, in points.
    [[nodiscard]] PColor operator()(float x, float y) const;

    [[nodiscard]] const Impl& impl() const noexcept { return *impl_; }

private:
    std::shared_ptr<const Impl> impl_;
};

/// The shader over `rect` (layer coordinates) at `scale` device pixels per point and `time` seconds:
/// round(scale × width) × round(scale × height) pixels covering exactly the rectangle. Nothing when
/// the layer size is not positive, the rectangle is null or empty, the scale is not positive, a side
/// in pixels falls outside 1...8192, or memory runs out. Still images come from the cache when drawn
/// before.
[[nodiscard]] BitmapPtr image(const ShaderSettings& settings, Size size, Rect rect, double scale,
                              double time);

/// The program of the settings for a layer of `size`, where one device pixel measures `pixel` points,
/// at animation phase `phase` (time × speed). Parameters are read within their documented ranges
/// whatever the settings hold (not a number reads as the default), so no loop count or whole number
/// taken from a parameter can run away.
[[nodiscard]] Program program(const ShaderSettings& settings, Size size, float pixel, float phase);

/// The ordered-dither thresholds of side n (n is 2, 4 or 8 in use; another n from 1 to 256 gives the
/// matrix of the next power of two at or above it, scaled by n × n), row by row: (entry + 0.5) / n².
/// Empty for n outside 1...256.
[[nodiscard]] std::vector<float> bayer(int n);

/// One argb32 pixel of a premultiplied colour: alpha limited to 0...1, each colour component to
/// 0...alpha (not a number counts as 0), each rounded half up to 8 bits. So no colour byte ever
/// exceeds the alpha byte.
[[nodiscard]] inline std::uint32_t pack(PColor color) noexcept {
    // Written so that a NaN fails the first test and lands on the lower bound: converting a NaN to
    // an integer would be undefined.
    const auto limit = [](float v, float upper) { return v > 0.0f ? (v < upper ? v : upper) : 0.0f; };
    const float a = limit(color.a, 1.0f);
    const auto byte = [](float v) { return static_cast<std::uint32_t>(v * 255.0f + 0.5f); };
    return packARGB(byte(a), byte(limit(color.r, a)), byte(limit(color.g, a)), byte(limit(color.b, a)));
}

} // namespace ShaderRaster

} // namespace pelto
