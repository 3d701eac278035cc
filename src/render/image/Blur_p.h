#pragma once

// Blurring a Cairo image surface in place, for the renderer's offscreen bitmaps. Internal to the
// render module: it brings Cairo's header with it.

#include "render/image/Blur.h"

#include <cairo.h>

namespace pelto::Blur {

/// Blurs an ARGB32, RGB24 or A8 image surface in place (see `apply`); other surfaces are left alone.
inline void apply(cairo_surface_t* surface, double sigma, Edges edges) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || kernelSize(sigma) == 0)
        return;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_A8)
        return;
    cairo_surface_flush(surface);
    PixelBuffer pixels{cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                       cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface),
                       format == CAIRO_FORMAT_A8 ? PixelFormat::a8 : PixelFormat::argb32};
    apply(pixels, sigma, edges);
    cairo_surface_mark_dirty(surface);
}

} // namespace pelto::Blur
