#include "render/geometry/LayerQueries.h"

#include "render/geometry/LayerQueries_p.h"
#include "render/geometry/LayerShape.h"
#include "render/geometry/StrokeOutline.h"
#include "render/geometry/VectorNetworkPath.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace pelto::Geometry {

namespace {

// A layer whose transform to the page squeezes area below this is too thin to point at.
constexpr double smallestDeterminant = 1e-12;
// The thinnest band a point is tested against, in layer units, so that a zero tolerance still finds
// a hairline.
constexpr double thinnestBand = 1e-4;

double squaredDistanceToSegment(Point q, Point a, Point b) {
    const Point ab = b - a;
    const Point aq = q - a;
    const double lengthSquared = ab.x * ab.x + ab.y * ab.y;
    double t = lengthSquared > 0 ? (aq.x * ab.x + aq.y * ab.y) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    const Point d = aq - ab * t;
    return d.x * d.x + d.y * d.y;
}

Point curvePoint(std::span<const Point> c, double t) {
    const double u = 1 - t;
    if (c.size() == 3)
        return c[0] * (u * u) + c[1] * (2 * u * t) + c[2] * (t * t);
    return c[0] * (u * u * u) + c[1] * (3 * u * u * t) + c[2] * (3 * u * t * t) + c[3] * (t * t * t);
}

// Whether `q` is farther than `radius` from every point of `curve`'s control polygon hull, read off
// its bounding box: the curve cannot come any closer.
bool outOfReach(std::span<const Point> curve, Point q, double radius) {
    double minX = curve[0].x, maxX = curve[0].x, minY = curve[0].y, maxY = curve[0].y;
    for (Point p : curve) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return q.x < minX - radius || q.x > maxX + radius || q.y < minY - radius || q.y > maxY + radius;
}

bool isBoxKind(NodeKind kind) {
    switch (kind) {
    case NodeKind::frame:
    case NodeKind::section:
    case NodeKind::component:
    case NodeKind::componentSet:
    case NodeKind::instance:
    case NodeKind::text:
    case NodeKind::slice:
        return true;
    default:
        return false;
    }
}

// Frames and their kin: the box minus what rounded corners cut away.
bool hitsBox(const NodeBox& box, const Document& document, Point q, double tol, double band) {
    const Node& node = box.node;
    const Rect frame{{0, 0}, node.size};
    if (q.x < frame.minX() - tol || q.x > frame.maxX() + tol || q.y < frame.minY() - tol ||
        q.y > frame.maxY() + tol)
        return false;
    if (node.corners.isZero() || node.kind == NodeKind::text || node.kind == NodeKind::slice)
        return true;
    const std::shared_ptr<const ShapePath> s = shape(box, document);
    if (s->fill.contains(q, FillRule::nonZero))
        return true;
    return tol > 0 && isNearPath(s->fill, q, band / 2);
}

// Shapes, lines, vectors and booleans: what they paint.
bool hitsGeometry(const NodeBox& box, const Document& document, Point q, double tol, double band) {
    const Node& node = box.node;
    const std::shared_ptr<const ShapePath> s = shape(box, document);
    const bool visibleStroke = node.hasVisibleStroke();

    if (node.hasVisibleFill() && s->closed) {
        if (s->fill.contains(q, s->fillRule()))
            return true;
        if (!visibleStroke || node.stroke.weight <= 0)
            return tol > 0 && isNearPath(s->fill, q, band / 2);
    }

    const double weight = visibleStroke ? node.stroke.weight : 0;
    double strokeWidth = 0;
    if (weight > 0)
        strokeWidth = !s->closed || node.stroke.align == StrokeAlign::center ? weight : 2 * weight;
    const double width = std::max(2 * tol + strokeWidth, thinnestBand);
    if (!isNearPath(s->stroke, q, width / 2))
        return false;

    // With no tolerance, only the painted half of an aligned stroke counts.
    if (weight > 0 && s->closed && tol == 0) {
        const bool inside = s->fill.contains(q, s->fillRule());
        switch (node.stroke.align) {
        case StrokeAlign::inside:
            return inside;
        case StrokeAlign::outside:
            return !inside;
        case StrokeAlign::center:
            return true;
        }
    }
    return true;
}

} // namespace

bool isNearPath(const Path& path, Point q, double radius) {
    if (path.isEmpty() || !(radius >= 0))
        return false;
    const Rect reach = path.controlPointBounds();
    if (q.x < reach.minX() - radius || q.x > reach.maxX() + radius || q.y < reach.minY() - radius ||
        q.y > reach.maxY() + radius)
        return false;

    const double radiusSquared = radius * radius;
    const double tolerance = std::max(radius / 32, 1e-9);
    auto near = [&](Point a, Point b) { return squaredDistanceToSegment(q, a, b) <= radiusSquared; };

    const std::span<const PathVerb> verbs = path.verbs();
    const std::span<const Point> points = path.points();
    std::size_t index = 0;
    Point start{}, current{};
    bool lone = false; // the current subpath is a move with nothing after it yet
    for (PathVerb verb : verbs) {
        const std::size_t count = pointCount(verb);
        switch (verb) {
        case PathVerb::move:
            if (lone && near(current, current))
                return true;
            start = current = points[index];
            lone = true;
            break;
        case PathVerb::line:
            if (near(current, points[index]))
                return true;
            current = points[index];
            lone = false;
            break;
        case PathVerb::quad:
        case PathVerb::cubic: {
            const std::span<const Point> curve = points.subspan(index - 1, count + 1);
            if (!outOfReach(curve, q, radius)) {
                const int n = Path::flattenSegmentCount(curve, tolerance);
                Point previous = curve[0];
                for (int i = 1; i <= n; ++i) {
                    const Point next = i == n ? curve.back() : curvePoint(curve, static_cast<double>(i) / n);
                    if (near(previous, next))
                        return true;
                    previous = next;
                }
            }
            current = curve.back();
            lone = false;
            break;
        }
        case PathVerb::close:
            if (near(current, start))
                return true;
            current = start;
            lone = false;
            break;
        }
        index += count;
    }
    return lone && near(current, current);
}

Path fillPath(NodeID id, const Document& document) {
    const NodeBox::Ptr& box = document.box(id);
    if (!box)
        return {};
    return shape(*box, document)->fill;
}

VectorNetwork vectorNetwork(NodeID id, const Document& document) {
    const NodeBox::Ptr& box = document.box(id);
    if (!box)
        return {};
    if (box->node.kind == NodeKind::vector && box->node.vector)
        return **box->node.vector;
    const std::shared_ptr<const ShapePath> s = shape(*box, document);
    return network(s->closed ? s->fill : s->stroke, s->fillRule());
}

std::optional<VectorNetwork> strokeOutline(NodeID id, const Document& document) {
    const NodeBox::Ptr& box = document.box(id);
    if (!box || !box->node.hasVisibleStroke())
        return std::nullopt;
    const std::optional<Path> outline = strokedPath(*shape(*box, document), box->node.stroke);
    if (!outline)
        return std::nullopt;
    return network(*outline, FillRule::nonZero);
}

bool hitTest(NodeID id, const Document& document, Point pagePoint, double tolerance) {
    const NodeBox::Ptr& box = document.box(id);
    if (!box || !box->node.visible)
        return false;
    const AffineTransform t = document.absoluteTransform(id);
    const double det = std::abs(t.determinant());
    if (!(det > smallestDeterminant))
        return false;
    const Point q = t.inverted().apply(pagePoint);
    const double tol = tolerance / std::max(std::sqrt(det), 1e-9);
    const double band = std::max(2 * tol, thinnestBand);

    const NodeKind kind = box->node.kind;
    if (isBoxKind(kind))
        return hitsBox(*box, document, q, tol, band);
    if (kind == NodeKind::page || kind == NodeKind::group)
        return false;
    return hitsGeometry(*box, document, q, tol, band);
}

} // namespace pelto::Geometry
