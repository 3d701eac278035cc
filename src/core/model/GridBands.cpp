#include "core/model/GridBands.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelto {

double BandWindow::meanAlpha(double alpha) const {
    const double whole = std::floor(layers);
    const double part = layers - whole;
    const double clear = 1 - std::clamp(alpha, 0.0, 1.0);
    const double under = 1 - std::pow(clear, whole);
    const double over = 1 - std::pow(clear, whole + 1);
    return (1 - part) * under + part * over;
}

std::optional<GridBands> GridBands::of(const LayoutGrid& grid, Size size) {
    if (grid.pattern == LayoutGridPattern::grid)
        return std::nullopt;
    const bool columns = grid.pattern == LayoutGridPattern::columns;
    const double extent = columns ? size.width : size.height;
    const std::int64_t items = grid.count < 2 ? 1 : grid.count;
    const double n = static_cast<double>(items);
    const double gaps = grid.gutter * (n - 1);
    const bool stretch = grid.alignment == LayoutGridAlignment::stretch;
    const double track = stretch ? (extent - 2 * grid.offset - gaps) / n : grid.sectionSize;
    const double total = grid.sectionSize * n + gaps;
    if (!(track > 0) || !((stretch ? extent - 2 * grid.offset : total) > 0))
        return std::nullopt;
    double start = grid.offset;
    if (grid.alignment == LayoutGridAlignment::center)
        start = (extent - total) / 2;
    else if (grid.alignment == LayoutGridAlignment::max)
        start = extent - grid.offset - total;
    const GridBands out{start, track, track + grid.gutter, items};
    if (!std::isfinite(out.start) || !std::isfinite(out.track) || !std::isfinite(out.step))
        return std::nullopt;
    return out;
}

BandWindow GridBands::window(double low, double high, double pixel) const {
    BandWindow out;
    if (!(high >= low) || count < 1)
        return out;
    const double last = static_cast<double>(count - 1);
    const auto merged = [&] {
        const double reach = step * last;
        out.merged = true;
        out.from = std::max(low, start + std::min(reach, 0.0));
        out.to = std::min(high, start + track + std::max(reach, 0.0));
        out.layers = step == 0 ? last + 1 : std::min(last + 1, track / std::abs(step));
        return out;
    };
    // Bands closer than a pixel cannot be told apart: one span with their mean coverage.
    if (step == 0 || !(std::abs(step) >= pixel))
        return merged();
    // Band j covers [start + j step, start + j step + track]; the indices are widened by one each
    // way so that rounding never loses a band at the edge.
    double first = (low - start - track) / step;
    double end = (high - start) / step;
    if (step < 0)
        std::swap(first, end);
    first = std::max(std::floor(first) - 1, 0.0);
    end = std::min(std::ceil(end) + 1, last);
    if (!(first <= end))
        return out;
    // Bands far longer than their step pile up over the stretch from far outside it; past a few per
    // pixel they are drawn as their mean too.
    if (end - first > 2 * (high - low) / pixel + 64)
        return merged();
    out.first = static_cast<std::int64_t>(first);
    out.last = static_cast<std::int64_t>(end);
    return out;
}

} // namespace pelto
