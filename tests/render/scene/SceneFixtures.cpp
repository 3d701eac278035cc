#include "SceneFixtures.h"

#include "render/scene/SceneRenderer.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>

namespace pelto::scenetest {

std::ostream& operator<<(std::ostream& os, const Px& p) {
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

Px opaque(double r, double g, double b) {
    return premultiplied({r, g, b, 1});
}

Px premultiplied(const RGBA& c) {
    auto byte = [&](double v) { return static_cast<int>(std::lround(v * c.a * 255)); };
    return {byte(c.r), byte(c.g), byte(c.b), static_cast<int>(std::lround(c.a * 255))};
}

bool near(const Px& actual, const Px& expected, int tolerance) {
    return std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance;
}

Surface::Surface(int width, int height)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {}

Surface::~Surface() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

Px Surface::at(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const auto word = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    return {static_cast<int>(word >> 16 & 0xFF), static_cast<int>(word >> 8 & 0xFF),
            static_cast<int>(word & 0xFF), static_cast<int>(word >> 24)};
}

void Surface::fill(const RGBA& color) {
    cairo_save(cr_);
    cairo_set_source_rgba(cr_, color.r, color.g, color.b, color.a);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

Scene::Scene() : page(doc.pages().front()) {}

NodeID Scene::add(NodeID parent, NodeKind kind, const Rect& frame,
                  const std::function<void(Node&)>& configure) {
    return doc.create(kind, std::nullopt, parent, std::nullopt, [&](Node& n) {
        n.transform = AffineTransform::translation(frame.origin.x, frame.origin.y);
        n.size = frame.size;
        n.fills = std::vector<Paint>{};
        n.strokes = std::vector<Paint>{};
        n.clipsContent = false;
        n.corners = CornerRadii::zero();
        n.stroke = StrokeProps{};
        if (configure)
            configure(n);
    });
}

NodeID Scene::add(NodeKind kind, const Rect& frame, const std::function<void(Node&)>& configure) {
    return add(page, kind, frame, configure);
}

void Scene::render(Surface& surface, const RenderOptions& options) const {
    render(surface, 1, options);
}

void Scene::render(Surface& surface, double scale, const RenderOptions& options) const {
    cairo_save(surface.cr());
    cairo_scale(surface.cr(), scale, scale);
    const Rect world{{0, 0}, {surface.width() / scale, surface.height() / scale}};
    SceneRenderer::shared().renderPage(doc, page, surface.cr(), world, scale, options);
    cairo_restore(surface.cr());
}

Paint solidPaint(const RGBA& color, double opacity) {
    return Paint::solid(color, opacity);
}

} // namespace pelto::scenetest
