#pragma once

// A layout grid of a frame or a grid style: a square grid, or columns or rows placed in the frame.
// It also knows where its lines fall, for drawing and for snapping.

#include "core/coding/CompiledCoder.h"
#include "core/model/Color.h"
#include "core/model/Geometry.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pelto {

enum class LayoutGridPattern { grid, columns, rows };

template <> struct EnumNames<LayoutGridPattern> {
    static constexpr std::string_view typeName = "LayoutGridPattern";
    static constexpr std::array<std::string_view, 3> names{"grid", "columns", "rows"};
};

enum class LayoutGridAlignment { min, max, center, stretch };

template <> struct EnumNames<LayoutGridAlignment> {
    static constexpr std::string_view typeName = "LayoutGridAlignment";
    static constexpr std::array<std::string_view, 4> names{"min", "max", "center", "stretch"};
};

/// Line positions inside a frame, in the frame's own coordinates: vertical lines at `x`,
/// horizontal lines at `y`. Columns and rows list the start and the end of each item in turn.
struct GridLines {
    std::vector<double> x;
    std::vector<double> y;

    bool operator==(const GridLines&) const = default;
};

struct LayoutGrid {
    LayoutGridPattern pattern = LayoutGridPattern::grid;
    /// A hidden grid is neither drawn nor snapped to.
    bool visible = true;
    RGBA color{1, 0, 0, 0.1};
    /// The cell of a square grid; the width of a column (height of a row) unless stretched.
    double sectionSize = 10;
    LayoutGridAlignment alignment = LayoutGridAlignment::stretch;
    /// Number of columns or rows; values below 1 count as 1.
    std::int64_t count = 5;

    /// The most columns or rows `lines` lists, whatever `count` says.
    static constexpr std::int64_t maxListedItems = 100000;
    double gutter = 20;
    /// Margin from the frame's edge: both edges when stretched, the aligned edge for min and max,
    /// none when centred.
    double offset = 0;

    /// Where the lines fall in a frame of `size`. A square grid lists at most `limit` lines per axis
    /// from the frame's edge (`offset` does not apply); `limit` does not bound columns and rows.
    [[nodiscard]] GridLines lines(Size size, std::int64_t limit) const;

    bool operator==(const LayoutGrid&) const = default;
    static LayoutGrid schemaDefault() { return {}; }
    template <class Self = LayoutGrid> static constexpr auto codingFields() {
        return std::tuple{field("pattern", &Self::pattern),     field("visible", &Self::visible),
                          field("color", &Self::color),         field("sectionSize", &Self::sectionSize),
                          field("alignment", &Self::alignment), field("count", &Self::count),
                          field("gutter", &Self::gutter),       field("offset", &Self::offset)};
    }
};
template <> struct Coder<LayoutGrid> : CompiledCoder<LayoutGrid> {};
extern template struct CompiledCoder<LayoutGrid>;

} // namespace pelto
