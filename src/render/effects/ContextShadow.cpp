#include "render/effects/ContextShadow.h"

#include "render/image/Blur_p.h"

#include "core/model/RectAlgebra.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

// The device-space bounds of a user-space rectangle under `m`.
Rect deviceBounds(const cairo_matrix_t& m, const Rect& user) {
    const AffineTransform t{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    return user.boundingBox(t);
}

double unit(double v) {
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

void ContextShadow::paint(cairo_t* cr, std::optional<Rect> coverageBounds,
                          const std::function<void(cairo_t*)>& drawCoverage) const {
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS || !(color.a > 0))
        return;
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    const double sigma = blur > 0 && std::isfinite(blur) ? blur / 2 : 0;
    const int kernel = Blur::kernelSize(sigma);
    // Three box passes of width k move coverage at most 3·(k / 2) pixels; one more pixel takes in
    // the antialiasing of the edges.
    const int reach = kernel > 0 ? 3 * (kernel / 2) + 1 : 1;

    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);

    // The shadow is painted only inside the clip: that, in device space, is the region to make.
    double x0, y0, x1, y1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_restore(cr);
    // A surface without bounds (a recording surface) reports an infinite clip, which would turn
    // the region arithmetic into NaN: there the cast area alone bounds the mask.
    const bool clipBounded = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    Rect region{{x0, y0}, {x1 - x0, y1 - y0}};
    if (coverageBounds && !coverageBounds->isNull()) {
        Rect cast = deviceBounds(ctm, *coverageBounds);
        cast = {{cast.minX() + offset.x - reach, cast.minY() + offset.y - reach},
                {cast.width() + 2.0 * reach, cast.height() + 2.0 * reach}};
        if (!clipBounded)
            region = cast;
        else if (region = RectAlgebra::intersection(region, cast); RectAlgebra::isEmpty(region))
            return; // the cast area lies outside the clip
    } else if (coverageBounds) {
        return; // casts nothing
    }
    if (region.isNull() || !std::isfinite(region.minX()) || !std::isfinite(region.maxX()) ||
        !std::isfinite(region.minY()) || !std::isfinite(region.maxY()))
        return;

    // Whole device pixels, with room for the blur to gather coverage from beyond the region.
    const Rect pixels = RectAlgebra::grown(RectAlgebra::integral(region), reach);
    const double left = pixels.minX(), top = pixels.minY();
    const double width = pixels.width(), height = pixels.height();
    if (!(width >= 1 && height >= 1) || width > maxMaskSide || height > maxMaskSide ||
        width * height > maxMaskPixels)
        return;

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, int(width), int(height));
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    cairo_t* m = cairo_create(mask);
    // Mask pixel (i, j) holds the shadow at device (left + i, top + j), which is the coverage at that
    // point less the offset.
    cairo_matrix_t toMask = ctm;
    toMask.x0 += offset.x - left;
    toMask.y0 += offset.y - top;
    cairo_set_matrix(m, &toMask);
    drawCoverage(m);
    const bool drawn = cairo_status(m) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(m);
    if (drawn) {
        Blur::apply(mask, sigma, Blur::Edges::transparent);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_rgba(cr, unit(color.r), unit(color.g), unit(color.b), unit(color.a));
        cairo_mask_surface(cr, mask, left, top);
        cairo_restore(cr);
    }
    cairo_surface_destroy(mask);
}

} // namespace pelto
