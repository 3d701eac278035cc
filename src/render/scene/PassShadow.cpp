#include "render/scene/Pass.h"

#include "render/cache/LadderScale.h"
#include "render/effects/ContextShadow.h"
#include "render/effects/EffectCaches.h"
#include "render/effects/Offscreen.h"
#include "render/effects/Silhouette.h"
#include "render/geometry/LayerBounds.h"
#include "render/image/Blur_p.h"
#include "render/path/PathCairo.h"
#include "render/scene/RectMath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

// Offscreens of shadows and blurred layers, in device pixels.
constexpr double maxOffscreenPixels = 64'000'000;
constexpr double maxOffscreenSide = 16'384;
// Blurred silhouette masks, in mask pixels (and at most maxMaskSide on a side).
constexpr double maxMaskPixels = 6'000'000;

Point mapVector(const AffineTransform& t, Point v) {
    return {v.x * t.a + v.y * t.c, v.x * t.b + v.y * t.d};
}

bool isFinite(const AffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// The whole device pixels that `r` touches; null when it is not finite.
Rect integral(const Rect& r) {
    if (r.isNull() || !RectMath::isFinite(r))
        return Rect::null();
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return {{x0, y0}, {std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0}};
}

// Whether an offscreen of `r` (integral, device pixels) may be made.
bool fitsOffscreen(const Rect& r) {
    return !r.isNull() && r.width() >= 1 && r.height() >= 1 && r.width() <= maxOffscreenSide &&
           r.height() <= maxOffscreenSide && r.width() * r.height() <= maxOffscreenPixels;
}

bool hasFinitePoints(const Path& path) {
    return std::ranges::all_of(path.points(),
                               [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// A colour Cairo can take: components in 0...1, not-a-number as 0.
RGBA sanitized(const RGBA& c) {
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return {unit(c.r), unit(c.g), unit(c.b), unit(c.a)};
}

// Paints `color` (components in 0...1) through an a8 bitmap laid over `rect` (user space), with the
// context's operator and clip: full colour where the bitmap is 255, none where it is 0 and outside
// `rect`.
void paintThroughMask(cairo_t* cr, const BitmapPtr& mask, const Rect& rect, const RGBA& color) {
    if (!mask || mask->format() != PixelFormat::a8 || RectMath::isEmpty(rect) || !RectMath::isFinite(rect))
        return;
    cairo_pattern_t* pattern = Canvas::bitmapPattern(mask, rect);
    if (!pattern)
        return;
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_mask(cr, pattern);
    cairo_pattern_destroy(pattern);
}

} // namespace

void Pass::dropShadow(const Effect& effect, const NodeBox& box, const Node& node, const ShapePath& shape,
                      const Rect& localCull, double localScale) const {
    if (!(effect.color.a > 0) || !std::isfinite(effect.offset.x) || !std::isfinite(effect.offset.y) ||
        !std::isfinite(effect.radius))
        return;
    const bool silhouetted =
        node.kind == NodeKind::text ||
        (node.kind != NodeKind::group && (node.hasVisibleFill() || node.hasVisibleStroke()));

    save();
    if (!isNormal(effect.blendMode))
        canvas->setBlendMode(effect.blendMode);
    // Offsets and blur are page lengths: the same on the page however the layer is turned or scaled.
    const Point device = mapVector(rootCTM, effect.offset);
    const double deviceBlur = effect.radius * std::sqrt(std::abs(rootCTM.determinant()));
    const RGBA base = sanitized(effect.color);
    // Painted by hand below, so the drawing alpha goes into the colour.
    const RGBA color{base.r, base.g, base.b, base.a * canvas->alpha()};

    if (silhouetted) {
        const std::shared_ptr<const Path> path =
            Effects::silhouette(box, node, shape, effect.spread, caches.silhouettes);
        if (!path || path->isEmpty() || !hasFinitePoints(*path)) {
            restore();
            return;
        }
        const AffineTransform ctm = canvas->ctm();
        const Point user = mapVector(ctm.inverted(), device);
        // Where the shadow can land, in user space: the silhouette moved by the offset, grown by the
        // blur's reach. Drawing is kept inside it, so that a target without bounds (a recording)
        // never hands the shadow an infinite clip to work in.
        const double userBlur =
            std::max(deviceBlur, 0.0) / std::max(std::sqrt(std::abs(ctm.determinant())), 1e-9);
        const Rect bounds = path->bounds();
        const Rect landing =
            RectMath::grown({{bounds.minX() + user.x, bounds.minY() + user.y}, bounds.size},
                            1.5 * userBlur + 4 / std::max(std::sqrt(std::abs(ctm.determinant())), 1e-9));
        if (!RectMath::isFinite(landing)) {
            restore();
            return;
        }
        canvas->clipToRect(landing);
        if (!effect.showBehindNode && node.hasVisibleFill() && node.kind != NodeKind::text && shape.closed) {
            // Only outside the shape: a translucent fill does not show its own shadow through it.
            const Rect clip = canvas->clipBounds();
            if (clip.isNull()) {
                restore();
                return;
            }
            Path outside = Path::rect(RectMath::grown(clip, 4));
            outside.addPath(shape.fill);
            canvas->clipToPath(outside, FillRule::evenOdd);
        }
        if (effect.radius <= 0) {
            if (canvas->concat(AffineTransform::translation(user.x, user.y)))
                canvas->fillPath(*path, FillRule::nonZero, base);
        } else if (std::optional<ShadowMask> mask;
                   canvas->hasPixelAccess() &&
                   (mask = shadowMask(Effects::silhouetteIdentity(box, node), *path, effect.radius,
                                      effect.spread, localScale))) {
            const Rect r = mask->rect;
            const Rect moved{{r.minX() + user.x, r.minY() + user.y}, r.size};
            canvas->composite([&] { paintThroughMask(ctx, mask->image, moved, color); });
        } else {
            // A blur too small for a mask, or no pixels to cache one for (a PDF page): the shadow
            // of the silhouette itself.
            const ContextShadow cast{color, device, deviceBlur};
            canvas->composite([&] {
                cast.paint(ctx, bounds, [&](cairo_t* m) {
                    appendToCairo(*path, m);
                    cairo_set_fill_rule(m, CAIRO_FILL_RULE_WINDING);
                    cairo_fill(m);
                });
            });
        }
        restore();
        return;
    }

    // A group, or a layer that shows only through its children: the shadow takes the alpha of
    // everything it draws.
    if (shadowNesting >= ShadowWork::maxNesting ||
        (shadowNesting > 0 && shadowWork->redrawn > ShadowWork::limit)) {
        restore();
        return;
    }
    const AffineTransform ctm = canvas->ctm();
    const double ratio =
        std::sqrt(std::abs(ctm.determinant())) / std::max(std::sqrt(std::abs(rootCTM.determinant())), 1e-9);
    // What can cast into the visible part lies within the offset and the blur's reach of it. Both are
    // page lengths; in the layer's units they grow as the layer is drawn smaller on the page.
    const double reach =
        (std::abs(effect.offset.x) + std::abs(effect.offset.y) + 2 * std::max(effect.radius, 0.0)) /
        std::max(ratio, 1e-9);
    const Rect cull = RectMath::grown(localCull, reach);
    const Rect region = RectMath::intersection(RectMath::workable(Geometry::localBounds(box, doc)), cull);
    const Rect deviceRegion = RectMath::isEmpty(region) ? Rect::null() : integral(ctm.apply(region));
    std::unique_ptr<Offscreen> off;
    if (fitsOffscreen(deviceRegion) && isFinite(ctm))
        off = Offscreen::create(static_cast<int>(deviceRegion.width()),
                                static_cast<int>(deviceRegion.height()));
    if (off) {
        cairo_translate(off->cr(), -deviceRegion.minX(), -deviceRegion.minY());
        const cairo_matrix_t m{ctm.a, ctm.b, ctm.c, ctm.d, ctm.tx, ctm.ty};
        cairo_transform(off->cr(), &m);
        {
            Pass sub = start(doc, caches, options, off->cr());
            sub.stopAt = stopAt;
            sub.backdropChain = backdropChain;
            sub.shadowWork = shadowWork;
            sub.shadowNesting = shadowNesting + 1;
            sub.rootCTM = rootCTM.concatenating(
                AffineTransform::translation(-deviceRegion.minX(), -deviceRegion.minY()));
            sub.drawContent(box, node,
                            {.localCull = cull, .localScale = localScale, .effects = OwnEffects::skip});
        }
        cairo_surface_flush(off->surface());
        // Where the shadow can land, in device pixels (see the silhouette's case).
        const Rect landing = RectMath::grown(
            {{deviceRegion.minX() + device.x, deviceRegion.minY() + device.y}, deviceRegion.size},
            1.5 * std::max(deviceBlur, 0.0) + 4);
        if (cairo_status(off->cr()) == CAIRO_STATUS_SUCCESS && RectMath::isFinite(landing)) {
            const ContextShadow cast{color, device, deviceBlur};
            cairo_save(ctx);
            cairo_identity_matrix(ctx);
            cairo_rectangle(ctx, landing.minX(), landing.minY(), landing.width(), landing.height());
            cairo_clip(ctx);
            canvas->composite([&] {
                cast.paint(ctx, deviceRegion, [&](cairo_t* mask) {
                    cairo_set_source_surface(mask, off->surface(), deviceRegion.minX(), deviceRegion.minY());
                    cairo_paint(mask);
                });
            });
            cairo_restore(ctx);
        }
    }
    restore();
}

std::optional<ShadowMask> Pass::shadowMask(std::uint64_t serial, const Path& path, double radius,
                                           double spread, double localScale) const {
    // The size of a local unit on the page, and the blur's deviation in local units.
    const double ratio = std::sqrt(std::abs(canvas->ctm().determinant())) /
                         std::max(std::sqrt(std::abs(rootCTM.determinant())), 1e-9);
    const double sigma = radius * 0.5 / std::max(ratio, 1e-9);
    if (!(localScale * sigma > 0.3) || !std::isfinite(localScale * sigma))
        return std::nullopt;
    // A zoom step at which the deviation is about two mask pixels or less: soft shadows are made
    // small and stretched.
    const LadderStep step = ladderScale(localScale / std::max(localScale * sigma * 0.5, 1.0));
    // The mask holds the blur in local units; keyed by the page radius alone, layers of one look
    // under parents of different scale would share a mask blurred for only one of them.
    const ShadowKey key{serial, 2 * sigma, spread, step.index};
    if (std::optional<ShadowMask> hit = caches.shadowMasks.get(key))
        return hit;

    const double s = step.scale;
    const Rect bounds = path.bounds();
    if (bounds.isNull() || !RectMath::isFinite(bounds))
        return std::nullopt;
    const Rect maskBounds = RectMath::grown(bounds, 3 * sigma + 2 / s);
    const double w = std::ceil(s * maskBounds.width()), h = std::ceil(s * maskBounds.height());
    if (!(w >= 1 && w <= maxMaskSide && h >= 1 && h <= maxMaskSide && w * h <= maxMaskPixels))
        return std::nullopt;
    const int pixelWidth = static_cast<int>(w), pixelHeight = static_cast<int>(h);
    std::unique_ptr<Offscreen> off = Offscreen::create(pixelWidth, pixelHeight, PixelFormat::a8);
    if (!off)
        return std::nullopt;
    cairo_t* cr = off->cr();
    cairo_scale(cr, s, s);
    cairo_translate(cr, -maskBounds.minX(), -maskBounds.minY());
    appendToCairo(path, cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    Blur::apply(off->surface(), sigma * s, Blur::Edges::transparent);
    BitmapPtr image = off->finish();
    if (!image)
        return std::nullopt;
    ShadowMask mask{std::move(image),
                    {{maskBounds.minX(), maskBounds.minY()}, {pixelWidth / s, pixelHeight / s}}};
    caches.shadowMasks.set(key, mask, static_cast<std::int64_t>(pixelWidth) * pixelHeight);
    return mask;
}

void Pass::drawBlurred(const NodeBox& box, const Node& node, const Effect& blur, const Rect& localCull,
                       double localScale) const {
    const double r = std::max(blur.radius, blur.startRadius);
    if (!(r > 0) || !std::isfinite(r))
        return;
    const Rect lb = RectMath::workable(Geometry::localBounds(box, doc));
    const Rect padded = RectMath::grown(localCull, 2 * r);
    const Rect blurred = RectMath::intersection(lb, padded);
    const AffineTransform layerToDevice = canvas->ctm();
    if (blurred.isNull() || !isFinite(layerToDevice))
        return;
    const Rect deviceRegion = integral(layerToDevice.apply(blurred));
    if (!fitsOffscreen(deviceRegion))
        return; // left out of the picture: too large to blur
    std::unique_ptr<Offscreen> off =
        Offscreen::create(static_cast<int>(deviceRegion.width()), static_cast<int>(deviceRegion.height()));
    if (!off)
        return;
    cairo_translate(off->cr(), -deviceRegion.minX(), -deviceRegion.minY());
    const cairo_matrix_t m{layerToDevice.a, layerToDevice.b,  layerToDevice.c,
                           layerToDevice.d, layerToDevice.tx, layerToDevice.ty};
    cairo_transform(off->cr(), &m);

    {
        Node copy = node;
        std::vector<Effect> kept;
        for (const Effect& e : *node.effects)
            if (e.kind != EffectKind::layerBlur)
                kept.push_back(e);
        const bool effects = std::ranges::any_of(kept, [](const Effect& e) { return e.visible; });
        copy.effects = std::move(kept);
        Pass sub = start(doc, caches, options, off->cr());
        sub.stopAt = stopAt;
        sub.backdropChain = backdropChain;
        sub.shadowWork = shadowWork;
        sub.shadowNesting = shadowNesting;
        sub.rootCTM =
            rootCTM.concatenating(AffineTransform::translation(-deviceRegion.minX(), -deviceRegion.minY()));
        sub.drawContent(box, copy,
                        {.localCull = padded, .localScale = localScale, .effects = ownEffectsIf(effects)});
        // The walk reached the layer a backdrop is rendered for: everything after it is left out of
        // that backdrop, here as on the direct route.
        if (sub.isStopped() && stopped)
            stopped->value = true;
    }

    // Deviations in device pixels: the blur radius is a length in the layer's own units.
    const double s = std::sqrt(std::abs(layerToDevice.determinant()));
    BitmapPtr image;
    if (blur.blurKind == BlurKind::progressive) {
        const std::shared_ptr<Bitmap> picture = off->finish();
        if (picture) {
            // The offscreen's rows run from the top like the layer's y, so the points need no flip.
            auto onPicture = [&](Point unit) {
                const Point p =
                    layerToDevice.apply(Point{unit.x * node.size.width, unit.y * node.size.height});
                return Point{p.x - deviceRegion.minX(), p.y - deviceRegion.minY()};
            };
            image = Blur::progressive(*picture, onPicture(blur.startPoint), onPicture(blur.endPoint),
                                      blur.startRadius * 0.5 * s, blur.radius * 0.5 * s,
                                      Blur::Edges::transparent);
        }
    } else {
        Blur::apply(off->surface(), r * 0.5 * s, Blur::Edges::transparent);
        image = off->finish();
    }
    if (!image)
        return;
    save();
    canvas->setAlpha(node.opacity);
    canvas->setBlendMode(node.blendMode);
    if (canvas->concat(layerToDevice.inverted()))
        canvas->drawBitmap(image, deviceRegion);
    restore();
}

} // namespace pelto
