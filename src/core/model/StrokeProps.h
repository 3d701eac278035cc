#pragma once

// The geometry of a layer's stroke, shared by every paint of its stroke list: thickness (one weight,
// per-side weights or a width profile along the path), placement, ends, corners and dashes. Nothing
// here is validated, sorted or clamped on write; the renderers decide how the values are drawn.

#include "core/coding/CompiledCoder.h"
#include "core/model/Color.h"
#include "core/model/OptionalBox.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace pelto {

enum class StrokeAlign { center, inside, outside };

template <> struct EnumNames<StrokeAlign> {
    static constexpr std::string_view typeName = "StrokeAlign";
    static constexpr std::array<std::string_view, 3> names{"center", "inside", "outside"};
};

enum class StrokeCap {
    none,
    round,
    square,
    lineArrow,
    triangleArrow,
    reversedTriangle,
    circleArrow,
    diamondArrow
};

template <> struct EnumNames<StrokeCap> {
    static constexpr std::string_view typeName = "StrokeCap";
    static constexpr std::array<std::string_view, 8> names{"none",        "round",         "square",
                                                           "lineArrow",   "triangleArrow", "reversedTriangle",
                                                           "circleArrow", "diamondArrow"};
};

enum class StrokeJoin { miter, bevel, round };

template <> struct EnumNames<StrokeJoin> {
    static constexpr std::string_view typeName = "StrokeJoin";
    static constexpr std::array<std::string_view, 3> names{"miter", "bevel", "round"};
};

/// One stop of a variable-width profile: the stroke is `width` points wide at `position` (0 at the
/// start of the path, 1 at its end).
struct WidthStop {
    double position = 0;
    double width = 0;

    bool operator==(const WidthStop&) const = default;
    static WidthStop schemaDefault() { return {}; }
    template <class Self = WidthStop> static constexpr auto codingFields() {
        return std::tuple{field("position", &Self::position), field("width", &Self::width)};
    }
};
template <> struct Coder<WidthStop> : CompiledCoder<WidthStop> {};
extern template struct CompiledCoder<WidthStop>;

struct StrokeProps {
    /// Width in points; also the base width a width profile starts from and returns to.
    double weight = 1;
    /// Per-side widths (top, right, bottom, left); when present, rectangle- and frame-like layers are
    /// stroked side by side with these instead of `weight`. Boxed, as the width profile: few layers
    /// have either, and every layer holds a stroke.
    OptionalBox<EdgeInsets4> sides;
    StrokeAlign align = StrokeAlign::inside;
    StrokeCap startCap = StrokeCap::none;
    StrokeCap endCap = StrokeCap::none;
    StrokeJoin join = StrokeJoin::miter;
    /// Ratio beyond which a miter corner is bevelled.
    double miterLimit = 4;
    /// Alternating dash and gap lengths in points, starting with a dash.
    std::vector<double> dashes;
    /// Variable width along the path, in stored (not necessarily sorted) order. An absent profile and
    /// an empty one both mean constant width but are distinct values: they compare and write apart.
    OptionalBox<std::vector<WidthStop>> widthProfile;

    /// True when a width profile is present and has at least one stop.
    [[nodiscard]] bool hasVariableWidth() const { return widthProfile && !widthProfile->empty(); }

    /// True when some dash length is greater than 0; a pattern of zeros is a solid stroke.
    [[nodiscard]] bool isDashed() const;

    /// The stroke width at place `t` along the path (callers pass 0...1; other values are accepted):
    /// the base weight without a profile, otherwise a smoothstep blend between the base weight at the
    /// ends and the profile's stops, which need not be sorted.
    [[nodiscard]] double widthAt(double t) const;

    bool operator==(const StrokeProps&) const = default;
    static StrokeProps schemaDefault() { return {}; }
    template <class Self = StrokeProps> static constexpr auto codingFields() {
        return std::tuple{field("weight", &Self::weight),
                          field("sides", &Self::sides),
                          field("align", &Self::align),
                          field("startCap", &Self::startCap),
                          field("endCap", &Self::endCap),
                          field("join", &Self::join),
                          field("miterLimit", &Self::miterLimit),
                          field("dashes", &Self::dashes),
                          field("widthProfile", &Self::widthProfile)};
    }
};
template <> struct Coder<StrokeProps> : CompiledCoder<StrokeProps> {};
extern template struct CompiledCoder<StrokeProps>;

} // namespace pelto
