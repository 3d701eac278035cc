#include "render/paint/GradientStore.h"

#include "render/cache/KeyText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelto::GradientStore {

namespace {

bool hasNaNPosition(std::span<const GradientStop> stops) {
    return std::any_of(stops.begin(), stops.end(),
                       [](const GradientStop& s) { return std::isnan(s.position); });
}

// Callers have refused NaN positions first: the ordering below is only strict without them.
std::vector<GradientStop> sorted(std::span<const GradientStop> stops) {
    std::vector<GradientStop> result(stops.begin(), stops.end());
    std::stable_sort(result.begin(), result.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    return result;
}

// A component in 0...1 (NaN, as from infinite stop colours, counts as 0).
double unit(double value) {
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

std::uint32_t premultiplied(const RGBA& color) {
    const double alpha = unit(color.a);
    auto byte = [&](double component) {
        return static_cast<std::uint32_t>(std::round(component * alpha * 255));
    };
    return packARGB(static_cast<std::uint32_t>(std::round(alpha * 255)), byte(unit(color.r)),
                    byte(unit(color.g)), byte(unit(color.b)));
}

RGBA mix(const RGBA& from, const RGBA& to, double f) {
    return {from.r + (to.r - from.r) * f, from.g + (to.g - from.g) * f, from.b + (to.b - from.b) * f,
            from.a + (to.a - from.a) * f};
}

} // namespace

std::string key(std::span<const GradientStop> stops) {
    std::string text;
    for (const auto& stop : stops) {
        appendKeyNumber(text, stop.position);
        text += ':';
        appendKeyNumber(text, stop.color.r);
        text += ',';
        appendKeyNumber(text, stop.color.g);
        text += ',';
        appendKeyNumber(text, stop.color.b);
        text += ',';
        appendKeyNumber(text, stop.color.a);
        text += ';';
    }
    return text;
}

// Never destroyed: drawing threads may still read them while the process ends.
GenCache<std::string, GradientPtr>& gradients() {
    static auto* cache = new GenCache<std::string, GradientPtr>(2000);
    return *cache;
}

GenCache<std::string, BitmapPtr>& bitmaps() {
    static auto* cache = new GenCache<std::string, BitmapPtr>(64);
    return *cache;
}

GradientPtr gradient(std::span<const GradientStop> stops) {
    if (stops.empty() || hasNaNPosition(stops))
        return nullptr;
    const std::string stopKey = key(stops);
    if (auto hit = gradients().get(stopKey))
        return *hit;
    auto result = std::make_shared<Gradient>();
    for (const auto& stop : sorted(stops))
        result->stops.push_back({std::clamp(stop.position, 0.0, 1.0), stop.color});
    gradients().set(stopKey, result, 1);
    return result;
}

std::vector<std::uint32_t> lookup(std::span<const GradientStop> stops, int n) {
    std::vector<std::uint32_t> table(static_cast<std::size_t>(std::max(n, 0)), 0);
    if (stops.empty() || n < 2 || hasNaNPosition(stops))
        return table;
    const auto ordered = sorted(stops);
    const GradientStop& first = ordered.front();
    const GradientStop& last = ordered.back();
    std::size_t j = 0; // the pair (j, j + 1) used for the previous sample; samples only grow
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / double(n - 1);
        RGBA color;
        if (t <= first.position)
            color = first.color;
        else if (t >= last.position)
            color = last.color;
        else {
            while (!(ordered[j].position < t && t <= ordered[j + 1].position))
                ++j;
            const double span = ordered[j + 1].position - ordered[j].position;
            if (span > 1e-9) {
                double f = (t - ordered[j].position) / span;
                if (std::isnan(f)) // a first stop at -inf: every sample lies at the far end of the pair
                    f = 1;
                color = mix(ordered[j].color, ordered[j + 1].color, f);
            } else
                color = ordered[j + 1].color;
        }
        table[static_cast<std::size_t>(i)] = premultiplied(color);
    }
    return table;
}

BitmapPtr bitmap(PaintKind kind, std::span<const GradientStop> stops) {
    if (hasNaNPosition(stops))
        return nullptr;
    std::string bitmapKey(toString(kind));
    bitmapKey += '|';
    bitmapKey += key(stops);
    if (auto hit = bitmaps().get(bitmapKey))
        return *hit;

    const auto table = lookup(stops, tableSize);
    auto result = Bitmap::create(bitmapSide, bitmapSide);
    if (!result)
        return nullptr;
    const bool angular = kind == PaintKind::angularGradient;
    constexpr double half = bitmapSide / 2.0;
    for (int i = 0; i < bitmapSide; ++i) {
        std::uint32_t* row = result->row32(i);
        const double y = (i + 0.5 - half) / half;
        for (int j = 0; j < bitmapSide; ++j) {
            const double x = (j + 0.5 - half) / half;
            double t;
            if (angular) {
                t = std::atan2(y, x) / (2 * std::numbers::pi);
                if (t < 0)
                    t += 1;
            } else
                t = std::min(std::abs(x) + std::abs(y), 1.0);
            const int index = std::clamp(static_cast<int>(t * (tableSize - 1)), 0, tableSize - 1);
            row[j] = table[static_cast<std::size_t>(index)];
        }
    }
    bitmaps().set(bitmapKey, result, 1);
    return result;
}

} // namespace pelto::GradientStore
