#pragma once

// What solving one auto-layout frame gives: the frame's size and, for each flow child, where its
// axis-aligned bounds go and the local size it is to be arranged with. Shared by the flex and grid
// solvers and by arranging.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pelto {

/// How a child's transform turns it relative to its frame.
enum class Turn {
    none,    ///< no rotation component
    quarter, ///< by 90 or 270 degrees
    free,    ///< any other angle
};

/// A child's resolved grid cell; spans are at least 1.
struct GridPlacement {
    std::int64_t col = 0;
    std::int64_t row = 0;
    std::int64_t colSpan = 1;
    std::int64_t rowSpan = 1;

    bool operator==(const GridPlacement&) const = default;
};

/// How a flow child takes part in its frame's flow, in the frame's axes.
struct ChildSpec {
    NodeID id;
    Turn turn = Turn::none;
    bool fillH = false;
    bool fillV = false;
    std::optional<double> minW;
    std::optional<double> maxW;
    std::optional<double> minH;
    std::optional<double> maxH;
    /// |a|, |b|, |c|, |d| of the child's transform.
    double la = 1;
    double lb = 0;
    double lc = 0;
    double ld = 1;

    struct Local {
        std::optional<double> w;
        std::optional<double> h;
    };

    /// Forced outer sizes (frame axes) as forced sizes in the child's own axes. A freely turned child
    /// is never forced.
    [[nodiscard]] Local localForced(std::optional<double> w, std::optional<double> h) const;

    /// The axis-aligned extent of the child at local size (mw, mh).
    [[nodiscard]] Size outer(Size local) const {
        return {la * local.width + lc * local.height, lb * local.width + ld * local.height};
    }
};

struct FlowItem {
    NodeID id;
    /// Top-left of the child's axis-aligned bounds, in the frame.
    Point origin;
    /// The child's outer extent.
    Size size;
    /// Forced local sizes to arrange the child with.
    std::optional<double> fw;
    std::optional<double> fh;
    bool upright = true;
    std::optional<GridPlacement> cell;
};

struct FlowResult {
    Size size;
    /// In child order.
    std::vector<FlowItem> items;
    std::optional<double> sharedBaseline;
    /// The row count of a grid; 0 for a flex flow.
    std::int64_t gridRows = 0;
};

} // namespace pelto
