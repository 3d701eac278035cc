// Lifting the children of an auto-layout frame while some of them are dragged: every child near the
// view gets an image of its own, the dragged ones follow the pointer and the others glide into the
// slots the layout gives them as it reflows. When the drag ends the pieces glide home for 0.2 s, and
// stay until the tiles that draw the children again are in, so the end never shows a gap.

#include "app/canvas/CanvasLift.h"
#include "app/canvas/CanvasOverlay.h"
#include "app/canvas/CanvasView.h"
#include "app/canvas/PeerCursors.h"
#include "app/canvas/TileCache.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "interaction/Interaction.h"
#include "render/effects/ContextShadow.h"
#include "render/geometry/LayerBounds.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QPainter>

#include <cairo.h>

#include <cmath>
#include <utility>

namespace pelto {

namespace {

Rect lerp(const Rect& a, const Rect& b, double k) {
    const auto mix = [k](double x, double y) { return x + (y - x) * k; };
    return {{mix(a.minX(), b.minX()), mix(a.minY(), b.minY())},
            {mix(a.width(), b.width()), mix(a.height(), b.height())}};
}

bool meets(const Rect& a, const Rect& b) {
    return !a.isNull() && !b.isNull() && a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() &&
           b.minY() < a.maxY();
}

/// A new glide of `piece` to `target` from where it is shown at `now`.
void glideTo(CanvasFlowPiece& piece, const Rect& target, double now) {
    piece.from = piece.at(now);
    piece.to = target;
    piece.start = now;
    piece.duration = CanvasFlowPiece::settleDuration;
}

} // namespace

QImage floatingShadowOf(const QImage& image, double scale, int& pad) {
    pad = 0;
    const DSShadow::Layer key = DS::Shadow::floating.key;
    const double blur = key.radius * scale;
    const double drop = key.y * scale;
    // A Gaussian of deviation blur / 2 has faded out three deviations away.
    const int grow = static_cast<int>(std::ceil(1.5 * blur + drop));
    const double w = double(image.width()) + 2.0 * grow;
    const double h = double(image.height()) + 2.0 * grow;
    if (image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied ||
        w > ContextShadow::maxMaskSide || h > ContextShadow::maxMaskSide ||
        w * h > ContextShadow::maxMaskPixels)
        return {};
    QImage shadow(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull())
        return {};
    shadow.fill(Qt::transparent);
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(shadow.bits(), CAIRO_FORMAT_ARGB32, shadow.width(),
                                            shadow.height(), static_cast<int>(shadow.bytesPerLine()));
    // Cairo only reads the piece: its pixels are the coverage that casts the shadow.
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        const_cast<uchar*>(image.constBits()), CAIRO_FORMAT_ARGB32, image.width(), image.height(),
        static_cast<int>(image.bytesPerLine()));
    cairo_t* cr = cairo_create(target);
    const ContextShadow cast{RGBA{0, 0, 0, key.opacity}, Point{0, drop}, blur};
    cast.paint(cr, Rect{{double(grow), double(grow)}, {double(image.width()), double(image.height())}},
               [&](cairo_t* mask) {
                   cairo_set_source_surface(mask, source, grow, grow);
                   cairo_paint(mask);
               });
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    cairo_surface_destroy(target);
    if (!ok)
        return {};
    pad = grow;
    return shadow;
}

Rect CanvasFlowPiece::at(double now) const {
    if (!(duration > 0) || now >= start + duration)
        return to;
    const double x = std::clamp((now - start) / duration, 0.0, 1.0);
    return lerp(from, to, timingCurveValue(DS::Motion::glideCurve, x));
}

double CanvasFlowPiece::borderWidth(double now) const {
    if (!fading)
        return 1;
    const double x = std::clamp((now - *fading) / settleDuration, 0.0, 1.0);
    return 1 - timingCurveValue(DS::Motion::glideCurve, x);
}

std::size_t CanvasView::flowLeftovers() const {
    std::size_t n = 0;
    for (const auto& [ticket, pieces] : flowLeftovers_)
        n += pieces.size();
    return n;
}

void CanvasView::flowBookkeeping() {
    const bool changed = std::exchange(documentChangedSinceLayout_, false);
    const Interaction* ia = interaction();
    std::optional<std::vector<NodeID>> moving = ia != nullptr ? ia->movingNodes() : std::nullopt;
    if (moving && moving->empty())
        moving.reset();
    if (!moving)
        flowLiftFailed_ = false;
    const Document& doc = editor_.document();
    const auto childrenOf = [&](NodeID container) {
        return std::all_of(moving->begin(), moving->end(), [&](NodeID id) {
            const Node* n = doc.find(id);
            return n != nullptr && n->parent == container;
        });
    };
    if (flowLift_) {
        if (moving && std::set<NodeID>(moving->begin(), moving->end()) == flowLift_->movers &&
            childrenOf(flowLift_->container))
            updateFlowLift(true);
        else
            endFlowLift(moving.has_value());
        return;
    }
    // A new change ends a settle early: the pieces would glide to places the document has left.
    if (flowSettling_ && changed)
        finishFlowSettling();
    if (lift_ || flowLiftFailed_ || !moving)
        return;
    if (const std::optional<NodeID> container = LayerLift::flowContainer(*moving, doc);
        container && childrenOf(*container))
        beginFlowLift(*container, *moving);
}

void CanvasView::beginFlowLift(NodeID container, const std::vector<NodeID>& movers) {
    const Document& doc = editor_.document();
    if (doc.find(container) == nullptr || editor_.outlineMode())
        return;
    if (flowSettling_)
        finishFlowSettling();
    const auto refuse = [this] { flowLiftFailed_ = true; };
    const Rect shown = editor_.viewport().toPage(
        Rect{{0, 0}, {static_cast<double>(width()), static_cast<double>(height())}});
    const Rect visible = inset(shown, -shown.width() / 2, -shown.height() / 2);
    const std::set<NodeID> moverSet(movers.begin(), movers.end());
    std::vector<NodeID> lifted;
    std::vector<Rect> bounds;
    for (const NodeID child : doc.children(container)) {
        const Node* n = doc.find(child);
        if (n == nullptr || !n->visible || n->layoutChild.positioning != LayoutPositioning::auto_ ||
            LayerLift::showsBackdrop(child, doc))
            continue;
        const Rect r = Geometry::renderBounds(child, doc);
        if (!moverSet.contains(child) && !meets(r, visible))
            continue;
        lifted.push_back(child);
        bounds.push_back(r);
    }
    if (!std::all_of(movers.begin(), movers.end(),
                     [&](NodeID id) { return std::find(lifted.begin(), lifted.end(), id) != lifted.end(); }))
        return refuse();
    const double scale = editor_.viewport().zoom * backingScale();
    double area = 0;
    for (const Rect& r : bounds) {
        if (r.isNull() || r.width() * scale < 0.5 || r.height() * scale < 0.5)
            return refuse();
        area += r.width() * scale * r.height() * scale;
    }
    if (area > LayerLift::maxFlowArea)
        return refuse();

    // Every child is drawn at once, each into its own image; the main thread waits for all of them.
    RenderOptions options = tiles_->options();
    options.hidden.clear();
    std::vector<std::optional<RegionPixels>> images(lifted.size());
    executor_.parallelFor(lifted.size(), [&](std::size_t i) {
        const NodeID one[] = {lifted[i]};
        images[i] =
            renderLiftImage(doc, one, bounds[i], static_cast<int>(std::ceil(bounds[i].width() * scale)),
                            static_cast<int>(std::ceil(bounds[i].height() * scale)), scale, options);
    });
    if (std::any_of(images.begin(), images.end(), [](const auto& image) { return !image; }))
        return refuse();

    const Rect moversBounds = doc.absoluteBounds(movers);
    auto flow = std::make_unique<CanvasFlowLift>();
    flow->container = container;
    flow->children = lifted;
    flow->movers = moverSet;
    for (std::size_t i = 0; i < lifted.size(); ++i) {
        CanvasFlowPiece piece;
        piece.image = liftImageOf(std::move(*images[i]));
        piece.from = piece.to = bounds[i];
        piece.mover = moverSet.contains(lifted[i]);
        if (piece.mover)
            piece.shadow = floatingShadowOf(piece.image, scale, piece.shadowPad);
        if (piece.mover)
            flow->offsets[lifted[i]] =
                Rect{{bounds[i].minX() - moversBounds.minX(), bounds[i].minY() - moversBounds.minY()},
                     bounds[i].size};
        flow->pieces.emplace(lifted[i], std::move(piece));
    }
    flowLift_ = std::move(flow);
    overlay_->hidesSelection = true;
    overlayNeedsUpdate();
    syncSnapshot();
    tiles_->invalidate(bounds);
    updateFlowLift(true);
}

void CanvasView::updateFlowLift(bool animated) {
    if (!flowLift_)
        return;
    const Document& doc = editor_.document();
    const Interaction* ia = interaction();
    const std::optional<Rect> startBounds = ia != nullptr ? ia->moveStartBounds() : std::nullopt;
    const double now = editor_.clock().now();
    for (auto& [id, piece] : flowLift_->pieces) {
        const auto offset = flowLift_->offsets.find(id);
        if (piece.mover && offset != flowLift_->offsets.end() && startBounds) {
            // A dragged child follows the pointer itself, not the slot the layout keeps for it.
            const Point delta = ia->movePointerDelta();
            piece.from = piece.to = Rect{{offset->second.minX() + startBounds->minX() + delta.x,
                                          offset->second.minY() + startBounds->minY() + delta.y},
                                         offset->second.size};
            piece.duration = 0;
            continue;
        }
        const Rect target = Geometry::renderBounds(id, doc);
        if (target.isNull() || target == piece.to)
            continue;
        if (animated && !piece.mover) {
            glideTo(piece, target, now);
        } else {
            piece.from = piece.to = target;
            piece.duration = 0;
        }
    }
    update();
}

void CanvasView::endFlowLift(bool leftFrame) {
    if (!flowLift_)
        return;
    const std::unique_ptr<CanvasFlowLift> ended = std::move(flowLift_);
    const Document& doc = editor_.document();
    const double now = editor_.clock().now();
    auto settling = std::make_unique<CanvasFlowSettling>();
    settling->hidden.insert(ended->children.begin(), ended->children.end());
    for (auto& [id, piece] : ended->pieces) {
        if (leftFrame && piece.mover) {
            // Dragged out of the frame: the mover's own move goes on without its piece.
            settling->hidden.erase(id);
            continue;
        }
        const Rect home = Geometry::renderBounds(id, doc);
        glideTo(piece, home.isNull() ? piece.at(now) : home, now);
        piece.fading = now;
        settling->pieces.push_back(std::move(piece));
    }
    flowSettling_ = std::move(settling);
    syncSnapshot();
    const int ticket = ++flowSettleTicket_;
    editor_.clock().schedule(CanvasFlowPiece::settleDuration, this, [this, ticket] {
        if (ticket == flowSettleTicket_)
            finishFlowSettling();
    });
    update();
}

void CanvasView::finishFlowSettling() {
    if (!flowSettling_)
        return;
    const std::unique_ptr<CanvasFlowSettling> settled = std::move(flowSettling_);
    ++flowSettleTicket_;
    overlay_->hidesSelection = flowLift_ != nullptr;
    overlayNeedsUpdate();
    syncSnapshot();
    const Document& doc = editor_.document();
    std::vector<Rect> stale;
    for (const NodeID id : settled->hidden) {
        if (const Rect r = Geometry::renderBounds(id, doc); !r.isNull())
            stale.push_back(r);
    }
    // The pieces stay over the tiles until the redrawn tiles are swapped in.
    const int ticket = ++flowSettleTicket_;
    flowLeftovers_[ticket] = std::move(settled->pieces);
    tiles_->refresh(stale, [this, ticket] {
        flowLeftovers_.erase(ticket);
        update();
    });
}

bool CanvasView::liftAnimating(double now) const {
    const auto anyMoving = [now](const auto& pieces) {
        return std::any_of(pieces.begin(), pieces.end(), [now](const auto& p) {
            if constexpr (requires { p.second; })
                return p.second.moving(now);
            else
                return p.moving(now);
        });
    };
    return (lift_ && lift_->sliding(now)) || (flowLift_ && anyMoving(flowLift_->pieces)) ||
           (flowSettling_ && anyMoving(flowSettling_->pieces));
}

void CanvasView::paintFlowPieces(QPainter& painter, double deviceScale) const {
    const Viewport& viewport = editor_.viewport();
    const double now = editor_.clock().now();
    const QColor accent =
        appearanceOf(palette()) == Appearance::dark ? DS::Color::accent.dark() : DS::Color::accent.light();
    const auto draw = [&](const CanvasFlowPiece& piece) {
        const Rect r = viewport.toView(piece.at(now));
        const QRectF target(r.minX() * deviceScale, r.minY() * deviceScale, r.width() * deviceScale,
                            r.height() * deviceScale);
        const double border = piece.mover ? piece.borderWidth(now) : 0;
        if (border > 0.01 && !piece.shadow.isNull() && piece.image.width() > 0) {
            // The shadow fades out with the border once the piece settles.
            const double k = target.width() / piece.image.width();
            const double pad = piece.shadowPad * k;
            painter.save();
            painter.setOpacity(border);
            painter.drawImage(target.adjusted(-pad, -pad, pad, pad), piece.shadow);
            painter.restore();
        }
        painter.drawImage(target, piece.image);
        if (border > 0.01) {
            const double w = border * deviceScale;
            painter.setPen(QPen(accent, w));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(target.adjusted(w / 2, w / 2, -w / 2, -w / 2));
        }
    };
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const auto& [ticket, pieces] : flowLeftovers_) {
        for (const CanvasFlowPiece& piece : pieces)
            draw(piece);
    }
    // Siblings first, the dragged children on top.
    for (const bool movers : {false, true}) {
        if (flowSettling_) {
            for (const CanvasFlowPiece& piece : flowSettling_->pieces) {
                if (piece.mover == movers)
                    draw(piece);
            }
        }
        if (flowLift_) {
            for (const auto& [id, piece] : flowLift_->pieces) {
                if (piece.mover == movers)
                    draw(piece);
            }
        }
    }
}

} // namespace pelto
