#include "render/scene/SceneRenderer.h"

#include "render/cache/RenderCaches.h"
#include "render/effects/EffectCaches.h"
#include "render/geometry/LayerBounds.h"
#include "render/geometry/LayerShape.h"
#include "render/image/ImageStore.h"
#include "render/scene/Pass.h"
#include "render/scene/RectMath.h"

#include <cairo.h>

#include <cmath>

namespace pelto {

SceneRenderer::SceneRenderer() : caches_(EffectCaches::processDefault()) {}

SceneRenderer& SceneRenderer::shared() {
    // Never destroyed: a render thread may still draw while the process exits.
    static auto* renderer = new SceneRenderer;
    return *renderer;
}

void SceneRenderer::renderPage(const Document& doc, NodeID page, cairo_t* ctx, const Rect& worldRect,
                               double scale, const RenderOptions& options) const {
    const Node* pageNode = doc.find(page);
    if (!pageNode || !ctx)
        return;
    cairo_save(ctx);
    {
        Pass pass = Pass::start(doc, caches_, options, ctx);
        if (options.drawsBackground)
            pass.canvas->fillRect(worldRect, pageNode->background);
        pass.drawChildren(*pageNode, worldRect, scale);
    }
    cairo_restore(ctx);
}

void SceneRenderer::renderLayer(const Document& doc, NodeID node, cairo_t* ctx, double scale,
                                const RenderOptions& options) const {
    const NodeBox::Ptr& box = doc.box(node);
    if (!box || !ctx)
        return;
    cairo_save(ctx);
    {
        Pass pass = Pass::start(doc, caches_, options, ctx);
        const AffineTransform& t = box->node.transform;
        const double d = std::abs(t.determinant());
        // The walk draws the layer through its own transform; undo it so the layer's origin lands at
        // the user-space origin.
        if (d > 1e-12 && pass.canvas->concat(t.inverted()))
            pass.rootCTM = pass.canvas->ctm();
        const Rect bounds = RectMath::workable(Geometry::localBounds(*box, doc));
        const Rect cull = bounds.isNull() ? Rect{} : RectMath::workable(t.apply(bounds));
        pass.drawNode(*box, cull, scale / std::max(std::sqrt(d), 1e-9));
    }
    cairo_restore(ctx);
}

void SceneRenderer::renderLayers(const Document& doc, std::span<const NodeID> nodes, cairo_t* ctx,
                                 double scale, const RenderOptions& options) const {
    if (!ctx)
        return;
    cairo_save(ctx);
    {
        Pass pass = Pass::start(doc, caches_, options, ctx);
        for (NodeID id : nodes) {
            const NodeBox::Ptr& box = doc.box(id);
            if (!box)
                continue;
            const AffineTransform parentToPage =
                box->node.parent ? doc.absoluteTransform(*box->node.parent) : AffineTransform::identity();
            const double k = std::abs(parentToPage.a * parentToPage.d - parentToPage.b * parentToPage.c);
            if (!(k > 1e-12))
                continue;
            const Rect bounds = RectMath::workable(Geometry::localBounds(*box, doc));
            const Rect cull =
                bounds.isNull() ? bounds : RectMath::workable(box->node.transform.apply(bounds));
            if (cull.isNull())
                continue;
            pass.save();
            if (pass.canvas->concat(parentToPage))
                pass.drawNode(*box, cull, scale * std::sqrt(k));
            pass.restore();
        }
    }
    cairo_restore(ctx);
}

void SceneRenderer::purgeCaches() const {
    Geometry::shapeCache().removeAll();
    caches_.silhouettes.removeAll();
    caches_.shadowMasks.removeAll();
    caches_.thumbnails.removeAll();
    ImageStore::cache().removeAll();
    ImageStore::filtered().removeAll();
    RenderCaches::purgeAll();
}

} // namespace pelto
