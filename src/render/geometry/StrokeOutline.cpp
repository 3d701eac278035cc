#include "render/geometry/StrokeOutline.h"

#include "core/model/Node.h"
#include "render/path/PathBoolean.h"
#include "render/path/Stroker.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelto::Geometry {

namespace {

LineCap lineCap(StrokeCap cap) {
    switch (cap) {
    case StrokeCap::round:
        return LineCap::round;
    case StrokeCap::square:
        return LineCap::square;
    default:
        return LineCap::butt;
    }
}

LineJoin lineJoin(StrokeJoin join) {
    switch (join) {
    case StrokeJoin::miter:
        return LineJoin::miter;
    case StrokeJoin::bevel:
        return LineJoin::bevel;
    case StrokeJoin::round:
        return LineJoin::round;
    }
    return LineJoin::miter;
}

// The number of points a curve of this estimated length is sampled with: a third of the length,
// but at least `least`. A length that is not finite gives the least; a huge one is capped like any
// flattening, as the length comes from document data.
int sampleCount(double length, int least) {
    const double n = std::floor(length / 3);
    if (!std::isfinite(n) || n < least)
        return least;
    return static_cast<int>(std::min<double>(n, Path::maxFlattenSegments));
}

Point quadAt(Point p0, Point p1, Point p2, double t) {
    const double u = 1 - t;
    return p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
}

Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    const double u = 1 - t;
    return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// The path as polylines sampled evenly in each curve's parameter, so that the width can be spread
// over the points; polylines of a single point are dropped.
std::vector<Polyline> sampled(const Path& path) {
    std::vector<Polyline> out;
    Polyline current;
    Point subpathStart{};
    auto finish = [&](bool closed) {
        if (current.points.size() > 1) {
            current.closed = closed;
            out.push_back(std::move(current));
        }
        current = {};
    };
    auto last = [&] { return current.points.empty() ? subpathStart : current.points.back(); };
    for (const PathElement& e : path) {
        switch (e.verb) {
        case PathVerb::move:
            finish(false);
            current.points.push_back(e.points[0]);
            subpathStart = e.points[0];
            break;
        case PathVerb::line:
            current.points.push_back(e.points[0]);
            break;
        case PathVerb::quad: {
            const Point c = last(), q = e.points[0], p = e.points[1];
            const int n = sampleCount(q.distance(c) + p.distance(q), 4);
            for (int i = 1; i <= n; ++i)
                current.points.push_back(quadAt(c, q, p, static_cast<double>(i) / n));
            break;
        }
        case PathVerb::cubic: {
            const Point c = last(), c1 = e.points[0], c2 = e.points[1], p = e.points[2];
            const int n = sampleCount(c1.distance(c) + c2.distance(c1) + p.distance(c2), 6);
            for (int i = 1; i <= n; ++i)
                current.points.push_back(cubicAt(c, c1, c2, p, static_cast<double>(i) / n));
            break;
        }
        case PathVerb::close:
            if (!current.points.empty() && current.points.back().distance(current.points.front()) > 1e-6)
                current.points.push_back(current.points.front());
            finish(true);
            break;
        }
    }
    finish(false);
    return out;
}

void addPolygon(Path& path, const std::vector<Point>& points) {
    if (points.empty())
        return;
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    path.close();
}

CornerRadii grown(const CornerRadii& radii, double by) {
    auto grow = [by](double r) { return std::max(r + by, 0.0); };
    return {grow(radii.topLeft), grow(radii.topRight), grow(radii.bottomRight), grow(radii.bottomLeft)};
}

// What both outlines of a stroke of one width start from. A stroke inside or outside a closed shape is
// drawn at twice its weight around the centre line and then cut by the fill; an open path has no
// inside, so its stroke is always centred.
struct UniformStroke {
    Path centre;
    StrokeAlign align;
    StrokeStyle pen;
};

std::optional<UniformStroke> uniformStroke(const ShapePath& shape, const StrokeProps& stroke) {
    if (!(stroke.weight > 0))
        return std::nullopt;
    UniformStroke out{stroke.dashes.empty() ? shape.stroke : dashed(shape.stroke, stroke.dashes, 0),
                      shape.closed ? stroke.align : StrokeAlign::center, StrokeStyle{}};
    out.pen.width = out.align == StrokeAlign::center ? stroke.weight : 2 * stroke.weight;
    out.pen.cap = lineCap(stroke.endCap);
    out.pen.join = lineJoin(stroke.join);
    out.pen.miterLimit = stroke.miterLimit;
    return out;
}

} // namespace

std::optional<Path> strokedPath(const ShapePath& shape, const StrokeProps& stroke) {
    if (stroke.hasVariableWidth())
        return variableWidthOutline(shape.stroke, stroke);
    const std::optional<UniformStroke> uniform = uniformStroke(shape, stroke);
    if (!uniform)
        return std::nullopt;
    Path outline = strokeOutline(uniform->centre, uniform->pen);
    switch (uniform->align) {
    case StrokeAlign::center:
        return outline;
    case StrokeAlign::inside:
        return combine(outline, FillRule::nonZero, shape.fill, FillRule::nonZero, BooleanOp::intersect);
    case StrokeAlign::outside:
        return combine(outline, FillRule::nonZero, shape.fill, FillRule::nonZero, BooleanOp::subtract);
    }
    return outline;
}

std::optional<CurvedStroke> curvedStroke(const ShapePath& shape, const StrokeProps& stroke,
                                         double tolerance) {
    if (stroke.hasVariableWidth())
        return CurvedStroke{variableWidthOutline(shape.stroke, stroke), StrokeAlign::center};
    const std::optional<UniformStroke> uniform = uniformStroke(shape, stroke);
    if (!uniform)
        return std::nullopt;
    return CurvedStroke{strokeOutlineWithCurves(uniform->centre, uniform->pen, tolerance), uniform->align};
}

Path variableWidthOutline(const Path& path, const StrokeProps& stroke) {
    const std::vector<Polyline> polylines = sampled(path);
    double total = 0;
    for (const Polyline& line : polylines)
        for (std::size_t i = 1; i < line.points.size(); ++i)
            total += line.points[i].distance(line.points[i - 1]);
    // A length that is not finite has no fractions to spread the profile over.
    if (polylines.empty() || !(total > 0) || !std::isfinite(total))
        return {};

    // The profile is sorted once here rather than at every point.
    StrokeProps profile = stroke;
    if (profile.widthProfile)
        std::stable_sort(profile.widthProfile->begin(), profile.widthProfile->end(),
                         [](const WidthStop& l, const WidthStop& r) { return l.position < r.position; });

    Path out;
    double s = 0;
    std::vector<Point> left, right;
    for (const Polyline& line : polylines) {
        const std::vector<Point>& p = line.points;
        const std::size_t n = p.size();
        left.clear();
        right.clear();
        left.reserve(n);
        right.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0)
                s += p[i].distance(p[i - 1]);
            Point prev = i > 0 ? p[i - 1] : p[0];
            Point next = i + 1 < n ? p[i + 1] : p[i];
            if (line.closed && i == 0)
                prev = p[n - 2];
            if (line.closed && i + 1 == n)
                next = p[1];
            const Point d = next - prev;
            const double half = std::max(profile.widthAt(s / total), 0.0) * 0.5;
            const Point normal = Point{-d.y, d.x} * (1 / std::max(d.length(), 1e-9));
            left.push_back(p[i] + normal * half);
            right.push_back(p[i] - normal * half);
        }
        std::reverse(right.begin(), right.end());
        if (line.closed) {
            addPolygon(out, left);
            addPolygon(out, right);
        } else {
            left.insert(left.end(), right.begin(), right.end());
            addPolygon(out, left);
        }
    }
    return out;
}

SideStroke sideStroke(const Node& node, const EdgeInsets4& sides) {
    double fi = 0.5, fo = 0.5;
    switch (node.stroke.align) {
    case StrokeAlign::center:
        break;
    case StrokeAlign::inside:
        fi = 1;
        fo = 0;
        break;
    case StrokeAlign::outside:
        fi = 0;
        fo = 1;
        break;
    }
    const double width = node.size.width, height = node.size.height;
    const double top = sides.top, right = sides.right, bottom = sides.bottom, left = sides.left;
    const Rect outer{{-left * fo, -top * fo}, {width + (left + right) * fo, height + (top + bottom) * fo}};

    SideStroke result;
    if (!node.corners.isZero()) {
        const Rect inner{{left * fi, top * fi}, {width - (left + right) * fi, height - (top + bottom) * fi}};
        const double m = std::max({top, right, bottom, left});
        result.band = roundedRect(outer, grown(node.corners, m * fo), node.cornerSmoothing);
        if (inner.size.width > 0 && inner.size.height > 0)
            result.band.addPath(roundedRect(inner, grown(node.corners, -m * fi), node.cornerSmoothing));
        result.evenOdd = true;
        const bool drawn[] = {top > 0, right > 0, bottom > 0, left > 0};
        if (!(drawn[0] && drawn[1] && drawn[2] && drawn[3])) {
            const double g = 1 + m;
            const Point a{outer.minX() - g, outer.minY() - g}, b{outer.maxX() + g, outer.minY() - g},
                c{outer.maxX() + g, outer.maxY() + g}, d{outer.minX() - g, outer.maxY() + g};
            const Point centre{width / 2, height / 2};
            const Point wedges[4][2] = {{a, b}, {b, c}, {c, d}, {d, a}};
            Path clip;
            for (int i = 0; i < 4; ++i) {
                if (!drawn[i])
                    continue;
                clip.moveTo(centre);
                clip.lineTo(wedges[i][0]);
                clip.lineTo(wedges[i][1]);
                clip.close();
            }
            result.clip = std::move(clip);
        }
        return result;
    }

    if (top > 0)
        result.band.addRect({{outer.minX(), outer.minY()}, {outer.width(), top}});
    if (bottom > 0)
        result.band.addRect({{outer.minX(), outer.maxY() - bottom}, {outer.width(), bottom}});
    if (left > 0)
        result.band.addRect({{outer.minX(), outer.minY()}, {left, outer.height()}});
    if (right > 0)
        result.band.addRect({{outer.maxX() - right, outer.minY()}, {right, outer.height()}});
    return result;
}

} // namespace pelto::Geometry
