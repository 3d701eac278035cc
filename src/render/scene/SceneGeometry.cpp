#include "render/scene/SceneGeometry.h"

#include "render/geometry/VectorNetworkPath.h"
#include "render/scene/RectMath.h"

#include <algorithm>

// Until the shared layer-geometry services are linked into the module, the renderer builds the
// shapes and bounds it needs here, uncached: every kind but text and boolean operations (which have
// no outline yet), and bounds from the box, the stroke and the shadows and blurs.

namespace pelto::SceneGeometry {

namespace {

ShapePath buildShape(const Node& node) {
    const Rect box{{0, 0}, node.size};
    ShapePath s;
    s.closed = true;
    switch (node.kind) {
    case NodeKind::ellipse:
        s.fill = Geometry::ellipse(box, node.arc);
        break;
    case NodeKind::polygon:
        s.fill =
            Geometry::polygon(box, Geometry::regularPolygonPoints(node.pointCount), node.corners.topLeft);
        break;
    case NodeKind::star:
        s.fill = Geometry::polygon(box, Geometry::starPoints(node.pointCount, node.starRatio),
                                   node.corners.topLeft);
        break;
    case NodeKind::line:
        s.closed = false;
        s.stroke.moveTo({0, 0});
        s.stroke.lineTo({node.size.width, 0});
        return s;
    case NodeKind::vector:
        if (node.vector) {
            VectorPaths paths = Geometry::vectorPaths(**node.vector);
            s.fill = std::move(paths.fill);
            s.stroke = std::move(paths.stroke);
            s.evenOdd = paths.evenOdd;
        }
        s.closed = !s.fill.isEmpty();
        return s;
    case NodeKind::text:
    case NodeKind::booleanOperation:
        break;
    default:
        if (node.corners.isZero()) {
            s.fill = Path::rect(box);
            s.isRect = true;
        } else {
            s.fill = Geometry::roundedRect(box, node.corners, node.cornerSmoothing);
        }
        break;
    }
    s.stroke = s.fill;
    return s;
}

double outset(const Node& node, const ShapePath& shape) {
    if (!node.hasVisibleStroke())
        return 0;
    const StrokeProps& st = node.stroke;
    double w =
        st.sides ? std::max({st.sides->top, st.sides->right, st.sides->bottom, st.sides->left}) : st.weight;
    if (st.hasVariableWidth())
        for (const WidthStop& stop : *st.widthProfile)
            w = std::max(w, stop.width);
    double base = w * 0.5;
    if (shape.closed && !st.hasVariableWidth())
        base = st.align == StrokeAlign::inside ? 0 : st.align == StrokeAlign::outside ? w : w * 0.5;
    if (!shape.isRect && st.join == StrokeJoin::miter && node.kind != NodeKind::ellipse)
        base *= std::max(1.0, st.miterLimit);
    if (st.startCap != StrokeCap::none || st.endCap != StrokeCap::none)
        base = std::max(base, 3 * w);
    return base;
}

Rect withEffects(const Node& node, const Rect& r) {
    if (r.isNull() || node.effects->empty())
        return r;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const Effect& e : *node.effects) {
        if (!e.visible)
            continue;
        if (e.kind == EffectKind::dropShadow) {
            const double k = e.radius * 1.5 + std::max(e.spread, 0.0) + 1;
            left = std::max(left, k - e.offset.x);
            top = std::max(top, k - e.offset.y);
            right = std::max(right, k + e.offset.x);
            bottom = std::max(bottom, k + e.offset.y);
        } else if (e.kind == EffectKind::layerBlur) {
            const double k = std::max(e.radius, e.startRadius) * 1.5 + 1;
            left = std::max(left, k);
            top = std::max(top, k);
            right = std::max(right, k);
            bottom = std::max(bottom, k);
        }
    }
    return {{r.minX() - left, r.minY() - top}, {r.width() + left + right, r.height() + top + bottom}};
}

Rect united(const Rect& a, const Rect& b) {
    if (a.isNull())
        return b;
    if (b.isNull())
        return a;
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {{x0, y0}, {std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0}};
}

Rect ownBounds(const NodeBox& box, const Document& doc) {
    const Node& node = box.node;
    const Rect frame{{0, 0}, node.size};
    Rect r;
    switch (node.kind) {
    case NodeKind::page:
    case NodeKind::group:
        return Rect::null();
    case NodeKind::text: {
        const double size = node.text ? (*node.text)->style.fontSize : 12;
        r = RectMath::grown(frame, 0.35 * size);
        break;
    }
    case NodeKind::vector: {
        const auto s = shape(box, doc);
        const Rect b = s->stroke.isEmpty() ? frame : united(frame, s->stroke.bounds());
        r = RectMath::grown(b, outset(node, *s));
        break;
    }
    default: {
        const auto s = shape(box, doc);
        r = RectMath::grown(frame, outset(node, *s));
        break;
    }
    }
    return withEffects(node, r);
}

} // namespace

std::shared_ptr<const ShapePath> shape(const NodeBox& box, const Document&) {
    return std::make_shared<const ShapePath>(buildShape(box.node));
}

Rect localBounds(const NodeBox& box, const Document& doc) {
    const Node& node = box.node;
    const Rect own = ownBounds(box, doc);
    if (node.children->empty() || (node.clipsContent && isFrameLike(node.kind)) ||
        node.kind == NodeKind::booleanOperation)
        return own;
    Rect children = Rect::null();
    for (NodeID id : *node.children) {
        const NodeBox::Ptr& child = doc.box(id);
        if (!child || !child->node.visible)
            continue;
        const Rect r = localBounds(*child, doc);
        if (!r.isNull())
            children = united(children, child->node.transform.apply(r));
    }
    return united(own, withEffects(node, children));
}

Path variableWidthOutline(const Path&, const StrokeProps&) {
    return {};
}

SideStroke sideStroke(const Node&, const EdgeInsets4&) {
    return {};
}

Path textOutlines(const Node&) {
    return {};
}

} // namespace pelto::SceneGeometry
