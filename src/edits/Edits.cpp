#include "edits/Edits.h"

#include "base/DecimalText.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "layout/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string_view>

namespace pelto::edits {

void translate(Document& doc, NodeID id, Point delta) {
    if (delta.x == 0 && delta.y == 0)
        return;
    doc.mutate(id, [&](Node& n) {
        n.transform.tx += delta.x;
        n.transform.ty += delta.y;
    });
}

void transform(Document& doc, NodeID id, const AffineTransform& pageTransform) {
    if (!doc.contains(id))
        return;
    const AffineTransform parent = doc.parentAbsoluteTransform(id);
    doc.mutate(id, [&](Node& n) {
        n.transform =
            n.transform.concatenating(parent).concatenating(pageTransform).concatenating(parent.inverted());
    });
}

void setLine(Document& doc, NodeID id, Point a, Point b) {
    if (!doc.contains(id))
        return;
    const AffineTransform onPage = AffineTransform::rotation(std::atan2(b.y - a.y, b.x - a.x))
                                       .concatenating(AffineTransform::translation(a.x, a.y));
    const AffineTransform placed = onPage.concatenating(doc.parentAbsoluteTransform(id).inverted());
    doc.mutate(id, [&](Node& n) {
        n.size = {a.distance(b), 0};
        n.transform = placed;
    });
}

void normalizeVector(Document& doc, NodeID id) {
    const Node* node = doc.find(id);
    if (!node || !node->vector || (*node->vector)->vertices.empty())
        return;
    const Rect bounds = (*node->vector)->bounds();
    if (bounds == node->localRect())
        return;
    doc.mutate(id, [&](Node& n) {
        n.vector->write().apply(AffineTransform::translation(-bounds.origin.x, -bounds.origin.y));
        n.transform = n.transform.translatedBy(bounds.origin.x, bounds.origin.y);
        n.size = bounds.size;
    });
}

std::optional<std::string> incrementedName(const std::string& name, std::span<const std::string> among) {
    const std::vector<std::string_view> views(among.begin(), among.end());
    return incrementedName(name, std::span<const std::string_view>(views));
}

std::optional<std::string> incrementedName(const std::string& name, std::span<const std::string_view> among) {
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    if (digits == name.size())
        return std::nullopt;
    std::optional<std::int64_t> highest = wholeDecimal(std::string_view(name).substr(digits));
    if (!highest)
        return std::nullopt; // more digits than fit: keep the name rather than wrap around
    const std::string_view stem(name.data(), digits);
    for (const std::string_view other : among)
        if (other.size() > stem.size() && other.starts_with(stem))
            if (const std::optional<std::int64_t> n = wholeDecimal(other.substr(stem.size())))
                highest = std::max(*highest, *n);
    // One past the largest number there is none: the copy keeps its name.
    if (*highest == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return std::string(stem) + std::to_string(*highest + 1);
}

namespace {

// Cells are numbered row by row: (column, row) is row * columns + column.
class GridCells {
public:
    explicit GridCells(std::int64_t columns) : columns_(columns) {}

    // The cells a child covers, none when its span runs past the last column.
    void occupy(const LayoutChild& child) {
        if (const std::optional<std::int64_t> cell = firstCell(child))
            mark(*cell, child);
    }

    [[nodiscard]] bool covers(std::int64_t cell, const LayoutChild& child) const {
        const std::optional<std::int64_t> first = firstCell(child);
        if (!first)
            return false;
        const std::int64_t column = cell % columns_ - *first % columns_;
        const std::int64_t row = cell / columns_ - *first / columns_;
        return column >= 0 && column < span(child) && row >= 0 && row < rows(child);
    }

    // The first cell from `from` on where the child fits; it takes those cells and moves there.
    std::int64_t place(std::int64_t from, LayoutChild& child) {
        for (std::int64_t cell = std::max<std::int64_t>(0, from);; ++cell) {
            if (cell % columns_ + span(child) > columns_ || !free(cell, child))
                continue;
            child.gridColumn = cell % columns_;
            child.gridRow = cell / columns_;
            mark(cell, child);
            return cell;
        }
    }

private:
    [[nodiscard]] std::int64_t span(const LayoutChild& child) const {
        return std::min(columns_, std::max<std::int64_t>(1, child.columnSpan));
    }
    [[nodiscard]] static std::int64_t rows(const LayoutChild& child) {
        return std::max<std::int64_t>(1, child.rowSpan);
    }
    [[nodiscard]] std::optional<std::int64_t> firstCell(const LayoutChild& child) const {
        if (child.gridColumn < 0 || child.gridRow < 0 || child.gridColumn + span(child) > columns_)
            return std::nullopt;
        return child.gridRow * columns_ + child.gridColumn;
    }
    // Calls `visit` with every cell of the child's footprint at `cell` until it answers false.
    template <class Visit> bool everyCell(std::int64_t cell, const LayoutChild& child, Visit visit) const {
        for (std::int64_t r = 0; r < rows(child); ++r)
            for (std::int64_t c = 0; c < span(child); ++c)
                if (!visit(cell + r * columns_ + c))
                    return false;
        return true;
    }
    [[nodiscard]] bool free(std::int64_t cell, const LayoutChild& child) const {
        return everyCell(cell, child, [this](std::int64_t at) { return !taken_.contains(at); });
    }
    void mark(std::int64_t cell, const LayoutChild& child) {
        everyCell(cell, child, [this](std::int64_t at) { return taken_.insert(at), true; });
    }

    std::int64_t columns_;
    std::set<std::int64_t> taken_;
};

} // namespace

void placeInGrid(Document& doc, NodeID grid, std::span<const NodeID> layers, Point at) {
    const Node* frame = doc.find(grid);
    if (!frame || !isFrameLike(frame->kind) || frame->layout.mode != LayoutMode::grid)
        return;
    std::vector<NodeID> moved;
    for (const NodeID id : layers)
        if (doc.parent(id) == grid && std::find(moved.begin(), moved.end(), id) == moved.end())
            moved.push_back(id);
    if (moved.empty())
        return;
    const std::int64_t columns =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(frame->layout.columns.size()));
    const std::vector<NodeID> children = *frame->children;
    std::vector<NodeID> flow;
    for (const NodeID id : children)
        if (const Node* n = doc.find(id);
            n && n->visible && n->layoutChild.positioning == LayoutPositioning::auto_)
            flow.push_back(id);
    std::vector<NodeID> others;
    for (const NodeID id : flow)
        if (std::find(moved.begin(), moved.end(), id) == moved.end())
            others.push_back(id);

    // Cells are worked out on copies and written once each.
    std::map<NodeID, LayoutChild> cells;
    for (const NodeID id : children)
        cells.emplace(id, doc.find(id)->layoutChild);
    for (const NodeID id : moved)
        cells.emplace(id, doc.find(id)->layoutChild);

    const std::optional<LayoutEngine::GridCell> target = LayoutEngine::gridCell(grid, at, doc);
    const std::optional<std::int64_t> t =
        target ? std::optional<std::int64_t>(target->row * columns + target->column) : std::nullopt;
    const GridCells geometry(columns);
    const auto takenByOther = [&] {
        return std::any_of(others.begin(), others.end(),
                           [&](NodeID id) { return geometry.covers(*t, cells[id]); });
    };
    const auto readingOrder = [&cells](NodeID a, NodeID b) {
        return std::pair(cells[a].gridRow, cells[a].gridColumn) <
               std::pair(cells[b].gridRow, cells[b].gridColumn);
    };
    if (t && moved.size() == 1 && cells[moved.front()].gridColumn == target->column &&
        cells[moved.front()].gridRow == target->row)
        return; // dropped back onto its own cell
    GridCells occupied(columns);
    if (!t || takenByOther()) {
        // Re-flow: the others in reading order, the moved layers at the target's place among them.
        std::stable_sort(others.begin(), others.end(), readingOrder);
        const auto insertAt = t ? std::min<std::int64_t>(*t, static_cast<std::int64_t>(others.size()))
                                : static_cast<std::int64_t>(others.size());
        std::vector<NodeID> order = others;
        order.insert(order.begin() + insertAt, moved.begin(), moved.end());
        std::int64_t from = 0;
        for (const NodeID id : order)
            from = occupied.place(from, cells[id]) + 1;
    } else {
        for (const NodeID id : others)
            occupied.occupy(cells[id]);
        std::int64_t from = *t;
        for (const NodeID id : moved)
            from = occupied.place(from, cells[id]) + 1;
    }
    for (const auto& [id, child] : cells)
        if (doc.find(id)->layoutChild != child)
            doc.mutate(id, [&child = child](Node& n) { n.layoutChild = child; });

    // The flow children take their places in the list in reading order; the others stay where they are.
    std::vector<NodeID> sorted = flow;
    std::stable_sort(sorted.begin(), sorted.end(), readingOrder);
    // Each child is moved to its slot once; `current` follows the document's list without re-reading it.
    std::vector<NodeID> current = *doc.find(grid)->children;
    std::size_t next = 0;
    for (std::size_t i = 0; i < current.size(); ++i) {
        const bool inFlow = std::find(flow.begin(), flow.end(), children[i]) != flow.end();
        const NodeID wanted = inFlow ? sorted[next++] : children[i];
        if (current[i] == wanted)
            continue;
        doc.reorder(wanted, static_cast<std::int64_t>(i));
        const auto slot = current.begin() + static_cast<std::ptrdiff_t>(i);
        const auto from = std::find(slot, current.end(), wanted);
        std::rotate(slot, from, from + 1);
    }

    // Rows for whatever now lies below the last one; tracks are never removed here.
    std::int64_t needed = 0;
    for (const NodeID id : flow)
        needed = std::max(needed, cells[id].gridRow + std::max<std::int64_t>(1, cells[id].rowSpan));
    if (static_cast<std::int64_t>(doc.find(grid)->layout.rows.size()) < needed)
        doc.mutate(grid, [needed](Node& n) {
            const GridTrack last =
                n.layout.rows.empty() ? GridTrack{GridTrackSizing::hug, 1} : n.layout.rows.back();
            while (static_cast<std::int64_t>(n.layout.rows.size()) < needed)
                n.layout.rows.push_back(last);
        });
}

void selectChildren(Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> ids;
    for (const NodeID id : editor.selection())
        if (const Node* n = doc.find(id))
            ids.insert(ids.end(), n->children->begin(), n->children->end());
    if (!ids.empty())
        editor.select(ids);
}

} // namespace pelto::edits
