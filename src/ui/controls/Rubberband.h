#pragma once

// The resistance of a value dragged past the ends of its range: it leaves the range with slope 0.55
// and approaches, but never reaches, `limit` beyond it. Side panels stretch this way when their
// edge is dragged past their width limits.

#include <algorithm>

namespace pelto::Rubberband {

inline constexpr double resistance = 0.55;

/// Where `x` shows after resistance beyond `lo`...`hi`; `limit` must be positive.
[[nodiscard]] inline double value(double x, double lo, double hi, double limit) {
    if (x > hi) {
        return hi + limit * (1 - 1 / ((x - hi) * resistance / limit + 1));
    }
    if (x < lo) {
        return lo - limit * (1 - 1 / ((lo - x) * resistance / limit + 1));
    }
    return x;
}

/// `x` clamped to `lo`...`hi`, the lower end first.
[[nodiscard]] inline double settled(double x, double lo, double hi) {
    if (x <= lo) {
        return lo;
    }
    return std::min(x, hi);
}

} // namespace pelto::Rubberband
