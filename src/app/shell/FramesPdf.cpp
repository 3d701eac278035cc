#include "app/shell/FramesPdf.h"

#include "core/document/tree/Document.h"
#include "render/export/Exporter.h"

#include <algorithm>

namespace pelto::FramesPdf {

std::vector<NodeID> readingOrder(const Document& document, std::span<const NodeID> frames) {
    struct Placed {
        NodeID id;
        double top;
        double left;
    };
    std::vector<Placed> placed;
    placed.reserve(frames.size());
    for (NodeID id : frames) {
        const Rect bounds = document.absoluteBounds(id);
        placed.push_back({id, bounds.minY(), bounds.minX()});
    }
    // "Within a point of each other" is not transitive (tops at 0, 0.8 and 1.6), so it cannot be a
    // sort's comparison: rows are made instead, each holding the frames within a point of its top-most
    // one, and only then ordered left to right. Where the pairwise rule is consistent, both agree.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.top < b.top; });
    std::vector<NodeID> order;
    order.reserve(placed.size());
    for (auto row = placed.begin(); row != placed.end();) {
        const double rowTop = row->top;
        const auto rowEnd =
            std::find_if(row, placed.end(), [&](const Placed& p) { return p.top - rowTop > rowTolerance; });
        std::stable_sort(row, rowEnd, [](const Placed& a, const Placed& b) { return a.left < b.left; });
        for (auto it = row; it != rowEnd; ++it)
            order.push_back(it->id);
        row = rowEnd;
    }
    return order;
}

std::optional<std::vector<std::uint8_t>> framesPDF(const Document& document, std::span<const NodeID> frames) {
    return Exporter::pdfPages(document, frames);
}

} // namespace pelto::FramesPdf
