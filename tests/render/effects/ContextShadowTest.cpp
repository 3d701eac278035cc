#include "render/effects/ContextShadow.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <memory>

namespace pelto {
namespace contextshadowtest {

// A transparent 100 × 100 argb32 target.
struct Canvas {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100), &cairo_surface_destroy};
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr{cairo_create(surface.get()), &cairo_destroy};

    [[nodiscard]] int alpha(int x, int y) {
        cairo_surface_flush(surface.get());
        const auto* row =
            cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get());
        return int(reinterpret_cast<const std::uint32_t*>(row)[x] >> 24);
    }
};

void fillRect(cairo_t* cr, double x, double y, double w, double h) {
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

TEST(ContextShadow, SharpShadowLiesAtTheDeviceOffsetAndNothingElseIsDrawn) {
    Canvas c;
    const ContextShadow shadow{RGBA::black(), {10, 20}, 0};
    shadow.paint(c.cr.get(), Rect{{20, 20}, {30, 30}}, [](cairo_t* m) { fillRect(m, 20, 20, 30, 30); });
    struct Probe {
        const char* name;
        int x, y, alpha;
    };
    const Probe probes[] = {
        {"inside the shadow", 40, 60, 255},     {"shadow's top-left corner", 30, 40, 255},
        {"shadow's bottom-right", 59, 69, 255}, {"the caster itself", 25, 25, 0},
        {"right of the shadow", 61, 60, 0},     {"below the shadow", 40, 71, 0},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(c.alpha(p.x, p.y), p.alpha) << p.name;
}

TEST(ContextShadow, OffsetAndBlurAreDevicePixelsWhateverTheTransform) {
    Canvas c;
    cairo_scale(c.cr.get(), 2, 2);
    const ContextShadow shadow{RGBA::black(), {10, 0}, 0};
    // The caster covers device pixels 20...40 across.
    shadow.paint(c.cr.get(), std::nullopt, [](cairo_t* m) { fillRect(m, 10, 10, 10, 10); });
    EXPECT_EQ(c.alpha(31, 30), 255);
    EXPECT_EQ(c.alpha(49, 30), 255);
    EXPECT_EQ(c.alpha(51, 30), 0);
    EXPECT_EQ(c.alpha(29, 30), 0);
}

TEST(ContextShadow, BlurSpreadsHalfTheCoverageAcrossAnEdge) {
    Canvas c;
    const ContextShadow shadow{RGBA::black(), {0, 0}, 8}; // a deviation of 4 pixels
    shadow.paint(c.cr.get(), Rect{{0, 0}, {50, 100}}, [](cairo_t* m) { fillRect(m, 0, 0, 50, 100); });
    EXPECT_EQ(c.alpha(25, 50), 255) << "far inside";
    // Pixels 49 and 50 lie either side of the edge: a symmetric blur leaves them half covered.
    EXPECT_NEAR((c.alpha(49, 50) + c.alpha(50, 50)) / 2.0, 127.5, 3) << "on the edge";
    EXPECT_LT(c.alpha(55, 50), c.alpha(50, 50));
    EXPECT_GT(c.alpha(55, 50), 0) << "the blur reaches past the edge";
    EXPECT_EQ(c.alpha(70, 50), 0) << "beyond the blur's reach";
}

TEST(ContextShadow, StaysInsideTheClipAndPaintsTheShadowColour) {
    Canvas c;
    cairo_rectangle(c.cr.get(), 0, 0, 50, 100);
    cairo_clip(c.cr.get());
    const ContextShadow shadow{{1, 0, 0, 0.5}, {0, 0}, 0};
    shadow.paint(c.cr.get(), std::nullopt, [](cairo_t* m) { cairo_paint(m); });
    EXPECT_EQ(c.alpha(60, 50), 0);
    cairo_surface_flush(c.surface.get());
    const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(c.surface.get()));
    const std::uint32_t p = px[50 * 100 + 10];
    EXPECT_NEAR(int(p >> 24), 128, 1);
    EXPECT_NEAR(int(p >> 16 & 0xFF), 128, 1) << "red, premultiplied";
    EXPECT_EQ(int(p >> 8 & 0xFF), 0);
    EXPECT_EQ(int(p & 0xFF), 0);
}

TEST(ContextShadow, TransparentColourOrEmptyBoundsPaintNothing) {
    struct Case {
        const char* name;
        ContextShadow shadow;
        std::optional<Rect> bounds;
    };
    const Case cases[] = {
        {"transparent", {RGBA::clear(), {0, 0}, 0}, std::nullopt},
        {"null bounds", {RGBA::black(), {0, 0}, 0}, Rect::null()},
        {"offset beyond the target", {RGBA::black(), {500, 0}, 4}, Rect{{0, 0}, {100, 100}}},
    };
    for (const Case& k : cases) {
        Canvas c;
        bool drew = false;
        k.shadow.paint(c.cr.get(), k.bounds, [&](cairo_t* m) {
            drew = true;
            cairo_paint(m);
        });
        EXPECT_EQ(c.alpha(50, 50), 0) << k.name;
        EXPECT_FALSE(drew) << k.name;
    }
}

// A recording surface has no bounds: its clip is unbounded, and the cast area alone must bound the
// shadow, which then replays like any other drawing.
TEST(ContextShadow, PaintsOnTargetsWithoutBounds) {
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    const ContextShadow shadow{RGBA::black(), {10, 20}, 0};
    shadow.paint(cr, Rect{{20, 20}, {30, 30}}, [](cairo_t* m) { fillRect(m, 20, 20, 30, 30); });
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);

    Canvas c;
    cairo_set_source_surface(c.cr.get(), recording, 0, 0);
    cairo_paint(c.cr.get());
    cairo_surface_destroy(recording);
    EXPECT_EQ(c.alpha(40, 60), 255) << "inside the shadow";
    EXPECT_EQ(c.alpha(25, 25), 0) << "the caster itself";
}

} // namespace contextshadowtest
} // namespace pelto
