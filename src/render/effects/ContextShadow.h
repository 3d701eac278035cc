#pragma once

// The shadow a drawing casts, painted onto a Cairo context that has no shadows of its own.
//
// The caller draws the coverage of whatever casts the shadow into a mask of one byte per pixel, at
// device resolution under the context's current transform; the mask is blurred with a Gaussian of
// standard deviation blur / 2 (three box passes) and the shadow colour is painted through it,
// displaced by the device offset, inside the context's current clip and with its current operator.
// Only the shadow is painted, never the drawing itself: a frame drawn around a hole casts the shadow
// of an inner shadow without anything of the frame showing.
//
// Offsets and blur are in device pixels (the context's target space, y growing downwards), not in
// the user space of the current transform: a shadow looks the same however the layer that casts it
// is scaled or turned.

#include "core/model/Color.h"
#include "core/model/Geometry.h"

#include <functional>
#include <optional>

typedef struct _cairo cairo_t;

namespace pelto {

struct ContextShadow {
    /// The shadow colour; its alpha multiplies the coverage.
    RGBA color;
    /// How far the shadow lies from what casts it, in device pixels.
    Point offset;
    /// The blur in device pixels: a Gaussian of deviation blur / 2. Not above 0: a sharp shadow.
    double blur = 0;

    /// The most pixels a shadow mask may have, and the longest side; a larger one is not painted.
    static constexpr double maxMaskPixels = 64'000'000;
    static constexpr int maxMaskSide = 16'384;

    /// Paints the shadow of what `drawCoverage` draws. `drawCoverage` gets a context onto the mask
    /// whose transform matches `cr`'s current one (so it draws in the same user space), with no clip,
    /// the default state otherwise, and an empty path; what it paints opaquely casts the full
    /// shadow colour. `coverageBounds`, in the same user space, bounds what it draws; without it the
    /// drawing may cover the whole plane (paint, clear). Nothing is painted when the colour is fully
    /// transparent, the context is in an error state or the mask would be too large.
    void paint(cairo_t* cr, std::optional<Rect> coverageBounds,
               const std::function<void(cairo_t*)>& drawCoverage) const;
};

} // namespace pelto
