#include "core/model/MoodboardColors.h"

#include "core/model/MoodboardFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pelto {
namespace {

// sRGB transfer function (IEC 61966-2-1) per 8-bit level, so that analysing an image needs no
// power function per pixel. Built once; function-local statics are safe under concurrent first use.
const std::array<double, 256>& linearTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double x = static_cast<double>(i) / 255;
            t[i] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

} // namespace

double MoodboardColors::lightnessOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const auto& linear = linearTable();
    const double y = 0.2126 * linear[r] + 0.7152 * linear[g] + 0.0722 * linear[b];
    const double f = y > 0.008856451679035631 ? std::cbrt(y) : (y * 903.2962962962963 + 16) / 116;
    return (116 * f - 16) / 100;
}

std::optional<MoodboardColors> MoodboardColors::analyze(std::span<const std::uint8_t> rgba) {
    constexpr std::size_t hueCount = EnumNames<MoodboardHue>::names.size();
    std::array<std::size_t, hueCount> counts{};
    std::array<RGBA, hueCount> sums{};
    double lightnessSum = 0;
    std::size_t counted = 0;

    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (rgba[i + 3] < 128)
            continue;
        const double r = rgba[i] / 255.0;
        const double g = rgba[i + 1] / 255.0;
        const double b = rgba[i + 2] / 255.0;
        const auto hue = static_cast<std::size_t>(moodboardHueOf(r, g, b));
        ++counts[hue];
        sums[hue].r += r;
        sums[hue].g += g;
        sums[hue].b += b;
        lightnessSum += lightnessOf(rgba[i], rgba[i + 1], rgba[i + 2]);
        ++counted;
    }
    if (counted == 0)
        return std::nullopt;

    MoodboardColors colors;
    const auto n = static_cast<double>(counted);
    for (std::size_t hue = 0; hue < hueCount; ++hue) {
        if (counts[hue] == 0)
            continue;
        const auto k = static_cast<double>(counts[hue]);
        colors.swatches.push_back(
            MoodboardSwatch{static_cast<MoodboardHue>(hue), k / n,
                            RGBA{sums[hue].r / k, sums[hue].g / k, sums[hue].b / k, 1}});
    }
    // Built in hue order, so a stable sort leaves equal shares in hue order.
    std::stable_sort(colors.swatches.begin(), colors.swatches.end(),
                     [](const MoodboardSwatch& a, const MoodboardSwatch& b) { return a.share > b.share; });
    const auto firstSmall = std::find_if(colors.swatches.begin() + 1, colors.swatches.end(),
                                         [](const MoodboardSwatch& s) { return s.share < minShare; });
    colors.swatches.erase(firstSmall, colors.swatches.end());
    colors.lightness = lightnessSum / n;
    return colors;
}

MoodboardHue MoodboardColors::leading() const {
    for (const MoodboardSwatch& s : swatches) {
        if (s.hue != MoodboardHue::neutral && s.share >= 0.25)
            return s.hue;
    }
    return swatches.empty() ? MoodboardHue::neutral : swatches.front().hue;
}

bool MoodboardColors::has(MoodboardHue hue) const {
    return std::any_of(swatches.begin(), swatches.end(),
                       [hue](const MoodboardSwatch& s) { return s.hue == hue; });
}

MoodboardTone MoodboardColors::tone() const {
    return lightness >= MoodboardFilter::lightFrom ? MoodboardTone::light : MoodboardTone::dark;
}

} // namespace pelto
