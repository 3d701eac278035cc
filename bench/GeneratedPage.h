#pragma once

// The generated page that the GPU benchmarks draw: 5,000 layers in cards of 10, spread over a
// square page, made once per process.

#include "core/document/tree/Document.h"
#include "render/scene/SceneRenderer.h"

#include <cairo.h>

#include <random>

namespace pelto::bench {

inline constexpr double pageSide = 1024;
inline constexpr int tileSide = 512;

struct Page {
    Document doc;
    NodeID page;
};

// Cards of 10 layers (a clipping rounded frame with shapes, a translucent group, a stroked line and a
// short text), 500 of them spread over the page.
inline const Page& generated() {
    static const Page built = [] {
        Page p;
        p.page = p.doc.pages().front();
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> pos(0, pageSide - 120), unit(0, 1);
        const auto colour = [&] { return RGBA{unit(rng), unit(rng), unit(rng), 1}; };
        const auto add = [&](NodeID parent, NodeKind kind, Rect r, auto&& configure) {
            return p.doc.create(kind, std::nullopt, parent, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(r.origin.x, r.origin.y);
                n.size = r.size;
                n.fills = std::vector<Paint>{Paint::solid(colour(), 1)};
                n.strokes = std::vector<Paint>{};
                configure(n);
            });
        };
        const auto none = [](Node&) {};
        for (int card = 0; card < 500; ++card) {
            const NodeID frame = add(p.page, NodeKind::frame, {{pos(rng), pos(rng)}, {110, 90}}, [](Node& n) {
                n.clipsContent = true;
                n.corners = CornerRadii::all(8);
            });
            add(frame, NodeKind::rectangle, {{6, 6}, {98, 40}}, none);
            add(frame, NodeKind::ellipse, {{8, 50}, {30, 30}}, none);
            add(frame, NodeKind::star, {{44, 50}, {30, 30}}, none);
            const NodeID group = add(frame, NodeKind::group, {{70, 50}, {36, 36}}, [](Node& n) {
                n.opacity = 0.6;
                n.fills = std::vector<Paint>{};
            });
            add(group, NodeKind::rectangle, {{0, 0}, {24, 24}}, none);
            add(group, NodeKind::ellipse, {{12, 12}, {24, 24}}, none);
            add(frame, NodeKind::line, {{6, 86}, {98, 0}}, [&](Node& n) {
                n.fills = std::vector<Paint>{};
                n.strokes = std::vector<Paint>{Paint::solid(colour(), 1)};
                n.stroke.weight = 2;
            });
            add(frame, NodeKind::text, {{10, 10}, {90, 20}}, [](Node& n) {
                TextData t;
                t.characters = u"Card";
                t.style.fontSize = 12;
                n.text = Cow<TextData>(t);
            });
        }
        return p;
    }();
    return built;
}

// Every tile of the generated page drawn by the Cairo scene renderer, the reference the GPU
// benchmarks are set beside.
inline void drawTilesWithCairo(const Page& p) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tileSide, tileSide);
    for (int ty = 0; ty < int(pageSide); ty += tileSide)
        for (int tx = 0; tx < int(pageSide); tx += tileSide) {
            cairo_t* cr = cairo_create(surface);
            cairo_translate(cr, -tx, -ty);
            SceneRenderer::shared().renderPage(
                p.doc, p.page, cr, {{double(tx), double(ty)}, {tileSide, tileSide}}, 1, RenderOptions());
            cairo_destroy(cr);
        }
    cairo_surface_destroy(surface);
}

} // namespace pelto::bench
