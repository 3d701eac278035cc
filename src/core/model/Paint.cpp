#include "core/model/Paint.h"

#include <utility>

namespace pelto {

Paint Paint::solid(RGBA color, double opacity) {
    Paint p;
    p.kind = PaintKind::solid;
    p.color = color;
    p.opacity = opacity;
    return p;
}

Paint Paint::gradient(PaintKind kind, std::vector<GradientStop> stops) {
    Paint p;
    p.kind = kind;
    p.stops = std::move(stops);
    if (kind != PaintKind::linearGradient)
        p.gradientHandles = {{0.5, 0.5}, {0.5, 1}, {0, 0.5}};
    return p;
}

Paint Paint::image(std::string hash, ImageScaleMode mode) {
    Paint p;
    p.kind = PaintKind::image;
    p.imageHash = std::move(hash);
    p.scaleMode = mode;
    return p;
}

bool Paint::isInvisible() const {
    if (!visible || opacity <= 0)
        return true;
    return kind == PaintKind::solid && color.a <= 0;
}

} // namespace pelto
