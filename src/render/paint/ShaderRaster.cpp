#include "render/paint/ShaderRaster.h"

#include "base/ParallelFor.h"
#include "base/Hashing.h"
#include "render/cache/GenCache.h"
#include "render/paint/ShaderRaster_p.h"

#include <cmath>
#include <optional>

namespace pelto::ShaderRaster {

namespace {

/// The largest side of a shader image, in pixels.
constexpr double maxSide = 8192;

/// Phases wrap at this many units, so long animations keep single-precision resolution.
constexpr double phasePeriod = 100000;

struct ShaderKey {
    ShaderSettings settings;
    double phase = 0;
    Size size;
    Rect rect;
    double scale = 0;

    bool operator==(const ShaderKey&) const = default;
};

struct ShaderKeyHash {
    std::size_t operator()(const ShaderKey& key) const noexcept {
        const std::size_t rest =
            hashDoubles({key.phase, key.size.width, key.size.height, key.rect.origin.x, key.rect.origin.y,
                         key.rect.size.width, key.rect.size.height, key.scale});
        return std::hash<ShaderSettings>{}(key.settings) * 1099511628211u ^ rest;
    }
};

/// A cached still shader; its cost is width × height × 4 bytes.
struct ShaderImage {
    BitmapPtr image;
};

// Never destroyed: drawing threads may still read it while the process ends.
GenCache<ShaderKey, ShaderImage, ShaderKeyHash>& shaderImages() {
    static auto* cache = new GenCache<ShaderKey, ShaderImage, ShaderKeyHash>(64 * 1024 * 1024);
    return *cache;
}

struct PixelSize {
    int width = 0;
    int height = 0;
};

/// The pixel size of the image, or nothing when the inputs describe no drawable image.
std::optional<PixelSize> pixelSize(Size size, Rect rect, double scale) {
    // Written so that not a number fails every test.
    if (!(size.width > 0 && size.height > 0) || rect.isNull() || !(rect.width() > 0 && rect.height() > 0) ||
        !(scale > 0))
        return std::nullopt;
    const double w = std::round(scale * rect.width());
    const double h = std::round(scale * rect.height());
    if (!(w >= 1 && w <= maxSide && h >= 1 && h <= maxSide))
        return std::nullopt;
    return PixelSize{static_cast<int>(w), static_cast<int>(h)};
}

} // namespace

BitmapPtr render(const ShaderSettings& settings, Size size, Rect rect, double scale, double phase,
                 int rowsPerBand) {
    const auto pixels = pixelSize(size, rect, scale);
    if (!pixels)
        return nullptr;
    auto bitmap = Bitmap::create(pixels->width, pixels->height);
    if (!bitmap)
        return nullptr;
    const Program shader = program(settings, size, static_cast<float>(1 / scale),
                                   static_cast<float>(std::fmod(phase, phasePeriod)));
    // Fine dither dots are supersampled: below 16 device pixels a dot would alias.
    const Sampling sampling =
        settings.kind == ShaderKind::dithering && scale * parameterValue(settings, "size") < 16
            ? Sampling::fourPoints
            : Sampling::centre;
    const SampleGrid grid{rect.minX(), rect.minY(), rect.width() / pixels->width,
                          rect.height() / pixels->height};
    const int rows = std::max(rowsPerBand, 1);
    const int height = pixels->height;
    const auto bands = static_cast<std::size_t>((height + rows - 1) / rows);
    parallelFor(bands, [&](std::size_t band) {
        const int first = static_cast<int>(band) * rows;
        fillRows(shader, *bitmap, first, std::min(first + rows, height), grid, sampling);
    });
    return bitmap;
}

BitmapPtr image(const ShaderSettings& settings, Size size, Rect rect, double scale, double time) {
    const auto pixels = pixelSize(size, rect, scale);
    if (!pixels)
        return nullptr;
    const double phase = time * parameterValue(settings, "speed");
    const bool still = phase == 0;
    if (still) {
        if (auto hit = shaderImages().get({settings, 0, size, rect, scale}))
            return hit->image;
    }
    BitmapPtr result = render(settings, size, rect, scale, phase, bandRows);
    if (result && still) {
        const std::int64_t cost = std::int64_t{pixels->width} * 4 * pixels->height;
        shaderImages().set({settings, 0, size, rect, scale}, ShaderImage{result}, cost);
    }
    return result;
}

std::vector<float> bayer(int n) {
    if (n < 1 || n > 256)
        return {};
    std::vector<int> matrix{0};
    int m = 1;
    while (m < n) {
        std::vector<int> next(static_cast<std::size_t>(4 * m * m));
        const int side = 2 * m;
        for (int row = 0; row < m; ++row) {
            for (int col = 0; col < m; ++col) {
                const int quarter = 4 * matrix[static_cast<std::size_t>(row * m + col)];
                next[static_cast<std::size_t>(row * side + col)] = quarter;
                next[static_cast<std::size_t>(row * side + col + m)] = quarter + 2;
                next[static_cast<std::size_t>((row + m) * side + col)] = quarter + 3;
                next[static_cast<std::size_t>((row + m) * side + col + m)] = quarter + 1;
            }
        }
        matrix = std::move(next);
        m = side;
    }
    const auto cells = static_cast<float>(n * n);
    std::vector<float> thresholds;
    thresholds.reserve(matrix.size());
    for (int entry : matrix)
        thresholds.push_back((static_cast<float>(entry) + 0.5f) / cells);
    return thresholds;
}

} // namespace pelto::ShaderRaster
