#pragma once

// Where a floating overlay goes, as a pure function of rectangles in its window's coordinates (y
// grows downwards). Overlays stay inside the window's content area with an 8-point margin, never
// merely inside the screen.

#include <QRect>

#include <optional>

namespace pelto {

enum class OverlayPlacement {
    leftOfColumn,  // 8 left of the column (or the anchor), top on the top line
    below,         // 4 under the anchor, left edges aligned; above it when there is no room below
    rightOfColumn, // 8 right of the column (or the anchor), top on the top line
    beside,        // 8 right of the anchor, or 8 left when it does not fit; tops aligned
};

struct OverlayGeometry {
    QRect anchor;
    /// The column around the anchor (inspector, left panel, or a parent overlay); the anchor without.
    std::optional<QRect> column;
    /// The line the column placements align their top edge to; the anchor's top without.
    std::optional<int> top;
    /// The area overlays must stay in: the window's content below its title and toolbars.
    QRect content;
};

inline constexpr int overlayMinimumHeight = 24;
inline constexpr int overlayMargin = 8;

/// The panel's frame for content that wants `fittingHeight` at `width`: at least 24 high, at most the
/// content area's height less 16 (but not under 40), then clamped into the area, the left and bottom
/// margins winning when it does not fit.
[[nodiscard]] QRect placeOverlay(OverlayPlacement placement, const OverlayGeometry& geometry, int width,
                                 double fittingHeight);

} // namespace pelto
