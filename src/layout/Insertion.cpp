#include "layout/Insertion.h"

#include "layout/GridMath.h"
#include "layout/LayoutEngine.h"
#include "layout/Solver.h"

#include <algorithm>

namespace pelto {

namespace {

bool inFlow(const Node& child) {
    return child.visible && child.layoutChild.positioning == LayoutPositioning::auto_;
}

} // namespace

InsertionFlow::InsertionFlow(const Node& frame, const Document& doc, const std::set<NodeID>& excluding) {
    const std::vector<NodeID>& children = *frame.children;
    childCount = static_cast<std::int64_t>(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Node* child = doc.find(children[i]);
        if (!child || excluding.contains(children[i]) || !inFlow(*child))
            continue;
        ids.push_back(children[i]);
        indices.push_back(static_cast<std::int64_t>(i));
        frames.push_back(child->frameInParent());
    }
}

std::vector<InsertionFlow::Row> InsertionFlow::rows(bool wrapping) const {
    std::vector<Row> out;
    if (frames.empty())
        return out;
    out.push_back({0, 1, frames[0].minY(), frames[0].maxY()});
    for (std::size_t i = 1; i < frames.size(); ++i) {
        Row& row = out.back();
        const bool breaks = wrapping && (frames[i].minX() < frames[i - 1].minX() - Solver::tolerance ||
                                         frames[i].minY() >= row.maxY - Solver::tolerance);
        if (breaks) {
            out.push_back({i, i + 1, frames[i].minY(), frames[i].maxY()});
        } else {
            row.end = i + 1;
            row.minY = std::min(row.minY, frames[i].minY());
            row.maxY = std::max(row.maxY, frames[i].maxY());
        }
    }
    return out;
}

std::vector<double> GridGeometry::showEmpty(std::vector<double> sizes, double gap, double available) {
    double positive = 0;
    std::int64_t empty = 0;
    for (double s : sizes) {
        if (s > 0)
            positive += s;
        else
            ++empty;
    }
    if (empty == 0)
        return sizes;
    const double free = available - gap * static_cast<double>(sizes.size() - 1) - positive;
    const double share = std::max(free, 0.0) / static_cast<double>(empty);
    if (share > 0)
        for (double& s : sizes)
            if (s <= 0)
                s = share;
    return sizes;
}

std::optional<GridGeometry> GridGeometry::make(const Node& node, const Document& doc) {
    if (!isFrameLike(node.kind) || node.layout.mode != LayoutMode::grid)
        return std::nullopt;
    const AutoLayout& layout = node.layout;
    const EdgeInsets4 p = effectivePadding(node);
    std::vector<GridMath::TrackItem> columnItems, rowItems;
    std::int64_t rowCount = std::max<std::int64_t>(static_cast<std::int64_t>(layout.rows.size()), 1);
    for (NodeID id : *node.children) {
        const Node* child = doc.find(id);
        if (!child || !inFlow(*child))
            continue;
        const ChildSpec s = Solver::spec(*child);
        const Rect b = child->frameInParent();
        const LayoutChild& lc = child->layoutChild;
        const std::int64_t colSpan = std::max<std::int64_t>(lc.columnSpan, 1);
        const std::int64_t rowSpan = std::clamp<std::int64_t>(lc.rowSpan, 1, GridMath::maxRowSpan);
        columnItems.push_back(
            {lc.gridColumn, colSpan, s.fillH ? std::max(s.minW.value_or(0), 0.0) : b.width()});
        rowItems.push_back({lc.gridRow, rowSpan, s.fillV ? std::max(s.minH.value_or(0), 0.0) : b.height()});
        // Stored cells come from files and peers: only a row inside the bounded grid can grow it.
        if (lc.gridRow >= 0 && lc.gridRow < GridMath::maxRowSpan * 64)
            rowCount = std::max(rowCount, lc.gridRow + rowSpan);
    }
    const std::vector<GridTrack> columns = GridMath::tracks(layout.columns, 1);
    const std::vector<GridTrack> rows = GridMath::tracks(layout.rows, rowCount);
    const double innerW = node.size.width - p.left - p.right;
    const double innerH = node.size.height - p.top - p.bottom;
    GridGeometry g;
    g.columnSizes =
        showEmpty(GridMath::sizeTracks(columns, layout.gap, innerW, columnItems), layout.gap, innerW);
    g.rowSizes =
        showEmpty(GridMath::sizeTracks(rows, layout.counterGap, innerH, rowItems), layout.counterGap, innerH);
    g.columnStarts = GridMath::starts(g.columnSizes, layout.gap, p.left);
    g.rowStarts = GridMath::starts(g.rowSizes, layout.counterGap, p.top);
    return g;
}

std::int64_t GridGeometry::cell(double at, const std::vector<double>& starts,
                                const std::vector<double>& sizes) {
    const auto n = static_cast<std::int64_t>(sizes.size());
    if (n <= 1)
        return 0;
    for (std::int64_t i = 0; i < n - 1; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (at < (starts[k] + sizes[k] + starts[k + 1]) * 0.5)
            return i;
    }
    return n - 1;
}

Rect GridGeometry::cellRect(std::int64_t column, std::int64_t row) const {
    Rect r;
    if (!columnSizes.empty()) {
        const auto c = static_cast<std::size_t>(
            std::clamp<std::int64_t>(column, 0, static_cast<std::int64_t>(columnSizes.size()) - 1));
        r.origin.x = columnStarts[c];
        r.size.width = columnSizes[c];
    }
    if (!rowSizes.empty()) {
        const auto count = static_cast<std::int64_t>(rowSizes.size());
        if (row < count) {
            const auto k = static_cast<std::size_t>(std::max<std::int64_t>(row, 0));
            r.origin.y = rowStarts[k];
            r.size.height = rowSizes[k];
        } else {
            r.origin.y = rowStarts.back() + rowSizes.back();
            r.size.height = rowSizes.back();
        }
    }
    return r;
}

namespace LayoutEngine {

std::vector<NodeID> flowChildren(NodeID frame, const Document& doc) {
    const Node* node = doc.find(frame);
    if (!node || !node->isAutoLayout())
        return {};
    return InsertionFlow(*node, doc, {}).ids;
}

EdgeInsets4 effectivePadding(NodeID frame, const Document& doc) {
    const Node* node = doc.find(frame);
    return node ? pelto::effectivePadding(*node) : EdgeInsets4::zero();
}

std::int64_t insertionIndex(NodeID parent, Point point, const Document& doc,
                            const std::set<NodeID>& excluding) {
    const Node* node = doc.find(parent);
    if (!node)
        return 0;
    if (!node->isAutoLayout())
        return static_cast<std::int64_t>(node->children->size());
    const InsertionFlow flow(*node, doc, excluding);
    if (flow.ids.empty())
        return flow.childCount;
    std::size_t k = 0;
    if (node->layout.mode == LayoutMode::vertical) {
        for (const Rect& f : flow.frames)
            k += f.midY() < point.y ? 1 : 0;
    } else if (node->layout.mode == LayoutMode::grid) {
        const std::optional<GridGeometry> g = GridGeometry::make(*node, doc);
        if (g && !g->columnSizes.empty() && !g->rowSizes.empty()) {
            const auto columns = static_cast<std::int64_t>(g->columnSizes.size());
            const std::int64_t target = GridGeometry::cell(point.y, g->rowStarts, g->rowSizes) * columns +
                                        GridGeometry::cell(point.x, g->columnStarts, g->columnSizes);
            for (NodeID id : flow.ids) {
                const LayoutChild& lc = doc.find(id)->layoutChild;
                // In floating point so that stored cells near the integer limits cannot overflow.
                const double number = static_cast<double>(lc.gridRow) * static_cast<double>(columns) +
                                      static_cast<double>(lc.gridColumn);
                k += number < static_cast<double>(target) ? 1 : 0;
            }
        }
    } else {
        const std::vector<InsertionFlow::Row> rows = flow.rows(node->layout.wrap);
        const InsertionFlow::Row* row = &rows.back();
        for (const InsertionFlow::Row& r : rows)
            if ((r.minY + r.maxY) * 0.5 > point.y) {
                row = &r;
                break;
            }
        k = row->begin;
        for (std::size_t i = row->begin; i < row->end; ++i)
            k += flow.frames[i].midX() < point.x ? 1 : 0;
    }
    if (k < flow.ids.size())
        return flow.indices[k];
    return flow.indices.back() + 1;
}

Segment insertionIndicator(NodeID parent, std::int64_t index, const Document& doc,
                           const std::set<NodeID>& excluding) {
    const Node* node = doc.find(parent);
    if (!node)
        return {};
    const InsertionFlow flow(*node, doc, excluding);
    const EdgeInsets4 p = pelto::effectivePadding(*node);
    const double width = node->size.width, height = node->size.height;
    const Rect inner{{p.left, p.top},
                     {std::max(width - p.left - p.right, 0.0), std::max(height - p.top - p.bottom, 0.0)}};
    const auto k = static_cast<std::size_t>(
        std::count_if(flow.indices.begin(), flow.indices.end(), [&](std::int64_t i) { return i < index; }));
    const std::size_t n = flow.ids.size();
    const double half = node->layout.gap > 0 ? node->layout.gap * 0.5 : 0;
    const AutoLayout& layout = node->layout;

    if (layout.mode == LayoutMode::grid) {
        if (const std::optional<GridGeometry> g = GridGeometry::make(*node, doc);
            g && !g->columnSizes.empty()) {
            const auto columns = static_cast<std::int64_t>(g->columnSizes.size());
            std::int64_t column = 0, row = 0;
            if (k < n) {
                const LayoutChild& lc = doc.find(flow.ids[k])->layoutChild;
                column = lc.gridColumn;
                row = lc.gridRow;
            } else if (n > 0) {
                const LayoutChild& lc = doc.find(flow.ids[n - 1])->layoutChild;
                // Stored cells come from files and peers; bounded so that the cell number cannot overflow.
                constexpr std::int64_t bound = std::int64_t(1) << 31;
                const std::int64_t number = std::clamp<std::int64_t>(lc.gridRow, 0, bound) * columns +
                                            std::clamp<std::int64_t>(lc.gridColumn, 0, bound) +
                                            std::clamp<std::int64_t>(lc.columnSpan, 1, bound);
                column = number % columns;
                row = number / columns;
            }
            const Rect r = g->cellRect(column, row);
            const double x = r.minX() - std::min(r.minX(), half);
            return {{x, r.minY()}, {x, r.maxY()}};
        }
    } else if (n > 0 && layout.mode == LayoutMode::horizontal) {
        const std::vector<InsertionFlow::Row> rows = flow.rows(layout.wrap);
        const InsertionFlow::Row* row = &rows.back();
        for (const InsertionFlow::Row& r : rows)
            if (r.end > k) {
                row = &r;
                break;
            }
        const double top = layout.wrap ? row->minY : inner.minY();
        const double bottom = layout.wrap ? row->maxY : inner.maxY();
        double x = 0;
        if (k > row->begin && k < row->end) {
            x = (flow.frames[k - 1].maxX() + flow.frames[k].minX()) * 0.5;
        } else if (k >= row->end) {
            const double maxX = flow.frames[row->end - 1].maxX();
            x = maxX + std::min(std::max(width - maxX, 0.0), half);
        } else {
            const double minX = flow.frames[row->begin].minX();
            x = minX - std::min(std::max(minX, 0.0), half);
        }
        return {{x, top}, {x, bottom}};
    } else if (n > 0 && layout.mode == LayoutMode::vertical) {
        double y = 0;
        if (k == 0) {
            const double minY = flow.frames[0].minY();
            y = minY - std::min(std::max(minY, 0.0), half);
        } else if (k < n) {
            y = (flow.frames[k - 1].maxY() + flow.frames[k].minY()) * 0.5;
        } else {
            const double maxY = flow.frames[n - 1].maxY();
            y = maxY + std::min(std::max(height - maxY, 0.0), half);
        }
        return {{inner.minX(), y}, {inner.maxX(), y}};
    }

    const auto along = [&](double min, double mid, double max) {
        switch (layout.primaryAlign) {
        case LayoutAlign::center:
            return mid;
        case LayoutAlign::max:
            return max;
        default:
            return min;
        }
    };
    if (layout.mode == LayoutMode::vertical) {
        const double y = along(inner.minY(), inner.midY(), inner.maxY());
        return {{inner.minX(), y}, {inner.maxX(), y}};
    }
    const double x = along(inner.minX(), inner.midX(), inner.maxX());
    return {{x, inner.minY()}, {x, inner.maxY()}};
}

std::optional<GridCell> gridCell(NodeID frame, Point point, const Document& doc) {
    const Node* node = doc.find(frame);
    if (!node)
        return std::nullopt;
    const std::optional<GridGeometry> g = GridGeometry::make(*node, doc);
    if (!g || g->columnSizes.empty() || g->rowSizes.empty())
        return std::nullopt;
    return GridCell{GridGeometry::cell(point.x, g->columnStarts, g->columnSizes),
                    GridGeometry::cell(point.y, g->rowStarts, g->rowSizes)};
}

std::optional<Rect> gridCellRect(NodeID frame, std::int64_t column, std::int64_t row, const Document& doc) {
    const Node* node = doc.find(frame);
    if (!node)
        return std::nullopt;
    const std::optional<GridGeometry> g = GridGeometry::make(*node, doc);
    if (!g || column < 0 || row < 0 || column >= static_cast<std::int64_t>(g->columnSizes.size()) ||
        row >= static_cast<std::int64_t>(g->rowSizes.size()))
        return std::nullopt;
    return g->cellRect(column, row);
}

} // namespace LayoutEngine

} // namespace pelto
