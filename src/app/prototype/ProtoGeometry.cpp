#include "app/prototype/ProtoGeometry.h"

#include "core/document/tree/Document.h"
#include "core/model/Node.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelto::ProtoGeometry {

Rect contentRect(NodeID frame, const Document& doc) {
    const Node* node = doc.find(frame);
    if (!node)
        return {};
    double width = node->size.width;
    double height = node->size.height;
    const OverflowDirection overflow = node->overflow;
    if (overflow == OverflowDirection::none)
        return {{0, 0}, {width, height}};
    const bool vertical = overflow == OverflowDirection::vertical || overflow == OverflowDirection::both;
    const bool horizontal = overflow == OverflowDirection::horizontal || overflow == OverflowDirection::both;
    for (NodeID childID : doc.children(frame)) {
        const Node* child = doc.find(childID);
        if (!child || !child->visible)
            continue;
        const Rect box = Rect{{0, 0}, child->size}.boundingBox(child->transform);
        if (vertical)
            height = std::max(height, box.maxY());
        if (horizontal)
            width = std::max(width, box.maxX());
    }
    return {{0, 0}, {width, height}};
}

AffineTransform transform(NodeID node, NodeID ancestor, const Document& doc) {
    AffineTransform accumulated;
    NodeID at = node;
    while (at != ancestor) {
        const Node* layer = doc.find(at);
        if (!layer)
            break;
        accumulated = accumulated.concatenating(layer->transform);
        const std::optional<NodeID> parent = doc.parent(at);
        if (!parent)
            break;
        at = *parent;
    }
    return accumulated;
}

double paintOutset(const Node& node) {
    double outset = node.strokes->empty() ? 1 : 1 + 3 * node.stroke.weight;
    for (const Effect& effect : *node.effects)
        outset = std::max(outset, 2 * effect.radius + effect.spread +
                                      std::max(std::abs(effect.offset.x), std::abs(effect.offset.y)) + 2);
    if (node.kind == NodeKind::text && node.text)
        outset = std::max(outset, 0.6 * (*node.text)->style.fontSize);
    return outset;
}

bool hasMovingShader(const Document& doc, NodeID node) {
    std::vector<NodeID> stack{node};
    while (!stack.empty()) {
        const NodeID id = stack.back();
        stack.pop_back();
        const Node* layer = doc.find(id);
        if (!layer || !layer->visible)
            continue;
        for (const Effect& effect : *layer->effects)
            if (effect.visible && effect.kind == EffectKind::shader &&
                effect.shaderSettings().value("speed") > 0)
                return true;
        for (NodeID child : doc.children(id))
            stack.push_back(child);
    }
    return false;
}

} // namespace pelto::ProtoGeometry
