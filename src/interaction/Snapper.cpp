#include "interaction/Snapper.h"

#include "core/document/tree/Document.h"

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

Rect intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX());
    const double y1 = std::min(a.maxY(), b.maxY());
    if (x1 < x0 || y1 < y0)
        return Rect::null();
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}

bool intersects(const Rect& a, const Rect& b) {
    return !a.isNull() && !b.isNull() && a.minX() <= b.maxX() && b.minX() <= a.maxX() &&
           a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

} // namespace

Snapper::Snapper(const Document& doc, NodeID container, const std::set<NodeID>& excluding, Rect visible,
                 bool objects, bool layoutGrids, double zoom) {
    const Node* box = doc.find(container);
    if (!box)
        return;
    if (layoutGrids)
        addLayoutGrids(doc, container, visible, zoom);
    if (!objects)
        return;
    const bool onPage = box->kind == NodeKind::page;
    Point origin{0, 0};
    if (!onPage) {
        const Rect own = doc.absoluteBounds(container);
        addRect(own);
        origin = {own.minX(), own.minY()};
    }
    for (const NodeID child : *box->children) {
        const Node* c = doc.find(child);
        if (!c || !c->visible || excluding.contains(child))
            continue;
        const Rect bounds = doc.absoluteBounds(child);
        if (onPage && !intersects(bounds, visible))
            continue;
        addRect(bounds);
    }
    for (const Guide& g : *box->guides) {
        if (g.axis == GuideAxis::x) {
            const double v = origin.x + g.offset;
            xs.push_back({v, {{v, visible.minY()}, {0, visible.height()}}});
        } else {
            const double v = origin.y + g.offset;
            ys.push_back({v, {{visible.minX(), v}, {visible.width(), 0}}});
        }
    }
}

void Snapper::addRect(const Rect& r) {
    xs.push_back({r.minX(), r});
    xs.push_back({r.midX(), r});
    xs.push_back({r.maxX(), r});
    ys.push_back({r.minY(), r});
    ys.push_back({r.midY(), r});
    ys.push_back({r.maxY(), r});
}

void Snapper::addLayoutGrids(const Document& doc, NodeID container, Rect visible, double zoom) {
    const Node* frame = doc.find(container);
    if (!frame || !isFrameLike(frame->kind) || frame->layoutGrids->empty())
        return;
    const AffineTransform t = doc.absoluteTransform(container);
    if (std::abs(t.b) >= 1e-9 || std::abs(t.c) >= 1e-9 || t.a == 0 || t.d == 0)
        return; // rotated or sheared frames offer no grid lines
    const Rect page = doc.absoluteBounds(container);
    const Rect shown = intersection(visible, page);
    if (shown.isNull())
        return;
    const Rect u = t.inverted().apply(shown);
    const auto vertical = [&](double v) { xs.push_back({v, {{v, page.minY()}, {0, page.height()}}}); };
    const auto horizontal = [&](double v) { ys.push_back({v, {{page.minX(), v}, {page.width(), 0}}}); };
    for (const LayoutGrid& grid : *frame->layoutGrids) {
        if (!grid.visible)
            continue;
        if (grid.pattern != LayoutGridPattern::grid) {
            const GridLines lines = grid.lines(frame->size, 2000);
            for (const double p : lines.x)
                vertical(t.tx + t.a * p);
            for (const double p : lines.y)
                horizontal(t.ty + t.d * p);
            continue;
        }
        const double s = grid.sectionSize;
        if (!(s > 0) || zoom * std::abs(t.a) * s < 3)
            continue;
        for (auto k = std::max(std::floor(u.minX() / s), 0.0); s * k <= std::min(u.maxX(), frame->size.width);
             ++k)
            vertical(t.a * s * k + t.tx);
        for (auto k = std::max(std::floor(u.minY() / s), 0.0);
             s * k <= std::min(u.maxY(), frame->size.height); ++k)
            horizontal(t.d * s * k + t.ty);
    }
}

Snapper::Result Snapper::snap(const Rect& rect, double threshold, std::span<const double> xEdges,
                              std::span<const double> yEdges) const {
    const auto axis = [threshold](std::span<const double> edges, const std::vector<Candidate>& candidates,
                                  double& delta) {
        double best = threshold;
        bool snapped = false;
        for (const double e : edges)
            for (const Candidate& c : candidates) {
                const double d = std::abs(c.value - e);
                if (d < best) {
                    best = d;
                    delta = c.value - e;
                    snapped = true;
                }
            }
        return snapped;
    };
    Result result;
    const bool snappedX = axis(xEdges, xs, result.delta.x);
    const bool snappedY = axis(yEdges, ys, result.delta.y);
    const Rect moved{{rect.origin.x + result.delta.x, rect.origin.y + result.delta.y}, rect.size};
    if (snappedX)
        for (const double e : xEdges) {
            const double x = e + result.delta.x;
            double lo = std::min(moved.minY(), moved.maxY());
            double hi = std::max(moved.minY(), moved.maxY());
            bool any = false;
            for (const Candidate& c : xs)
                if (std::abs(c.value - x) <= 0.01) {
                    any = true;
                    lo = std::min(lo, c.span.minY());
                    hi = std::max(hi, c.span.maxY());
                }
            if (any)
                result.guides.push_back({{x, lo}, {x, hi}});
        }
    if (snappedY)
        for (const double e : yEdges) {
            const double y = e + result.delta.y;
            double lo = std::min(moved.minX(), moved.maxX());
            double hi = std::max(moved.minX(), moved.maxX());
            bool any = false;
            for (const Candidate& c : ys)
                if (std::abs(c.value - y) <= 0.01) {
                    any = true;
                    lo = std::min(lo, c.span.minX());
                    hi = std::max(hi, c.span.maxX());
                }
            if (any)
                result.guides.push_back({{lo, y}, {hi, y}});
        }
    return result;
}

} // namespace pelto
