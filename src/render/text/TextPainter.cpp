#include "render/text/TextPainter.h"

#include <cairo.h>

#include <algorithm>

namespace pelto {

namespace {

cairo_line_join_t cairoJoin(StrokeJoin join) {
    switch (join) {
    case StrokeJoin::miter:
        return CAIRO_LINE_JOIN_MITER;
    case StrokeJoin::bevel:
        return CAIRO_LINE_JOIN_BEVEL;
    case StrokeJoin::round:
        return CAIRO_LINE_JOIN_ROUND;
    }
    return CAIRO_LINE_JOIN_MITER;
}

bool shown(const Paint& paint) {
    return paint.visible && paint.opacity > 0;
}

} // namespace

void TextPainter::paint(cairo_t* cr, const TextLayoutResult& result, const Node& layer, double alpha,
                        double localScale, const PaintFunction& paintOver) {
    const Rect layerRect{{0, 0}, layer.size};
    const bool stroked = layer.hasVisibleStroke();
    // A stroke off-centre is drawn at twice the weight; a mitred corner reaches out half the width
    // times the miter limit.
    const double reach = stroked ? layer.stroke.weight * 2 * std::max(cairo_get_miter_limit(cr), 2.0) : 0.0;
    result.draw(
        cr,
        [&](const TextStyle* style, Rect, const TextLayoutResult::DrawGlyphs& drawGlyphs) {
            // A style's own list of paints, even an empty one, replaces the layer's.
            const std::vector<Paint>& fills = style && style->fills ? *style->fills : layer.fills.get();
            for (const Paint& paint : fills) {
                if (!shown(paint))
                    continue;
                if (paint.kind == PaintKind::solid) {
                    if (!(paint.color.a > 0))
                        continue;
                    cairo_set_source_rgba(cr, paint.color.r, paint.color.g, paint.color.b,
                                          alpha * paint.opacity * paint.color.a);
                    drawGlyphs(TextDrawingMode::fill);
                } else {
                    cairo_save(cr);
                    drawGlyphs(TextDrawingMode::clip);
                    if (paintOver)
                        paintOver(paint, layerRect, alpha, localScale);
                    cairo_restore(cr);
                }
            }
            if (!stroked)
                return;
            for (const Paint& paint : layer.strokes.get()) {
                if (!shown(paint) || paint.kind != PaintKind::solid || !(paint.color.a > 0))
                    continue;
                cairo_set_source_rgba(cr, paint.color.r, paint.color.g, paint.color.b,
                                      alpha * paint.opacity * paint.color.a);
                // Only the outer (or inner) half of a stroke aligned off-centre would show: glyph
                // outlines are stroked on their centre line at twice the weight instead.
                const bool centred = layer.stroke.align == StrokeAlign::center;
                cairo_set_line_width(cr, layer.stroke.weight * (centred ? 1 : 2));
                cairo_set_line_join(cr, cairoJoin(layer.stroke.join));
                drawGlyphs(TextDrawingMode::stroke);
            }
        },
        reach);
}

} // namespace pelto
