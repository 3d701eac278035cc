#pragma once

// A bitmap that the renderer draws into through Cairo and then keeps: the pixels live in a `Bitmap`,
// so the finished picture goes into a cache or onto the page without a copy.
//
// Rows run from the top, like Cairo's device space: an offscreen of a region is set up with a scale
// and a translation only, and its picture is drawn back into the region upright, without any flip.
//
//     auto off = Offscreen::create(w, h);
//     if (!off) return;                        // too large or out of memory: draw nothing
//     cairo_scale(off->cr(), s, s);
//     ...                                      // draw, blur through off->surface()
//     BitmapPtr picture = off->finish();
//
// An offscreen belongs to the thread that draws into it.

#include "render/image/Bitmap.h"

#include <memory>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pelto {

class Offscreen {
public:
    /// A transparent (all bytes 0) offscreen with its own context at the identity transform, or
    /// nothing when a side is outside 1...Bitmap::maxSide or memory runs out.
    [[nodiscard]] static std::unique_ptr<Offscreen> create(int width, int height,
                                                           PixelFormat format = PixelFormat::argb32);
    ~Offscreen();

    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    [[nodiscard]] int width() const noexcept { return width_; }
    [[nodiscard]] int height() const noexcept { return height_; }
    /// The context drawing into the pixels; null after `finish`.
    [[nodiscard]] cairo_t* cr() const noexcept { return cr_; }
    /// The image surface over the pixels; null after `finish`.
    [[nodiscard]] cairo_surface_t* surface() const noexcept { return surface_; }

    /// Ends the drawing and hands out the pixels, or nothing when the context ran into an error (a
    /// picture that Cairo gave up on half way is not worth keeping). Nothing more can be drawn.
    [[nodiscard]] std::shared_ptr<Bitmap> finish();

private:
    Offscreen(std::shared_ptr<Bitmap> bitmap, cairo_surface_t* surface, cairo_t* cr)
        : width_(bitmap->width()), height_(bitmap->height()), bitmap_(std::move(bitmap)), surface_(surface),
          cr_(cr) {}
    void release();

    int width_;
    int height_;
    std::shared_ptr<Bitmap> bitmap_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

} // namespace pelto
