#pragma once

// A ruler guide of a frame-like layer.

#include "core/coding/CompiledCoder.h"

#include <array>
#include <string_view>

namespace pelto {

/// `x`: a vertical line at an x coordinate; `y`: a horizontal line at a y coordinate.
enum class GuideAxis { x, y };

template <> struct EnumNames<GuideAxis> {
    static constexpr std::string_view typeName = "GuideAxis";
    static constexpr std::array<std::string_view, 2> names{"x", "y"};
};

struct Guide {
    GuideAxis axis = GuideAxis::x;
    /// Points from the left (`x`) or top (`y`) edge of the bounds of the layer holding the guide.
    double offset = 0;

    bool operator==(const Guide&) const = default;
    static Guide schemaDefault() { return {}; }
    template <class Self = Guide> static constexpr auto codingFields() {
        return std::tuple{field("axis", &Self::axis), field("offset", &Self::offset)};
    }
};
template <> struct Coder<Guide> : CompiledCoder<Guide> {};
extern template struct CompiledCoder<Guide>;

} // namespace pelto
