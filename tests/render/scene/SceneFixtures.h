#pragma once

// Small documents and image surfaces for the scene renderer's tests: layers placed by a rectangle in
// their parent, rendered into ARGB32 surfaces whose pixels are probed.

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "render/scene/RenderOptions.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pelto::scenetest {

/// A pixel as stored: premultiplied bytes.
struct Px {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Px&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Px& p);

/// An opaque pixel of a colour given in 0...1.
Px opaque(double r, double g, double b);
/// The premultiplied pixel of a colour with alpha.
Px premultiplied(const RGBA& c);
/// Every channel within `tolerance` of the expected one.
bool near(const Px& actual, const Px& expected, int tolerance = 2);
inline const Px clearPx{0, 0, 0, 0};

/// A transparent ARGB32 image surface with its context (identity transform).
class Surface {
public:
    Surface(int width, int height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    [[nodiscard]] cairo_t* cr() const { return cr_; }
    [[nodiscard]] cairo_surface_t* surface() const { return surface_; }
    [[nodiscard]] Px at(int x, int y) const;
    /// Fills the whole surface with an opaque colour.
    void fill(const RGBA& color);
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

/// A document with one empty page.
struct Scene {
    Document doc;
    NodeID page;

    Scene();

    /// Adds a layer of `kind` under `parent` covering `frame` (its transform a translation to the
    /// frame's origin, its size the frame's size), without fills, strokes or clipping, then lets
    /// `configure` change it.
    NodeID add(NodeID parent, NodeKind kind, const Rect& frame,
               const std::function<void(Node&)>& configure = {});
    /// The same directly on the page.
    NodeID add(NodeKind kind, const Rect& frame, const std::function<void(Node&)>& configure = {});

    /// Renders the page region (0, 0, width, height) at scale 1.
    void render(Surface& surface, const RenderOptions& options = {}) const;
    /// Renders the page at `scale` device pixels per unit: the region (0, 0, width / scale,
    /// height / scale) fills the surface.
    void render(Surface& surface, double scale, const RenderOptions& options = {}) const;
};

Paint solidPaint(const RGBA& color, double opacity = 1);

inline const RGBA red{1, 0, 0, 1};
inline const RGBA green{0, 1, 0, 1};
inline const RGBA blue{0, 0, 1, 1};

} // namespace pelto::scenetest
