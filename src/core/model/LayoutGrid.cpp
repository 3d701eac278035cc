#include "core/model/LayoutGrid.h"

namespace pelto {

namespace {

// 0, s, 2s ... up to `length`, by repeated addition, at most `limit` values.
std::vector<double> squareLines(double s, double length, std::int64_t limit) {
    std::vector<double> out;
    double v = 0;
    while (static_cast<std::int64_t>(out.size()) < limit && v <= length) {
        out.push_back(v);
        v += s;
    }
    return out;
}

} // namespace

GridLines LayoutGrid::lines(Size size, std::int64_t limit) const {
    if (!visible)
        return {};
    if (pattern == LayoutGridPattern::grid) {
        if (sectionSize <= 0)
            return {};
        return {squareLines(sectionSize, size.width, limit), squareLines(sectionSize, size.height, limit)};
    }

    const std::int64_t items = count > 1 ? count : 1;
    const double n = static_cast<double>(items);
    const double length = pattern == LayoutGridPattern::columns ? size.width : size.height;
    const double g = gutter;
    const double o = offset;
    double item = 0;
    double total = 0;
    double start = 0;
    if (alignment == LayoutGridAlignment::stretch) {
        item = (length - 2 * o - g * (n - 1)) / n;
        total = length - 2 * o;
        start = o;
    } else {
        item = sectionSize;
        total = item * n + g * (n - 1);
        switch (alignment) {
        case LayoutGridAlignment::min:
            start = o;
            break;
        case LayoutGridAlignment::max:
            start = length - o - total;
            break;
        case LayoutGridAlignment::center:
        case LayoutGridAlignment::stretch:
            start = (length - total) / 2;
            break;
        }
    }
    if (item <= 0 || total <= 0)
        return {};

    std::vector<double> edges;
    edges.reserve(static_cast<std::size_t>(items) * 2);
    for (std::int64_t i = 0; i < items; ++i) {
        const double itemStart = start + (item + g) * static_cast<double>(i);
        edges.push_back(itemStart);
        edges.push_back(itemStart + item);
    }
    GridLines out;
    (pattern == LayoutGridPattern::columns ? out.x : out.y) = std::move(edges);
    return out;
}

} // namespace pelto
