#include "render/image/ImageAdjustments.h"

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

// Reciprocal-temperature change (in mired) from 6500 K to 3500 K, and the log2 gains of red and blue
// across it, matched to the white of a 3500 K black body against a 6500 K one in linear sRGB.
constexpr double referenceMired = 1e6 / 3500 - 1e6 / 6500;
constexpr double redStops = 0.78, blueStops = -1.18;
// Green's log2 gain per 100 units of target tint.
constexpr double greenStopsPerTint = -0.6;

double toLinear(double c) {
    const double a = std::abs(c);
    const double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return std::copysign(l, c);
}

double toEncoded(double l) {
    const double a = std::abs(l);
    const double c = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
    return std::copysign(c, l);
}

double luma(const double rgb[3]) {
    return 0.2125 * rgb[0] + 0.7154 * rgb[1] + 0.0721 * rgb[2];
}

struct Plan {
    bool exposure = false, colorControls = false, temperatureTint = false, highlightShadow = false;
    double exposureGain = 1, contrast = 1, saturation = 1;
    double gains[3] = {1, 1, 1};
    double highlight = 0, shadow = 0; // h − 1 (≤ 0) and s
};

Plan plan(const ImageFilters& f) {
    Plan p;
    p.exposure = f.exposure != 0;
    p.exposureGain = std::exp2(2 * f.exposure);
    p.colorControls = f.contrast != 0 || f.saturation != 0;
    p.contrast = f.contrast * 0.5 + 1;
    p.saturation = std::max(f.saturation + 1, 0.0);
    p.temperatureTint = f.temperature != 0 || f.tint != 0;
    const double kelvin = std::clamp(6500 - 3000 * f.temperature, 1000.0, 40000.0);
    const double warming = (1e6 / kelvin - 1e6 / 6500) / referenceMired;
    p.gains[0] = std::exp2(redStops * warming);
    p.gains[1] = std::exp2(greenStopsPerTint * std::clamp(f.tint, -10.0, 10.0));
    p.gains[2] = std::exp2(blueStops * warming);
    p.highlightShadow = f.highlights != 0 || f.shadows != 0;
    p.highlight = std::clamp(f.highlights + 1, 0.0, 1.0) - 1;
    p.shadow = std::clamp(f.shadows, -1.0, 1.0);
    // NaN inputs read as neutral rather than spreading NaN into the pixels.
    for (double* v : {&p.exposureGain, &p.contrast, &p.saturation, &p.gains[0], &p.gains[1], &p.gains[2],
                      &p.highlight, &p.shadow})
        if (std::isnan(*v))
            *v = v == &p.highlight || v == &p.shadow ? 0 : 1;
    return p;
}

void adjust(const Plan& p, double rgb[3]) {
    if (p.exposure)
        for (int c = 0; c < 3; ++c)
            rgb[c] *= p.exposureGain;
    if (p.colorControls) {
        const double y = luma(rgb);
        for (int c = 0; c < 3; ++c)
            rgb[c] = ((y + (rgb[c] - y) * p.saturation) - 0.5) * p.contrast + 0.5;
    }
    if (p.temperatureTint)
        for (int c = 0; c < 3; ++c)
            rgb[c] = toEncoded(toLinear(rgb[c]) * p.gains[c]);
    if (p.highlightShadow) {
        double clamped[3];
        for (int c = 0; c < 3; ++c)
            clamped[c] = std::clamp(rgb[c], 0.0, 1.0);
        const double l = luma(clamped);
        if (l > 0) {
            double target = l + p.shadow * l * (1 - l) * (1 - l);
            target += 0.4 * p.highlight * target * target;
            const double ratio = target / l;
            for (int c = 0; c < 3; ++c)
                rgb[c] *= ratio;
        }
    }
}

} // namespace

std::shared_ptr<Bitmap> adjustedPixels(const Bitmap& image, const ImageFilters& filters) {
    if (image.format() != PixelFormat::argb32)
        return nullptr;
    auto result = Bitmap::create(image.width(), image.height(), PixelFormat::argb32, image.opaque());
    if (!result)
        return nullptr;
    const Plan p = plan(filters);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint32_t* in = image.row32(y);
        std::uint32_t* out = result->row32(y);
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t pixel = in[x], a = pixel >> 24;
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            double rgb[3] = {double((pixel >> 16) & 0xFF) / a, double((pixel >> 8) & 0xFF) / a,
                             double(pixel & 0xFF) / a};
            adjust(p, rgb);
            std::uint32_t bytes[3];
            for (int c = 0; c < 3; ++c) {
                const double v = std::isnan(rgb[c]) ? 0 : std::clamp(rgb[c], 0.0, 1.0);
                bytes[c] = static_cast<std::uint32_t>(std::lround(v * a));
            }
            out[x] = packARGB(a, bytes[0], bytes[1], bytes[2]);
        }
    }
    return result;
}

} // namespace pelto
