// Strokes of the scene builder: per-side bands, variable-width outlines, plain GPU strokes aligned by
// clipping, and arrowheads at open ends.

#include "gpu/SceneBuilder.h"

#include "core/model/RectAlgebra.h"
#include "render/geometry/StrokeOutline.h"

#include <algorithm>
#include <cmath>

namespace pelto {

namespace {

GPU::LineJoin gpuJoin(StrokeJoin j) {
    switch (j) {
    case StrokeJoin::miter:
        return GPU::LineJoin::miter;
    case StrokeJoin::round:
        return GPU::LineJoin::round;
    case StrokeJoin::bevel:
        return GPU::LineJoin::bevel;
    }
    return GPU::LineJoin::miter;
}

GPU::LineCap gpuCap(StrokeCap c) {
    switch (c) {
    case StrokeCap::round:
        return GPU::LineCap::round;
    case StrokeCap::square:
        return GPU::LineCap::square;
    default:
        return GPU::LineCap::butt;
    }
}

bool isArrow(StrokeCap c) {
    return c >= StrokeCap::lineArrow;
}

struct Marker {
    Point point;
    Point dir;
    StrokeCap cap;
};

Point unit(Point from, Point to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double len = std::hypot(dx, dy);
    if (len < 1e-12)
        return {0, 0};
    return {dx / len, dy / len};
}

bool nonZero(Point p) {
    return p.x != 0 || p.y != 0;
}

std::vector<Marker> markers(const Node& node) {
    std::vector<Marker> out;
    if (node.kind == NodeKind::line) {
        out.push_back({{0, 0}, {-1, 0}, node.stroke.startCap});
        out.push_back({{node.width(), 0}, {1, 0}, node.stroke.endCap});
        return out;
    }
    if (!node.vector)
        return out;
    const VectorNetwork& net = **node.vector;
    const auto n = static_cast<std::int64_t>(net.vertices.size());
    std::vector<int> degree(net.vertices.size(), 0);
    const auto valid = [&](const VectorSegment& s) {
        return s.start >= 0 && s.start < n && s.end >= 0 && s.end < n;
    };
    for (const VectorSegment& s : net.segments)
        if (valid(s)) {
            ++degree[std::size_t(s.start)];
            ++degree[std::size_t(s.end)];
        }
    const auto capFor = [&](const VectorVertex& v, bool atStart) {
        if (v.cap)
            return *v.cap;
        return (out.empty() && atStart) ? node.stroke.startCap : node.stroke.endCap;
    };
    for (const VectorSegment& s : net.segments) {
        if (!valid(s))
            continue;
        const VectorVertex& a = net.vertices[std::size_t(s.start)];
        const VectorVertex& b = net.vertices[std::size_t(s.end)];
        if (degree[std::size_t(s.start)] == 1) {
            const Point control =
                nonZero(s.tangentStart)
                    ? Point{a.position.x + s.tangentStart.x, a.position.y + s.tangentStart.y}
                : nonZero(s.tangentEnd) ? Point{b.position.x + s.tangentEnd.x, b.position.y + s.tangentEnd.y}
                                        : b.position;
            const StrokeCap cap = capFor(a, true);
            out.push_back({a.position, unit(control, a.position), cap});
        }
        if (degree[std::size_t(s.end)] == 1) {
            const Point control =
                nonZero(s.tangentEnd) ? Point{b.position.x + s.tangentEnd.x, b.position.y + s.tangentEnd.y}
                : nonZero(s.tangentStart)
                    ? Point{a.position.x + s.tangentStart.x, a.position.y + s.tangentStart.y}
                    : a.position;
            const StrokeCap cap = capFor(b, false);
            out.push_back({b.position, unit(control, b.position), cap});
        }
    }
    return out;
}

} // namespace

void SceneBuilder::stroke(const Node& node, const ShapePath& shape, const AffineTransform& layerToPage,
                          double alpha) {
    const StrokeProps& props = node.stroke;
    const Rect box = node.localRect();
    const bool sideKind =
        node.kind == NodeKind::rectangle || node.kind == NodeKind::section || isFrameLike(node.kind);
    if (props.sides && sideKind) {
        const SideStroke side = Geometry::sideStroke(node, *props.sides);
        if (side.band.isEmpty())
            return;
        if (side.clip)
            items.push_back(
                GPU::Item::pushClip(cachedPath(PathSlot::strokeSidesClip, *side.clip), layerToPage, false));
        const GPU::Path band = cachedPath(PathSlot::strokeSides, side.band, fillRule(side.evenOdd));
        for (const Paint& paint : *node.strokes) {
            if (!paintDraws(paint))
                continue;
            if (auto converted = gpuPaint(paint, box, alpha))
                items.push_back(GPU::Item::fill(band, std::move(*converted), layerToPage));
        }
        if (side.clip)
            items.push_back(GPU::Item::popClip());
        return;
    }
    if (props.hasVariableWidth() && !shape.stroke.isEmpty()) {
        const GPU::Path outline =
            cachedPath(PathSlot::variableWidthStroke, Geometry::variableWidthOutline(shape.stroke, props));
        for (const Paint& paint : *node.strokes) {
            if (!paintDraws(paint))
                continue;
            if (auto converted = gpuPaint(paint, box, alpha))
                items.push_back(GPU::Item::fill(outline, std::move(*converted), layerToPage));
        }
        return;
    }
    if (!(props.weight > 0) || shape.stroke.isEmpty())
        return;
    const StrokeAlign align = shape.closed ? props.align : StrokeAlign::center;
    std::vector<double> dashes;
    if (std::any_of(props.dashes.begin(), props.dashes.end(), [](double d) { return d > 0; }))
        dashes = props.dashes;
    GPU::StrokeStyle style(props.weight, gpuJoin(props.join), props.miterLimit,
                           gpuCap(props.endCap != StrokeCap::none ? props.endCap : props.startCap), dashes);
    const GPU::Path centre = cachedPath(PathSlot::strokeCentre, shape.stroke);
    const GPU::Path outline = cachedPath(PathSlot::fill, shape.fill, fillRule(shape.evenOdd));
    for (const Paint& paint : *node.strokes) {
        if (!paintDraws(paint))
            continue;
        std::optional<GPU::Paint> converted = gpuPaint(paint, box, alpha);
        if (!converted)
            continue;
        const bool layer = paint.blendMode != BlendMode::passThrough && paint.blendMode != BlendMode::normal;
        if (layer)
            items.push_back(GPU::Item::pushLayer(
                1, gpuBlend(paint.blendMode),
                RectAlgebra::grown(centre.bounds, 2 * style.reach()).boundingBox(layerToPage)));
        if (align == StrokeAlign::center) {
            items.push_back(GPU::Item::stroke(centre, style, *converted, layerToPage));
        } else {
            GPU::StrokeStyle doubled = style;
            doubled.width = 2 * props.weight;
            items.push_back(GPU::Item::pushClip(outline, layerToPage, align == StrokeAlign::outside));
            items.push_back(GPU::Item::stroke(centre, doubled, *converted, layerToPage));
            items.push_back(GPU::Item::popClip());
        }
        if (layer)
            items.push_back(GPU::Item::popLayer());
        if (!shape.closed)
            if (const auto* solid = std::get_if<GPU::Paint::Solid>(&converted->value))
                caps(node, solid->color, layerToPage);
    }
}

void SceneBuilder::caps(const Node& node, const GPU::Color& color, const AffineTransform& layerToPage) {
    if (!isArrow(node.stroke.startCap) && !isArrow(node.stroke.endCap))
        return;
    const double m = std::max(node.stroke.weight, 0.5);
    const GPU::Paint paint = GPU::Paint::solid(color);
    for (const Marker& k : markers(node)) {
        if (!isArrow(k.cap))
            continue;
        const Point p = k.point, d = k.dir, n{-d.y, d.x};
        const Point b{p.x - 4 * m * d.x, p.y - 4 * m * d.y};
        const auto at = [](Point o, Point v, double s) { return Point{o.x + s * v.x, o.y + s * v.y}; };
        GPU::Path path;
        switch (k.cap) {
        case StrokeCap::lineArrow:
            path.move(at(b, n, 3 * m));
            path.line(p);
            path.line(at(b, n, -3 * m));
            items.push_back(GPU::Item::stroke(
                std::move(path), GPU::StrokeStyle(m, GPU::LineJoin::round, 4, GPU::LineCap::round), paint,
                layerToPage));
            continue;
        case StrokeCap::triangleArrow:
            path.move(at(p, d, m));
            path.line(at(b, n, 2.5 * m));
            path.line(at(b, n, -2.5 * m));
            path.close();
            break;
        case StrokeCap::reversedTriangle:
            path.move(b);
            path.line(at(p, n, 2.5 * m));
            path.line(at(p, n, -2.5 * m));
            path.close();
            break;
        case StrokeCap::circleArrow:
            path = GPU::Path::ellipse({{p.x - 2.5 * m, p.y - 2.5 * m}, {5 * m, 5 * m}});
            break;
        case StrokeCap::diamondArrow:
            path.move(at(p, d, 3 * m));
            path.line(at(p, n, 3 * m));
            path.line(at(p, d, -3 * m));
            path.line(at(p, n, -3 * m));
            path.close();
            break;
        default:
            continue;
        }
        items.push_back(GPU::Item::fill(std::move(path), paint, layerToPage));
    }
}

} // namespace pelto
