#pragma once

// The flow or grid layout a frame applies to its children, and the sizing of a layer on one axis.
// These are settings only; the layout engine decides what they produce.

#include "core/coding/CompiledCoder.h"
#include "core/model/Color.h"

#include <array>
#include <string_view>
#include <vector>

namespace pelto {

/// None, a row, a column, or a grid.
enum class LayoutMode { none, horizontal, vertical, grid };

template <> struct EnumNames<LayoutMode> {
    static constexpr std::string_view typeName = "LayoutMode";
    static constexpr std::array<std::string_view, 4> names{"none", "horizontal", "vertical", "grid"};
};

/// Alignment of items on one axis.
enum class LayoutAlign { min, center, max, spaceBetween, baseline };

template <> struct EnumNames<LayoutAlign> {
    static constexpr std::string_view typeName = "LayoutAlign";
    static constexpr std::array<std::string_view, 5> names{"min", "center", "max", "spaceBetween",
                                                           "baseline"};
};

/// How a layer's size on one axis is found: as set, from its content, or from the space its
/// auto-layout parent gives it.
enum class SizingMode { fixed, hug, fill };

template <> struct EnumNames<SizingMode> {
    static constexpr std::string_view typeName = "SizingMode";
    static constexpr std::array<std::string_view, 3> names{"fixed", "hug", "fill"};
};

/// A fixed length, a share of the free space, or the content's size.
enum class GridTrackSizing { fixed, flex, hug };

template <> struct EnumNames<GridTrackSizing> {
    static constexpr std::string_view typeName = "GridTrackSizing";
    static constexpr std::array<std::string_view, 3> names{"fixed", "flex", "hug"};
};

/// One column or row of a grid layout.
struct GridTrack {
    GridTrackSizing sizing = GridTrackSizing::flex;
    double value = 1;

    bool operator==(const GridTrack&) const = default;
    static GridTrack schemaDefault() { return {}; }
    template <class Self = GridTrack> static constexpr auto codingFields() {
        return std::tuple{field("sizing", &Self::sizing), field("value", &Self::value)};
    }
};
template <> struct Coder<GridTrack> : CompiledCoder<GridTrack> {};
extern template struct CompiledCoder<GridTrack>;

struct AutoLayout {
    LayoutMode mode = LayoutMode::none;
    /// Whether a row or column wraps onto further lines.
    bool wrap = false;
    /// Between items along the flow; between columns in a grid.
    double gap = 0;
    /// Between wrapped lines; between rows in a grid.
    double counterGap = 0;
    EdgeInsets4 padding;
    /// Along the direction of the flow.
    LayoutAlign primaryAlign = LayoutAlign::min;
    /// Across the direction of the flow.
    LayoutAlign counterAlign = LayoutAlign::min;
    /// Whether wrapped lines are spread with equal space between them.
    bool counterSpaceBetween = false;
    /// Whether the frame's strokes count in the layout.
    bool strokesIncluded = false;
    /// Whether the stacking order of the children is reversed.
    bool reverseZ = false;
    /// Grid columns, left to right.
    std::vector<GridTrack> columns;
    /// Grid rows, top to bottom.
    std::vector<GridTrack> rows;

    /// True for every mode but `none`; a grid counts.
    [[nodiscard]] constexpr bool isActive() const { return mode != LayoutMode::none; }

    bool operator==(const AutoLayout&) const = default;
    static AutoLayout schemaDefault() { return {}; }
    template <class Self = AutoLayout> static constexpr auto codingFields() {
        return std::tuple{field("mode", &Self::mode),
                          field("wrap", &Self::wrap),
                          field("gap", &Self::gap),
                          field("counterGap", &Self::counterGap),
                          field("padding", &Self::padding),
                          field("primaryAlign", &Self::primaryAlign),
                          field("counterAlign", &Self::counterAlign),
                          field("counterSpaceBetween", &Self::counterSpaceBetween),
                          field("strokesIncluded", &Self::strokesIncluded),
                          field("reverseZ", &Self::reverseZ),
                          field("columns", &Self::columns),
                          field("rows", &Self::rows)};
    }
};
template <> struct Coder<AutoLayout> : CompiledCoder<AutoLayout> {};
extern template struct CompiledCoder<AutoLayout>;

} // namespace pelto
