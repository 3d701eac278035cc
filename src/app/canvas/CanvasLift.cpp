// Lifting moving layers out of the tiles: the image is rendered once on a tile worker, then drawn
// over the tiles wherever the layers are now, while the tiles draw the page without them. Ending the
// lift puts the layers back into the tiles under their old and new places.

#include "app/canvas/CanvasLift.h"
#include "app/canvas/CanvasView.h"
#include "app/canvas/TileCache.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"
#include "render/scene/SceneRenderer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

#include <cairo.h>

#include <cmath>

namespace pelto {

Point CanvasLift::shownAt(double now) const {
    if (!sliding(now))
        return origin;
    const double t = slide->duration > 0 ? std::clamp((now - slide->start) / slide->duration, 0.0, 1.0) : 1.0;
    return {slide->from.x + (origin.x - slide->from.x) * t, slide->from.y + (origin.y - slide->from.y) * t};
}

std::optional<RegionPixels> renderLiftImage(const Document& document, std::span<const NodeID> ids,
                                            const Rect& area, int width, int height, double scale,
                                            const RenderOptions& options) {
    if (width < 1 || height < 1 || !(scale > 0))
        return std::nullopt;
    RegionPixels pixels{width, height,
                        std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    cairo_surface_t* target = cairo_image_surface_create_for_data(pixels.bytes.data(), CAIRO_FORMAT_ARGB32,
                                                                  width, height, width * 4);
    bool drawn = false;
    if (cairo_surface_status(target) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(target);
        if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
            cairo_scale(cr, scale, scale);
            cairo_translate(cr, -area.minX(), -area.minY());
            SceneRenderer::shared().renderLayers(document, ids, cr, scale, options);
            drawn = true;
        }
        cairo_destroy(cr);
        cairo_surface_flush(target);
    }
    cairo_surface_destroy(target);
    if (!drawn)
        return std::nullopt;
    return pixels;
}

std::optional<std::vector<NodeID>> CanvasView::liftMovers() const {
    if (const Interaction* ia = interaction()) {
        if (std::optional<std::vector<NodeID>> moving = ia->movingNodes())
            return moving;
    }
    return editor_.previewMovingNodes();
}

bool CanvasView::localMove() const {
    const Interaction* ia = interaction();
    return ia != nullptr && ia->movingNodes().has_value();
}

void CanvasView::liftBookkeeping() {
    // Run from the layout pass, not from the document change itself: the interaction publishes a
    // move step's change while its own move state is being updated, so only after the handler has
    // returned does it name the moving layers reliably.
    std::optional<std::vector<NodeID>> movers = liftMovers();
    if (movers && movers->empty())
        movers.reset();
    const bool remote = !localMove();
    if (lift_ && (!movers || *movers != lift_->ids || lift_->remote != remote))
        endLift();
    // A lift and a flow lift never show together.
    if (!lift_ && !flowLift_ && movers)
        beginLift(*movers, editor_.document(), remote);
}

void CanvasView::beginLift(const std::vector<NodeID>& ids, const Document& document, bool remote) {
    if (lift_ || liftPending_ || ids.empty() || editor_.outlineMode())
        return;
    const Rect visible = editor_.viewport().toPage(
        Rect{{0, 0}, {static_cast<double>(width()), static_cast<double>(height())}});
    const double scale = editor_.viewport().zoom * backingScale();
    const LayerLift::Decision decision = LayerLift::plan(
        document, editor_.currentPage(), ids, remote ? LayerLift::Origin::remote : LayerLift::Origin::local,
        scale, visible, editor_.outlineMode());
    // A layer showing a backdrop needs the page under it drawn again as it moves, which only the GPU
    // region render can do in time; without it the tiles keep drawing such layers.
    if (decision.plan != LayerLift::Plan::lift)
        return;
    RenderOptions options;
    options.showLayoutGrids = editor_.showLayoutGrids();
    liftPending_ = true;
    const QPointer<CanvasView> weak(this);
    executor_.post(TileExecutor::Lane::tiles,
                   [weak, document, ids, remote, decision, scale, options = std::move(options)] {
                       std::optional<RegionPixels> pixels =
                           renderLiftImage(document, ids, decision.area, decision.pixelWidth,
                                           decision.pixelHeight, scale, options);
                       QMetaObject::invokeMethod(
                           QCoreApplication::instance(),
                           [weak, ids, remote, area = decision.area, pixels = std::move(pixels)]() mutable {
                               if (weak)
                                   weak->liftRendered(ids, remote, area, std::move(pixels));
                           },
                           Qt::QueuedConnection);
                   });
}

void CanvasView::liftRendered(const std::vector<NodeID>& ids, bool remote, const Rect& area,
                              std::optional<RegionPixels> pixels) {
    liftPending_ = false;
    // A move that changed or ended while the image was drawn has no use for it.
    if (!pixels || lift_ || liftMovers() != ids)
        return;
    auto lift = std::make_unique<CanvasLift>();
    lift->ids = ids;
    // The image owns its bytes: it adopts the rendered buffer without copying it.
    auto* bytes = new std::vector<std::uint8_t>(std::move(pixels->bytes));
    lift->image = QImage(
        bytes->data(), pixels->width, pixels->height, pixels->width * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, bytes);
    lift->rect = area;
    lift->remote = remote;
    lift->origin = area.origin;
    lift_ = std::move(lift);
    syncSnapshot();
    tiles_->invalidate(std::vector<Rect>{LayerLift::renderArea(editor_.document(), ids)});
    positionLift();
    update();
}

void CanvasView::positionLift() {
    if (!lift_)
        return;
    const Rect area = LayerLift::renderArea(editor_.document(), lift_->ids);
    if (area.isNull())
        return;
    const double now = editor_.clock().now();
    if (!lift_->remote) {
        lift_->origin = area.origin;
        lift_->slide.reset();
        return;
    }
    // A peer's positions arrive in steps: glide between them, jump when the local view changed.
    const Point shown = lift_->shownAt(now);
    const bool moved = !(area.origin == lift_->origin);
    const std::optional<double> glide = lift_->glide.place(area.origin, editor_.viewport(), now);
    lift_->origin = area.origin;
    if (glide)
        lift_->slide = CanvasLift::Slide{shown, now, *glide};
    else if (moved || !lift_->sliding(now))
        lift_->slide.reset();
}

void CanvasView::endLift() {
    if (!lift_)
        return;
    const std::unique_ptr<CanvasLift> ended = std::move(lift_);
    syncSnapshot();
    const Rect area = LayerLift::renderArea(editor_.document(), ended->ids);
    std::vector<Rect> stale{ended->rect};
    if (!area.isNull()) {
        stale.push_back(area);
        stale.push_back(Rect{area.origin, ended->rect.size});
    }
    tiles_->invalidate(stale);
    update();
}

void CanvasView::paintLift(QPainter& painter, double deviceScale) const {
    paintFlowPieces(painter, deviceScale);
    if (!lift_)
        return;
    const Viewport& viewport = editor_.viewport();
    const Point at = viewport.toView(lift_->shownAt(editor_.clock().now()));
    const QRectF target(at.x * deviceScale, at.y * deviceScale,
                        lift_->rect.width() * viewport.zoom * deviceScale,
                        lift_->rect.height() * viewport.zoom * deviceScale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          std::abs(target.width() - lift_->image.width()) > 0.5);
    painter.drawImage(target, lift_->image);
}

} // namespace pelto
