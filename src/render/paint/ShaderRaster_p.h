#pragma once

// Internals of the shader raster shared by its two source files and its tests; not for other modules.

#include "render/paint/ShaderRaster.h"

#include <string_view>

namespace pelto::ShaderRaster {

/// Side of the bands of rows that `image` hands to its parallel loop.
inline constexpr int bandRows = 8;

/// Where a row of pixels samples the program: pixel (i, j) centres on
/// (minX + (j + 0.5) × stepX, minY + (i + 0.5) × stepY), in points.
struct SampleGrid {
    double minX = 0;
    double minY = 0;
    double stepX = 1;
    double stepY = 1;
};

/// How a pixel is sampled: at its centre, or as the mean of four points a quarter pixel from it
/// diagonally (fine dither dots, which would otherwise shimmer).
enum class Sampling { centre, fourPoints };

/// Parameter `key` of the settings' kind within the parameter's documented range: the stored value
/// clamped, the default when none is stored or the stored one is not a number.
[[nodiscard]] double parameterValue(const ShaderSettings& settings, std::string_view key);

/// Fills rows [firstRow, endRow) of an argb32 bitmap with the packed program colours.
void fillRows(const Program& program, Bitmap& bitmap, int firstRow, int endRow, const SampleGrid& grid,
              Sampling sampling);

/// What `image` draws, never cached: `phase` is time × speed, and the rows go to the parallel loop in
/// bands of `rowsPerBand` (at least 1).
[[nodiscard]] BitmapPtr render(const ShaderSettings& settings, Size size, Rect rect, double scale,
                               double phase, int rowsPerBand);

} // namespace pelto::ShaderRaster
