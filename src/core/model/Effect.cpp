#include "core/model/Effect.h"

#include <utility>

namespace pelto {

namespace {

double glassFrost(GlassStyle style) {
    return style == GlassStyle::clear ? 2 : 8;
}

Effect shadow(EffectKind kind, RGBA color, Point offset, double radius, double spread) {
    Effect e;
    e.kind = kind;
    e.color = color;
    e.offset = offset;
    e.radius = radius;
    e.spread = spread;
    return e;
}

Effect blur(EffectKind kind, double radius) {
    Effect e;
    e.kind = kind;
    e.radius = radius;
    return e;
}

} // namespace

Effect Effect::dropShadow(RGBA color, Point offset, double radius, double spread) {
    return shadow(EffectKind::dropShadow, color, offset, radius, spread);
}

Effect Effect::innerShadow(RGBA color, Point offset, double radius, double spread) {
    return shadow(EffectKind::innerShadow, color, offset, radius, spread);
}

Effect Effect::layerBlur(double radius) {
    return blur(EffectKind::layerBlur, radius);
}

Effect Effect::backgroundBlur(double radius) {
    return blur(EffectKind::backgroundBlur, radius);
}

Effect Effect::glass(GlassStyle style) {
    Effect e;
    e.kind = EffectKind::glass;
    e.color = {1, 1, 1, 0};
    e.offset = {0, 4};
    e.radius = glassFrost(style);
    e.spread = 16;
    e.glassStyle = style;
    return e;
}

Effect Effect::makeShader(ShaderKind kind) {
    Effect e;
    e.kind = EffectKind::shader;
    e.shader = ShaderSettings(kind);
    return e;
}

void Effect::applyGlassStyle(GlassStyle style) {
    glassStyle = style;
    radius = glassFrost(style);
}

void Effect::setKind(EffectKind to) {
    if (to == kind)
        return;
    if (to != EffectKind::glass && kind != EffectKind::glass) {
        kind = to;
        return;
    }
    Effect next = to == EffectKind::glass ? glass(GlassStyle::regular) : Effect();
    next.kind = to;
    next.visible = visible;
    *this = std::move(next);
}

} // namespace pelto
