#pragma once

// What a child of an auto-layout frame says about its own place in it.

#include "core/coding/CompiledCoder.h"
#include "core/model/AutoLayout.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelto {

/// In the flow, or kept at the child's own position.
enum class LayoutPositioning { auto_, absolute };

template <> struct EnumNames<LayoutPositioning> {
    static constexpr std::string_view typeName = "LayoutPositioning";
    static constexpr std::array<std::string_view, 2> names{"auto", "absolute"};
};

/// Cells and spans are stored as written, also when negative or beyond the grid; bounding them is
/// the layout engine's task.
struct LayoutChild {
    LayoutPositioning positioning = LayoutPositioning::auto_;
    /// The column of the child's cell, counted from 0.
    std::int64_t gridColumn = 0;
    /// The row of the child's cell, counted from 0.
    std::int64_t gridRow = 0;
    std::int64_t columnSpan = 1;
    std::int64_t rowSpan = 1;
    /// The child's own alignment in its grid cell; absent means the grid's.
    std::optional<LayoutAlign> alignH;
    std::optional<LayoutAlign> alignV;

    bool operator==(const LayoutChild&) const = default;
    static LayoutChild schemaDefault() { return {}; }
    template <class Self = LayoutChild> static constexpr auto codingFields() {
        return std::tuple{field("positioning", &Self::positioning),
                          field("gridColumn", &Self::gridColumn),
                          field("gridRow", &Self::gridRow),
                          field("columnSpan", &Self::columnSpan),
                          field("rowSpan", &Self::rowSpan),
                          field("alignH", &Self::alignH),
                          field("alignV", &Self::alignV)};
    }
};
template <> struct Coder<LayoutChild> : CompiledCoder<LayoutChild> {};
extern template struct CompiledCoder<LayoutChild>;

} // namespace pelto
