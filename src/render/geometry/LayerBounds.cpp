#include "render/geometry/LayerBounds.h"

#include "render/geometry/LayerBounds_p.h"
#include "render/geometry/LayerShape.h"

#include "core/model/RectAlgebra.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace pelto::Geometry {

namespace {

constexpr std::size_t boundsShardCount = 256;
constexpr std::int64_t boundsShardCapacity = 781;

// What text reaches beyond its box, in font sizes: ascenders, descenders and italic overhangs that
// the box does not hold.
constexpr double textOverhang = 0.35;
constexpr double defaultFontSize = 12;

Rect grown(const Rect& r, double left, double top, double right, double bottom) {
    return RectAlgebra::fromEdges(r.minX() - left, r.minY() - top, r.maxX() + right, r.maxY() + bottom);
}

Rect grown(const Rect& r, double by) {
    return grown(r, by, by, by, by);
}

Rect grown(const Rect& r, const EffectOutset& by) {
    return grown(r, by.left, by.top, by.right, by.bottom);
}

Rect mapped(const Rect& r, const AffineTransform& t) {
    return r.isNull() ? r : r.boundingBox(t);
}

// The own bounds before effects, or null.
Rect bareOwnBounds(const Node& node, const Document& document, const NodeBox& box) {
    const Rect frame{{0, 0}, node.size};
    switch (node.kind) {
    case NodeKind::page:
    case NodeKind::group:
        return Rect::null();
    case NodeKind::vector: {
        const std::shared_ptr<const ShapePath> s = shape(box, document);
        return grown(RectAlgebra::united(frame, s->stroke.bounds()), outset(node, *s));
    }
    case NodeKind::booleanOperation: {
        const std::shared_ptr<const ShapePath> s = shape(box, document);
        const Rect area = s->fill.isEmpty() ? frame : s->fill.bounds();
        return grown(area, outset(node, *s));
    }
    case NodeKind::text:
        return grown(frame, textOverhang * (node.text ? (*node.text)->style.fontSize : defaultFontSize));
    case NodeKind::frame:
    case NodeKind::section:
    case NodeKind::component:
    case NodeKind::componentSet:
    case NodeKind::instance:
    case NodeKind::rectangle:
    case NodeKind::ellipse:
    case NodeKind::polygon:
    case NodeKind::star:
    case NodeKind::line:
    case NodeKind::slice:
        break;
    }
    // Only a stroke reaches past the frame; without one the outline need not be built (a call that
    // makes 100,000 layers asks for each one's bounds).
    if (!node.hasVisibleStroke())
        return grown(frame, 0.0);
    return grown(frame, outset(node, *shape(box, document)));
}

// The key of a layer's own bounds. A boolean operation's outline, and so its extent, follows its
// children, whose changes leave the operation's own box as it was: it shares the key of its shape.
std::optional<std::uint64_t> ownBoundsKey(const NodeBox& box, const Document& document) {
    if (box.node.kind == NodeKind::booleanOperation)
        return shapeKey(box, document);
    return box.serial;
}

// The layers whose local bounds are being gathered further up; a damaged tree that lists a layer
// below itself is cut there.
using Walk = std::vector<NodeID>;

Rect localBounds(const NodeBox& box, const Document& document, Walk& walk) {
    const Node& node = box.node;
    const Rect own = ownBounds(box, document);
    if (node.children->empty() || (node.clipsContent && isFrameLike(node.kind)) ||
        node.kind == NodeKind::booleanOperation)
        return own;

    const std::uint64_t stamp = document.subtreeStamp(node.id);
    if (stamp != 0)
        if (std::optional<Rect> hit = subtreeBoundsCache().get(stamp))
            return *hit;

    walk.push_back(node.id);
    Rect content = Rect::null();
    for (NodeID childID : *node.children) {
        const NodeBox::Ptr& child = document.box(childID);
        if (!child || !child->node.visible || std::find(walk.begin(), walk.end(), childID) != walk.end())
            continue;
        content =
            RectAlgebra::united(content, mapped(localBounds(*child, document, walk), child->node.transform));
    }
    walk.pop_back();

    if (!content.isNull() && !node.effects->empty())
        content = grown(content, effectOutset(node));
    const Rect result = RectAlgebra::united(own, content);
    if (stamp != 0)
        subtreeBoundsCache().set(stamp, result, 1);
    return result;
}

} // namespace

double outset(const Node& node, const ShapePath& shape) {
    if (!node.hasVisibleStroke())
        return 0;
    const StrokeProps& stroke = node.stroke;
    double width = stroke.weight;
    if (stroke.sides)
        width = std::max({stroke.sides->top, stroke.sides->right, stroke.sides->bottom, stroke.sides->left});
    if (stroke.hasVariableWidth())
        for (const WidthStop& stop : *stroke.widthProfile)
            width = std::max(width, stop.width);

    double base = width * 0.5;
    if (shape.closed && !stroke.hasVariableWidth()) {
        switch (stroke.align) {
        case StrokeAlign::inside:
            base = 0;
            break;
        case StrokeAlign::outside:
            base = width;
            break;
        case StrokeAlign::center:
            break;
        }
    }
    if (!shape.isRect && stroke.join == StrokeJoin::miter && node.kind != NodeKind::ellipse)
        base *= std::max(1.0, stroke.miterLimit);
    if (stroke.startCap != StrokeCap::none || stroke.endCap != StrokeCap::none)
        base = std::max(base, 3 * width);
    return base;
}

EffectOutset effectOutset(const Node& node) {
    EffectOutset out;
    for (const Effect& effect : *node.effects) {
        if (!effect.visible)
            continue;
        switch (effect.kind) {
        case EffectKind::dropShadow: {
            const double r = effect.radius * 1.5 + std::max(effect.spread, 0.0) + 1;
            out.left = std::max(out.left, r - effect.offset.x);
            out.top = std::max(out.top, r - effect.offset.y);
            out.right = std::max(out.right, r + effect.offset.x);
            out.bottom = std::max(out.bottom, r + effect.offset.y);
            break;
        }
        case EffectKind::layerBlur: {
            const double r = std::max(effect.radius, effect.startRadius) * 1.5 + 1;
            out.left = std::max(out.left, r);
            out.top = std::max(out.top, r);
            out.right = std::max(out.right, r);
            out.bottom = std::max(out.bottom, r);
            break;
        }
        case EffectKind::innerShadow:
        case EffectKind::backgroundBlur:
        case EffectKind::noise:
        case EffectKind::texture:
        case EffectKind::glass:
        case EffectKind::shader:
            break;
        }
    }
    return out;
}

Rect ownBounds(const NodeBox& box, const Document& document) {
    const std::optional<std::uint64_t> key = ownBoundsKey(box, document);
    if (key)
        if (std::optional<Rect> hit = ownBoundsCache().get(*key))
            return *hit;
    Rect result = bareOwnBounds(box.node, document, box);
    if (!result.isNull() && !box.node.effects->empty())
        result = grown(result, effectOutset(box.node));
    if (key)
        ownBoundsCache().set(*key, result, 1);
    return result;
}

Rect localBounds(const NodeBox& box, const Document& document) {
    Walk walk;
    return localBounds(box, document, walk);
}

Rect renderBounds(NodeID id, const Document& document) {
    const NodeBox::Ptr& box = document.box(id);
    if (!box)
        return Rect::null();
    Rect r = mapped(localBounds(*box, document), box->node.transform);
    if (const std::optional<NodeID> parent = box->node.parent) {
        const Node* p = document.find(*parent);
        if (p && p->kind != NodeKind::page)
            r = mapped(r, document.absoluteTransform(*parent));
    }
    return r;
}

// The caches below are never destroyed: drawing threads read them, and a thread still drawing while
// the process ends must not find a destroyed mutex (exit handlers run in no order it can know).
BoundsCache& ownBoundsCache() {
    static BoundsCache* cache = new BoundsCache(
        static_cast<std::int64_t>(boundsShardCount) * boundsShardCapacity, boundsShardCount);
    return *cache;
}

BoundsCache& subtreeBoundsCache() {
    static BoundsCache* cache = new BoundsCache(
        static_cast<std::int64_t>(boundsShardCount) * boundsShardCapacity, boundsShardCount);
    return *cache;
}

} // namespace pelto::Geometry
