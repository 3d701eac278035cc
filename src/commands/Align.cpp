#include "commands/Align.h"

#include "core/document/tree/Document.h"
#include "core/model/RectAlgebra.h"
#include "editor/Editor.h"
#include "edits/Edits.h"

#include <cmath>
#include <numeric>

namespace pelto::commands {

namespace {

std::vector<BoundsEntry> workList(const Document& doc, const std::vector<NodeID>& layers) {
    std::vector<BoundsEntry> entries;
    entries.reserve(layers.size());
    for (const NodeID id : layers)
        entries.emplace_back(id, doc.absoluteBounds(id));
    return entries;
}

double minOn(const Rect& r, Axis axis) {
    return axis == Axis::horizontal ? r.minX() : r.minY();
}
double maxOn(const Rect& r, Axis axis) {
    return axis == Axis::horizontal ? r.maxX() : r.maxY();
}
double extentOn(const Rect& r, Axis axis) {
    return axis == Axis::horizontal ? r.width() : r.height();
}
Point along(Axis axis, double distance) {
    return axis == Axis::horizontal ? Point{distance, 0} : Point{0, distance};
}
void sortOn(std::vector<BoundsEntry>& entries, Axis axis) {
    if (axis == Axis::horizontal)
        sortByMinX(entries);
    else
        sortByMinY(entries);
}

// The mean of `gaps` rounded half away from zero, never below 0; 0 for none.
double spacing(const std::vector<double>& gaps) {
    if (gaps.empty())
        return 0;
    const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / static_cast<double>(gaps.size());
    return std::max(0.0, std::round(mean));
}

} // namespace

double edgeValue(const Rect& rect, AlignEdge edge) {
    switch (edge) {
    case AlignEdge::left:
        return rect.minX();
    case AlignEdge::hCenter:
        return rect.midX();
    case AlignEdge::right:
        return rect.maxX();
    case AlignEdge::top:
        return rect.minY();
    case AlignEdge::vCenter:
        return rect.midY();
    case AlignEdge::bottom:
        return rect.maxY();
    }
    return 0;
}

bool movesAlongX(AlignEdge edge) {
    return edge == AlignEdge::left || edge == AlignEdge::hCenter || edge == AlignEdge::right;
}

void translateByPage(Document& doc, NodeID id, Point pageDelta) {
    if (pageDelta.x == 0 && pageDelta.y == 0)
        return;
    const AffineTransform parent = doc.parentAbsoluteTransform(id);
    // A singular parent maps every local move onto a line or a point: no local move gives this one.
    if (parent.determinant() == 0)
        return;
    const AffineTransform inverse = parent.inverted();
    edits::translate(doc, id,
                     {inverse.a * pageDelta.x + inverse.c * pageDelta.y,
                      inverse.b * pageDelta.x + inverse.d * pageDelta.y});
}

void transformByPage(Document& doc, NodeID id, const AffineTransform& pageTransform) {
    edits::transform(doc, id, pageTransform);
}

void align(Editor& editor, AlignEdge edge) {
    const Document& doc = editor.document();
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty())
        return;
    Rect target;
    if (layers.size() == 1) {
        const std::optional<NodeID> parent = doc.parent(layers.front());
        const Node* p = parent ? doc.find(*parent) : nullptr;
        if (!p || p->kind == NodeKind::page)
            return;
        target = doc.absoluteBounds(*parent);
    } else {
        target = doc.absoluteBounds(layers);
    }
    const double to = edgeValue(target, edge);
    editor.perform("Align", [&](Document& d) {
        for (const NodeID id : layers) {
            const double distance = to - edgeValue(d.absoluteBounds(id), edge);
            if (distance != 0)
                translateByPage(d, id, movesAlongX(edge) ? Point{distance, 0} : Point{0, distance});
        }
    });
}

void distribute(Editor& editor, Axis axis) {
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.size() < 3)
        return;
    std::vector<BoundsEntry> entries = workList(editor.document(), layers);
    sortOn(entries, axis);
    double total = 0;
    for (const auto& [id, bounds] : entries)
        total += extentOn(bounds, axis);
    const double first = minOn(entries.front().second, axis);
    const double gap =
        (maxOn(entries.back().second, axis) - first - total) / static_cast<double>(entries.size() - 1);
    editor.perform("Distribute", [&](Document& d) {
        double p = first;
        for (const auto& [id, bounds] : entries) {
            const double distance = p - minOn(bounds, axis);
            if (distance != 0)
                translateByPage(d, id, along(axis, distance));
            p += gap + extentOn(bounds, axis);
        }
    });
}

void distributeEdges(Editor& editor, AlignEdge edge) {
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.size() < 3)
        return;
    std::vector<BoundsEntry> entries = workList(editor.document(), layers);
    std::stable_sort(entries.begin(), entries.end(), [edge](const BoundsEntry& l, const BoundsEntry& r) {
        return edgeValue(l.second, edge) < edgeValue(r.second, edge);
    });
    const double first = edgeValue(entries.front().second, edge);
    const double last = edgeValue(entries.back().second, edge);
    const double step = (last - first) / static_cast<double>(entries.size() - 1);
    const Axis axis = movesAlongX(edge) ? Axis::horizontal : Axis::vertical;
    editor.perform("Distribute", [&](Document& d) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const double distance =
                first + step * static_cast<double>(i) - edgeValue(entries[i].second, edge);
            if (distance != 0)
                translateByPage(d, entries[i].first, along(axis, distance));
        }
    });
}

void pack(Editor& editor, Axis axis) {
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.size() < 2)
        return;
    std::vector<BoundsEntry> entries = workList(editor.document(), layers);
    sortOn(entries, axis);
    editor.perform(axis == Axis::horizontal ? "Pack horizontal" : "Pack vertical", [&](Document& d) {
        double p = minOn(entries.front().second, axis);
        for (const auto& [id, bounds] : entries) {
            const double distance = p - minOn(bounds, axis);
            if (distance != 0)
                translateByPage(d, id, along(axis, distance));
            p += extentOn(bounds, axis);
        }
    });
}

void tidyUp(Editor& editor) {
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.size() < 2)
        return;
    std::vector<BoundsEntry> entries = workList(editor.document(), layers);
    sortByMinY(entries);

    // Rows in the order they were started; a layer joins the first row whose extent so far holds its
    // middle (edges included).
    std::vector<std::vector<BoundsEntry>> rows;
    std::vector<Rect> rowBounds;
    Rect overall = Rect::null();
    for (const BoundsEntry& entry : entries) {
        overall = RectAlgebra::united(overall, entry.second);
        const double middle = entry.second.midY();
        std::size_t row = 0;
        while (row < rows.size() && !(rowBounds[row].minY() <= middle && middle <= rowBounds[row].maxY()))
            ++row;
        if (row == rows.size()) {
            rows.emplace_back();
            rowBounds.push_back(Rect::null());
        }
        rows[row].push_back(entry);
        rowBounds[row] = RectAlgebra::united(rowBounds[row], entry.second);
    }

    std::vector<double> across;
    for (std::vector<BoundsEntry>& row : rows) {
        sortByMinX(row);
        for (std::size_t i = 1; i < row.size(); ++i)
            across.push_back(row[i].second.minX() - row[i - 1].second.maxX());
    }
    std::vector<double> down;
    for (std::size_t i = 1; i < rows.size(); ++i)
        down.push_back(rowBounds[i].minY() - rowBounds[i - 1].maxY());
    const double spaceAcross = spacing(across);
    const double spaceDown = spacing(down);

    editor.perform("Tidy up", [&](Document& d) {
        double y = overall.minY();
        for (const std::vector<BoundsEntry>& row : rows) {
            double x = overall.minX();
            double rowHeight = 0;
            for (const auto& [id, bounds] : row) {
                rowHeight = std::max(rowHeight, bounds.height());
                translateByPage(d, id, {x - bounds.minX(), y - bounds.minY()});
                x += spaceAcross + bounds.width();
            }
            y += spaceDown + rowHeight;
        }
    });
}

} // namespace pelto::commands
