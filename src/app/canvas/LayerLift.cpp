#include "app/canvas/LayerLift.h"

#include "core/document/tree/Document.h"
#include "render/geometry/LayerBounds.h"

#include <algorithm>
#include <cmath>

namespace pelto::LayerLift {

namespace {

bool normalBlend(BlendMode mode) {
    return mode == BlendMode::passThrough || mode == BlendMode::normal;
}

/// `r` grown by `dx` and `dy` on each side.
Rect liftGrown(const Rect& r, double dx, double dy) {
    return {{r.minX() - dx, r.minY() - dy}, {r.width() + 2 * dx, r.height() + 2 * dy}};
}

bool liftOverlaps(const Rect& a, const Rect& b) {
    return !a.isNull() && !b.isNull() && a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() &&
           b.minY() < a.maxY();
}

} // namespace

Rect renderArea(const Document& document, std::span<const NodeID> ids) {
    Rect area = Rect::null();
    for (const NodeID id : ids) {
        const Rect r = Geometry::renderBounds(id, document);
        if (r.isNull())
            continue;
        if (area.isNull()) {
            area = r;
            continue;
        }
        const double x0 = std::min(area.minX(), r.minX());
        const double y0 = std::min(area.minY(), r.minY());
        area = {{x0, y0}, {std::max(area.maxX(), r.maxX()) - x0, std::max(area.maxY(), r.maxY()) - y0}};
    }
    return area;
}

bool showsBackdrop(NodeID id, const Document& document) {
    const Node* n = document.find(id);
    if (n == nullptr || !n->visible)
        return false;
    for (const Effect& e : *n->effects) {
        if (e.visible && (e.kind == EffectKind::backgroundBlur || e.kind == EffectKind::glass))
            return true;
    }
    return std::any_of(n->children->begin(), n->children->end(),
                       [&](NodeID child) { return showsBackdrop(child, document); });
}

Decision plan(const Document& document, NodeID page, std::span<const NodeID> ids, Origin origin, double scale,
              const Rect& visible, bool outlineMode) {
    if (ids.empty() || outlineMode)
        return {};
    for (const NodeID id : ids) {
        const Node* n = document.find(id);
        if (n == nullptr || document.parent(id) != page || !normalBlend(n->blendMode))
            return {};
    }
    const Rect area = renderArea(document, ids);
    if (std::any_of(ids.begin(), ids.end(), [&](NodeID id) { return showsBackdrop(id, document); }))
        return {area.isNull() ? Plan::none : Plan::liveLift, area, 0, 0};
    if (area.isNull())
        return {};
    if (origin == Origin::remote &&
        !liftOverlaps(area, liftGrown(visible, visible.width() / 2, visible.height() / 2)))
        return {};
    const double w = std::ceil(area.width() * scale);
    const double h = std::ceil(area.height() * scale);
    const double pixels = w * h;
    const double least = origin == Origin::local ? minLocalArea : 1;
    if (!(w <= maxSide && h <= maxSide && pixels <= maxArea && pixels >= least))
        return {};
    return {Plan::lift, area, static_cast<int>(w), static_cast<int>(h)};
}

std::optional<NodeID> flowContainer(std::span<const NodeID> movers, const Document& document) {
    if (movers.empty())
        return std::nullopt;
    const std::optional<NodeID> parent = document.parent(movers.front());
    const Node* p = parent ? document.find(*parent) : nullptr;
    if (p == nullptr || !p->layout.isActive() || !isFrameLike(p->kind) ||
        p->children->size() > maxFlowChildren)
        return std::nullopt;
    for (const NodeID id : movers) {
        const Node* n = document.find(id);
        if (n == nullptr || document.parent(id) != parent || !n->visible ||
            n->layoutChild.positioning != LayoutPositioning::auto_)
            return std::nullopt;
    }
    for (std::optional<NodeID> at = parent; at;) {
        const Node* n = document.find(*at);
        if (n == nullptr || n->kind == NodeKind::page)
            break;
        if (n->opacity < 1 || !normalBlend(n->blendMode))
            return std::nullopt;
        if (std::any_of(n->effects->begin(), n->effects->end(),
                        [](const Effect& e) { return e.visible && e.kind != EffectKind::dropShadow; }))
            return std::nullopt;
        if (n->clipsContent && isFrameLike(n->kind)) {
            const Rect clip = liftGrown(document.absoluteBounds(*at), 0.5, 0.5);
            for (const NodeID child : *p->children) {
                const Rect r = Geometry::renderBounds(child, document);
                if (r.isNull())
                    continue;
                if (r.minX() < clip.minX() || r.minY() < clip.minY() || r.maxX() > clip.maxX() ||
                    r.maxY() > clip.maxY())
                    return std::nullopt;
            }
        }
        at = document.parent(*at);
    }
    for (const NodeID child : *p->children) {
        const Node* n = document.find(child);
        if (n != nullptr && !normalBlend(n->blendMode))
            return std::nullopt;
    }
    return parent;
}

std::optional<double> RemoteGlide::place(Point origin, const Viewport& viewport, double now) {
    if (!placed_) {
        placed_ = Placed{origin, viewport, now};
        return std::nullopt;
    }
    const bool moved = !(origin == placed_->origin);
    if (!moved && viewport == placed_->viewport)
        return std::nullopt;
    std::optional<double> glide;
    if (viewport == placed_->viewport) {
        const double dt = std::clamp(now - placed_->time, 1.0 / 120, 0.1);
        if (!step_)
            step_ = dt;
        else if (dt <= 3 * *step_)
            step_ = 0.7 * *step_ + 0.3 * dt;
        glide = 1.5 * *step_;
    }
    placed_ = Placed{origin, viewport, moved ? now : placed_->time};
    return glide;
}

} // namespace pelto::LayerLift
