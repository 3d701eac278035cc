#include "render/geometry/ShapePath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelto::Geometry {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double degrees = pi / 180;

double dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}
double cross(Point a, Point b) {
    return a.x * b.y - a.y * b.x;
}
Point perp(Point p) {
    return {-p.y, p.x};
}
Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
Point rotate(Point p, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

struct Corner {
    Point point;
    Point in;
    Point out;
    double radius;
};

// One corner of the smoothed rounded rectangle: entry curve, circular arc, exit curve.
void addCorner(Path& path, const Corner& corner, double maxR, double smoothing, bool first) {
    const Point din = corner.in, dout = corner.out;
    if (!(corner.radius > 0)) {
        if (first)
            path.moveTo(corner.point);
        else
            path.lineTo(corner.point);
        return;
    }
    const double r = std::min(corner.radius, maxR);
    double p = (1 + smoothing) * r;
    double s = smoothing;
    // Past the middle of the shorter side the smoothing gives way, never the radius.
    if (p > maxR) {
        p = maxR;
        s = std::max(maxR / r - 1, 0.0);
    }
    const double arcMeasure = 90 * (1 - s);
    const double alpha = (90 - arcMeasure) / 2;
    const double beta = 45 * s;
    const double arcSection = r * std::sin(arcMeasure / 2 * degrees) * 1.4142135623730951;
    const double t = r * std::tan(alpha / 2 * degrees);
    const double c = t * std::cos(beta * degrees);
    const double d = c * std::tan(beta * degrees);
    const double b = std::max((p - arcSection - c - d) / 3, 0.0);
    const double a = 2 * b;

    const Point start = corner.point - din * p;
    if (first)
        path.moveTo(start);
    else
        path.lineTo(start);

    const Point entryEnd = start + din * (a + b + c) + dout * d;
    if (s > 0)
        path.curveTo(start + din * a, start + din * (a + b), entryEnd);
    else
        path.lineTo(entryEnd);

    const Point center = corner.point - din * r + dout * r;
    const Point p0 = *path.currentPoint();
    const Point arcEnd = corner.point + dout * p - dout * (a + b + c) - din * d;
    const Point vs = p0 - center, ve = arcEnd - center;
    const double angle = std::acos(std::clamp(dot(vs, ve) / std::max(r * r, 1e-12), -1.0, 1.0));
    if (angle <= 1e-6) {
        path.lineTo(arcEnd);
    } else {
        const int u = angle > pi / 2 + 1e-6 ? 2 : 1;
        const double sigma = cross(vs, ve) >= 0 ? 1 : -1;
        const double k = 4.0 / 3.0 * std::tan(angle / u / 4);
        Point q0 = p0;
        for (int j = 1; j <= u; ++j) {
            const Point q1 = j == u ? arcEnd : center + rotate(vs, sigma * angle * j / u);
            path.curveTo(q0 + perp(q0 - center) * (k * sigma), q1 - perp(q1 - center) * (k * sigma), q1);
            q0 = q1;
        }
    }

    const Point end = corner.point + dout * p;
    if (s > 0)
        path.curveTo(arcEnd + din * d + dout * c, arcEnd + din * d + dout * (b + c), end);
    else
        path.lineTo(end);
}

// The elliptical arc on the ellipse about `center` with radii (rx, ry) scaled by f, from θ0 over
// `sweep`, continuing from the current point. The sweep is finite and at most a full turn here, so
// at most four segments.
void addEllipseArc(Path& path, Point center, double rx, double ry, double f, double theta0, double sweep) {
    int n = static_cast<int>(std::ceil(std::abs(sweep) / (pi / 2)));
    if (n < 1)
        n = 1;
    const double delta = sweep / n;
    const double k = 4.0 / 3.0 * std::tan(delta / 4);
    auto point = [&](double theta) -> Point {
        return {center.x + f * rx * std::cos(theta), center.y + f * ry * std::sin(theta)};
    };
    auto tangent = [&](double theta) -> Point { return {-rx * std::sin(theta), ry * std::cos(theta)}; };
    for (int i = 0; i < n; ++i) {
        const double a = theta0 + delta * i, b = a + delta;
        path.curveTo(point(a) + tangent(a) * (k * f), point(b) - tangent(b) * (k * f), point(b));
    }
}

std::int64_t boundedCount(std::int64_t pointCount) {
    return std::clamp<std::int64_t>(pointCount, 3, maxShapePointCount);
}

} // namespace

Path roundedRect(const Rect& rect, const CornerRadii& radii, double smoothing) {
    const double maxR = std::min(rect.width(), rect.height()) * 0.5;
    if (!(maxR > 0))
        return Path::rect(rect);
    const double s = smoothing > 0 ? std::min(smoothing, 1.0) : 0;
    const Corner corners[] = {
        {{rect.maxX(), rect.minY()}, {1, 0}, {0, 1}, radii.topRight},
        {{rect.maxX(), rect.maxY()}, {0, 1}, {-1, 0}, radii.bottomRight},
        {{rect.minX(), rect.maxY()}, {-1, 0}, {0, -1}, radii.bottomLeft},
        {{rect.minX(), rect.minY()}, {0, -1}, {1, 0}, radii.topLeft},
    };
    Path path;
    path.reserve(4 * 6 + 1, 4 * 14);
    for (std::size_t i = 0; i < 4; ++i)
        addCorner(path, corners[i], maxR, s, i == 0);
    path.close();
    return path;
}

Path ellipse(const Rect& rect, const ArcData& arc) {
    if (!std::isfinite(arc.start) || !std::isfinite(arc.end))
        return {};
    double sweep = arc.end - arc.start;
    const bool fullTurn = std::abs(std::abs(sweep) - 2 * pi) < 1e-6;
    if (fullTurn && arc.innerRatio == 0)
        return Path::ellipse(rect);

    const Point center = rect.center();
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    auto point = [&](double theta, double f) -> Point {
        return {center.x + f * rx * std::cos(theta), center.y + f * ry * std::sin(theta)};
    };
    const double inner = arc.innerRatio > 0 ? std::min(arc.innerRatio, 1.0) : 0;
    if (std::abs(sweep) > 2 * pi)
        sweep = std::copysign(2 * pi, sweep);

    Path path;
    path.moveTo(point(arc.start, 1));
    addEllipseArc(path, center, rx, ry, 1, arc.start, sweep);
    if (fullTurn) {
        path.close();
        if (inner > 0) {
            // The hole runs the other way round, so non-zero winding leaves it empty.
            path.moveTo(point(arc.end, inner));
            addEllipseArc(path, center, rx, ry, inner, arc.end, arc.start - arc.end);
            path.close();
        }
        return path;
    }
    if (inner > 0) {
        path.lineTo(point(arc.end, inner));
        addEllipseArc(path, center, rx, ry, inner, arc.end, -sweep);
    } else {
        path.lineTo(center);
    }
    path.close();
    return path;
}

Path polygon(const Rect& rect, std::span<const Point> points, double radius) {
    if (points.size() < 3)
        return {};
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (Point p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double sx = maxX > minX ? rect.width() / (maxX - minX) : 0;
    const double sy = maxY > minY ? rect.height() / (maxY - minY) : 0;
    std::vector<Point> pts;
    pts.reserve(points.size());
    for (Point p : points)
        pts.push_back({rect.minX() + sx * (p.x - minX), rect.minY() + sy * (p.y - minY)});

    const std::size_t n = pts.size();
    Path path;
    if (!(radius > 0)) {
        path.moveTo(pts[0]);
        for (std::size_t i = 1; i < n; ++i)
            path.lineTo(pts[i]);
        path.close();
        return path;
    }
    auto unitTowards = [](Point from, Point to) -> Point {
        const Point d = to - from;
        const double length = d.length();
        return length <= 1e-12 ? Point{} : d * (1 / length);
    };
    path.moveTo(lerp(pts[n - 1], pts[0], 0.5));
    for (std::size_t i = 0; i < n; ++i) {
        const Point point = pts[i];
        const Point prev = pts[(i + n - 1) % n];
        const Point next = pts[(i + 1) % n];
        const double theta =
            std::acos(std::clamp(dot(unitTowards(point, prev), unitTowards(point, next)), -1.0, 1.0));
        const double r = std::min(
            std::min(prev.distance(point), next.distance(point)) * std::tan(theta / 2) * 0.5, radius);
        if (r > 0.001)
            path.arcTo(point, lerp(point, next, 0.5), r);
        else
            path.lineTo(point);
    }
    path.close();
    return path;
}

std::vector<Point> regularPolygonPoints(std::int64_t pointCount) {
    const std::int64_t n = boundedCount(pointCount);
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const double theta = 2 * pi * static_cast<double>(i) / static_cast<double>(n) - pi / 2;
        points.push_back({std::cos(theta), std::sin(theta)});
    }
    return points;
}

std::vector<Point> starPoints(std::int64_t pointCount, double starRatio) {
    const std::int64_t n = boundedCount(pointCount);
    const double ratio = starRatio > 0.001 ? std::min(starRatio, 1.0) : 0.001;
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(2 * n));
    for (std::int64_t j = 0; j < 2 * n; ++j) {
        const double theta = 2 * pi * static_cast<double>(j) / static_cast<double>(2 * n) - pi / 2;
        const double f = j % 2 == 0 ? 1 : ratio;
        points.push_back({f * std::cos(theta), f * std::sin(theta)});
    }
    return points;
}

} // namespace pelto::Geometry
