#pragma once

// The CPU renderer of documents: draws a region of a page, one layer at its own origin, or a list of
// layers at their places on the page into any Cairo context (tiles, offscreen images, PDF pages).
// The caller's transformation decides where things land; `scale` tells the walk how many device
// pixels one unit of the drawn space covers, for culling tiny layers and choosing image resolution.
//
// The renderer holds no state of its own, so renders may run on several threads at once, each with
// its own context. The effect caches it fills are handed in by their owner (or are the process's
// default ones) and are safe for concurrent use.
//
//     EffectCaches caches; // owned by the window, server or test
//     const SceneRenderer renderer(caches);
//     cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
//     cairo_t* cr = cairo_create(tile);
//     cairo_scale(cr, 2, 2);
//     cairo_translate(cr, -world.minX(), -world.minY());
//     renderer.renderPage(doc, page, cr, world, 2, RenderOptions());

#include "core/document/tree/Document.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"
#include "render/scene/RenderOptions.h"

#include <span>

typedef struct _cairo cairo_t;

namespace pelto {

class EffectCaches;

class SceneRenderer {
public:
    /// A renderer filling the process's default effect caches.
    SceneRenderer();
    /// A renderer filling `caches`, which must outlive it.
    explicit SceneRenderer(EffectCaches& caches) : caches_(caches) {}

    /// The renderer of callers that own no caches: the process's default ones.
    [[nodiscard]] static SceneRenderer& shared();

    /// The page's layers that meet `worldRect` (page coordinates). The context maps page coordinates
    /// to device pixels; `scale` is device pixels per page unit. A missing page draws nothing and
    /// leaves the context untouched.
    void renderPage(const Document& doc, NodeID page, cairo_t* ctx, const Rect& worldRect, double scale,
                    const RenderOptions& options) const;

    /// One layer with its subtree, its own origin at the user-space origin; `scale` is device pixels
    /// per unit of the layer's space.
    void renderLayer(const Document& doc, NodeID node, cairo_t* ctx, double scale,
                     const RenderOptions& options) const;

    /// Each listed layer at its place on the page, in list order (later ones on top), never culled
    /// itself. The context maps page coordinates; `scale` is device pixels per page unit.
    void renderLayers(const Document& doc, std::span<const NodeID> nodes, cairo_t* ctx, double scale,
                      const RenderOptions& options) const;

    /// Empties the render, geometry and image caches that a later render can rebuild: the effect
    /// caches handed in (backdrops and glass images excepted) and the process-wide ones.
    void purgeCaches() const;

private:
    EffectCaches& caches_;
};

} // namespace pelto
