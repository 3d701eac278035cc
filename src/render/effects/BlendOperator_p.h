#pragma once

// The Cairo operator that draws a layer blend mode. Internal to the render module: it brings
// Cairo's header with it.

#include "core/model/Color.h"

#include <cairo.h>

namespace pelto {

/// Pass-through and normal draw over. Cairo has no linear burn (a plus-darker sum): the canvas
/// composites it pixel by pixel where it can reach the pixels, and elsewhere multiply, the nearest
/// darkening Cairo offers, stands in. Linear dodge is Cairo's saturating add.
[[nodiscard]] inline cairo_operator_t cairoOperator(BlendMode mode) noexcept {
    switch (mode) {
    case BlendMode::passThrough:
    case BlendMode::normal:
        return CAIRO_OPERATOR_OVER;
    case BlendMode::darken:
        return CAIRO_OPERATOR_DARKEN;
    case BlendMode::multiply:
    case BlendMode::linearBurn:
        return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::colorBurn:
        return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::lighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::screen:
        return CAIRO_OPERATOR_SCREEN;
    case BlendMode::linearDodge:
        return CAIRO_OPERATOR_ADD;
    case BlendMode::colorDodge:
        return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::overlay:
        return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::softLight:
        return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::hardLight:
        return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::difference:
        return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::exclusion:
        return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::hue:
        return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::saturation:
        return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::color:
        return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::luminosity:
        return CAIRO_OPERATOR_HSL_LUMINOSITY;
    }
    return CAIRO_OPERATOR_OVER;
}

} // namespace pelto
