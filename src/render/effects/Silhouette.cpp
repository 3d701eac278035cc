#include "render/effects/Silhouette.h"

#include "core/coding/Enum.h"
#include "base/HashMix.h"
#include "render/effects/EffectCaches.h"
#include "render/path/PathBoolean.h"
#include "render/geometry/StrokeOutline.h"
#include "render/path/Stroker.h"

#include <algorithm>
#include <cmath>

namespace pelto::Effects {

namespace {

// How far a visible stroke reaches outside the layer's box.
double strokeReach(const Node& node) {
    if (!node.hasVisibleStroke())
        return 0;
    switch (node.stroke.align) {
    case StrokeAlign::outside:
        return node.stroke.weight;
    case StrokeAlign::center:
        return node.stroke.weight / 2;
    case StrokeAlign::inside:
        return 0;
    }
    return 0;
}

Path boxSilhouette(const Node& node, double spread) {
    const double grow = spread + strokeReach(node);
    const Rect box{{-grow, -grow}, {node.size.width + 2 * grow, node.size.height + 2 * grow}};
    // Written so that a size or spread that is not a number gives nothing rather than garbage.
    if (!(box.size.width > 0 && box.size.height > 0))
        return {};
    const CornerRadii& r = node.corners;
    if (r.isZero() && grow <= 0)
        return Path::rect(box);
    // A grown corner stays round (a true offset of a square corner is an arc of the grow amount); a
    // shrunk corner loses what it has until it is square.
    auto corner = [grow](double radius) {
        return grow > 0 || radius > 0 ? std::max(grow + radius, 0.0) : 0.0;
    };
    const CornerRadii grown{corner(r.topLeft), corner(r.topRight), corner(r.bottomRight),
                            corner(r.bottomLeft)};
    return Geometry::roundedRect(box, grown, node.cornerSmoothing);
}

Path outlineSilhouette(const Node& node, const ShapePath& shape, double spread) {
    Path path;
    if (node.kind == NodeKind::text || node.hasVisibleFill()) {
        // An even-odd fill is rewritten so that its holes stay holes under the non-zero rule that
        // shadows are filled with.
        path = shape.evenOdd ? Geometry::normalized(shape.fill, FillRule::evenOdd) : shape.fill;
    }
    if (node.hasVisibleStroke()) {
        if (std::optional<Path> stroke = Geometry::strokedPath(shape, node.stroke);
            stroke && !stroke->isEmpty())
            path = path.isEmpty() ? std::move(*stroke)
                                  : Geometry::combine(path, FillRule::nonZero, *stroke, FillRule::nonZero,
                                                      BooleanOp::union_);
    }
    if (spread == 0 || path.isEmpty())
        return path;
    const StrokeStyle band{2 * std::abs(spread), LineCap::round, LineJoin::round, 4};
    const Path outline = Geometry::strokeOutline(path, band);
    return Geometry::combine(path, FillRule::nonZero, outline, FillRule::nonZero,
                             spread > 0 ? BooleanOp::union_ : BooleanOp::subtract);
}

} // namespace

bool isBoxLike(const Node& node) {
    const bool boxKind =
        node.kind == NodeKind::rectangle || node.kind == NodeKind::section || isFrameLike(node.kind);
    return boxKind && !node.stroke.sides;
}

std::uint64_t silhouetteIdentity(const NodeBox& box, const Node& node) {
    if (!isBoxLike(node))
        return box.serial;
    HashMix h;
    h.add(node.size.width).add(node.size.height);
    h.add(node.corners.topLeft)
        .add(node.corners.topRight)
        .add(node.corners.bottomRight)
        .add(node.corners.bottomLeft);
    h.add(node.cornerSmoothing);
    if (node.hasVisibleStroke())
        h.add(node.stroke.weight).add(toString(node.stroke.align));
    return h.value() | lookAlikeBit;
}

std::shared_ptr<const Path> silhouette(const NodeBox& box, const Node& node, const ShapePath& shape,
                                       double spread, SilhouetteCache& cache) {
    // A spread that is not a finite number has no outline to grow by; it casts as if there were none.
    if (!std::isfinite(spread))
        spread = 0;
    const SilhouetteKey key = SilhouetteKey::make(silhouetteIdentity(box, node), spread);
    if (auto hit = cache.get(key))
        return *hit;
    auto path = std::make_shared<const Path>(isBoxLike(node) ? boxSilhouette(node, spread)
                                                             : outlineSilhouette(node, shape, spread));
    cache.set(key, path, 1);
    return path;
}

bool needsBitmapMask(const Node& node) {
    switch (node.maskType) {
    case MaskType::vector:
        return false;
    case MaskType::luminance:
        return true;
    case MaskType::alpha:
        break;
    }
    if (node.opacity < 1)
        return true;
    return std::ranges::any_of(*node.fills, [](const Paint& paint) {
        return paint.visible && (paint.kind != PaintKind::solid || paint.opacity < 1 || paint.color.a < 1);
    });
}

} // namespace pelto::Effects
