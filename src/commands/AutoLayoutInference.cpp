#include "commands/AutoLayoutInference.h"

#include "commands/Grouping.h"
#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "core/model/RectAlgebra.h"
#include "editor/Editor.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace pelto::commands {

namespace {

// The upper median: the element at index count / 2 of the sorted values.
double upperMedian(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Whole numbers of cells come from divisions of child positions; anything beyond this is no grid a
// person laid out, and would not convert to an integer safely.
constexpr double largestCellNumber = 1e12;

std::optional<std::int64_t> wholeCells(double value) {
    const double rounded = std::round(value);
    if (!(std::abs(rounded) <= largestCellNumber))
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

// Whether two boxes share area (touching edges do not).
bool sharesArea(const Rect& a, const Rect& b) {
    return std::max(a.minX(), b.minX()) < std::min(a.maxX(), b.maxX()) &&
           std::max(a.minY(), b.minY()) < std::min(a.maxY(), b.maxY());
}

bool noneOverlap(std::span<const BoundsEntry> entries) {
    std::vector<Rect> shrunk;
    shrunk.reserve(entries.size());
    for (const BoundsEntry& e : entries)
        shrunk.push_back(RectAlgebra::inset(e.second, 0.5, 0.5));
    // Sweep in order of left edge: only boxes whose horizontal ranges meet can overlap.
    std::vector<std::size_t> order(shrunk.size());
    std::iota(order.begin(), order.end(), 0);
    std::erase_if(order, [&](std::size_t i) { return shrunk[i].isNull(); });
    std::sort(order.begin(), order.end(),
              [&](std::size_t l, std::size_t r) { return shrunk[l].minX() < shrunk[r].minX(); });
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t j = i + 1; j < order.size() && shrunk[order[j]].minX() < shrunk[order[i]].maxX();
             ++j)
            if (sharesArea(shrunk[order[i]], shrunk[order[j]]))
                return false;
    return true;
}

using RowEntries = std::vector<BoundsEntry>;

// Entries by top edge, a new row starting when an entry's top lies more than `step` below the top of
// the entry that opened the current row; each row then by left edge.
std::vector<RowEntries> rowsOf(std::span<const BoundsEntry> entries, double step) {
    std::vector<BoundsEntry> byTop(entries.begin(), entries.end());
    sortByMinY(byTop);
    std::vector<RowEntries> rows;
    double opener = 0;
    for (const BoundsEntry& e : byTop) {
        if (rows.empty() || e.second.minY() > opener + step) {
            rows.emplace_back();
            opener = e.second.minY();
        }
        rows.back().push_back(e);
    }
    for (RowEntries& row : rows)
        sortByMinX(row);
    return rows;
}

double topOf(const RowEntries& row) {
    double top = row.front().second.minY();
    for (const BoundsEntry& e : row)
        top = std::min(top, e.second.minY());
    return top;
}

double bottomOf(const RowEntries& row) {
    double bottom = row.front().second.maxY();
    for (const BoundsEntry& e : row)
        bottom = std::max(bottom, e.second.maxY());
    return bottom;
}

// The overlap of consecutive entries along one axis, positive amounts only.
double overlapAlong(const std::vector<BoundsEntry>& sorted, bool horizontal) {
    double sum = 0;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const Rect& a = sorted[i - 1].second;
        const Rect& b = sorted[i].second;
        sum += std::max(0.0, horizontal ? a.maxX() - b.minX() : a.maxY() - b.minY());
    }
    return sum;
}

bool isWorkableKind(NodeKind kind) {
    return kind == NodeKind::frame || kind == NodeKind::component;
}

GridTrack hugTrack() {
    return GridTrack{GridTrackSizing::hug, 1};
}

// Every frame-like layer with auto layout in and below the top-level selection, optionally leaving
// out those inside instances.
std::vector<NodeID> autoLayoutFrames(const Document& doc, const std::vector<NodeID>& selection,
                                     bool skipInstanceContents) {
    std::vector<NodeID> found;
    for (const NodeID id : doc.topLevel(selection)) {
        if (skipInstanceContents && Components::enclosingInstance(doc, id))
            continue;
        std::vector<NodeID> tree{id};
        const std::vector<NodeID> below = doc.descendants(id);
        tree.insert(tree.end(), below.begin(), below.end());
        for (const NodeID t : tree) {
            const Node* n = doc.find(t);
            if (n && isFrameLike(n->kind) && n->layout.mode != LayoutMode::none &&
                (!skipInstanceContents || !Components::enclosingInstance(doc, t)))
                found.push_back(t);
        }
    }
    return found;
}

void dropAutoLayout(Node& n) {
    if (!isFrameLike(n.kind))
        return;
    n.layout.mode = LayoutMode::none;
    if (n.sizingH == SizingMode::hug)
        n.sizingH = SizingMode::fixed;
    if (n.sizingV == SizingMode::hug)
        n.sizingV = SizingMode::fixed;
}

// Whether every entry's top lies within `tolerance` below the highest top of its row.
bool rowsAligned(const std::vector<RowEntries>& rows, double tolerance) {
    for (const RowEntries& row : rows) {
        const double top = topOf(row);
        for (const BoundsEntry& e : row)
            if (e.second.minY() > top + tolerance)
                return false;
    }
    return true;
}

// The distance from one column's left edge to the next, and the space between neighbours.
struct ColumnPitch {
    double step = 0;
    double gap = 0;
};

// The median pitch and gap of the row neighbours whose left member has about the typical width.
std::optional<ColumnPitch> columnPitch(const std::vector<RowEntries>& rows, double typicalWidth) {
    std::vector<double> steps, gaps;
    for (const RowEntries& row : rows)
        for (std::size_t i = 1; i < row.size(); ++i) {
            const Rect& left = row[i - 1].second;
            const Rect& right = row[i].second;
            if (std::abs(left.width() - typicalWidth) <= 0.15 * typicalWidth) {
                steps.push_back(right.minX() - left.minX());
                gaps.push_back(right.minX() - left.maxX());
            }
        }
    if (steps.empty())
        return std::nullopt;
    const ColumnPitch pitch{upperMedian(steps), upperMedian(gaps)};
    if (!(pitch.gap >= 0 && pitch.gap < pitch.step))
        return std::nullopt;
    return pitch;
}

// Each entry's cell on the column pitch, rows numbered from the top; none when an entry is off the
// pitch, runs into the cell of its left neighbour or is wider than its span allows.
std::optional<DetectedGrid> cellsOf(const std::vector<RowEntries>& rows, std::span<const BoundsEntry> entries,
                                    ColumnPitch pitch) {
    double origin = entries.front().second.minX();
    for (const BoundsEntry& e : entries)
        origin = std::min(origin, e.second.minX());
    const double tolerance = std::max(0.1 * (pitch.step - pitch.gap), 4.0);
    const auto columnOf = [&](const Rect& r) { return wholeCells((r.minX() - origin) / pitch.step); };

    DetectedGrid grid;
    grid.rows = static_cast<std::int64_t>(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RowEntries& row = rows[r];
        std::int64_t nextFree = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const Rect& box = row[i].second;
            const std::optional<std::int64_t> column = columnOf(box);
            if (!column || *column < nextFree)
                return std::nullopt;
            if (std::abs(box.minX() - (origin + pitch.step * static_cast<double>(*column))) > tolerance)
                return std::nullopt;
            std::optional<std::int64_t> span = wholeCells((pitch.gap + box.width()) / pitch.step);
            if (!span)
                return std::nullopt;
            *span = std::max<std::int64_t>(1, *span);
            if (i + 1 < row.size()) {
                const std::optional<std::int64_t> next = columnOf(row[i + 1].second);
                if (!next)
                    return std::nullopt;
                *span = std::min(*span, std::max<std::int64_t>(1, *next - *column));
            }
            if (box.width() > pitch.step * static_cast<double>(*span) - pitch.gap + tolerance)
                return std::nullopt;
            grid.cells[row[i].first] = GridPosition{*column, static_cast<std::int64_t>(r), *span};
            nextFree = *column + *span;
            grid.columns = std::max(grid.columns, nextFree);
        }
    }
    if (grid.columns < 2 || grid.columns > maxDetectedGridColumns)
        return std::nullopt;
    return grid;
}

// A row or a column, whichever the entries overlap less along (on a tie, the longer extent), with
// the rounded mean gap; returns the entries' ids in that order.
std::vector<NodeID> inferLine(const std::vector<BoundsEntry>& entries, AutoLayout& layout) {
    std::vector<BoundsEntry> byLeft = entries;
    std::vector<BoundsEntry> byTop = entries;
    sortByMinX(byLeft);
    sortByMinY(byTop);
    const double overlapX = overlapAlong(byLeft, true);
    const double overlapY = overlapAlong(byTop, false);
    bool horizontal = overlapX < overlapY;
    if (overlapX == overlapY) {
        // The last entry in left-edge order, not the rightmost edge, bounds the extent.
        const double extentX = byLeft.back().second.maxX() - byLeft.front().second.minX();
        const double extentY = byTop.back().second.maxY() - byTop.front().second.minY();
        horizontal = extentX >= extentY;
    }
    layout.mode = horizontal ? LayoutMode::horizontal : LayoutMode::vertical;
    const std::vector<BoundsEntry>& line = horizontal ? byLeft : byTop;
    // Gaps are not clamped: children overlapping along the line give a negative gap.
    double gapSum = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        gapSum += horizontal ? line[i].second.minX() - line[i - 1].second.maxX()
                             : line[i].second.minY() - line[i - 1].second.maxY();
    layout.gap = std::round(gapSum / static_cast<double>(line.size() - 1));
    std::vector<NodeID> order;
    for (const BoundsEntry& e : line)
        order.push_back(e.first);
    return order;
}

// The same padding on opposite sides, set by the tighter of the two, never negative.
EdgeInsets4 symmetricPadding(const std::vector<BoundsEntry>& entries, Size frame) {
    Rect content = Rect::null();
    for (const BoundsEntry& e : entries)
        content = RectAlgebra::united(content, e.second);
    const double h = std::round(std::max(0.0, std::min(content.minX(), frame.width - content.maxX())));
    const double v = std::round(std::max(0.0, std::min(content.minY(), frame.height - content.maxY())));
    return {v, h, v, h};
}

} // namespace

std::optional<DetectedGrid> detectGrid(std::span<const BoundsEntry> entries) {
    if (entries.size() < 4)
        return std::nullopt;
    for (const BoundsEntry& e : entries)
        if (!RectAlgebra::isFinite(e.second) || e.second.isNull())
            return std::nullopt;
    if (!noneOverlap(entries))
        return std::nullopt;

    std::vector<double> widths, heights;
    for (const BoundsEntry& e : entries) {
        widths.push_back(e.second.width());
        heights.push_back(e.second.height());
    }
    const double typicalWidth = upperMedian(widths);
    const double typicalHeight = upperMedian(heights);

    const std::vector<RowEntries> rows = rowsOf(entries, std::max(0.5 * typicalHeight, 1.0));
    if (rows.size() < 2 ||
        std::none_of(rows.begin(), rows.end(), [](const RowEntries& row) { return row.size() >= 2; }))
        return std::nullopt;
    if (!rowsAligned(rows, std::max(0.05 * typicalHeight, 4.0)))
        return std::nullopt;

    std::vector<double> rowGaps;
    for (std::size_t r = 1; r < rows.size(); ++r)
        rowGaps.push_back(topOf(rows[r]) - bottomOf(rows[r - 1]));
    const auto [smallestGap, largestGap] = std::minmax_element(rowGaps.begin(), rowGaps.end());
    if (*smallestGap < -0.5 || *largestGap - *smallestGap > 4)
        return std::nullopt;

    const std::optional<ColumnPitch> pitch = columnPitch(rows, typicalWidth);
    if (!pitch)
        return std::nullopt;
    std::optional<DetectedGrid> grid = cellsOf(rows, entries, *pitch);
    if (!grid)
        return std::nullopt;
    grid->columnGap = std::round(pitch->gap);
    grid->rowGap = std::round(upperMedian(rowGaps));
    return grid;
}

std::vector<BoundsEntry> layoutEntries(const Document& doc, NodeID frame) {
    std::vector<BoundsEntry> entries;
    for (const NodeID id : doc.children(frame))
        if (const Node* n = doc.find(id); n && n->visible)
            entries.emplace_back(id, n->frameInParent());
    return entries;
}

void inferAutoLayout(Document& doc, NodeID frame, bool padToContent) {
    const Node* node = doc.find(frame);
    if (!node)
        return;
    AutoLayout layout = node->layout;
    const Size size = node->size;
    const std::vector<NodeID> children = *node->children;
    const std::vector<BoundsEntry> entries = layoutEntries(doc, frame);

    std::vector<NodeID> order;
    std::vector<GridEntry> placed;
    if (const std::optional<DetectedGrid> grid = detectGrid(entries)) {
        layout.mode = LayoutMode::grid;
        layout.wrap = false;
        layout.columns.assign(static_cast<std::size_t>(grid->columns), hugTrack());
        layout.rows.assign(static_cast<std::size_t>(grid->rows), hugTrack());
        layout.gap = grid->columnGap;
        layout.counterGap = grid->rowGap;
        for (const NodeID id : children)
            if (const auto cell = grid->cells.find(id); cell != grid->cells.end())
                placed.emplace_back(id, cell->second);
        sortByRowThenColumn(placed);
        for (const GridEntry& p : placed)
            order.push_back(p.first);
    } else if (entries.size() < 2) {
        layout.mode = LayoutMode::horizontal;
        layout.gap = 10;
        order = children;
    } else {
        order = inferLine(entries, layout);
    }
    if (order.size() != children.size()) {
        // The children that gave no entry (hidden or missing) follow, in their previous order.
        const std::set<NodeID> listed(order.begin(), order.end());
        for (const NodeID id : children)
            if (!listed.contains(id))
                order.push_back(id);
    }

    if (padToContent && entries.size() == 1)
        layout.padding = EdgeInsets4::all(10);
    else if (!entries.empty())
        layout.padding = symmetricPadding(entries, size);

    for (const GridEntry& p : placed)
        doc.mutate(p.first, [&](Node& n) {
            n.layoutChild.gridColumn = p.second.column;
            n.layoutChild.gridRow = p.second.row;
            n.layoutChild.columnSpan = p.second.span;
            n.layoutChild.rowSpan = 1;
        });
    const SizingMode sizing = entries.empty() ? SizingMode::fixed : SizingMode::hug;
    doc.mutate(frame, [&](Node& n) {
        n.layout = layout;
        n.children = order;
        n.sizingH = sizing;
        n.sizingV = sizing;
    });
}

void addAutoLayout(Editor& editor) {
    const Document& doc = editor.document();
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty())
        return;
    if (layers.size() == 1) {
        const Node* n = doc.find(layers.front());
        if (isFrameLike(n->kind) && n->layout.mode == LayoutMode::none) {
            const NodeID frame = n->id;
            step(editor, "Add auto layout", EditMode::step,
                 [&](Document& d) { inferAutoLayout(d, frame, false); });
            return;
        }
    }
    const std::optional<NodeID> frame =
        wrapSelection(editor, NodeKind::frame, "Add auto layout", [](Node& n) {
            n.fills = std::vector<Paint>{};
            n.clipsContent = false;
        });
    if (!frame)
        return;
    // The inference joins the wrap's record, so one undo takes both back.
    const bool single = layers.size() == 1;
    (void)editor.perform("Add auto layout", editor.lastUndoStep(),
                         [&](Document& d) { inferAutoLayout(d, *frame, single); });
}

void suggestAutoLayout(Editor& editor) {
    const Document& doc = editor.document();
    std::vector<std::pair<std::int64_t, NodeID>> frames;
    for (const NodeID id : arrangeable(editor)) {
        std::vector<NodeID> tree{id};
        const std::vector<NodeID> below = doc.descendants(id);
        tree.insert(tree.end(), below.begin(), below.end());
        for (const NodeID t : tree)
            if (const Node* n = doc.find(t);
                n && isWorkableKind(n->kind) && n->layout.mode == LayoutMode::none && !n->children->empty())
                frames.emplace_back(doc.depth(t), t);
    }
    if (frames.empty()) {
        addAutoLayout(editor);
        return;
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const auto& l, const auto& r) { return l.first > r.first; });
    step(editor, "Suggest auto layout", EditMode::step, [&](Document& d) {
        for (const auto& [depth, id] : frames)
            inferAutoLayout(d, id, false);
    });
}

void removeAutoLayout(Editor& editor) {
    const std::vector<NodeID> ids = structurallyEditable(editor.document(), editor.selection());
    if (ids.empty())
        return;
    editor.update("Remove auto layout", ids, dropAutoLayout);
}

void removeAllAutoLayout(Editor& editor) {
    const std::vector<NodeID> ids = autoLayoutFrames(editor.document(), editor.selection(), true);
    if (ids.empty())
        return;
    editor.update("Remove all auto layout", ids, dropAutoLayout);
}

bool selectionHasAutoLayout(const Editor& editor) {
    return !autoLayoutFrames(editor.document(), editor.selection(), false).empty();
}

} // namespace pelto::commands
