#include "render/scene/Pass.h"

#include "render/image/ImageStore.h"
#include "render/paint/GradientPattern_p.h"
#include "render/paint/GradientStore.h"
#include "render/scene/RectMath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelto {

namespace {

// A gradient handle (a point of the unit square) placed in the paint's box; (0, 0) when missing.
Point handle(const Paint& paint, std::size_t index, const Rect& r) {
    const Point h = index < paint.gradientHandles.size() ? paint.gradientHandles[index] : Point{};
    return {r.minX() + r.width() * h.x, r.minY() + r.height() * h.y};
}

bool isFinite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The largest number of tiles a tiled image paint draws.
constexpr double maxTiles = 4096;

// The grey that stands in for an image that cannot be found.
constexpr double placeholderGrey = 0.85;

} // namespace

void Pass::fillWithPaints(std::span<const Paint> paints, const Path* path, FillRule rule, const Rect& frame,
                          double alpha, double localScale, bool blend) const {
    for (const Paint& paint : paints) {
        if (!isVisiblePaint(paint))
            continue;
        const bool blended = blend && !isNormal(paint.blendMode);
        if (blended) {
            save();
            canvas->setBlendMode(paint.blendMode);
        }
        if (paint.kind == PaintKind::solid) {
            const RGBA color = paint.color.withAlpha(alpha * paint.opacity * paint.color.a);
            if (path)
                canvas->fillPath(*path, rule, color);
            else
                canvas->fillRect(frame, color);
        } else {
            save();
            if (path)
                canvas->clipToPath(*path, rule);
            else
                canvas->clipToRect(frame);
            this->paint(paint, frame, alpha, localScale);
            restore();
        }
        if (blended)
            restore();
    }
}

void Pass::paint(const Paint& paint, const Rect& R, double alpha, double localScale) const {
    if (!isVisiblePaint(paint))
        return;
    switch (paint.kind) {
    case PaintKind::solid:
        canvas->paintColor(
            {paint.color.r, paint.color.g, paint.color.b, paint.color.a * alpha * paint.opacity});
        return;
    case PaintKind::linearGradient: {
        const GradientPtr g = GradientStore::gradient(paint.stops);
        if (!g || g->stops.empty())
            return;
        canvas->setAlpha(alpha * paint.opacity);
        const Point p0 = handle(paint, 0, R), p1 = handle(paint, 1, R);
        if (!isFinite(p0) || !isFinite(p1))
            return;
        if (p0 == p1) {
            // No axis to run along: everything lies at or past the end, so the end colour shows.
            canvas->paintColor(g->stops.back().color);
            return;
        }
        cairo_pattern_t* pattern = GradientPattern::linear(*g, p0, p1);
        canvas->paintPattern(pattern);
        cairo_pattern_destroy(pattern);
        return;
    }
    case PaintKind::radialGradient:
    case PaintKind::angularGradient:
    case PaintKind::diamondGradient: {
        const Point p0 = handle(paint, 0, R), p1 = handle(paint, 1, R), p2 = handle(paint, 2, R);
        if (!isFinite(p0) || !isFinite(p1) || !isFinite(p2))
            return;
        const Point u = p1 - p0;
        Point v = p2 - p0;
        if (std::abs(u.x * v.y - u.y * v.x) < 1e-9)
            v = {-u.y, u.x};
        if (std::abs(u.x * v.y - u.y * v.x) <= 1e-12)
            return;
        canvas->setAlpha(alpha * paint.opacity);
        // The gradient's own space: its unit disc is the ellipse about p0 with axes u and v.
        const AffineTransform gradientToLocal{u.x, u.y, v.x, v.y, p0.x, p0.y};
        if (paint.kind == PaintKind::radialGradient) {
            const GradientPtr g = GradientStore::gradient(paint.stops);
            if (!g || g->stops.empty() || !canvas->concat(gradientToLocal))
                return;
            cairo_pattern_t* pattern = GradientPattern::radial(*g, {0, 0}, 0, {0, 0}, 1);
            canvas->paintPattern(pattern);
            cairo_pattern_destroy(pattern);
            return;
        }
        const BitmapPtr bitmap = GradientStore::bitmap(paint.kind, paint.stops);
        const Rect clip = canvas->clipBounds();
        if (!bitmap || clip.isNull() || !canvas->concat(gradientToLocal))
            return;
        const Rect inGradient = gradientToLocal.inverted().apply(clip);
        if (paint.kind == PaintKind::diamondGradient) {
            const Rect square{{-1, -1}, {2, 2}};
            if (paint.stops.empty()) {
                canvas->drawBitmap(bitmap, square);
                return;
            }
            // Beyond the diamond the ramp has ended: the colour of the last stop covers the clip.
            // Inside the picture the ramp replaces that colour rather than lying over it, or
            // translucent stops would show it through; an isolated layer lets the picture replace
            // it without touching what was drawn before.
            const GradientStop* last = &paint.stops.front();
            for (const GradientStop& stop : paint.stops)
                if (stop.position > last->position)
                    last = &stop;
            canvas->beginTransparencyLayer(inGradient);
            cairo_t* cr = canvas->cr();
            cairo_save(cr);
            // The layer is cut by the clip when it is laid down; cutting its content too would take
            // the edge coverage twice.
            cairo_reset_clip(cr);
            canvas->fillRect(inGradient, last->color);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            canvas->drawBitmap(bitmap, square);
            cairo_restore(cr);
            canvas->restore();
        } else {
            const double extent =
                1.02 * std::max({1.0, std::abs(inGradient.minX()), std::abs(inGradient.maxX()),
                                 std::abs(inGradient.minY()), std::abs(inGradient.maxY())});
            canvas->drawBitmap(bitmap, {{-extent, -extent}, {2 * extent, 2 * extent}});
        }
        return;
    }
    case PaintKind::image:
        drawImage(paint, R, alpha, localScale);
        return;
    case PaintKind::pattern:
        return;
    }
}

void Pass::drawImage(const Paint& paint, const Rect& R, double alpha, double localScale) const {
    ImageAssetPtr asset;
    if (paint.imageHash)
        if (auto found = doc.images().find(*paint.imageHash); found != doc.images().end())
            asset = found->second;
    const Size pixelSize = asset ? asset->pixelSize() : Size{};
    if (!(pixelSize.width > 0 && pixelSize.height > 0)) {
        canvas->fillRect(R, {placeholderGrey, placeholderGrey, placeholderGrey, alpha * paint.opacity});
        return;
    }

    canvas->setAlpha(alpha * paint.opacity);
    const int q = paint.quarterTurns();
    const double iw = q % 2 ? pixelSize.height : pixelSize.width;
    const double ih = q % 2 ? pixelSize.width : pixelSize.height;

    // The image decoded for `pixels` device pixels on its longer side, with the paint's adjustments.
    auto image = [&](double pixels) -> BitmapPtr {
        ImageSourceOf<ImageAsset> source(*asset);
        BitmapPtr decoded = ImageStore::image(asset->hash(), source, pixels);
        return decoded ? ImageStore::adjusted(decoded, asset->hash(), paint.filters) : nullptr;
    };
    // Draws the image into T, turned by the paint's quarter turns about T's centre.
    auto drawInto = [&](const BitmapPtr& bitmap, const Rect& T) {
        if (!bitmap)
            return;
        if (q == 0) {
            canvas->drawBitmap(bitmap, T);
            return;
        }
        save();
        const AffineTransform turn = AffineTransform::rotation(q * std::numbers::pi / 2)
                                         .concatenating(AffineTransform::translation(T.midX(), T.midY()));
        if (canvas->concat(turn)) {
            const double w = q % 2 ? T.height() : T.width(), h = q % 2 ? T.width() : T.height();
            canvas->drawBitmap(bitmap, {{-w / 2, -h / 2}, {w, h}});
        }
        restore();
    };

    switch (paint.scaleMode) {
    case ImageScaleMode::crop: {
        save();
        const AffineTransform& it = paint.imageTransform;
        const AffineTransform unitSquare{R.width(), 0, 0, R.height(), R.minX(), R.minY()};
        if (canvas->concat(unitSquare) && canvas->concat(it)) {
            const double px = std::max(std::sqrt(std::abs(it.a * it.d - it.b * it.c)), 0.01) * localScale *
                              std::max(R.width(), R.height());
            canvas->drawBitmap(image(px), {{0, 0}, {1, 1}});
        }
        restore();
        return;
    }
    case ImageScaleMode::tile: {
        const double tw = std::max(iw * paint.scalingFactor, 1.0),
                     th = std::max(ih * paint.scalingFactor, 1.0);
        const double columns = std::max(std::ceil(R.width() / tw), 1.0);
        const double rows = std::max(std::ceil(R.height() / th), 1.0);
        if (!(columns * rows <= maxTiles))
            return;
        const BitmapPtr bitmap = image(localScale * std::max(tw, th));
        for (double r = 0; r < rows; r += 1)
            for (double c = 0; c < columns; c += 1)
                drawInto(bitmap, {{R.minX() + c * tw, R.minY() + r * th}, {tw, th}});
        return;
    }
    case ImageScaleMode::fill:
    case ImageScaleMode::fit: {
        const double sx = R.width() / iw, sy = R.height() / ih;
        const double s = paint.scaleMode == ImageScaleMode::fill ? std::max(sx, sy) : std::min(sx, sy);
        const Rect placed{{R.midX() - iw * s / 2, R.midY() - ih * s / 2}, {iw * s, ih * s}};
        drawInto(image(localScale * std::max(placed.width(), placed.height())), placed);
        return;
    }
    }
}

} // namespace pelto
