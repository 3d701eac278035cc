#pragma once

// The inner shadow of a layer: the shadow that a frame around the layer's shape, shrunk by the
// effect's spread, casts into the shape. The shadow falls along the inside edges facing away from the
// offset: an offset to the right darkens the left inside edge.

#include "core/model/Effect.h"
#include "core/model/Geometry.h"
#include "render/geometry/ShapePath.h"

typedef struct _cairo cairo_t;

namespace pelto::Effects {

/// Paints `effect` (an inner shadow: colour, offset, radius, spread, blend mode) for a layer whose
/// outline is `shape`, drawn in the current user space of `cr` (the layer's coordinates). The offset
/// and radius are page lengths, turned into device pixels by the linear part of `rootCTM`, the
/// context's transform at the start of the render; the drawing stays inside the shape and the
/// context's clip. Nothing is painted for a transparent colour, an open shape or an empty fill. The
/// context's state is as before afterwards.
void innerShadow(cairo_t* cr, const AffineTransform& rootCTM, const Effect& effect, const ShapePath& shape);

} // namespace pelto::Effects
