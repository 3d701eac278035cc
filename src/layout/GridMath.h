#pragma once

// The pure track arithmetic of grid layouts, shared by the grid solver and the drop geometry of
// drags into grids.

#include "core/model/AutoLayout.h"
#include "layout/FlowResult.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pelto::GridMath {

/// The most rows one child may span. Spans come from files and peers; without a bound one value
/// would make the grid (and the rows written back to the document) as tall as it says.
inline constexpr std::int64_t maxRowSpan = 1000;

/// One child's extent on one axis, for `sizeTracks`.
struct TrackItem {
    std::int64_t start = 0;
    std::int64_t span = 1;
    double size = 0;
};

struct Resolved {
    /// In input order, with spans bounded and every cell inside the grid.
    std::vector<GridPlacement> cells;
    std::int64_t rows = 1;
};

/// An empty list becomes one flex track of weight 1; the list then grows to `count` by repeating
/// its last track.
[[nodiscard]] std::vector<GridTrack> tracks(const std::vector<GridTrack>& list, std::int64_t count);

/// Keeps explicit cells that fit the declared grid and do not overlap an earlier one; places the
/// others in the first free cells, growing the rows as needed but not without bound: past the
/// declared rows (or `maxRowSpan`, when more) the grid gains at most one row per placed child, and a
/// child whose span would reach further is placed one row tall.
[[nodiscard]] Resolved resolve(const std::vector<GridPlacement>& placements, std::int64_t columns,
                               std::int64_t rows);

/// Track lengths; `available` none means the grid hugs on that axis.
[[nodiscard]] std::vector<double> sizeTracks(const std::vector<GridTrack>& tracks, double gap,
                                             std::optional<double> available,
                                             const std::vector<TrackItem>& items);

/// The first start is `origin`; each next one follows the previous track and the gap.
[[nodiscard]] std::vector<double> starts(const std::vector<double>& sizes, double gap, double origin);

} // namespace pelto::GridMath
