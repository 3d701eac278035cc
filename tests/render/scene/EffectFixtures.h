#pragma once

// Helpers of the effect tests of the scene renderer: rendering onto a target whose pixels cannot be
// read (as a PDF page's cannot), and comparing two renders pixel by pixel.

#include "SceneFixtures.h"

#include "render/scene/SceneRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace pelto::scenetest {

/// Renders the page region that `surface` shows at `scale` onto a recording surface of the same size,
/// which the renderer cannot read back (as it cannot read a PDF page), and replays the recording into
/// `surface`. `bounded` false gives the recording no extent at all.
inline void renderUnreadable(const Scene& scene, Surface& surface, double scale = 1,
                             const RenderOptions& options = {}, bool bounded = true) {
    const cairo_rectangle_t extents{0, 0, double(surface.width()), double(surface.height())};
    cairo_surface_t* recording =
        cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, bounded ? &extents : nullptr);
    cairo_t* cr = cairo_create(recording);
    cairo_scale(cr, scale, scale);
    const Rect world{{0, 0}, {surface.width() / scale, surface.height() / scale}};
    SceneRenderer::shared().renderPage(scene.doc, scene.page, cr, world, scale, options);
    cairo_destroy(cr);
    cairo_set_source_surface(surface.cr(), recording, 0, 0);
    cairo_paint(surface.cr());
    cairo_surface_destroy(recording);
}

/// The largest difference of any channel of any pixel of two surfaces of one size, and where it is.
struct Difference {
    int amount = 0;
    int x = 0, y = 0;
    [[nodiscard]] std::string where() const {
        std::ostringstream os;
        os << "largest difference " << amount << " at (" << x << ", " << y << ")";
        return os.str();
    }
};

/// Only over the pixels of `region` when given.
inline Difference difference(const Surface& a, const Surface& b, std::optional<Rect> region = std::nullopt) {
    Difference d;
    const int x0 = region ? int(region->minX()) : 0, y0 = region ? int(region->minY()) : 0;
    const int x1 = region ? int(region->maxX()) : a.width(), y1 = region ? int(region->maxY()) : a.height();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Px p = a.at(x, y), q = b.at(x, y);
            const int amount = std::max(
                {std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
            if (amount > d.amount)
                d = {amount, x, y};
        }
    return d;
}

/// `top` laid over the opaque colour `bottom`.
inline Px premultipliedOver(const RGBA& top, const RGBA& bottom) {
    auto mix = [&](double t, double b) { return t * top.a + b * (1 - top.a); };
    return opaque(mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b));
}

inline Effect dropShadow(const RGBA& color, Point offset, double radius, double spread = 0) {
    return Effect::dropShadow(color, offset, radius, spread);
}

inline std::function<void(Node&)> filled(const RGBA& c, double opacity = 1) {
    return [c, opacity](Node& n) { n.fills = std::vector<Paint>{solidPaint(c, opacity)}; };
}

} // namespace pelto::scenetest
