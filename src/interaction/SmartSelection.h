#pragma once

// An evenly spaced row or column of selected layers: the canvas offers a handle in every gap (dragged
// to respace them all) and a dot on every layer (dragged to reorder the row).

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pelto {

class Document;

struct SmartSelection {
    enum class Axis { horizontal, vertical };
    Axis axis = Axis::horizontal;
    /// In order along the axis.
    std::vector<NodeID> ids;
    /// Page bounds, in the same order.
    std::vector<Rect> frames;
    /// The mean of the gaps, rounded to two decimals.
    double gap = 0;
    bool operator==(const SmartSelection&) const = default;

    /// 2 to 200 unlocked, unrotated siblings (not in an auto-layout frame or an instance) that overlap
    /// across the axis and whose gaps all lie within 1 of the first; a row is tried before a column.
    [[nodiscard]] static std::optional<SmartSelection> detect(const Document& doc,
                                                              std::span<const NodeID> selection);
    /// One per gap: its centre and the neighbours' overlap across the axis.
    [[nodiscard]] std::vector<std::pair<Point, double>> gapHandles() const;
    /// The centre of every frame.
    [[nodiscard]] std::vector<Point> dots() const;
};

/// A smart-selection handle being dragged: a gap (`index` into the gaps) or a dot (into `ids`).
struct SmartDrag {
    SmartSelection selection;
    int index = 0;
    bool isGap = false;
};

} // namespace pelto
