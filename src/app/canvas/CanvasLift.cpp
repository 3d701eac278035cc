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

#include <chrono>
#include <cmath>

namespace pelto {

Point CanvasLift::shownAt(double now) const {
    if (!sliding(now))
        return origin;
    const double t = slide->duration > 0 ? std::clamp((now - slide->start) / slide->duration, 0.0, 1.0) : 1.0;
    return {slide->from.x + (origin.x - slide->from.x) * t, slide->from.y + (origin.y - slide->from.y) * t};
}

QImage liftImageOf(RegionPixels&& pixels) {
    if (pixels.width < 1 || pixels.height < 1 ||
        pixels.bytes.size() < std::size_t(pixels.width) * std::size_t(pixels.height) * 4)
        return {};
    auto* bytes = new std::vector<std::uint8_t>(std::move(pixels.bytes));
    return QImage(
        bytes->data(), pixels.width, pixels.height, pixels.width * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, bytes);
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
    // A live lift draws the page afresh at every change, so whose drag moves it makes no difference.
    if (lift_ && (!movers || *movers != lift_->ids || (!lift_->live && lift_->remote != remote)))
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
    // A layer showing a backdrop needs the page under it drawn again as it moves.
    if (decision.plan == LayerLift::Plan::liveLift) {
        beginLiveLift(ids, document);
        return;
    }
    if (decision.plan != LayerLift::Plan::lift)
        return;
    RenderOptions options;
    options.showLayoutGrids = editor_.showLayoutGrids();
    liftPending_ = true;
    const QPointer<CanvasView> weak(this);
    executor_.post(TileExecutor::Lane::tiles, jobs_.guard([weak, document, ids, remote, decision, scale,
                                               options = std::move(options)] {
        std::optional<RegionPixels> pixels = renderLiftImage(
            document, ids, decision.area, decision.pixelWidth, decision.pixelHeight, scale, options);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, ids, remote, area = decision.area, scale, pixels = std::move(pixels)]() mutable {
                if (weak)
                    weak->liftRendered(ids, remote, area, scale, std::move(pixels));
            },
            Qt::QueuedConnection);
    }));
}

void CanvasView::liftRendered(const std::vector<NodeID>& ids, bool remote, const Rect& area, double scale,
                              std::optional<RegionPixels> pixels) {
    liftPending_ = false;
    // A move that changed or ended while the image was drawn has no use for it.
    if (!pixels || lift_ || liftMovers() != ids)
        return;
    auto lift = std::make_unique<CanvasLift>();
    lift->ids = ids;
    lift->image = liftImageOf(std::move(*pixels));
    lift->rect = area;
    lift->scale = scale;
    lift->remote = remote;
    lift->origin = area.origin;
    lift_ = std::move(lift);
    syncSnapshot();
    tiles_->invalidate(std::vector<Rect>{LayerLift::renderArea(editor_.document(), ids)});
    positionLift();
    update();
}

void CanvasView::beginLiveLift(const std::vector<NodeID>& ids, const Document& document) {
    const Rect area = LayerLift::renderArea(document, ids);
    // Without the GPU a region cannot be drawn in time for every step: the tiles keep such layers.
    if (area.isNull() || !TileCache::useGPU)
        return;
    auto lift = std::make_unique<CanvasLift>();
    lift->ids = ids;
    lift->live = true;
    lift->rect = liveRegionRect(area);
    lift_ = std::move(lift);
    if (!refreshLiveLift(area)) {
        lift_.reset();
        return;
    }
    syncSnapshot();
    tiles_->invalidate(std::vector<Rect>{lift_->rect});
    update();
}

Rect CanvasView::liveRegionRect(const Rect& area) const {
    const Viewport& viewport = editor_.viewport();
    const double scale = viewport.zoom * backingScale();
    if (area.isNull() || !(scale > 0))
        return Rect::null();
    // Device pixels of the view, counted from the viewport's origin like the tiles'.
    const double x0 = std::floor((area.minX() - viewport.origin.x) * scale);
    const double y0 = std::floor((area.minY() - viewport.origin.y) * scale);
    const double x1 = std::ceil((area.maxX() - viewport.origin.x) * scale);
    const double y1 = std::ceil((area.maxY() - viewport.origin.y) * scale);
    // A hair under the whole pixel count, so that rounding the size up again cannot add a pixel.
    return {{viewport.origin.x + x0 / scale, viewport.origin.y + y0 / scale},
            {(x1 - x0 - 1e-6) / scale, (y1 - y0 - 1e-6) / scale}};
}

std::optional<RegionPixels> CanvasView::liveRegion(const Rect& rect) {
    RenderOptions options = tiles_->options();
    options.hidden.clear();
    const auto started = std::chrono::steady_clock::now();
    std::optional<RegionPixels> pixels =
        tiles_->renderRegionInOrder(editor_.document(), editor_.currentPage(), rect,
                                    editor_.viewport().zoom * backingScale(), tiles_->background(), options);
    liveRegionMillis_.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    return pixels;
}

bool CanvasView::refreshLiveLift(const Rect& area) {
    const Rect rect = liveRegionRect(area);
    const CanvasLift::Drawn now{editor_.revision(), editor_.viewport().zoom, rect};
    if (lift_->drawn == now)
        return true;
    std::optional<RegionPixels> pixels = liveRegion(rect);
    if (!pixels)
        return false;
    QImage image = liftImageOf(std::move(*pixels));
    if (image.isNull())
        return false;
    lift_->image = std::move(image);
    lift_->rect = rect;
    lift_->origin = rect.origin;
    lift_->scale = editor_.viewport().zoom * backingScale();
    lift_->drawn = now;
    return true;
}

void CanvasView::positionLift() {
    if (!lift_)
        return;
    const Rect area = LayerLift::renderArea(editor_.document(), lift_->ids);
    if (area.isNull())
        return;
    if (lift_->live) {
        // The page under the layers changes as they move: what a still image would freeze.
        if (!refreshLiveLift(area))
            endLift();
        return;
    }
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
    // The image covers whole pixels of its own scale, a little more than `rect` when that was not
    // whole: drawn at that size it keeps the pixels of the page where they belong.
    const double k = viewport.zoom * deviceScale / lift_->scale;
    const QRectF target(at.x * deviceScale, at.y * deviceScale, lift_->image.width() * k,
                        lift_->image.height() * k);
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          std::abs(target.width() - lift_->image.width()) > 0.5);
    painter.drawImage(target, lift_->image);
}

} // namespace pelto
