// Measuring and arranging one layer: the recursion that sizes a tree from the leaves up. Clean
// layers answer from their stored size, so only the dirty path and what it forces is measured again.

#include "layout/SizeLimits.h"
#include "layout/Solver.h"

#include <cmath>

namespace pelto {

namespace {

bool near(double a, double b) {
    return std::abs(a - b) <= Solver::tolerance;
}

bool sameLength(Solver::Length a, Solver::Length b) {
    if (!a || !b)
        return !a && !b;
    return near(*a, *b);
}

} // namespace

bool Solver::isClean(const Node& node, Length w, Length h) const {
    if (allDirty || dirty.contains(node.id))
        return false;
    return (!w || near(*w, node.size.width)) && (!h || near(*h, node.size.height));
}

TextMetrics Solver::measuredText(const Node& node, Length width) {
    std::vector<TextEntry>& entries = textCache[node.id];
    for (const TextEntry& e : entries)
        if (sameLength(e.width, width))
            return e.metrics;
    TextMetrics metrics = measurer(**node.text, width);
    entries.push_back({width, metrics});
    return metrics;
}

Solver::TextResult Solver::textLayout(const Node& node, Length w, Length h, bool wantMetrics) {
    if (!node.text)
        return {node.size, std::nullopt};
    const TextData& t = **node.text;
    const bool contentHeight = !h && t.autoResize != TextAutoResize::none;
    std::optional<TextMetrics> metrics;
    double width = 0;
    if (!w && t.autoResize == TextAutoResize::widthAndHeight) {
        metrics = measuredText(node, std::nullopt);
        const double natural = metrics->size.width;
        width = clampedWidth(node, natural);
        // Limits narrower than one line per paragraph make the text wrap.
        if (width < natural - tolerance)
            metrics = measuredText(node, width);
    } else {
        width = clampedWidth(node, w ? *w : node.size.width);
        if (wantMetrics || contentHeight)
            metrics = measuredText(node, width);
    }
    const double height = contentHeight && metrics ? metrics->size.height : (h ? *h : node.size.height);
    return {{width, clampedHeight(node, height)}, metrics};
}

Size Solver::measureLocal(NodeID id, Length w, Length h) {
    const NodeBox::Ptr box = doc.box(id);
    if (!box)
        return {};
    const Node& node = box->node;
    if (isClean(node, w, h))
        return node.size;
    if (node.kind == NodeKind::text && node.text)
        return textLayout(node, w, h, false).size;
    if (node.isAutoLayout())
        return solveFlow(node, w, h).size;
    const double width = clampedWidth(node, w ? *w : node.size.width);
    const double height =
        node.kind == NodeKind::line ? node.size.height : clampedHeight(node, h ? *h : node.size.height);
    return {width, height};
}

double Solver::baselineLocal(NodeID id, Length w, Length h) {
    const NodeBox::Ptr box = doc.box(id);
    if (!box)
        return 0;
    const Node& node = box->node;
    if (node.kind == NodeKind::text && node.text) {
        const TextData& t = **node.text;
        const TextResult r = textLayout(node, w, h, true);
        if (!r.metrics)
            return r.size.height;
        double offset = 0;
        if (!(t.alignV == TextAlignV::top || (!h && t.autoResize != TextAutoResize::none))) {
            offset = r.size.height - r.metrics->size.height;
            if (t.alignV == TextAlignV::center)
                offset *= 0.5;
        }
        return r.metrics->firstBaseline + offset;
    }
    if (node.isAutoLayout()) {
        const FlowResult r = solveFlow(node, w, h);
        if (r.sharedBaseline)
            return *r.sharedBaseline;
        if (r.items.empty())
            return r.size.height;
        const FlowItem& first = r.items.front();
        return first.origin.y +
               (first.upright ? baselineLocal(first.id, first.fw, first.fh) : first.size.height);
    }
    return measureLocal(id, w, h).height;
}

FlowResult Solver::solveFlow(const Node& node, Length w, Length h) {
    if (auto it = flowCache.find(node.id); it != flowCache.end())
        for (const FlowEntry& e : it->second)
            if (sameLength(e.fw, w) && sameLength(e.fh, h))
                return e.result;
    FlowResult result = node.layout.mode == LayoutMode::grid ? solveGrid(node, w, h) : solveFlex(node, w, h);
    flowCache[node.id].push_back({w, h, result});
    return result;
}

void Solver::arrange(NodeID id, Length w, Length h, std::optional<Size> oldSize,
                     std::optional<Point> origin) {
    const NodeBox::Ptr box = doc.box(id);
    if (!box)
        return;
    const Node& node = box->node;
    if (!oldSize) {
        oldSize = node.size;
        if (isClean(node, w, h))
            return;
    }
    if (node.kind == NodeKind::text && node.text) {
        setSize(id, textLayout(node, w, h, false).size, origin);
        return;
    }
    if (node.isAutoLayout()) {
        const FlowResult r = solveFlow(node, w, h);
        setSize(id, r.size, origin);
        if (!sameSize(r.size, *oldSize))
            for (NodeID child : doc.children(id)) {
                const Node* c = doc.find(child);
                if (c && c->layoutChild.positioning == LayoutPositioning::absolute)
                    constrain(child, *oldSize, r.size, AffineTransform::identity());
            }
        if (node.layout.mode == LayoutMode::grid)
            writeBackGrid(id, r);
        for (const FlowItem& item : r.items) {
            // The child is placed with its own size write where it has one; the check below places
            // the rest (clean children, groups that refit themselves).
            arrange(item.id, item.fw, item.fh, std::nullopt, item.origin);
            const Node* child = doc.find(item.id);
            if (!child)
                continue;
            const Rect bounds = child->localRect().boundingBox(child->transform);
            const Point delta{item.origin.x - bounds.minX(), item.origin.y - bounds.minY()};
            if (std::abs(delta.x) > tolerance || std::abs(delta.y) > tolerance)
                setOrigin(item.id, delta);
        }
        return;
    }
    const Size measured = measureLocal(id, w, h);
    if (!isGroupLike(node.kind)) {
        setSize(id, measured, origin);
        if (isFrameLike(node.kind) && !sameSize(measured, *oldSize))
            for (NodeID child : doc.children(id))
                constrain(child, *oldSize, measured, AffineTransform::identity());
    } else if (!sameSize(measured, *oldSize)) {
        scaleChildren(id, oldSize->width > 0 ? measured.width / oldSize->width : 1,
                      oldSize->height > 0 ? measured.height / oldSize->height : 1);
        setSize(id, measured);
        if (!doc.children(id).empty())
            doc.refitGroup(id);
    }
}

void Solver::setOrigin(NodeID id, Point delta) {
    doc.mutate(id, [&](Node& n) {
        n.transform.tx += delta.x;
        n.transform.ty += delta.y;
    });
}

void Solver::anchorAfterHug(NodeID id, Size oldSize) {
    const Node* node = doc.find(id);
    if (!node || !node->parent || sameSize(node->size, oldSize))
        return;
    const Node* container = doc.find(*node->parent);
    if (!container)
        return;
    const bool parentIsGroup = isGroupLike(container->kind);
    std::int64_t steps = doc.nodeCount() + 1;
    while (isGroupLike(container->kind)) {
        if (!container->parent || steps-- <= 0)
            return;
        container = doc.find(*container->parent);
        if (!container)
            return;
    }
    if (!isFrameLike(container->kind))
        return;
    if (container->isAutoLayout() &&
        (parentIsGroup || node->layoutChild.positioning != LayoutPositioning::absolute))
        return;
    const auto factor = [](Constraint c) {
        switch (c) {
        case Constraint::max:
            return 1.0;
        case Constraint::center:
            return 0.5;
        default:
            return 0.0;
        }
    };
    const double dx = (oldSize.width - node->size.width) * factor(node->constraints.horizontal);
    const double dy = (oldSize.height - node->size.height) * factor(node->constraints.vertical);
    if (std::abs(dx) <= tolerance && std::abs(dy) <= tolerance)
        return;
    doc.mutate(id, [&](Node& n) {
        const AffineTransform& t = n.transform;
        n.transform.tx += dx * t.a + dy * t.c;
        n.transform.ty += dx * t.b + dy * t.d;
    });
}

} // namespace pelto
