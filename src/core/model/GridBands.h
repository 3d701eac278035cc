#pragma once

// Where the columns or rows of a layout grid fall when they are drawn, and which of them a stretch
// of the frame needs: a grid's count comes from files and peers unchecked, so drawing asks for the
// bands over what shows, and for bands closer than a device pixel, one span that stands for them.

#include "core/model/Geometry.h"
#include "core/model/LayoutGrid.h"

#include <cstdint>
#include <optional>

namespace pelto {

/// What of a grid's bands to draw over a stretch of its axis. Either the bands `first` to `last` one
/// by one (none when `last` < `first`), or, when the bands start less than a device pixel apart, one
/// `merged` span from `from` to `to` that stands for all of them: `layers` bands cover each point of
/// it on average. Either way the work depends on the pixels of the stretch, never on the count.
struct BandWindow {
    std::int64_t first = 0;
    std::int64_t last = -1;
    bool merged = false;
    double from = 0;
    double to = 0;
    double layers = 0;

    [[nodiscard]] bool isEmpty() const { return merged ? !(to > from) : last < first; }
    /// The alpha of the merged span for bands of `alpha`: the mean over the span of `layers` bands
    /// composited over each other, where a fractional layer covers that part of the span. Half a
    /// layer of 0.2 gives 0.1, two layers 0.36.
    [[nodiscard]] double meanAlpha(double alpha) const;

    bool operator==(const BandWindow&) const = default;
};

/// The columns or rows of a layout grid as they are drawn in a frame, in the frame's coordinates
/// along the grid's axis: `count` bands `track` long, the first at `start`, each next `step` after the
/// previous. The step is below the track, zero or negative when gutters are negative.
struct GridBands {
    double start = 0;
    double track = 0;
    double step = 0;
    std::int64_t count = 0;

    /// The bands of a columns or rows grid in a frame of `size`; none for a square grid and for one
    /// that draws nothing (a band, or the room for them, not above 0, or a value that is not finite).
    /// Visibility is the caller's test.
    [[nodiscard]] static std::optional<GridBands> of(const LayoutGrid& grid, Size size);

    /// The bands to draw over [`low`, `high`] of the axis when a device pixel is `pixel` units long.
    [[nodiscard]] BandWindow window(double low, double high, double pixel) const;

    bool operator==(const GridBands&) const = default;
};

} // namespace pelto
