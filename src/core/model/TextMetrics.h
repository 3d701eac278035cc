#pragma once

#include "core/model/Geometry.h"

namespace pelto {

/// What measuring a text gives: the size its lines take and the distance from the top of the box to
/// the first baseline, in points. A result of the text layout only; it is never stored.
struct TextMetrics {
    constexpr TextMetrics() = default;
    constexpr TextMetrics(Size size, double firstBaseline) : size(size), firstBaseline(firstBaseline) {}

    Size size;
    double firstBaseline = 0;

    bool operator==(const TextMetrics&) const = default;
};

} // namespace pelto
