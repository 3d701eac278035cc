// Effects and text of the scene builder: backdrop blurs, glass, drop and inner shadows, and text
// drawn as glyph outlines.

#include "gpu/SceneBuilder.h"

#include "core/model/RectAlgebra.h"
#include "render/geometry/StrokeOutline.h"
#include "render/text/TextLayout.h"
#include "render/text/TextLayoutResult.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelto {

namespace {

double linearScale(const AffineTransform& layerToPage) {
    return std::sqrt(std::abs(layerToPage.a * layerToPage.d - layerToPage.b * layerToPage.c));
}

GPU::Color gpuColor(const RGBA& c) {
    return {float(c.r), float(c.g), float(c.b), float(c.a)};
}

const GPU::Paint black = GPU::Paint::solid({0, 0, 0, 1});

GPU::LineJoin textJoin(StrokeJoin j) {
    switch (j) {
    case StrokeJoin::round:
        return GPU::LineJoin::round;
    case StrokeJoin::bevel:
        return GPU::LineJoin::bevel;
    default:
        return GPU::LineJoin::miter;
    }
}

} // namespace

void SceneBuilder::appendSilhouette(const GPU::Path& path, const AffineTransform& layerToPage,
                                    std::vector<GPU::Item>& into) const {
    into.push_back(GPU::Item::fill(path, black, layerToPage));
}

std::optional<double> SceneBuilder::glassRadius(const Node& n) {
    switch (n.kind) {
    case NodeKind::frame:
    case NodeKind::component:
    case NodeKind::instance:
    case NodeKind::rectangle: {
        const CornerRadii& c = n.corners;
        if (c.topLeft == c.topRight && c.topLeft == c.bottomRight && c.topLeft == c.bottomLeft)
            return c.topLeft;
        return std::nullopt;
    }
    case NodeKind::ellipse:
        if (std::abs(n.width() - n.height()) < 0.01 &&
            std::abs(std::abs(n.arc.end - n.arc.start) - 2 * std::numbers::pi) < 1e-6 &&
            n.arc.innerRatio == 0)
            return n.width() / 2;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void SceneBuilder::backgroundBlur(const Effect& e, const ShapePath& shape,
                                  const AffineTransform& layerToPage) {
    double r = e.radius;
    if (e.blurKind == BlurKind::progressive)
        r = std::max(e.radius, e.startRadius);
    else if (e.radius <= 0)
        return;
    if (!(r > 0) || shape.fill.isEmpty())
        return;
    const GPU::Path outline = cachedPath(PathSlot::fill, shape.fill, fillRule(shape.evenOdd));
    std::vector<GPU::Item> sil;
    appendSilhouette(outline, layerToPage, sil);
    items.push_back(GPU::Item::effect(GPU::Effect::backgroundBlur(linearScale(layerToPage) * r * 0.5),
                                      std::move(sil), outline.bounds.boundingBox(layerToPage)));
}

void SceneBuilder::glass(const Effect& e, const Node& n, const ShapePath& shape,
                         const AffineTransform& layerToPage) {
    const std::optional<double> radius = glassRadius(n);
    if (shape.fill.isEmpty() || !radius)
        return;
    const double s = linearScale(layerToPage);
    GPU::Glass g;
    g.rect = n.localRect().boundingBox(layerToPage);
    g.radius = s * *radius;
    g.frost = s * std::max(e.radius, 0.0) * 0.5;
    g.depth = s * std::max(e.spread, 0.0);
    g.refraction = float(std::clamp(e.density, 0.0, 1.0));
    g.dispersion = float(std::clamp(e.dispersion, 0.0, 1.0));
    g.lightAngle = float(e.lightAngle * std::numbers::pi / 180);
    g.lightIntensity = float(std::clamp(e.lightIntensity, 0.0, 1.0));
    g.clear = e.glassStyle == GlassStyle::clear;
    g.tint = gpuColor(e.color);
    const GPU::Path outline = cachedPath(PathSlot::fill, shape.fill, fillRule(shape.evenOdd));
    std::vector<GPU::Item> sil;
    appendSilhouette(outline, layerToPage, sil);
    items.push_back(
        GPU::Item::effect(GPU::Effect::glass(g), std::move(sil), outline.bounds.boundingBox(layerToPage)));
}

void SceneBuilder::innerShadow(const Effect& e, const ShapePath& shape, const AffineTransform& layerToPage) {
    if (!(e.color.a > 0) || !shape.closed || shape.fill.isEmpty())
        return;
    const GPU::Path outline = cachedPath(PathSlot::fill, shape.fill, fillRule(shape.evenOdd));
    std::vector<GPU::Item> sil;
    appendSilhouette(outline, layerToPage, sil);
    const Point offset{e.offset.x * pageScale, e.offset.y * pageScale};
    items.push_back(
        GPU::Item::effect(GPU::Effect::innerShadow(gpuColor(e.color), offset,
                                                   std::max(linearScale(layerToPage) * e.radius * 0.5, 0.01)),
                          std::move(sil), outline.bounds.boundingBox(layerToPage)));
}

void SceneBuilder::dropShadow(const Effect& e, const NodeBox::Ptr& box, const Node& n, const ShapePath& shape,
                              const AffineTransform& layerToPage) {
    if (!(e.color.a > 0))
        return;
    const double s = linearScale(layerToPage);
    const double sigma = s * e.radius * 0.5;
    const Point offset{e.offset.x * pageScale, e.offset.y * pageScale};
    const bool isText = n.kind == NodeKind::text;
    const bool own = isText || (n.kind != NodeKind::group && (n.hasVisibleFill() || n.hasVisibleStroke()));
    const bool clip = !e.showBehindNode && own && !isText && n.hasVisibleFill() && shape.closed;
    const GPU::Path outline =
        shape.fill.isEmpty() ? GPU::Path() : cachedPath(PathSlot::fill, shape.fill, fillRule(shape.evenOdd));
    if (clip)
        items.push_back(GPU::Item::pushClip(outline, layerToPage, true));
    const auto close = [&] {
        if (clip)
            items.push_back(GPU::Item::popClip());
    };
    const CornerRadii& c = n.corners;
    const bool analytic =
        (n.kind == NodeKind::rectangle || n.kind == NodeKind::section || isFrameLike(n.kind)) &&
        !n.stroke.sides && c.topLeft == c.topRight && c.topLeft == c.bottomRight &&
        c.topLeft == c.bottomLeft && layerToPage.b == 0 && layerToPage.c == 0 && e.radius > 0;
    std::vector<GPU::Item> sil;
    if (analytic && own) {
        double ext = e.spread;
        if (n.hasVisibleStroke())
            ext += n.stroke.align == StrokeAlign::outside  ? n.stroke.weight
                   : n.stroke.align == StrokeAlign::center ? n.stroke.weight / 2
                                                           : 0.0;
        const Rect extent = RectAlgebra::grown(n.localRect(), ext);
        if (RectAlgebra::isEmpty(extent)) {
            close();
            return;
        }
        const double k = std::max(c.topLeft, ext) > 0 ? std::max(c.topLeft + ext, 0.0) : 0.0;
        Rect placed = extent.boundingBox(layerToPage);
        placed.origin = {placed.origin.x + offset.x, placed.origin.y + offset.y};
        items.push_back(GPU::Item::shadow(placed, s * k, std::max(sigma, 0.01), gpuColor(e.color)));
        close();
        return;
    }
    if (own) {
        if (isText) {
            if (n.text && !(*n.text)->characters.empty()) {
                const TextLayoutResultRef layout = TextLayout::layout(**n.text, n.size);
                if (layout)
                    if (auto outlines = layout->runOutlines())
                        for (std::size_t i = 0; i < outlines->size(); ++i)
                            appendSilhouette(
                                cachedPath(PathSlot::textRun, (*outlines)[i].path, FillRule::nonZero, i),
                                layerToPage, sil);
            }
        } else {
            if (n.hasVisibleFill() && !outline.els().empty())
                appendSilhouette(outline, layerToPage, sil);
            if (n.hasVisibleStroke())
                if (std::optional<pelto::Path> stroked = Geometry::strokedPath(shape, n.stroke))
                    appendSilhouette(cachedPath(PathSlot::strokedOutline, *stroked), layerToPage, sil);
        }
        if (e.spread > 0) {
            const std::size_t fills = sil.size();
            const GPU::StrokeStyle grow(2 * e.spread, GPU::LineJoin::round, 4, GPU::LineCap::round);
            for (std::size_t i = 0; i < fills; ++i) {
                const auto* f = sil[i].as<GPU::Item::Fill>();
                sil.push_back(GPU::Item::stroke(f->path, grow, f->paint, f->transform));
            }
        }
    } else {
        sil = isolated([&] { content(box, n, layerToPage, 1, false); });
    }
    if (sil.empty()) {
        close();
        return;
    }
    Rect silhouetteBounds = Rect::null();
    for (const GPU::Item& item : sil)
        silhouetteBounds = RectAlgebra::united(silhouetteBounds, item.pageBounds());
    if (e.radius <= 0) {
        Rect moved = silhouetteBounds;
        if (!moved.isNull() && !moved.isInfinite())
            moved.origin = {moved.origin.x + offset.x, moved.origin.y + offset.y};
        items.push_back(GPU::Item::pushLayer(1, GPU::BlendMode::normal, moved));
        for (const GPU::Item& item : sil)
            if (const auto* f = item.as<GPU::Item::Fill>())
                items.push_back(GPU::Item::fill(
                    f->path, GPU::Paint::solid(gpuColor(e.color)),
                    f->transform.concatenating(AffineTransform::translation(offset.x, offset.y))));
        items.push_back(GPU::Item::popLayer());
    } else {
        items.push_back(GPU::Item::effect(GPU::Effect::dropShadow(gpuColor(e.color), offset, sigma),
                                          std::move(sil), silhouetteBounds));
    }
    close();
}

void SceneBuilder::text(const Node& n, const AffineTransform& layerToPage, double alpha) {
    if (!n.text)
        return;
    const TextData& data = **n.text;
    if (data.characters.empty())
        return;
    const Rect box = n.localRect();
    if (detailScale && data.runs.empty() &&
        linearScale(layerToPage) * data.style.fontSize * (*detailScale / pageScale) < 1.2) {
        const Paint* first = nullptr;
        for (const Paint& p : *n.fills)
            if (paintDraws(p)) {
                first = &p;
                break;
            }
        if (first && first->kind == PaintKind::solid) {
            const RGBA& c = first->color;
            items.push_back(GPU::Item::fill(GPU::Path::rect(box),
                                            GPU::Paint::solid({float(c.r), float(c.g), float(c.b),
                                                               float(alpha * first->opacity * 0.35 * c.a)}),
                                            layerToPage));
            return;
        }
    }
    const TextLayoutResultRef layout = TextLayout::layout(data, n.size);
    std::optional<std::vector<StyledOutline>> outlines;
    if (layout)
        outlines = layout->runOutlines();
    if (!outlines) {
        unsupported = true;
        return;
    }
    const bool stroked = n.hasVisibleStroke();
    const GPU::StrokeStyle style(n.stroke.align == StrokeAlign::center ? n.stroke.weight
                                                                       : 2 * n.stroke.weight,
                                 textJoin(n.stroke.join), 4, GPU::LineCap::butt);
    for (std::size_t i = 0; i < outlines->size(); ++i) {
        const StyledOutline& entry = (*outlines)[i];
        const GPU::Path path = cachedPath(PathSlot::textRun, entry.path, FillRule::nonZero, i);
        const std::vector<Paint>& paints = entry.style && entry.style->fills ? *entry.style->fills : *n.fills;
        for (const Paint& paint : paints) {
            if (!paintDraws(paint))
                continue;
            if (auto converted = gpuPaint(paint, box, alpha))
                items.push_back(GPU::Item::fill(path, std::move(*converted), layerToPage));
        }
        if (!stroked)
            continue;
        for (const Paint& paint : *n.strokes) {
            if (!paintDraws(paint) || paint.kind != PaintKind::solid)
                continue;
            const RGBA& c = paint.color;
            items.push_back(GPU::Item::stroke(
                path, style,
                GPU::Paint::solid({float(c.r), float(c.g), float(c.b), float(alpha * paint.opacity * c.a)}),
                layerToPage));
        }
    }
}

} // namespace pelto
