#include "render/effects/InnerShadow.h"

#include "render/effects/BlendOperator_p.h"
#include "render/effects/ContextShadow.h"
#include "render/path/PathBoolean.h"
#include "render/path/PathCairo.h"
#include "render/path/Stroker.h"

#include <cairo.h>

#include <cmath>

namespace pelto::Effects {

namespace {

cairo_fill_rule_t cairoRule(FillRule rule) {
    return rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

} // namespace

void innerShadow(cairo_t* cr, const AffineTransform& rootCTM, const Effect& effect, const ShapePath& shape) {
    if (!(effect.color.a > 0) || !shape.closed || shape.fill.isEmpty())
        return;

    // The hole is the shape shrunk by the spread. A negative spread never widens it: the shadow
    // cannot reach outside the shape anyway, so growing the hole would only thin the shadow.
    Path hole = shape.fill;
    FillRule holeRule = shape.fillRule();
    if (effect.spread > 0) {
        const StrokeStyle band{2 * effect.spread, LineCap::round, LineJoin::round, 4};
        hole = Geometry::combine(shape.fill, holeRule, Geometry::strokeOutline(shape.fill, band),
                                 FillRule::nonZero, BooleanOp::subtract);
        holeRule = FillRule::nonZero;
    }

    // The offset turns with the device transform (no translation); the blur scales with its area.
    const AffineTransform& m = rootCTM;
    const ContextShadow shadow{
        effect.color,
        {effect.offset.x * m.a + effect.offset.y * m.c, effect.offset.x * m.b + effect.offset.y * m.d},
        effect.radius * std::sqrt(std::abs(m.a * m.d - m.b * m.c))};

    cairo_save(cr);
    if (effect.blendMode != BlendMode::passThrough && effect.blendMode != BlendMode::normal)
        cairo_set_operator(cr, cairoOperator(effect.blendMode));
    cairo_new_path(cr);
    appendToCairo(shape.fill, cr);
    cairo_set_fill_rule(cr, cairoRule(shape.fillRule()));
    cairo_clip(cr);
    // Everything but the hole casts: the frame around the hole reaches past any place whose shadow
    // can fall inside the shape.
    shadow.paint(cr, std::nullopt, [&](cairo_t* mask) {
        cairo_paint(mask);
        cairo_set_operator(mask, CAIRO_OPERATOR_CLEAR);
        appendToCairo(hole, mask);
        cairo_set_fill_rule(mask, cairoRule(holeRule));
        cairo_fill(mask);
    });
    cairo_restore(cr);
}

} // namespace pelto::Effects
