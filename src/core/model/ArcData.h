#pragma once

// The sweep and hole of an ellipse layer, for arcs and rings.

#include "core/coding/CompiledCoder.h"

#include <cmath>
#include <numbers>

namespace pelto {

struct ArcData {
    /// Start angle in radians.
    double start = 0;
    /// End angle in radians.
    double end = 2 * std::numbers::pi;
    /// Radius of the inner hole as a fraction of the outer radius; 0 for no hole.
    double innerRatio = 0;

    /// A whole ellipse without a hole: no inner ratio and a sweep of one full turn (either way round).
    [[nodiscard]] bool isFullEllipse() const {
        return innerRatio == 0 && std::abs(std::abs(end - start) - 2 * std::numbers::pi) < 1e-6;
    }

    bool operator==(const ArcData&) const = default;
    static ArcData schemaDefault() { return {}; }
    template <class Self = ArcData> static constexpr auto codingFields() {
        return std::tuple{field("start", &Self::start), field("end", &Self::end),
                          field("innerRatio", &Self::innerRatio)};
    }
};
template <> struct Coder<ArcData> : CompiledCoder<ArcData> {};
extern template struct CompiledCoder<ArcData>;

} // namespace pelto
