// Rulers, ruler guides (add, move, duplicate, delete by dragging) and the distance measurement shown
// while option is held.

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "interaction/HitTesting.h"
#include "interaction/Interaction.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace pelto {

namespace {

constexpr double guideHitZone = 3;        // view points either side of a guide
constexpr double shortestMeasure = 0.001; // page units: shorter lines are not shown

bool meets(const Rect& a, const Rect& b) {
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

bool encloses(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

} // namespace

Point Interaction::rulerOrigin() const {
    if (editor_.selection().empty())
        return {0, 0};
    const Document& doc = editor_.document();
    const Node* n = doc.find(editor_.selection().front());
    while (n && n->parent && *n->parent != editor_.currentPage())
        n = doc.find(*n->parent);
    if (n && n->parent == editor_.currentPage() && (isFrameLike(n->kind) || n->kind == NodeKind::section)) {
        const Rect b = doc.absoluteBounds(n->id);
        return {b.minX(), b.minY()};
    }
    return {0, 0};
}

std::optional<GuideAxis> Interaction::rulerAxis(Point p) const {
    if (!editor_.showRulers())
        return std::nullopt;
    if (p.y < rulerSize && p.x >= rulerSize)
        return GuideAxis::y;
    if (p.y >= rulerSize && p.x < rulerSize)
        return GuideAxis::x;
    return std::nullopt;
}

std::optional<Interaction::GuideHit> Interaction::guideHit(Point p) const {
    if (!editor_.showRulers() || rulerAxis(p))
        return std::nullopt;
    const Document& doc = editor_.document();
    const Node* page = doc.find(editor_.currentPage());
    if (!page)
        return std::nullopt;
    const double z = editor_.viewport().zoom;
    const Point o = editor_.viewport().origin;
    const std::vector<NodeID>& children = *page->children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const Node* f = doc.find(*it);
        if (!f || !f->visible || !isFrameLike(f->kind) || f->guides->empty())
            continue;
        const Rect b = doc.absoluteBounds(*it);
        const Rect v{{(b.minX() - o.x) * z, (b.minY() - o.y) * z}, {b.width() * z, b.height() * z}};
        for (auto g = static_cast<std::int64_t>(f->guides->size()) - 1; g >= 0; --g) {
            const Guide& guide = (*f->guides)[static_cast<std::size_t>(g)];
            const bool hit = guide.axis == GuideAxis::y
                                 ? std::abs(p.y - z * (guide.offset + b.minY() - o.y)) <= guideHitZone &&
                                       p.x >= v.minX() && p.x <= v.maxX()
                                 : std::abs(p.x - z * (guide.offset + b.minX() - o.x)) <= guideHitZone &&
                                       p.y >= v.minY() && p.y <= v.maxY();
            if (hit)
                return GuideHit{*it, g, guide.axis};
        }
    }
    for (auto g = static_cast<std::int64_t>(page->guides->size()) - 1; g >= 0; --g) {
        const Guide& guide = (*page->guides)[static_cast<std::size_t>(g)];
        const bool hit = guide.axis == GuideAxis::y
                             ? std::abs(p.y - z * (guide.offset - o.y)) <= guideHitZone
                             : std::abs(p.x - z * (guide.offset - o.x)) <= guideHitZone;
        if (hit)
            return GuideHit{page->id, g, guide.axis};
    }
    return std::nullopt;
}

std::optional<GuideDrag> Interaction::guideDragStart(Point p, Modifiers modifiers) const {
    if (editor_.tool() != Tool::move && editor_.tool() != Tool::scale)
        return std::nullopt;
    if (const auto axis = rulerAxis(p))
        return GuideDrag{*axis, editor_.currentPage(), std::nullopt, false};
    if (const auto hit = guideHit(p))
        return GuideDrag{hit->axis, hit->owner, hit->index, modifiers.contains(Modifiers::option)};
    return std::nullopt;
}

void Interaction::guideDragged(const GuideDrag& drag, Point view, Point page, Modifiers modifiers) {
    const Document& doc = editor_.document();
    NodeID owner = drag.owner;
    if (!drag.index) {
        owner = editor_.currentPage();
        if (const Node* p = doc.find(editor_.currentPage())) {
            const std::vector<NodeID>& children = *p->children;
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                const Node* c = doc.find(*it);
                if (!c || !c->visible || !isFrameLike(c->kind))
                    continue;
                const Rect b = doc.absoluteBounds(*it);
                if (page.x >= b.minX() && page.x <= b.maxX() && page.y >= b.minY() && page.y <= b.maxY()) {
                    owner = *it;
                    break;
                }
            }
        }
    }
    const bool horizontal = drag.axis == GuideAxis::y;
    Point origin{0, 0};
    if (owner != editor_.currentPage()) {
        const Rect b = doc.absoluteBounds(owner);
        origin = {b.minX(), b.minY()};
    }
    const double c = horizontal ? page.y : page.x;
    double d = c;
    bool snapped = false;
    if ((editor_.snapToObjects() || snapsToLayoutGrids()) && !modifiers.contains(Modifiers::control)) {
        const Snapper snapper = makeSnapper(owner, {});
        const std::array<double, 1> edge{c};
        const Snapper::Result r = horizontal
                                      ? snapper.snap({{c, c}, {0, 0}}, 5 / editor_.viewport().zoom, {}, edge)
                                      : snapper.snap({{c, c}, {0, 0}}, 5 / editor_.viewport().zoom, edge, {});
        d = c + (horizontal ? r.delta.y : r.delta.x);
        snapped = d != c;
    }
    if (!snapped && editor_.snapToPixelGrid())
        d = std::round(c);
    const bool remove = horizontal ? view.y < rulerSize : view.x < rulerSize;
    const double value = d - (horizontal ? origin.y : origin.x);
    step([&](Document& w) {
        if (drag.index && !drag.duplicate)
            w.mutate(drag.owner, [&](Node& n) {
                if (*drag.index < static_cast<std::int64_t>(n.guides->size()))
                    n.guides.write().erase(n.guides.write().begin() + *drag.index);
            });
        if (!remove)
            w.mutate(owner, [&](Node& n) { n.guides.write().push_back(Guide{drag.axis, value}); });
    });
    activeGuide_ = remove ? std::nullopt : std::optional<ActiveGuide>(ActiveGuide{drag.axis, d, value});
    setCursor({CursorKind::resize, horizontal ? std::numbers::pi / 2 : 0});
    Q_EMIT editor_.overlayChanged();
}

std::string Interaction::measureLabel(double distance) {
    const double v = std::round(std::abs(distance) * 100) / 100;
    char buffer[64];
    if (v == std::floor(v) && v < 1e15)
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v));
    else
        std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

std::vector<MeasureLine> Interaction::measure(const Rect& a, const Rect& b) {
    std::vector<MeasureLine> lines;
    const auto solid = [&](Point from, Point to, double distance) {
        if (std::abs(distance) > shortestMeasure)
            lines.push_back({from, to, measureLabel(distance), false});
    };
    const auto dashed = [&](Point from, Point to) {
        if (from.distance(to) > shortestMeasure)
            lines.push_back({from, to, std::nullopt, true});
    };
    if (meets(a, b) || encloses(a, b) || encloses(b, a)) {
        const Rect& i = encloses(b, a) ? a : (encloses(a, b) ? b : a);
        const Rect& o = &i == &a ? b : a;
        solid({std::min(i.minX(), o.minX()), i.midY()}, {std::max(i.minX(), o.minX()), i.midY()},
              i.minX() - o.minX());
        solid({std::min(i.maxX(), o.maxX()), i.midY()}, {std::max(i.maxX(), o.maxX()), i.midY()},
              o.maxX() - i.maxX());
        solid({i.midX(), std::min(i.minY(), o.minY())}, {i.midX(), std::max(i.minY(), o.minY())},
              i.minY() - o.minY());
        solid({i.midX(), std::min(i.maxY(), o.maxY())}, {i.midX(), std::max(i.maxY(), o.maxY())},
              o.maxY() - i.maxY());
        return lines;
    }
    if (a.maxX() < b.minX() || b.maxX() < a.minX()) {
        const bool leftOf = a.maxX() < b.minX();
        const double m = leftOf ? a.maxX() : a.minX();
        const double n = leftOf ? b.minX() : b.maxX();
        const double lo = std::max(a.minY(), b.minY());
        const double hi = std::min(a.maxY(), b.maxY());
        const bool overlap = lo <= hi;
        const double y = overlap ? (lo + hi) / 2 : a.midY();
        solid({std::min(m, n), y}, {std::max(m, n), y}, n - m);
        if (!overlap)
            dashed({n, y}, {n, y < b.minY() ? b.minY() : b.maxY()});
    }
    if (a.maxY() < b.minY() || b.maxY() < a.minY()) {
        const bool above = a.maxY() < b.minY();
        const double m = above ? a.maxY() : a.minY();
        const double n = above ? b.minY() : b.maxY();
        const double lo = std::max(a.minX(), b.minX());
        const double hi = std::min(a.maxX(), b.maxX());
        const bool overlap = lo <= hi;
        const double x = overlap ? (lo + hi) / 2 : a.midX();
        solid({x, std::min(m, n)}, {x, std::max(m, n)}, n - m);
        if (!overlap)
            dashed({x, n}, {x < b.minX() ? b.minX() : b.maxX(), n});
    }
    return lines;
}

void Interaction::updateMeasurement(Point q, Modifiers modifiers) {
    std::vector<MeasureLine> lines;
    std::optional<NodeID> target;
    const Document& doc = editor_.document();
    if (modifiers.contains(Modifiers::option) && !editor_.selection().empty() && !textEdit_) {
        const auto candidate =
            hits::selectionTarget(editor_, hits::hitPath(editor_, q, {}, {}, hitIndex_.get()),
                                  modifiers.contains(Modifiers::command));
        if (candidate && !editor_.isSelected(*candidate)) {
            target = candidate;
        } else {
            const std::optional<NodeID> parent = doc.parent(editor_.selection().front());
            if (parent && *parent != editor_.currentPage())
                target = parent;
        }
        if (target)
            lines = measure(doc.absoluteBounds(editor_.selection()), doc.absoluteBounds(*target));
    }
    if (lines == measurement_ && target == measureTarget_)
        return;
    measurement_ = std::move(lines);
    measureTarget_ = target;
    Q_EMIT editor_.overlayChanged();
}

} // namespace pelto
