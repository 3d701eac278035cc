#pragma once

// The geometry behind drop queries into auto-layout frames, read from the stored document without
// solving anything: the flow children considered for one drag and the cell grid of a grid frame.

#include "core/document/tree/Document.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace pelto {

struct InsertionFlow {
    /// Visible, auto-positioned children that are not being dragged, in child order.
    std::vector<NodeID> ids;
    /// Each one's index in the frame's full `children` list.
    std::vector<std::int64_t> indices;
    /// Each one's bounds in the frame.
    std::vector<Rect> frames;
    std::int64_t childCount = 0;

    struct Row {
        std::size_t begin = 0; ///< positions begin ..< end in `ids`
        std::size_t end = 0;
        double minY = 0;
        double maxY = 0;
    };

    InsertionFlow(const Node& frame, const Document& doc, const std::set<NodeID>& excluding);

    [[nodiscard]] std::vector<Row> rows(bool wrapping) const;
};

struct GridGeometry {
    std::vector<double> columnStarts;
    std::vector<double> columnSizes;
    std::vector<double> rowStarts;
    std::vector<double> rowSizes;

    /// None unless `node` is a frame-like layer with a grid layout.
    [[nodiscard]] static std::optional<GridGeometry> make(const Node& node, const Document& doc);

    [[nodiscard]] Rect cellRect(std::int64_t column, std::int64_t row) const;
    /// The track under a coordinate: the first whose gap middle lies beyond it, else the last.
    [[nodiscard]] static std::int64_t cell(double at, const std::vector<double>& starts,
                                           const std::vector<double>& sizes);
    /// Tracks of length 0 share what is left, so that empty hugging tracks stay droppable.
    [[nodiscard]] static std::vector<double> showEmpty(std::vector<double> sizes, double gap,
                                                       double available);
};

} // namespace pelto
