#include "layout/GridMath.h"

#include <algorithm>
#include <unordered_set>

namespace pelto::GridMath {

std::vector<GridTrack> tracks(const std::vector<GridTrack>& list, std::int64_t count) {
    std::vector<GridTrack> out = list;
    if (out.empty())
        out.push_back({GridTrackSizing::flex, 1});
    while (static_cast<std::int64_t>(out.size()) < count)
        out.push_back(out.back());
    return out;
}

Resolved resolve(const std::vector<GridPlacement>& placements, std::int64_t columns, std::int64_t rows) {
    const std::int64_t c = std::max<std::int64_t>(columns, 1);
    Resolved out{placements, std::max<std::int64_t>(rows, 1)};
    const std::int64_t declaredRows = out.rows;
    std::unordered_set<std::int64_t> occupied;
    const auto fits = [&](const GridPlacement& p) {
        for (std::int64_t r = p.row; r < p.row + p.rowSpan; ++r)
            for (std::int64_t k = p.col; k < p.col + p.colSpan; ++k)
                if (occupied.contains(r * c + k))
                    return false;
        return true;
    };
    const auto occupy = [&](const GridPlacement& p) {
        for (std::int64_t r = p.row; r < p.row + p.rowSpan; ++r)
            for (std::int64_t k = p.col; k < p.col + p.colSpan; ++k)
                occupied.insert(r * c + k);
    };

    std::vector<std::size_t> deferred;
    for (std::size_t i = 0; i < out.cells.size(); ++i) {
        GridPlacement& p = out.cells[i];
        p.colSpan = std::min(std::max<std::int64_t>(p.colSpan, 1), c);
        p.rowSpan = std::min(std::max<std::int64_t>(p.rowSpan, 1), maxRowSpan);
        // Written without sums so that stored cells near the integer limits cannot overflow.
        const bool inside =
            p.col >= 0 && p.row >= 0 && p.col <= c - p.colSpan && p.row <= declaredRows - p.rowSpan;
        if (inside && fits(p))
            occupy(p);
        else
            deferred.push_back(i);
    }

    // Spans grow the grid by at most `maxRowSpan` rows past the declared ones, plus one row for each
    // automatically placed child: the k-th may end no lower than that bound plus k + 1. Its last
    // row is always free (earlier ones end above it, explicit ones inside the declared rows), so a
    // child whose area does not fit above the bound still gets a cell there, one row tall.
    const std::int64_t spanRows = std::max(declaredRows, maxRowSpan);
    std::int64_t cursor = 0;
    for (std::size_t k = 0; k < deferred.size(); ++k) {
        GridPlacement& p = out.cells[deferred[k]];
        const std::int64_t bound = spanRows + static_cast<std::int64_t>(k) + 1;
        while (occupied.contains(cursor))
            ++cursor;
        const auto place = [&](std::int64_t rowSpan) {
            for (std::int64_t j = cursor;; ++j) {
                GridPlacement candidate{j % c, j / c, p.colSpan, rowSpan};
                if (candidate.row + rowSpan > bound)
                    return false;
                if (candidate.col + candidate.colSpan > c || !fits(candidate))
                    continue;
                p = candidate;
                occupy(p);
                out.rows = std::max(out.rows, p.row + p.rowSpan);
                return true;
            }
        };
        if (!place(p.rowSpan))
            (void)place(1);
    }
    return out;
}

std::vector<double> sizeTracks(const std::vector<GridTrack>& tracks, double gap,
                               std::optional<double> available, const std::vector<TrackItem>& items) {
    const auto n = static_cast<std::int64_t>(tracks.size());
    std::vector<double> lengths(tracks.size(), 0);
    bool anyFlex = false;
    double totalWeight = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].sizing == GridTrackSizing::fixed)
            lengths[i] = std::max(tracks[i].value, 0.0);
        if (tracks[i].sizing == GridTrackSizing::flex) {
            anyFlex = true;
            totalWeight += std::max(tracks[i].value, 0.0);
        }
    }
    const auto isHug = [&](std::int64_t t) {
        return tracks[static_cast<std::size_t>(t)].sizing == GridTrackSizing::hug;
    };
    const auto isFlex = [&](std::int64_t t) {
        return tracks[static_cast<std::size_t>(t)].sizing == GridTrackSizing::flex;
    };
    const auto rangeEnd = [&](const TrackItem& item) {
        return item.start + std::min(item.span, n - item.start);
    };

    for (const TrackItem& item : items)
        if (item.span == 1 && item.start >= 0 && item.start < n && isHug(item.start))
            lengths[static_cast<std::size_t>(item.start)] =
                std::max(lengths[static_cast<std::size_t>(item.start)], item.size);

    for (const TrackItem& item : items) {
        if (item.span < 2 || item.start < 0 || item.start >= n)
            continue;
        const std::int64_t end = rangeEnd(item);
        std::int64_t hugs = 0;
        bool flex = false;
        double current = gap * static_cast<double>(end - item.start - 1);
        for (std::int64_t t = item.start; t < end; ++t) {
            hugs += isHug(t) ? 1 : 0;
            flex = flex || isFlex(t);
            current += lengths[static_cast<std::size_t>(t)];
        }
        if (hugs == 0 || flex || item.size <= current)
            continue;
        const double grow = (item.size - current) / static_cast<double>(hugs);
        for (std::int64_t t = item.start; t < end; ++t)
            if (isHug(t))
                lengths[static_cast<std::size_t>(t)] += grow;
    }
    if (!anyFlex)
        return lengths;

    double fr = 0;
    if (available && totalWeight > 0) {
        double others = 0;
        for (std::int64_t t = 0; t < n; ++t)
            if (!isFlex(t))
                others += lengths[static_cast<std::size_t>(t)];
        fr = std::max(*available - others - gap * static_cast<double>(n - 1), 0.0) / totalWeight;
    } else if (!available) {
        for (const TrackItem& item : items) {
            if (item.start < 0 || item.start >= n)
                continue;
            const std::int64_t end = rangeEnd(item);
            double weight = 0, fixedPart = 0;
            for (std::int64_t t = item.start; t < end; ++t) {
                if (isFlex(t))
                    weight += std::max(tracks[static_cast<std::size_t>(t)].value, 0.0);
                else
                    fixedPart += lengths[static_cast<std::size_t>(t)];
            }
            if (weight <= 0)
                continue;
            const double gaps = gap * static_cast<double>(std::max<std::int64_t>(end - item.start - 1, 0));
            fr = std::max(fr, (item.size - gaps - fixedPart) / weight);
        }
    }
    for (std::int64_t t = 0; t < n; ++t)
        if (isFlex(t))
            lengths[static_cast<std::size_t>(t)] =
                fr * std::max(tracks[static_cast<std::size_t>(t)].value, 0.0);
    return lengths;
}

std::vector<double> starts(const std::vector<double>& sizes, double gap, double origin) {
    std::vector<double> out;
    out.reserve(sizes.size());
    double cursor = origin;
    for (double size : sizes) {
        out.push_back(cursor);
        cursor += size + gap;
    }
    return out;
}

} // namespace pelto::GridMath
