#pragma once

// The painting of a text layer's laid-out text into a Cairo context, run by run: each glyph run is
// filled with its style's paints (or the layer's when the style has none) and then stroked with the
// layer's solid stroke paints, before the next run. The renderer supplies the drawing of non-solid
// paints, which are painted through a clip of the run's glyphs.

#include "core/model/Geometry.h"
#include "core/model/Node.h"
#include "core/model/Paint.h"
#include "render/text/TextLayoutResult.h"

#include <functional>

typedef struct _cairo cairo_t;

namespace pelto {

struct TextPainter {
    /// Paints `paint` over `rect` inside whatever clip the context holds, its opacity multiplied by
    /// `alpha`; `localScale` is the current drawing scale, for paints whose detail depends on it.
    using PaintFunction = std::function<void(const Paint& paint, Rect rect, double alpha, double localScale)>;

    /// Draws `result`, the layout of `layer`'s text, into `cr` (in the layer's coordinates) at opacity
    /// `alpha`. Solid fills and strokes are drawn here; other fill paints go to `paintOver` over the
    /// layer's rectangle, clipped to the run's glyphs. Non-solid stroke paints are not drawn on text.
    static void paint(cairo_t* cr, const TextLayoutResult& result, const Node& layer, double alpha,
                      double localScale, const PaintFunction& paintOver);
};

} // namespace pelto
