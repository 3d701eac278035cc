#include "core/model/StrokeProps.h"

#include <algorithm>

namespace pelto {

namespace {

double smoothstep(double u) {
    return u * u * (3 - 2 * u);
}

double clamp01(double u) {
    if (u <= 0)
        return 0;
    return u > 1 ? 1 : u;
}

} // namespace

bool StrokeProps::isDashed() const {
    return std::any_of(dashes.begin(), dashes.end(), [](double length) { return length > 0; });
}

double StrokeProps::widthAt(double t) const {
    const double base = weight;
    if (!hasVariableWidth())
        return base;

    // Stable, so stops at the same position keep their stored order. Stored profiles are nearly
    // always in order already, and outlines ask for hundreds of widths: copy only when not.
    const auto byPosition = [](const WidthStop& l, const WidthStop& r) { return l.position < r.position; };
    std::vector<WidthStop> sorted;
    if (!std::is_sorted(widthProfile->begin(), widthProfile->end(), byPosition)) {
        sorted = *widthProfile;
        std::stable_sort(sorted.begin(), sorted.end(), byPosition);
    }
    const std::vector<WidthStop>& stops = sorted.empty() ? *widthProfile : sorted;

    // The tests run in this order: with a single stop only the two ramps occur, and a t equal to the
    // first position takes the leading ramp.
    const WidthStop& first = stops.front();
    if (t <= first.position) {
        if (first.position <= 0)
            return first.width;
        return base + (first.width - base) * smoothstep(clamp01(t / first.position));
    }
    const WidthStop& last = stops.back();
    if (t >= last.position) {
        if (last.position >= 1)
            return last.width;
        return last.width +
               (base - last.width) * smoothstep(clamp01((t - last.position) / (1 - last.position)));
    }
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const WidthStop& a = stops[i];
        const WidthStop& b = stops[i + 1];
        if (t <= b.position) {
            double d = b.position - a.position;
            if (d <= 1e-9)
                d = 1e-9;
            return a.width + (b.width - a.width) * smoothstep(clamp01((t - a.position) / d));
        }
    }
    // Unreachable for ordered numbers; a NaN position or t can fall through every comparison.
    return base;
}

} // namespace pelto
