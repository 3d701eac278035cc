#include "render/geometry/LayerShape.h"

#include "render/path/PathBoolean.h"
#include "render/geometry/StrokeOutline.h"
#include "render/text/TextLayout.h"
#include "render/geometry/VectorNetworkPath.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace pelto::Geometry {

namespace {

constexpr std::size_t shapeShardCount = 256;
constexpr std::int64_t shapeShardCapacity = 781;

// The boolean layers being built further up the current walk. A damaged tree may list a layer below
// itself; such a child is left out rather than followed round the loop for ever.
using Walk = std::vector<NodeID>;

std::shared_ptr<const ShapePath> cachedShape(const NodeBox& box, const Document& document, Walk& walk);

bool isUsable(const AffineTransform& t) {
    const double det = t.determinant();
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty) && std::isfinite(det) && det != 0;
}

Path booleanPath(const Node& node, const Document& document, Walk& walk) {
    std::optional<Path> accumulated;
    for (NodeID childID : *node.children) {
        const NodeBox::Ptr& childBox = document.box(childID);
        if (!childBox || !childBox->node.visible)
            continue;
        if (std::find(walk.begin(), walk.end(), childID) != walk.end())
            continue;
        const Node& child = childBox->node;
        // A flattening transform would crush the child to a line that adds or removes no area.
        if (!isUsable(child.transform))
            continue;
        const std::shared_ptr<const ShapePath> childShape = cachedShape(*childBox, document, walk);

        Path contribution;
        if (childShape->closed) {
            contribution = childShape->fill;
        } else if (std::optional<Path> outline = strokedPath(*childShape, child.stroke)) {
            contribution = std::move(*outline);
        } else {
            contribution = childShape->stroke;
        }
        if (childShape->evenOdd)
            contribution = normalized(contribution, FillRule::evenOdd);
        contribution.transform(child.transform);

        if (!accumulated)
            accumulated = std::move(contribution);
        else
            accumulated =
                combine(*accumulated, FillRule::nonZero, contribution, FillRule::nonZero, node.booleanOp);
    }
    return accumulated ? std::move(*accumulated) : Path();
}

ShapePath closedShape(Path outline, bool isRect = false) {
    ShapePath shape;
    shape.stroke = outline;
    shape.fill = std::move(outline);
    shape.closed = true;
    shape.isRect = isRect;
    return shape;
}

ShapePath buildShape(const Node& node, const Document& document, Walk& walk) {
    const Rect box{{0, 0}, node.size};
    switch (node.kind) {
    case NodeKind::ellipse:
        return closedShape(ellipse(box, node.arc));
    case NodeKind::polygon:
        return closedShape(polygon(box, regularPolygonPoints(node.pointCount), node.corners.topLeft));
    case NodeKind::star:
        return closedShape(polygon(box, starPoints(node.pointCount, node.starRatio), node.corners.topLeft));
    case NodeKind::line: {
        ShapePath shape;
        shape.stroke.moveTo({0, 0});
        shape.stroke.lineTo({node.size.width, 0});
        return shape;
    }
    case NodeKind::vector: {
        ShapePath shape;
        if (node.vector) {
            VectorPaths paths = vectorPaths(**node.vector);
            shape.closed = !paths.fill.isEmpty();
            shape.fill = std::move(paths.fill);
            shape.stroke = std::move(paths.stroke);
            shape.evenOdd = paths.evenOdd;
        }
        return shape;
    }
    case NodeKind::text:
        return closedShape(node.text ? TextLayout::outlines(**node.text, node.size) : Path());
    case NodeKind::booleanOperation: {
        walk.push_back(node.id);
        ShapePath shape = closedShape(booleanPath(node, document, walk));
        walk.pop_back();
        return shape;
    }
    case NodeKind::page:
    case NodeKind::frame:
    case NodeKind::group:
    case NodeKind::section:
    case NodeKind::component:
    case NodeKind::componentSet:
    case NodeKind::instance:
    case NodeKind::rectangle:
    case NodeKind::slice:
        break;
    }
    if (node.corners.isZero())
        return closedShape(Path::rect(box), true);
    return closedShape(roundedRect(box, node.corners, node.cornerSmoothing));
}

std::shared_ptr<const ShapePath> cachedShape(const NodeBox& box, const Document& document, Walk& walk) {
    const std::optional<std::uint64_t> key = shapeKey(box, document);
    if (key)
        if (std::optional<std::shared_ptr<const ShapePath>> hit = shapeCache().get(*key))
            return std::move(*hit);
    auto built = std::make_shared<const ShapePath>(buildShape(box.node, document, walk));
    if (key)
        shapeCache().set(*key, built, 1);
    return built;
}

} // namespace

std::optional<std::uint64_t> shapeKey(const NodeBox& box, const Document& document) {
    if (box.node.kind != NodeKind::booleanOperation)
        return box.serial;
    const std::uint64_t stamp = document.subtreeStamp(box.node.id);
    if (stamp == 0)
        return std::nullopt;
    return stamp ^ booleanKeySalt;
}

std::shared_ptr<const ShapePath> shape(const NodeBox& box, const Document& document) {
    Walk walk;
    return cachedShape(box, document, walk);
}

// Never destroyed: drawing threads may still read it while the process ends.
ShapeCache& shapeCache() {
    static ShapeCache* cache =
        new ShapeCache(static_cast<std::int64_t>(shapeShardCount) * shapeShardCapacity, shapeShardCount);
    return *cache;
}

} // namespace pelto::Geometry
