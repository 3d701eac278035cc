#include "render/geometry/RectGrid.h"

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

bool finite(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.maxX()) && std::isfinite(r.minY()) &&
           std::isfinite(r.maxY());
}

bool within(const Rect& r, double reach) {
    return std::abs(r.minX()) < reach && std::abs(r.maxX()) < reach && std::abs(r.minY()) < reach &&
           std::abs(r.maxY()) < reach;
}

} // namespace

// Clamping keeps the mapping from coordinates to cells monotonic, so a rectangle that meets an area
// lies in a cell the area's range reads, wherever either lies.
std::int64_t RectGrid::column(double x) const {
    return static_cast<std::int64_t>(std::clamp(std::floor((x - x0_) / cellW_), 0.0, double(cols_ - 1)));
}

std::int64_t RectGrid::row(double y) const {
    return static_cast<std::int64_t>(std::clamp(std::floor((y - y0_) / cellH_), 0.0, double(rows_ - 1)));
}

void RectGrid::build(std::span<const Rect> bounds, double reach) {
    cellStart_.clear();
    cellItems_.clear();
    loose_.clear();
    moved_.clear();
    cols_ = rows_ = 0;
    const auto placeable = [reach](const Rect& b) { return finite(b) && within(b, reach); };
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    std::int64_t placed = 0;
    for (const Rect& b : bounds) {
        if (b.isNull() || !placeable(b))
            continue;
        minX = std::min(minX, b.minX());
        minY = std::min(minY, b.minY());
        maxX = std::max(maxX, b.maxX());
        maxY = std::max(maxY, b.maxY());
        ++placed;
    }
    const double width = maxX - minX;
    const double height = maxY - minY;
    if (placed == 0 || !std::isfinite(width) || !std::isfinite(height)) {
        for (std::size_t i = 0; i < bounds.size(); ++i)
            if (!bounds[i].isNull())
                loose_.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    x0_ = minX;
    y0_ = minY;
    x1_ = maxX;
    y1_ = maxY;
    const double aspect = std::max(width, 1e-9) / std::max(height, 1e-9);
    cols_ = std::clamp<std::int64_t>(std::llround(std::sqrt(double(placed) * aspect)), 1, maximumCells);
    rows_ = std::clamp<std::int64_t>((placed + cols_ - 1) / cols_, 1, maximumCells);
    cellW_ = width > 0 ? width / double(cols_) : 1;
    cellH_ = height > 0 ? height / double(rows_) : 1;

    // Counting sort into the cells: count, prefix sums, fill.
    cellStart_.assign(static_cast<std::size_t>(cols_ * rows_ + 1), 0);
    const auto forCells = [&](const Rect& b, auto&& visit) {
        for (std::int64_t r = row(b.minY()); r <= row(b.maxY()); ++r)
            for (std::int64_t c = column(b.minX()); c <= column(b.maxX()); ++c)
                visit(static_cast<std::size_t>(r * cols_ + c));
    };
    const auto span = [&](const Rect& b) {
        return (column(b.maxX()) - column(b.minX()) + 1) * (row(b.maxY()) - row(b.minY()) + 1);
    };
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const Rect& b = bounds[i];
        if (b.isNull())
            continue;
        if (!placeable(b) || span(b) > maximumSpan) {
            loose_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        forCells(b, [&](std::size_t cell) { ++cellStart_[cell + 1]; });
    }
    for (std::size_t k = 1; k < cellStart_.size(); ++k)
        cellStart_[k] += cellStart_[k - 1];
    cellItems_.resize(cellStart_.back());
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    std::size_t nextLoose = 0;
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        const Rect& b = bounds[i];
        if (b.isNull())
            continue;
        if (nextLoose < loose_.size() && loose_[nextLoose] == i) {
            ++nextLoose;
            continue;
        }
        forCells(b, [&](std::size_t cell) { cellItems_[fill[cell]++] = static_cast<std::uint32_t>(i); });
    }
}

bool RectGrid::reaches(double minX, double minY, double maxX, double maxY) const {
    return cols_ > 0 && !(maxX < x0_ || minX > x1_ || maxY < y0_ || minY > y1_);
}

std::int64_t RectGrid::cellsMet(double minX, double minY, double maxX, double maxY) const {
    if (cols_ == 0)
        return 0;
    return (column(maxX) - column(minX) + 1) * (row(maxY) - row(minY) + 1);
}

void RectGrid::gather(double minX, double minY, double maxX, double maxY,
                      std::vector<std::uint32_t>& out) const {
    out.insert(out.end(), loose_.begin(), loose_.end());
    out.insert(out.end(), moved_.begin(), moved_.end());
    if (!reaches(minX, minY, maxX, maxY))
        return;
    const std::int64_t c0 = column(minX);
    const std::int64_t c1 = column(maxX);
    const std::int64_t r0 = row(minY);
    const std::int64_t r1 = row(maxY);
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c) {
            const auto cell = static_cast<std::size_t>(r * cols_ + c);
            out.insert(out.end(), cellItems_.begin() + cellStart_[cell],
                       cellItems_.begin() + cellStart_[cell + 1]);
        }
}

void RectGrid::noteMoved(std::uint32_t at) {
    if (std::find(moved_.begin(), moved_.end(), at) == moved_.end())
        moved_.push_back(at);
}

RectGrid::Change RectGrid::changeBetween(std::span<const NodeID> before, std::span<const NodeID> after) {
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return {prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
}

void RectGrid::splice(const Change& change) {
    const std::size_t prefix = change.prefix;
    const std::size_t removed = change.removed;
    const std::size_t added = change.added;
    // Where a position of the old list is now; `none` for a removed one.
    const auto shifted = [&](std::uint32_t i) -> std::uint32_t {
        if (i == none || i < prefix)
            return i;
        if (i < prefix + removed)
            return none;
        return static_cast<std::uint32_t>(i - removed + added);
    };
    if (removed > 0 || added > 0)
        for (std::uint32_t& i : cellItems_)
            i = shifted(i);
    const auto shiftList = [&](std::vector<std::uint32_t>& list) {
        for (std::uint32_t& i : list)
            i = shifted(i);
        list.erase(std::remove(list.begin(), list.end(), none), list.end());
    };
    shiftList(loose_);
    shiftList(moved_);
    for (std::size_t k = 0; k < added; ++k)
        noteMoved(static_cast<std::uint32_t>(prefix + k));
}

} // namespace pelto
