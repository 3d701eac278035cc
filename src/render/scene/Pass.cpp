#include "render/scene/Pass.h"

#include "render/effects/Silhouette.h"
#include "render/geometry/LayerBounds.h"
#include "render/geometry/LayerShape.h"
#include "render/scene/ChildIndex.h"
#include "render/scene/RectMath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace pelto {

bool isVisiblePaint(const Paint& paint) {
    return paint.visible && paint.opacity > 0 && !(paint.kind == PaintKind::solid && paint.color.a <= 0);
}

Pass Pass::start(const Document& doc, EffectCaches& caches, const RenderOptions& options, cairo_t* ctx) {
    auto canvas = std::make_shared<Canvas>(ctx);
    canvas->setImageQuality(options.interactive ? ImageQuality::low : ImageQuality::medium);
    // Glyphs at their exact positions, with grey coverage and no hinting, so text looks the same at
    // every zoom and in every tile.
    cairo_font_options_t* fonts = cairo_font_options_create();
    cairo_font_options_set_antialias(fonts, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fonts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fonts, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(ctx, fonts);
    cairo_font_options_destroy(fonts);
    const bool pixels = canvas->hasPixelAccess();
    return Pass{doc,
                caches,
                options,
                ctx,
                std::move(canvas),
                cairoMatrix(ctx),
                pixels,
                std::nullopt,
                std::make_shared<StopFlag>(),
                {},
                std::make_shared<ShadowWork>()};
}

void Pass::drawChildren(std::span<const NodeID> ids, const Rect& cull, double scale) const {
    int saves = 0;
    for (NodeID id : ids)
        if (!drawChild(id, cull, scale, saves))
            break;
    for (; saves > 0; --saves)
        restore();
}

void Pass::drawChildren(const Node& parent, const Rect& cull, double scale) const {
    const std::vector<NodeID>& ids = *parent.children;
    // Each level of the tree has a list of its own (a child drawn below may query its own children).
    std::vector<std::uint32_t> shown;
    if (!ChildIndex::shared().query(doc, parent, cull, shown)) {
        drawChildren(ids, cull, scale);
        return;
    }
    // The walk stops for good at the stop layer wherever it lies in the list, drawn or not.
    std::size_t end = ids.size();
    if (stopAt)
        end = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), *stopAt) - ids.begin());
    int saves = 0;
    bool ended = false;
    for (const std::uint32_t i : shown) {
        if (i >= end)
            break;
        if (!drawChild(ids[i], cull, scale, saves)) {
            ended = true;
            break;
        }
    }
    if (!ended && end < ids.size() && !isStopped())
        stopped->value = true;
    for (; saves > 0; --saves)
        restore();
}

bool Pass::drawChild(NodeID id, const Rect& cull, double scale, int& saves) const {
    if (isStopped())
        return false;
    if (stopAt && *stopAt == id) {
        stopped->value = true;
        return false;
    }
    const NodeBox::Ptr& box = doc.box(id);
    if (!box)
        return true;
    const Node& node = box->node;
    if (node.isMask && node.visible && !options.outlineMode) {
        // A mask is not drawn; it clips every later sibling until the end of this list.
        const auto shape = Geometry::shape(*box, doc);
        save();
        ++saves;
        if (Effects::needsBitmapMask(node) && clipToBitmapMask(*box, scale))
            ++saves;
        else if (shape->fill.isEmpty())
            canvas->clipToNothing();
        else
            canvas->clipToPath(shape->fill.transformed(node.transform), shape->fillRule());
        return true;
    }
    drawNode(*box, cull, scale);
    return true;
}

bool Pass::clipToBitmapMask(const NodeBox& box, double scale) const {
    const Node& node = box.node;
    const Rect lb = RectMath::workable(Geometry::localBounds(box, doc));
    const Rect pb = lb.isNull() ? lb : RectMath::workable(node.transform.apply(lb));
    if (pb.isNull())
        return false;
    const double w = std::ceil(scale * pb.width()), h = std::ceil(scale * pb.height());
    if (!(w >= 1 && w <= maxMaskSide && h >= 1 && h <= maxMaskSide))
        return false;
    const int pixelWidth = static_cast<int>(w), pixelHeight = static_cast<int>(h);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -pb.minX(), -pb.minY());
    {
        Pass sub = start(doc, caches, options, cr);
        sub.allowThumbnails = false;
        sub.drawNode(box, pb, scale);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    const std::uint8_t* pixels = cairo_image_surface_get_data(surface);
    std::shared_ptr<Bitmap> mask =
        pixels ? Bitmap::create(pixelWidth, pixelHeight, PixelFormat::a8) : nullptr;
    if (!mask) {
        cairo_surface_destroy(surface);
        return false;
    }
    const int stride = cairo_image_surface_get_stride(surface);
    const bool luminance = node.maskType == MaskType::luminance;
    for (int y = 0; y < pixelHeight; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint8_t* out = mask->data() + static_cast<std::ptrdiff_t>(y) * mask->stride();
        for (int x = 0; x < pixelWidth; ++x) {
            const std::uint32_t p = row[x];
            if (luminance) {
                const double v = 0.2126 * (p >> 16 & 0xFF) + 0.7152 * (p >> 8 & 0xFF) + 0.0722 * (p & 0xFF);
                out[x] = static_cast<std::uint8_t>(std::min(255.0, std::round(v)));
            } else {
                out[x] = static_cast<std::uint8_t>(p >> 24);
            }
        }
    }
    cairo_surface_destroy(surface);
    canvas->beginMaskedGroup(std::move(mask), pb);
    return true;
}

void Pass::drawNode(const NodeBox& box, const Rect& cull, double scale) const {
    const Node& node = box.node;
    if (!node.visible || (!options.hidden.empty() && options.hidden.contains(node.id)))
        return;
    // The index of long lists culls with these very bounds (ChildIndex.h).
    const auto [lb, pb] = cullBounds(box, doc);
    if (lb.isNull() || pb.isNull())
        return;
    if (pb.maxX() < cull.minX() || cull.maxX() < pb.minX() || pb.maxY() < cull.minY() ||
        cull.maxY() < pb.minY())
        return;
    if (scale * std::max(pb.width(), pb.height()) < options.minFeatureSize)
        return;
    const AffineTransform& t = node.transform;
    const double d = std::abs(t.determinant());
    if (!(d > 1e-12))
        return;

    const Rect localCull = t.inverted().apply(cull);
    const double localScale = scale * std::sqrt(d);
    const Rect lc = RectMath::intersection(localCull, RectMath::grown(lb, 1 / std::max(localScale, 1e-9)));
    if (lc.isNull())
        return;

    if (shadowNesting > 0)
        ++shadowWork->redrawn;
    save();
    if (!canvas->concat(t)) {
        restore();
        return;
    }

    if (options.outlineMode) {
        drawOutline(box, node, localScale);
        if (drawsChildren(node.kind))
            drawChildren(node, lc, localScale);
        restore();
        return;
    }

    if (allowThumbnails && node.children->size() > 5 && node.kind != NodeKind::booleanOperation) {
        const double drawn = localScale * std::max(lb.width(), lb.height());
        if (drawn >= 1 && drawn <= 160 && drawThumbnail(box, node, lb, localScale)) {
            restore();
            return;
        }
    }

    bool hasEffects = false;
    const Effect* blur = nullptr;
    for (const Effect& e : *node.effects) {
        if (!e.visible)
            continue;
        hasEffects = true;
        if (e.kind == EffectKind::layerBlur && std::max(e.radius, e.startRadius) > 0)
            blur = &e;
    }
    if (blur) {
        drawBlurred(box, node, *blur, lc, localScale);
        restore();
        return;
    }

    int count = 0;
    for (const Paint& p : *node.fills)
        count += isVisiblePaint(p) ? 1 : 0;
    if (node.hasVisibleStroke())
        for (const Paint& p : *node.strokes)
            count += isVisiblePaint(p) ? 1 : 0;
    const bool leaf = node.children->empty() || node.kind == NodeKind::booleanOperation;
    const bool normal = isNormal(node.blendMode);
    const OwnEffects ownEffects = ownEffectsIf(hasEffects);

    // An isolated layer composited with the layer's opacity and blend mode, so that its fills,
    // strokes and children do not show through each other.
    auto drawLayered = [&] {
        canvas->setAlpha(node.opacity);
        canvas->setBlendMode(node.blendMode);
        canvas->beginTransparencyLayer(lc);
        drawContent(box, node, {.localCull = lc, .localScale = localScale, .effects = ownEffects});
        restore();
    };
    if (!leaf || hasEffects || count > 1 || !normal) {
        if (node.opacity < 1 || !normal)
            drawLayered();
        else
            drawContent(box, node, {.localCull = lc, .localScale = localScale, .effects = ownEffects});
    } else if (node.opacity >= 1) {
        drawContent(box, node, {.localCull = lc, .localScale = localScale, .effects = ownEffects});
    } else if (node.kind == NodeKind::text) {
        drawLayered();
    } else {
        // One paint at most: its alpha carries the opacity, no layer needed.
        drawContent(
            box, node,
            {.alpha = node.opacity, .localCull = lc, .localScale = localScale, .effects = ownEffects});
    }
    restore();
}

} // namespace pelto
