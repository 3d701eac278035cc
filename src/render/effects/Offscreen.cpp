#include "render/effects/Offscreen.h"

#include <cairo.h>

namespace pelto {

std::unique_ptr<Offscreen> Offscreen::create(int width, int height, PixelFormat format) {
    std::shared_ptr<Bitmap> bitmap = Bitmap::create(width, height, format);
    if (!bitmap)
        return nullptr;
    const cairo_format_t cairoFormat = format == PixelFormat::a8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
    if (bitmap->stride() < cairo_format_stride_for_width(cairoFormat, width))
        return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(bitmap->data(), cairoFormat, width, height, bitmap->stride());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::unique_ptr<Offscreen>(new Offscreen(std::move(bitmap), surface, cr));
}

Offscreen::~Offscreen() {
    release();
}

void Offscreen::release() {
    if (cr_)
        cairo_destroy(cr_);
    if (surface_) {
        // Finishing makes Cairo let go of the memory, which the bitmap owns and may outlive it.
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
    }
    cr_ = nullptr;
    surface_ = nullptr;
}

std::shared_ptr<Bitmap> Offscreen::finish() {
    if (!cr_)
        return nullptr;
    const bool ok =
        cairo_status(cr_) == CAIRO_STATUS_SUCCESS && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    cairo_surface_flush(surface_);
    release();
    return ok ? std::move(bitmap_) : nullptr;
}

} // namespace pelto
