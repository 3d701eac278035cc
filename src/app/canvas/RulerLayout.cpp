#include "app/canvas/RulerLayout.h"

#include "app/canvas/CanvasOverlay.h"

#include <cmath>
#include <limits>

namespace pelto::Ruler {

double step(double zoom, double minPoints) {
    for (int k = -3; k <= 7; ++k) {
        const double scale = std::pow(10.0, k);
        for (const double m : {1.0, 2.0, 5.0}) {
            const double c = m * scale;
            if (zoom * c >= minPoints) {
                return c;
            }
        }
    }
    return 100000000;
}

RulerDrawing layout(const RulerInputs& in, const OverlayFonts& fonts) {
    RulerDrawing out;
    const double z = in.zoom;
    const double o = in.origin;
    const double s = in.start;
    const double r = in.rulerOrigin;
    const double K = in.thickness;
    if (!(z > 0) || !std::isfinite(z) || !std::isfinite(o) || !std::isfinite(r) || !std::isfinite(s)) {
        return out;
    }
    const auto at = [&](double page) { return z * (page - o) - s; };

    std::vector<std::pair<double, double>> reserved;
    if (in.selection) {
        const auto [lo, hi] = *in.selection;
        out.band = std::pair{at(lo), at(hi)};
        for (const double edge : {lo, hi}) {
            const std::string text = CanvasOverlay::format(edge - r);
            const double hw = fonts.width(text, OverlayFont::microNumericStrong) / 2;
            const double q = at(edge);
            reserved.emplace_back(q - hw - 4, q + hw + 4);
            out.edges.push_back({text, q});
        }
    }

    const double S = step(z, 56);
    const double m = z * S >= 100 ? S / 10 : S / 5;
    out.step = S;
    out.minorStep = m;
    const double E0 = o + s / z - r;
    const double E1 = E0 + in.length / z;

    // Counting in whole steps rather than adding keeps long rulers free of accumulated error.
    // Far from the origin a step may vanish in rounding: stop when the value no longer moves.
    const double firstMinor = std::floor(E0 / m);
    double previous = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < maxMarks; ++i) {
        const double t = m * (firstMinor + static_cast<double>(i));
        if (t > E1 || t <= previous) {
            break;
        }
        previous = t;
        const bool major = std::fabs(t / S - std::round(t / S)) < 0.000001;
        out.ticks.push_back({std::round(z * (r + t - o) - s), (major ? 0.45 : 0.2) * K, major});
    }

    const double firstMajor = std::floor(E0 / S);
    previous = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < maxMarks; ++i) {
        const double t = S * (firstMajor + static_cast<double>(i));
        if (t > E1 || t <= previous) {
            break;
        }
        previous = t;
        std::string text = CanvasOverlay::format(t);
        const double tw = fonts.width(text, OverlayFont::microNumeric);
        const double q = z * (r + t - o) - s;
        const double from = in.vertical ? q - 4 - tw : q + 1;
        const double to = in.vertical ? q - 1 : q + 4 + tw;
        bool collides = false;
        for (const auto& [lo, hi] : reserved) {
            collides = collides || (from <= hi && to >= lo); // touching ends count
        }
        if (!collides) {
            out.numbers.push_back({std::move(text), q});
        }
    }
    return out;
}

} // namespace pelto::Ruler
