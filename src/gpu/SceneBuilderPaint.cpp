// Fills, paints and images of the scene builder.

#include "gpu/SceneBuilder.h"

#include "core/model/RectAlgebra.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelto {

namespace {

constexpr float placeholderGrey = 0.85f;

GPU::Color gpuColor(const RGBA& c, double alphaScale) {
    return {float(c.r), float(c.g), float(c.b), float(c.a * alphaScale)};
}

Point handle(const Paint& paint, std::size_t i, const Rect& box) {
    const Point h = i < paint.gradientHandles.size() ? paint.gradientHandles[i] : Point{0, 0};
    return {box.minX() + h.x * box.width(), box.minY() + h.y * box.height()};
}

std::vector<GPU::GradientStop> stops(const Paint& paint, double a) {
    std::vector<GradientStop> sorted = paint.stops;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GradientStop& x, const GradientStop& y) { return x.position < y.position; });
    std::vector<GPU::GradientStop> out;
    out.reserve(sorted.size());
    for (const GradientStop& s : sorted)
        out.push_back({float(s.position), gpuColor(s.color, a)});
    return out;
}

} // namespace

void SceneBuilder::fill(const ShapePath& shape, std::span<const Paint> paints, const Rect& rect,
                        const AffineTransform& layerToPage, double alpha,
                        const std::optional<Corners>& corners) {
    if (paints.empty() || shape.fill.isEmpty())
        return;
    GPU::Path outline = cachedPath(PathSlot::fill, shape.fill, fillRule(shape.evenOdd));
    outline.interior = interior(shape, corners, rect);
    for (const Paint& paint : paints) {
        if (!paintDraws(paint))
            continue;
        std::optional<GPU::Paint> converted = gpuPaint(paint, rect, alpha);
        if (!converted)
            continue;
        const bool layer = paint.blendMode != BlendMode::passThrough && paint.blendMode != BlendMode::normal;
        if (layer)
            items.push_back(
                GPU::Item::pushLayer(1, gpuBlend(paint.blendMode), outline.bounds.boundingBox(layerToPage)));
        items.push_back(GPU::Item::fill(outline, std::move(*converted), layerToPage));
        if (layer)
            items.push_back(GPU::Item::popLayer());
    }
}

std::optional<GPU::Paint> SceneBuilder::gpuPaint(const Paint& paint, const Rect& box, double alpha) {
    const double a = alpha * paint.opacity;
    switch (paint.kind) {
    case PaintKind::solid:
        return GPU::Paint::solid(gpuColor(paint.color, a));
    case PaintKind::linearGradient: {
        const Point p0 = handle(paint, 0, box), p1 = handle(paint, 1, box);
        const Point d{p1.x - p0.x, p1.y - p0.y};
        if (d.x == 0 && d.y == 0)
            return std::nullopt;
        return GPU::Paint::gradient(GPU::GradientKind::linear, {d.x, d.y, -d.y, d.x, p0.x, p0.y},
                                    stops(paint, a));
    }
    case PaintKind::radialGradient:
    case PaintKind::angularGradient:
    case PaintKind::diamondGradient: {
        const Point c = handle(paint, 0, box), h1 = handle(paint, 1, box), h2 = handle(paint, 2, box);
        const Point u{h1.x - c.x, h1.y - c.y};
        Point v{h2.x - c.x, h2.y - c.y};
        if (std::abs(u.x * v.y - u.y * v.x) < 1e-9)
            v = {-u.y, u.x};
        if (std::abs(u.x * v.y - u.y * v.x) <= 1e-12)
            return std::nullopt;
        const GPU::GradientKind kind = paint.kind == PaintKind::radialGradient ? GPU::GradientKind::radial
                                       : paint.kind == PaintKind::angularGradient
                                           ? GPU::GradientKind::angular
                                           : GPU::GradientKind::diamond;
        return GPU::Paint::gradient(kind, {u.x, u.y, v.x, v.y, c.x, c.y}, stops(paint, a));
    }
    case PaintKind::image:
        return image(paint, box, a);
    case PaintKind::pattern:
        // The CPU renderer owns pattern paints; drawing the layer without one would show a
        // different picture on the GPU path.
        unsupported = true;
        return std::nullopt;
    }
    return std::nullopt;
}

GPU::Paint SceneBuilder::image(const Paint& paint, const Rect& box, double opacity) {
    const GPU::Paint placeholder =
        GPU::Paint::solid({placeholderGrey, placeholderGrey, placeholderGrey, float(opacity)});
    if (!paint.imageHash)
        return placeholder;
    const auto found = doc.images().find(*paint.imageHash);
    if (found == doc.images().end() || !found->second)
        return placeholder;
    const Size px = found->second->pixelSize();
    if (!(px.width > 0 && px.height > 0))
        return placeholder;
    std::optional<std::int64_t> index = host ? host->imageIndex(found->second, paint.filters) : std::nullopt;
    if (!index)
        return placeholder;
    const int q = paint.quarterTurns();
    const double turnedWidth = (q % 2) ? px.height : px.width;
    const double turnedHeight = (q % 2) ? px.width : px.height;
    const auto placed = [&](const Rect& area) {
        const double sx = (q % 2) ? area.height() : area.width();
        const double sy = (q % 2) ? area.width() : area.height();
        return AffineTransform::scale(sx, sy)
            .concatenating(AffineTransform::translation(-sx / 2, -sy / 2))
            .concatenating(AffineTransform::rotation(q * std::numbers::pi / 2))
            .concatenating(AffineTransform::translation(area.midX(), area.midY()));
    };
    const double w = box.width(), h = box.height();
    switch (paint.scaleMode) {
    case ImageScaleMode::fill:
    case ImageScaleMode::fit: {
        const double s = paint.scaleMode == ImageScaleMode::fill
                             ? std::max(w / turnedWidth, h / turnedHeight)
                             : std::min(w / turnedWidth, h / turnedHeight);
        const Rect area{{box.midX() - turnedWidth * s / 2, box.midY() - turnedHeight * s / 2},
                        {turnedWidth * s, turnedHeight * s}};
        return GPU::Paint::image(*index, placed(area), false, float(opacity));
    }
    case ImageScaleMode::crop:
        return GPU::Paint::image(*index,
                                 paint.imageTransform.concatenating(AffineTransform::scale(w, h))
                                     .concatenating(AffineTransform::translation(box.minX(), box.minY())),
                                 false, float(opacity));
    case ImageScaleMode::tile: {
        const Rect cell{{0, 0},
                        {std::max(turnedWidth * paint.scalingFactor, 1.0),
                         std::max(turnedHeight * paint.scalingFactor, 1.0)}};
        return GPU::Paint::image(
            *index, placed(cell).concatenating(AffineTransform::translation(box.minX(), box.minY())), true,
            float(opacity));
    }
    }
    return placeholder;
}

} // namespace pelto
