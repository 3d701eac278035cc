// Grid frames: tracks sized from their settings and their children, children placed in cells.

#include "layout/GridMath.h"
#include "layout/SizeLimits.h"
#include "layout/Solver.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pelto {

namespace {

// The length of the area spanning `span` tracks from `start`, gaps included.
double areaLength(const std::vector<double>& lengths, std::int64_t start, std::int64_t span, double gap) {
    const auto n = static_cast<std::int64_t>(lengths.size());
    const std::int64_t end = std::min(n, start + span);
    double sum = 0;
    for (std::int64_t t = start; t < end; ++t)
        sum += lengths[static_cast<std::size_t>(t)];
    return sum + gap * static_cast<double>(std::max<std::int64_t>(end - start - 1, 0));
}

double placeIn(double start, double area, double extent, LayoutAlign align) {
    switch (align) {
    case LayoutAlign::max:
        return start + area - extent;
    case LayoutAlign::center:
        return start + (area - extent) * 0.5;
    default:
        return start;
    }
}

} // namespace

FlowResult Solver::solveGrid(const Node& frame, Length w, Length h) {
    const AutoLayout& layout = frame.layout;
    const EdgeInsets4 p = effectivePadding(frame);
    const std::vector<ChildSpec> specs = flowSpecs(frame);
    const std::size_t n = specs.size();

    std::vector<GridPlacement> placements;
    placements.reserve(n);
    for (const ChildSpec& s : specs) {
        const LayoutChild& lc = doc.find(s.id)->layoutChild;
        placements.push_back({lc.gridColumn, lc.gridRow, lc.columnSpan, lc.rowSpan});
    }
    const std::vector<GridTrack> columns = GridMath::tracks(layout.columns, 1);
    const auto columnCount = static_cast<std::int64_t>(columns.size());
    const GridMath::Resolved resolved = GridMath::resolve(
        placements, columnCount, std::max<std::int64_t>(static_cast<std::int64_t>(layout.rows.size()), 1));
    const std::vector<GridTrack> rows = GridMath::tracks(layout.rows, resolved.rows);
    const std::vector<GridPlacement>& cells = resolved.cells;

    const bool hugW = !w && frame.sizingH == SizingMode::hug;
    const bool hugH = !h && frame.sizingV == SizingMode::hug;
    double width = hugW ? 0 : clampedWidth(frame, w ? *w : frame.size.width);
    double height = hugH ? 0 : clampedHeight(frame, h ? *h : frame.size.height);

    // Sizes the tracks of one axis; a hugging axis takes the clamped sum of its tracks and is sized
    // again inside that length when the clamp changed it.
    const auto sizeAxis = [](const std::vector<GridTrack>& tracks, double gap, bool hug, double& frameLength,
                             double paddingSum, const std::vector<GridMath::TrackItem>& items, auto clamp) {
        std::vector<double> lengths = GridMath::sizeTracks(
            tracks, gap, hug ? std::nullopt : std::optional<double>(frameLength - paddingSum), items);
        if (hug) {
            const double raw = paddingSum + std::accumulate(lengths.begin(), lengths.end(), 0.0) +
                               gap * static_cast<double>(tracks.size() - 1);
            frameLength = clamp(raw);
            if (std::abs(frameLength - raw) > tolerance)
                lengths = GridMath::sizeTracks(tracks, gap, frameLength - paddingSum, items);
        }
        return lengths;
    };

    std::vector<GridMath::TrackItem> columnItems;
    for (std::size_t i = 0; i < n; ++i) {
        double natural = 0;
        if (specs[i].fillH)
            natural = std::max(specs[i].minW.value_or(0), 0.0);
        else
            natural = specs[i].outer(measureLocal(specs[i].id, std::nullopt, std::nullopt)).width;
        columnItems.push_back({cells[i].col, cells[i].colSpan, natural});
    }
    const std::vector<double> columnLengths =
        sizeAxis(columns, layout.gap, hugW, width, p.left + p.right, columnItems,
                 [&](double x) { return clampedWidth(frame, x); });

    std::vector<Length> filledWidth(n);
    for (std::size_t i = 0; i < n; ++i)
        if (specs[i].fillH)
            filledWidth[i] =
                clampedLength(areaLength(columnLengths, cells[i].col, cells[i].colSpan, layout.gap),
                              specs[i].minW, specs[i].maxW);

    std::vector<GridMath::TrackItem> rowItems;
    for (std::size_t i = 0; i < n; ++i) {
        double natural = 0;
        if (specs[i].fillV) {
            natural = std::max(specs[i].minH.value_or(0), 0.0);
        } else {
            const ChildSpec::Local local = specs[i].localForced(filledWidth[i], std::nullopt);
            natural = specs[i].outer(measureLocal(specs[i].id, local.w, local.h)).height;
        }
        rowItems.push_back({cells[i].row, cells[i].rowSpan, natural});
    }
    const std::vector<double> rowLengths =
        sizeAxis(rows, layout.counterGap, hugH, height, p.top + p.bottom, rowItems,
                 [&](double x) { return clampedHeight(frame, x); });

    const std::vector<double> columnStarts = GridMath::starts(columnLengths, layout.gap, p.left);
    const std::vector<double> rowStarts = GridMath::starts(rowLengths, layout.counterGap, p.top);

    FlowResult result;
    result.items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ChildSpec& s = specs[i];
        const GridPlacement& cell = cells[i];
        const double areaW = areaLength(columnLengths, cell.col, cell.colSpan, layout.gap);
        const double areaH = areaLength(rowLengths, cell.row, cell.rowSpan, layout.counterGap);
        const Length forcedW = s.fillH ? Length(clampedLength(areaW, s.minW, s.maxW)) : std::nullopt;
        const Length forcedH = s.fillV ? Length(clampedLength(areaH, s.minH, s.maxH)) : std::nullopt;
        const ChildSpec::Local local = s.localForced(forcedW, forcedH);
        const Size outer = s.outer(measureLocal(s.id, local.w, local.h));
        const LayoutChild& lc = doc.find(s.id)->layoutChild;
        FlowItem item;
        item.id = s.id;
        item.origin = {placeIn(columnStarts[static_cast<std::size_t>(cell.col)], areaW, outer.width,
                               lc.alignH.value_or(layout.primaryAlign)),
                       placeIn(rowStarts[static_cast<std::size_t>(cell.row)], areaH, outer.height,
                               lc.alignV.value_or(layout.counterAlign))};
        item.size = outer;
        item.fw = local.w;
        item.fh = local.h;
        item.upright = s.turn == Turn::none;
        item.cell = cell;
        result.items.push_back(item);
    }
    result.size = {width, height};
    result.gridRows = resolved.rows;
    return result;
}

void Solver::writeBackGrid(NodeID id, const FlowResult& result) {
    const Node* frame = doc.find(id);
    if (!frame)
        return;
    const auto declared = static_cast<std::int64_t>(frame->layout.rows.size());
    if ((declared > 1 && declared < result.gridRows) || (declared <= 1 && result.gridRows > 1))
        doc.mutate(id, [&](Node& n) { n.layout.rows = GridMath::tracks(n.layout.rows, result.gridRows); });
    for (const FlowItem& item : result.items) {
        if (!item.cell)
            continue;
        doc.mutate(item.id, [&](Node& n) {
            n.layoutChild.gridColumn = item.cell->col;
            n.layoutChild.gridRow = item.cell->row;
            n.layoutChild.columnSpan = item.cell->colSpan;
            n.layoutChild.rowSpan = item.cell->rowSpan;
        });
    }
}

} // namespace pelto
