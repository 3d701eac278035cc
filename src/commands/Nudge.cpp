#include "commands/Nudge.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "layout/LayoutEngine.h"

#include <cmath>
#include <numbers>
#include <set>

namespace pelto::commands {

namespace {

void scaleTextStyle(TextStyle& style, double factor) {
    style.fontSize *= factor;
    if (style.lineHeight.unit == LineHeightUnit::pixels)
        style.lineHeight.value *= factor;
    if (style.letterSpacing.unit == LetterSpacingUnit::pixels)
        style.letterSpacing.value *= factor;
}

void scaleNode(Node& n, double factor, bool isRoot) {
    n.size = {n.size.width * factor, n.size.height * factor};
    if (!isRoot) {
        n.transform.tx *= factor;
        n.transform.ty *= factor;
    }
    n.stroke.weight *= factor;
    if (n.stroke.sides) {
        EdgeInsets4& sides = *n.stroke.sides;
        sides = {sides.top * factor, sides.right * factor, sides.bottom * factor, sides.left * factor};
    }
    for (double& dash : n.stroke.dashes)
        dash *= factor;
    n.corners = {n.corners.topLeft * factor, n.corners.topRight * factor, n.corners.bottomRight * factor,
                 n.corners.bottomLeft * factor};
    if (!n.effects->empty())
        for (Effect& effect : n.effects.write()) {
            effect.offset = effect.offset * factor;
            effect.radius *= factor;
            effect.spread *= factor;
        }
    n.layout.gap *= factor;
    n.layout.counterGap *= factor;
    EdgeInsets4& padding = n.layout.padding;
    padding = {padding.top * factor, padding.right * factor, padding.bottom * factor, padding.left * factor};
    for (OptionalBox<double>* limit : {&n.minWidth, &n.maxWidth, &n.minHeight, &n.maxHeight})
        if (*limit)
            **limit *= factor;
    if (n.text) {
        TextData& text = n.text->write();
        scaleTextStyle(text.style, factor);
        text.paragraphSpacing *= factor;
        text.paragraphIndent *= factor;
        for (TextRun& run : text.runs)
            scaleTextStyle(run.style, factor);
    }
    if (n.vector)
        n.vector->write().apply(AffineTransform::scale(factor, factor));
}

// Whole pixels, halves away from zero; a dimension with extent keeps at least 1.
double roundedExtent(double value) {
    const double rounded = std::round(value);
    return rounded < 1 && value > 0 ? 1 : rounded;
}

std::vector<NodeID> resizable(const Editor& editor) {
    const Document& doc = editor.document();
    std::vector<NodeID> out;
    for (const NodeID id : editor.selection())
        if (doc.contains(id) && !Components::enclosingInstance(doc, id))
            out.push_back(id);
    return out;
}

} // namespace

void nudge(Editor& editor, double dx, double dy) {
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty() || (dx == 0 && dy == 0))
        return;
    editor.perform("Move", [&](Document& d) {
        for (const NodeID id : layers)
            translateByPage(d, id, {dx, dy});
    });
}

void nudgeSize(Editor& editor, double dw, double dh) {
    const std::vector<NodeID> layers = resizable(editor);
    if (layers.empty())
        return;
    editor.perform("Resize", [&](Document& d) {
        for (const NodeID id : layers) {
            const Node* n = d.find(id);
            if (!n)
                continue;
            const double heightFloor = n->kind == NodeKind::line ? 0 : 1;
            const double width = std::max(n->size.width + dw, 1.0);
            const double height = std::max(n->size.height + dh, heightFloor);
            LayoutEngine::resize(d, id, {width, height}, editor.layoutContext());
        }
    });
}

void flip(Editor& editor, Axis axis) {
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty())
        return;
    const Point pivot = editor.document().absoluteBounds(layers).center();
    const AffineTransform mirror = axis == Axis::horizontal ? AffineTransform::scale(-1, 1, pivot)
                                                            : AffineTransform::scale(1, -1, pivot);
    editor.perform(axis == Axis::horizontal ? "Flip horizontal" : "Flip vertical", [&](Document& d) {
        for (const NodeID id : layers)
            transformByPage(d, id, mirror);
    });
}

void rotateSelection(Editor& editor, double degrees) {
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty())
        return;
    const Point pivot = editor.document().absoluteBounds(layers).center();
    // The canvas's y axis points down: positive degrees on screen are a negative model angle.
    const AffineTransform turn = AffineTransform::rotation(degrees * -std::numbers::pi / 180, pivot);
    editor.perform("Rotate", [&](Document& d) {
        for (const NodeID id : layers)
            transformByPage(d, id, turn);
    });
}

void roundToPixel(Editor& editor) {
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty())
        return;
    editor.perform("Round to pixel", [&](Document& d) {
        for (const NodeID id : layers) {
            const Node* n = d.find(id);
            if (!n)
                continue;
            const Size size{roundedExtent(n->size.width),
                            n->kind == NodeKind::line ? n->size.height : roundedExtent(n->size.height)};
            if (size != n->size && !isGroupLike(n->kind))
                LayoutEngine::resize(d, id, size, editor.layoutContext());
            d.mutate(id, [](Node& node) {
                node.transform.tx = std::round(node.transform.tx);
                node.transform.ty = std::round(node.transform.ty);
            });
        }
    });
}

void scaleSelection(Editor& editor, double factor, Point anchor) {
    if (!(factor > 0) || !std::isfinite(factor) || std::abs(factor - 1) <= 1e-6)
        return;
    const std::vector<NodeID> layers = arrangeable(editor);
    if (layers.empty())
        return;
    const Rect union_ = editor.document().absoluteBounds(layers);
    const Point pivot{union_.minX() + anchor.x * union_.width(), union_.minY() + anchor.y * union_.height()};
    editor.perform("Scale", [&](Document& d) {
        for (const NodeID id : layers) {
            const Rect before = d.absoluteBounds(id);
            scaleSubtree(d, id, factor, true);
            const Rect after = d.absoluteBounds(id);
            translateByPage(d, id,
                            {pivot.x + factor * (before.minX() - pivot.x) - after.minX(),
                             pivot.y + factor * (before.minY() - pivot.y) - after.minY()});
        }
        LayoutEngine::update(d, std::set<NodeID>(layers.begin(), layers.end()), editor.layoutContext());
    });
}

void scaleSubtree(Document& doc, NodeID id, double factor, bool isRoot) {
    // Depth first with an explicit stack: the subtree's depth is bounded, but the walk need not be.
    std::vector<std::pair<NodeID, bool>> pending{{id, isRoot}};
    while (!pending.empty()) {
        const auto [current, root] = pending.back();
        pending.pop_back();
        const std::vector<NodeID> children = doc.children(current);
        doc.mutate(current, [&](Node& n) { scaleNode(n, factor, root); });
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.emplace_back(*child, false);
    }
}

} // namespace pelto::commands
