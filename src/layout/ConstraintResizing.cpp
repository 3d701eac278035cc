// Layers that no flow places: constraints against a resized frame, scaling inside stretched groups,
// forced sizes that keep text and hug settings consistent, and standalone text fitted to its content.

#include "layout/Solver.h"

#include <cmath>

namespace pelto {

namespace {

struct Span {
    double start;
    double length;
};

Span constrained(Constraint c, double start, double length, double oldLength, double newLength) {
    const double d = newLength - oldLength;
    switch (c) {
    case Constraint::min:
        return {start, length};
    case Constraint::max:
        return {start + d, length};
    case Constraint::center:
        return {start + d * 0.5, length};
    case Constraint::stretch:
        return {start, std::max(length + d, 0.0)};
    case Constraint::scale:
        if (oldLength > 0)
            return {start * newLength / oldLength, length * newLength / oldLength};
        return {start, length};
    }
    return {start, length};
}

} // namespace

void Solver::constrain(NodeID id, Size oldSize, Size newSize, const AffineTransform& outer) {
    const NodeBox::Ptr box = doc.box(id);
    if (!box)
        return;
    const Node& node = box->node;
    if (isGroupLike(node.kind)) {
        if (node.children->empty())
            return;
        const AffineTransform inner = node.transform.concatenating(outer);
        for (NodeID child : std::vector<NodeID>(*node.children))
            constrain(child, oldSize, newSize, inner);
        doc.refitGroup(id);
        return;
    }
    const Rect bounds = node.localRect().boundingBox(node.transform.concatenating(outer));
    const Span x =
        constrained(node.constraints.horizontal, bounds.minX(), bounds.width(), oldSize.width, newSize.width);
    const Span y = constrained(node.constraints.vertical, bounds.minY(), bounds.height(), oldSize.height,
                               newSize.height);
    place(id, Rect{{x.start, y.start}, {x.length, y.length}}, outer,
          std::abs(x.length - bounds.width()) > tolerance, std::abs(y.length - bounds.height()) > tolerance);
}

void Solver::place(NodeID id, Rect target, const AffineTransform& outer, bool resizeW, bool resizeH) {
    const NodeBox::Ptr box = doc.box(id);
    if (!box)
        return;
    bool centred = false;
    if (resizeW || resizeH) {
        const AffineTransform t = box->node.transform.concatenating(outer);
        const double a = std::abs(t.a), b = std::abs(t.b), c = std::abs(t.c), d = std::abs(t.d);
        const auto over = [](double length, double factor) { return factor == 0 ? length : length / factor; };
        Length w, h;
        if (b < nearZero && c < nearZero) {
            if (resizeW)
                w = over(target.width(), a);
            if (resizeH)
                h = over(target.height(), d);
        } else if (a < nearZero && d < nearZero) {
            if (resizeH)
                w = over(target.height(), b);
            if (resizeW)
                h = over(target.width(), c);
        } else {
            // The bounds of a freely turned box: W = a·w + c·h, H = b·w + d·h, solved for (w, h).
            const double det = a * d - b * c;
            centred = true;
            if (std::abs(det) > 0.05) {
                const double lw = (d * target.width() - c * target.height()) / det;
                const double lh = (a * target.height() - b * target.width()) / det;
                if (lw > 0 && lh > 0) {
                    w = lw;
                    h = lh;
                    centred = false;
                }
            }
        }
        forceSize(id, w, h);
    }
    const Node* node = doc.find(id);
    if (!node)
        return;
    const Rect now = node->localRect().boundingBox(node->transform.concatenating(outer));
    Point offset = centred ? target.center() - now.center()
                           : Point{target.minX() - now.minX(), target.minY() - now.minY()};
    if (std::abs(offset.x) <= tolerance && std::abs(offset.y) <= tolerance)
        return;
    const double det = outer.a * outer.d - outer.b * outer.c;
    if (!outer.isIdentity() && std::abs(det) > 1e-12)
        offset = AffineTransform{outer.a, outer.b, outer.c, outer.d, 0, 0}.inverted().apply(offset);
    setOrigin(id, offset);
}

void Solver::forceSize(NodeID id, Length w, Length h) {
    const Node* node = doc.find(id);
    if (!node)
        return;
    const bool changeW = w && std::abs(*w - node->size.width) > tolerance;
    const bool changeH = h && std::abs(*h - node->size.height) > tolerance;
    if (!changeW && !changeH)
        return;
    if (node->kind == NodeKind::text && node->text) {
        if (changeW && (*node->text)->autoResize == TextAutoResize::widthAndHeight) {
            doc.mutate(id, [](Node& n) {
                n.text->write().autoResize = TextAutoResize::height;
                if (n.sizingH == SizingMode::hug)
                    n.sizingH = SizingMode::fixed;
                if (n.sizingV == SizingMode::fixed)
                    n.sizingV = SizingMode::hug;
            });
            node = doc.find(id);
        }
        if ((*node->text)->autoResize != TextAutoResize::none) {
            // The height follows the text; a forced height alone changes nothing.
            if (changeW) {
                markDirty(id);
                arrange(id, w, std::nullopt, std::nullopt);
            }
            return;
        }
    } else if (node->isAutoLayout()) {
        doc.mutate(id, [&](Node& n) {
            if (changeW && n.sizingH == SizingMode::hug)
                n.sizingH = SizingMode::fixed;
            if (changeH && n.sizingV == SizingMode::hug)
                n.sizingV = SizingMode::fixed;
        });
    }
    markDirty(id);
    arrange(id, changeW ? w : std::nullopt, changeH ? h : std::nullopt, std::nullopt);
}

void Solver::scaleChildren(NodeID id, double sx, double sy) {
    const Node* group = doc.find(id);
    if (!group)
        return;
    for (NodeID child : std::vector<NodeID>(*group->children)) {
        const Node* c = doc.find(child);
        if (!c)
            continue;
        const Rect b = c->frameInParent();
        place(child, Rect{{sx * b.minX(), sy * b.minY()}, {sx * b.width(), sy * b.height()}},
              AffineTransform::identity(), std::abs(sx - 1) > tolerance, std::abs(sy - 1) > tolerance);
    }
}

void Solver::writeTextSize(const Node& node, Size size) {
    double factor = 0;
    if ((*node.text)->autoResize == TextAutoResize::widthAndHeight)
        switch ((*node.text)->alignH) {
        case TextAlignH::center:
            factor = 0.5;
            break;
        case TextAlignH::right:
            factor = 1;
            break;
        default:
            break;
        }
    const double shift = (node.size.width - size.width) * factor;
    doc.mutate(node.id, [&](Node& n) {
        n.size = size;
        if (shift != 0) {
            n.transform.tx += shift * n.transform.a;
            n.transform.ty += shift * n.transform.b;
        }
    });
}

bool Solver::resizeStandaloneText(NodeID id) {
    const NodeBox::Ptr box = doc.box(id);
    if (!box || !box->node.text || (*box->node.text)->autoResize == TextAutoResize::none)
        return false;
    markDirty(id);
    const Size size = textLayout(box->node, std::nullopt, std::nullopt, false).size;
    if (sameSize(size, box->node.size))
        return false;
    writeTextSize(box->node, size);
    return true;
}

} // namespace pelto
