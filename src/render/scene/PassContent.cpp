#include "render/scene/Pass.h"

#include "core/model/GridBands.h"
#include "render/effects/InnerShadow.h"
#include "render/geometry/LayerShape.h"
#include "render/paint/ShaderRaster.h"
#include "render/scene/RectMath.h"
#include "render/text/TextLayout.h"
#include "render/text/TextPainter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace pelto {

namespace {

// The largest raster of a shader fill, in pixels.
constexpr double maxShaderPixels = 16'000'000;

// The lines at 0, step, 2·step, … up to `limit` that fall between `low` and `high`: a square layout
// grid limited to what can show. Counted in whole steps, so that far from the origin, where adding
// one to a large index changes nothing, the walk still ends.
template <class F> void eachLine(double step, double limit, double low, double high, F&& line) {
    const double from = std::max(0.0, std::floor(low / step));
    const double to = std::floor(std::min(limit, high) / step);
    if (!(to >= from))
        return;
    const auto count = static_cast<std::int64_t>(std::min(to - from, double(std::int64_t{1} << 24)));
    for (std::int64_t k = 0; k <= count; ++k)
        line((from + static_cast<double>(k)) * step);
}

} // namespace

void Pass::drawContent(const NodeBox& box, const Node& node, const Content& content) const {
    const double alpha = content.alpha;
    const Rect& localCull = content.localCull;
    const double localScale = content.localScale;
    const bool effects = content.effects == OwnEffects::draw;
    // A text draws its glyphs itself; its outline (every glyph joined) is wanted only by its effects,
    // and making it for a long text costs as much as drawing the text.
    const bool shapeWanted =
        node.kind != NodeKind::text || (effects && std::any_of(node.effects->begin(), node.effects->end(),
                                                               [](const Effect& e) { return e.visible; }));
    static const auto noShape = std::make_shared<const ShapePath>();
    const auto shape = shapeWanted ? Geometry::shape(box, doc) : noShape;
    const Rect frame{{0, 0}, node.size};

    if (effects) {
        for (const Effect& e : *node.effects)
            if (e.visible && e.kind == EffectKind::backgroundBlur)
                backgroundBlur(e, box, *shape);
        for (const Effect& e : *node.effects)
            if (e.visible && e.kind == EffectKind::glass)
                liquidGlass(e, box, *shape);
        for (const Effect& e : *node.effects)
            if (e.visible && e.kind == EffectKind::dropShadow && e.color.a > 0)
                dropShadow(e, box, node, *shape, localCull, localScale);
    }

    switch (node.kind) {
    case NodeKind::group:
    case NodeKind::line:
        break;
    case NodeKind::text:
        drawText(node, alpha, localScale);
        break;
    default: {
        const auto paints = options.fills(node);
        if (paints->empty() || shape->fill.isEmpty())
            break;
        fillWithPaints(*paints, shape->isRect ? nullptr : &shape->fill, shape->fillRule(), frame, alpha,
                       localScale, true);
        break;
    }
    }

    if (effects) {
        for (const Effect& e : *node.effects)
            if (e.visible && e.kind == EffectKind::shader)
                drawShader(e, node, *shape, localCull, localScale);
        for (const Effect& e : *node.effects)
            if (e.visible && e.kind == EffectKind::innerShadow)
                Effects::innerShadow(ctx, rootCTM, e, *shape);
    }

    if (drawsChildren(node.kind) && !node.children->empty()) {
        if (node.clipsContent && isFrameLike(node.kind)) {
            save();
            // Children are clipped by the outline filled with non-zero winding whatever the shape's
            // own rule: a clipping frame never has holes.
            if (shape->isRect)
                canvas->clipToRect(frame);
            else
                canvas->clipToPath(shape->fill, FillRule::nonZero);
            const Rect cull = RectMath::intersection(localCull, frame);
            if (!cull.isNull())
                drawChildren(node, cull, localScale);
            restore();
        } else {
            drawChildren(node, localCull, localScale);
        }
    }

    if (options.showLayoutGrids && !node.layoutGrids->empty() && isFrameLike(node.kind))
        drawLayoutGrids(node, localScale);

    if (!isStopped() && node.hasVisibleStroke() && node.kind != NodeKind::group &&
        node.kind != NodeKind::text)
        stroke(node, *shape, alpha, localScale);
}

// A shader effect paints a raster of the shader over the layer's fill area (the glyphs of a text),
// at the scale it shows, within the shader raster budget.
void Pass::drawShader(const Effect& e, const Node& node, const ShapePath& shape, const Rect& localCull,
                      double localScale) const {
    if (node.kind == NodeKind::group || node.kind == NodeKind::line)
        return;
    const Rect frame{{0, 0}, node.size};
    Path glyphs;
    if (node.kind == NodeKind::text) {
        if (!node.text || (*node.text)->characters.empty())
            return;
        glyphs = TextLayout::outlines(**node.text, node.size);
    } else if (!shape.closed || shape.fill.isEmpty()) {
        return;
    }
    const Rect shaded = RectMath::intersection(localCull, frame);
    if (RectMath::isEmpty(shaded))
        return;
    double rasterScale = canvas->hasPixelAccess() ? localScale : 2 * std::max(localScale, 1.0);
    if (rasterScale * rasterScale * shaded.width() * shaded.height() > maxShaderPixels)
        rasterScale = std::sqrt(maxShaderPixels / (shaded.width() * shaded.height()));
    if (!(rasterScale > 0) || !std::isfinite(rasterScale))
        return;
    const double x0 = std::floor(rasterScale * shaded.minX()) / rasterScale,
                 y0 = std::floor(rasterScale * shaded.minY()) / rasterScale;
    const Rect raster{{x0, y0},
                      {std::ceil(rasterScale * shaded.maxX()) / rasterScale - x0,
                       std::ceil(rasterScale * shaded.maxY()) / rasterScale - y0}};
    const BitmapPtr image =
        ShaderRaster::image(e.shaderSettings(), node.size, raster, rasterScale, options.time);
    if (!image)
        return;
    save();
    if (!isNormal(e.blendMode))
        canvas->setBlendMode(e.blendMode);
    if (node.kind == NodeKind::text)
        canvas->clipToPath(glyphs, FillRule::nonZero);
    else if (shape.isRect)
        canvas->clipToRect(frame);
    else
        canvas->clipToPath(shape.fill, shape.fillRule());
    canvas->drawBitmap(image, raster);
    restore();
}

void Pass::drawText(const Node& node, double alpha, double localScale) const {
    if (!node.text || (*node.text)->characters.empty())
        return;
    const TextData& text = **node.text;
    if (localScale * text.style.fontSize < 1.2 && text.runs.empty()) {
        // Type under a pixel and a bit reads as a tinted block: a quarter-tone of the fill stands
        // for the glyphs' partial coverage.
        const auto first = std::find_if(node.fills->begin(), node.fills->end(), isVisiblePaint);
        if (first != node.fills->end() && first->kind == PaintKind::solid) {
            canvas->fillRect({{0, 0}, node.size},
                             first->color.withAlpha(alpha * first->opacity * 0.35 * first->color.a));
            return;
        }
    }
    const TextLayoutResultRef layout = TextLayout::layout(text, node.size);
    TextPainter::paint(ctx, *layout, node, alpha, localScale,
                       [this](const Paint& paint, Rect rect, double paintAlpha, double paintScale) {
                           save();
                           this->paint(paint, rect, paintAlpha, paintScale);
                           restore();
                       });
}

void Pass::drawLayoutGrids(const Node& node, double scale) const {
    const double width = node.size.width, height = node.size.height;
    save();
    canvas->clipToRect({{0, 0}, node.size});
    // Only the part of the grid inside the clip can show; the loops below stay within it, so a
    // huge frame or count costs no more than what is visible.
    const Rect visible = canvas->clipBounds();
    if (visible.isNull()) {
        restore();
        return;
    }
    for (const LayoutGrid& grid : *node.layoutGrids) {
        if (!grid.visible)
            continue;
        const RGBA& color = grid.color;
        switch (grid.pattern) {
        case LayoutGridPattern::grid: {
            const double section = grid.sectionSize;
            if (!(section > 0) || !(scale * section >= 3) || !std::isfinite(section))
                break;
            const double t = 1 / std::max(scale, 1e-9);
            eachLine(section, width, visible.minX() - t, visible.maxX(), [&](double x) {
                canvas->fillRect({{x, 0}, {t, height}}, color);
            });
            eachLine(section, height, visible.minY() - t, visible.maxY(), [&](double y) {
                canvas->fillRect({{0, y}, {width, t}}, color);
            });
            break;
        }
        case LayoutGridPattern::columns:
        case LayoutGridPattern::rows: {
            const std::optional<GridBands> bands = GridBands::of(grid, node.size);
            if (!bands)
                break;
            const bool columns = grid.pattern == LayoutGridPattern::columns;
            const auto band = [&](double from, double length) {
                return columns ? Rect{{from, 0}, {length, height}} : Rect{{0, from}, {width, length}};
            };
            // Only the bands over the visible part are drawn, and bands closer than a device pixel
            // as one span of their mean alpha, so the count of the grid costs nothing.
            const BandWindow window =
                bands->window(columns ? visible.minX() : visible.minY(),
                              columns ? visible.maxX() : visible.maxY(), 1 / std::max(scale, 1e-9));
            if (window.merged) {
                if (!window.isEmpty())
                    canvas->fillRect(band(window.from, window.to - window.from),
                                     color.withAlpha(window.meanAlpha(color.a)));
                break;
            }
            for (std::int64_t j = window.first; j <= window.last; ++j)
                canvas->fillRect(band(bands->start + bands->step * static_cast<double>(j), bands->track),
                                 color);
            break;
        }
        }
    }
    restore();
}

void Pass::drawOutline(const NodeBox& box, const Node& node, double scale) const {
    if (node.kind == NodeKind::page || node.kind == NodeKind::group)
        return;
    save();
    cairo_set_line_width(ctx, 1 / std::max(scale, 1e-9));
    const RGBA color{0.25, 0.27, 0.3, 1};
    if (node.kind == NodeKind::text) {
        if (node.text && scale * (*node.text)->style.fontSize > 5)
            canvas->strokePath(TextLayout::outlines(**node.text, node.size), color);
        else
            canvas->strokePath(Path::rect({{0, 0}, node.size}), color);
    } else {
        const auto shape = Geometry::shape(box, doc);
        canvas->strokePath(shape->closed ? shape->fill : shape->stroke, color);
    }
    restore();
}

} // namespace pelto
