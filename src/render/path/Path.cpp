#include "render/path/Path.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pelto {

namespace {

constexpr double quarterTurn = std::numbers::pi / 2;
constexpr double fullTurn = 2 * std::numbers::pi;
// Handle length of a quarter-circle cubic relative to the radius: 4/3 × tan(π/8).
constexpr double kappa = 0.55228474983079339840;

Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Point evalQuad(const Point* p, double t) {
    const double u = 1 - t;
    return {u * u * p[0].x + 2 * u * t * p[1].x + t * t * p[2].x,
            u * u * p[0].y + 2 * u * t * p[1].y + t * t * p[2].y};
}

Point evalCubic(const Point* p, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
            a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

double coord(Point p, int axis) {
    return axis == 0 ? p.x : p.y;
}

// Parameters in (0, 1) where one coordinate of the curve (3 or 4 points) turns, in ascending order.
// At most two.
int extrema(const Point* p, std::size_t count, int axis, std::array<double, 2>& out) {
    int n = 0;
    auto keep = [&](double t) {
        if (t > 0 && t < 1)
            out[static_cast<std::size_t>(n++)] = t;
    };
    if (count == 3) {
        const double p0 = coord(p[0], axis), p1 = coord(p[1], axis), p2 = coord(p[2], axis);
        const double denom = p0 - 2 * p1 + p2;
        if (denom != 0)
            keep((p0 - p1) / denom);
        return n;
    }
    const double p0 = coord(p[0], axis), p1 = coord(p[1], axis), p2 = coord(p[2], axis),
                 p3 = coord(p[3], axis);
    // The derivative over 3: a t² + b t + c.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    const double scale = std::max({std::abs(a), std::abs(b), std::abs(c)});
    if (scale == 0)
        return 0;
    if (std::abs(a) <= scale * 1e-12) {
        if (b != 0)
            keep(-c / b);
    } else {
        const double disc = b * b - 4 * a * c;
        if (disc < 0)
            return 0;
        if (disc == 0) {
            keep(-b / (2 * a));
        } else {
            // The stable pair of roots.
            const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
            keep(q / a);
            if (q != 0)
                keep(c / q);
        }
    }
    if (n == 2 && out[0] > out[1])
        std::swap(out[0], out[1]);
    return n;
}

Point evalCurve(const Point* p, std::size_t count, double t) {
    return count == 3 ? evalQuad(p, t) : evalCubic(p, t);
}

struct Extent {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;

    void add(Point p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    [[nodiscard]] Rect rect() const { return {{minX, minY}, {maxX - minX, maxY - minY}}; }
};

// Signed crossing of the ray from `p` towards +x with the line a → b; half-open in y so a vertex
// shared by two edges is counted once.
int lineCrossing(Point a, Point b, Point p) {
    if (a.y <= p.y && p.y < b.y) {
        // Downwards edge: the crossing lies right of p when p is left of the edge.
        return (b.x - a.x) * (p.y - a.y) > (p.x - a.x) * (b.y - a.y) ? 1 : 0;
    }
    if (b.y <= p.y && p.y < a.y)
        return (b.x - a.x) * (p.y - a.y) < (p.x - a.x) * (b.y - a.y) ? -1 : 0;
    return 0;
}

// Signed crossings of the ray from `p` towards +x with a quadratic (3 points) or cubic (4 points).
int curveCrossing(const Point* c, std::size_t count, Point p) {
    double minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (std::size_t i = 1; i < count; ++i) {
        minX = std::min(minX, c[i].x);
        maxX = std::max(maxX, c[i].x);
        minY = std::min(minY, c[i].y);
        maxY = std::max(maxY, c[i].y);
    }
    if (p.y < minY || p.y > maxY || maxX <= p.x)
        return 0;
    std::array<double, 2> turns{};
    const int turnCount = extrema(c, count, 1, turns);
    std::array<double, 4> ts{0, 0, 0, 0};
    std::size_t tsCount = 0;
    ts[tsCount++] = 0;
    for (int i = 0; i < turnCount; ++i)
        ts[tsCount++] = turns[static_cast<std::size_t>(i)];
    ts[tsCount++] = 1;

    int winding = 0;
    for (std::size_t i = 0; i + 1 < tsCount; ++i) {
        const double t0 = ts[i], t1 = ts[i + 1];
        const Point a = i == 0 ? c[0] : evalCurve(c, count, t0);
        const Point b = i + 2 == tsCount ? c[count - 1] : evalCurve(c, count, t1);
        int direction = 0;
        if (a.y <= p.y && p.y < b.y)
            direction = 1;
        else if (b.y <= p.y && p.y < a.y)
            direction = -1;
        if (direction == 0)
            continue;
        if (minX > p.x) {
            winding += direction;
            continue;
        }
        // The piece is monotonic in y: bisect for the parameter where it meets the ray.
        double lo = t0, hi = t1;
        for (int k = 0; k < 64 && hi - lo > 1e-15; ++k) {
            const double mid = 0.5 * (lo + hi);
            const double y = evalCurve(c, count, mid).y;
            if ((y < p.y) == (direction > 0))
                lo = mid;
            else
                hi = mid;
        }
        if (evalCurve(c, count, 0.5 * (lo + hi)).x > p.x)
            winding += direction;
    }
    return winding;
}

// Appends the cubics of a circular arc whose start is the current point.
void appendArcCubics(Path& path, Point center, double radius, double start, double sweep) {
    int n = static_cast<int>(std::ceil(std::abs(sweep) / quarterTurn - 1e-9));
    n = std::clamp(n, 1, 4);
    const double delta = sweep / n;
    const double k = 4.0 / 3.0 * std::tan(delta / 4) * radius;
    double theta = start;
    for (int i = 0; i < n; ++i) {
        const double next = start + delta * (i + 1);
        const Point p0 = {center.x + radius * std::cos(theta), center.y + radius * std::sin(theta)};
        const Point p1 = {center.x + radius * std::cos(next), center.y + radius * std::sin(next)};
        path.curveTo({p0.x - k * std::sin(theta), p0.y + k * std::cos(theta)},
                     {p1.x + k * std::sin(next), p1.y - k * std::cos(next)}, p1);
        theta = next;
    }
}

} // namespace

Path Path::rect(const Rect& rect) {
    Path p;
    p.addRect(rect);
    return p;
}

Path Path::ellipse(const Rect& rect) {
    Path p;
    p.addEllipse(rect);
    return p;
}

void Path::startIfClosed() {
    if (!verbs_.empty() && verbs_.back() == PathVerb::close) {
        const Point start = points_[subpathStart_];
        subpathStart_ = points_.size();
        verbs_.push_back(PathVerb::move);
        points_.push_back(start);
    }
}

void Path::moveTo(Point p) {
    subpathStart_ = points_.size();
    verbs_.push_back(PathVerb::move);
    points_.push_back(p);
}

void Path::lineTo(Point p) {
    if (verbs_.empty())
        return;
    startIfClosed();
    verbs_.push_back(PathVerb::line);
    points_.push_back(p);
}

void Path::quadTo(Point control, Point end) {
    if (verbs_.empty())
        return;
    startIfClosed();
    verbs_.push_back(PathVerb::quad);
    points_.push_back(control);
    points_.push_back(end);
}

void Path::curveTo(Point control1, Point control2, Point end) {
    if (verbs_.empty())
        return;
    startIfClosed();
    verbs_.push_back(PathVerb::cubic);
    points_.push_back(control1);
    points_.push_back(control2);
    points_.push_back(end);
}

void Path::close() {
    if (verbs_.empty() || verbs_.back() == PathVerb::close)
        return;
    verbs_.push_back(PathVerb::close);
}

void Path::addRect(const Rect& rect) {
    reserve(verbs_.size() + 5, points_.size() + 4);
    moveTo({rect.minX(), rect.minY()});
    lineTo({rect.maxX(), rect.minY()});
    lineTo({rect.maxX(), rect.maxY()});
    lineTo({rect.minX(), rect.maxY()});
    close();
}

void Path::addEllipse(const Rect& rect) {
    const double cx = rect.midX(), cy = rect.midY();
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    const double kx = rx * kappa, ky = ry * kappa;
    reserve(verbs_.size() + 6, points_.size() + 13);
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    close();
}

void Path::addArc(Point center, double radius, double startAngle, double sweep) {
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius) ||
        !std::isfinite(startAngle) || !std::isfinite(sweep))
        return;
    sweep = std::clamp(sweep, -fullTurn, fullTurn);
    const Point start = {center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    const std::optional<Point> current = currentPoint();
    if (!current)
        moveTo(start);
    else if (*current != start)
        lineTo(start);
    else if (verbs_.back() == PathVerb::close)
        moveTo(start);
    appendArcCubics(*this, center, radius, startAngle, sweep);
}

void Path::arcTo(Point tangent1, Point tangent2, double radius) {
    const std::optional<Point> current = currentPoint();
    if (!current)
        return;
    const Point toPrevious = *current - tangent1;
    const Point toNext = tangent2 - tangent1;
    const double lengthPrevious = toPrevious.length(), lengthNext = toNext.length();
    if (!(radius > 0) || !std::isfinite(radius) || lengthPrevious == 0 || lengthNext == 0 ||
        !std::isfinite(lengthPrevious) || !std::isfinite(lengthNext)) {
        lineTo(tangent1);
        return;
    }
    const Point u1 = toPrevious * (1 / lengthPrevious);
    const Point u2 = toNext * (1 / lengthNext);
    const double cross = u1.x * u2.y - u1.y * u2.x;
    const double dot = std::clamp(u1.x * u2.x + u1.y * u2.y, -1.0, 1.0);
    if (std::abs(cross) < 1e-12) {
        lineTo(tangent1);
        return;
    }
    // θ is the corner angle between the two legs; the tangent points sit r / tan(θ/2) from the corner.
    const double theta = std::acos(dot);
    const double distance = radius / std::tan(theta / 2);
    const Point t1 = tangent1 + u1 * distance;
    const Point t2 = tangent1 + u2 * distance;
    const Point bisector = u1 + u2;
    const Point center = tangent1 + bisector * (radius / std::sin(theta / 2) / bisector.length());
    lineTo(t1);
    // Travelling in along -u1 and out along u2: the arc turns the way that pair turns.
    const Point in = {-u1.x, -u1.y};
    const double turn = in.x * u2.y - in.y * u2.x;
    const double sweep = std::copysign(std::numbers::pi - theta, turn);
    appendArcCubics(*this, center, radius, std::atan2(t1.y - center.y, t1.x - center.x), sweep);
    // The arc ends on the computed tangent point, not a rounding of it.
    points_.back() = t2;
}

void Path::addPath(const Path& other, const AffineTransform& transform) {
    if (other.isEmpty())
        return;
    const std::size_t base = points_.size();
    verbs_.insert(verbs_.end(), other.verbs_.begin(), other.verbs_.end());
    // No exact reserve: a path built by appending many small ones would reallocate on every append.
    if (const std::size_t needed = base + other.points_.size(); needed > points_.capacity())
        points_.reserve(std::max(needed, 2 * points_.capacity()));
    for (Point p : other.points_)
        points_.push_back(transform.apply(p));
    // `other` begins with a move (its invariant), so the last subpath is now one of its own.
    subpathStart_ = base + other.subpathStart_;
}

void Path::reserve(std::size_t verbs, std::size_t points) {
    verbs_.reserve(verbs);
    points_.reserve(points);
}

void Path::clear() {
    verbs_.clear();
    points_.clear();
    subpathStart_ = 0;
}

std::optional<Point> Path::currentPoint() const {
    if (verbs_.empty())
        return std::nullopt;
    if (verbs_.back() == PathVerb::close)
        return points_[subpathStart_];
    return points_.back();
}

Path Path::transformed(const AffineTransform& transform) const {
    Path copy = *this;
    copy.transform(transform);
    return copy;
}

void Path::transform(const AffineTransform& transform) {
    if (transform.isIdentity())
        return;
    for (Point& p : points_)
        p = transform.apply(p);
}

Path Path::cubicsOnly() const {
    Path out;
    out.reserve(verbs_.size(), points_.size() + points_.size() / 2);
    std::size_t index = 0;
    for (PathVerb verb : verbs_) {
        if (verb == PathVerb::quad) {
            // Quads never open a subpath, so the point before them is the current point.
            const Point start = points_[index - 1], control = points_[index], end = points_[index + 1];
            out.verbs_.push_back(PathVerb::cubic);
            out.points_.push_back(lerp(start, control, 2.0 / 3.0));
            out.points_.push_back(lerp(end, control, 2.0 / 3.0));
            out.points_.push_back(end);
        } else {
            if (verb == PathVerb::move)
                out.subpathStart_ = out.points_.size();
            out.verbs_.push_back(verb);
            for (std::size_t i = 0; i < pointCount(verb); ++i)
                out.points_.push_back(points_[index + i]);
        }
        index += pointCount(verb);
    }
    return out;
}

Rect Path::bounds() const {
    if (verbs_.empty())
        return Rect::null();
    Extent extent;
    std::size_t index = 0;
    for (PathVerb verb : verbs_) {
        const std::size_t count = pointCount(verb);
        if (verb == PathVerb::quad || verb == PathVerb::cubic) {
            const Point* curve = &points_[index - 1];
            for (int axis = 0; axis < 2; ++axis) {
                std::array<double, 2> ts{};
                const int n = extrema(curve, count + 1, axis, ts);
                for (int i = 0; i < n; ++i)
                    extent.add(evalCurve(curve, count + 1, ts[static_cast<std::size_t>(i)]));
            }
            extent.add(points_[index + count - 1]);
        } else if (count > 0) {
            extent.add(points_[index]);
        }
        index += count;
    }
    return extent.rect();
}

Rect Path::controlPointBounds() const {
    if (verbs_.empty())
        return Rect::null();
    Extent extent;
    for (Point p : points_)
        extent.add(p);
    return extent.rect();
}

int Path::windingNumber(Point p) const {
    int winding = 0;
    std::size_t index = 0;
    Point start{}, current{};
    for (PathVerb verb : verbs_) {
        switch (verb) {
        case PathVerb::move:
            winding += lineCrossing(current, start, p);
            start = current = points_[index];
            break;
        case PathVerb::line:
            winding += lineCrossing(current, points_[index], p);
            current = points_[index];
            break;
        case PathVerb::quad:
        case PathVerb::cubic:
            winding += curveCrossing(&points_[index - 1], pointCount(verb) + 1, p);
            current = points_[index + pointCount(verb) - 1];
            break;
        case PathVerb::close:
            winding += lineCrossing(current, start, p);
            current = start;
            break;
        }
        index += pointCount(verb);
    }
    winding += lineCrossing(current, start, p);
    return winding;
}

bool Path::contains(Point p, FillRule rule) const {
    if (verbs_.empty())
        return false;
    const int winding = windingNumber(p);
    return rule == FillRule::nonZero ? winding != 0 : (winding & 1) != 0;
}

int Path::flattenSegmentCount(std::span<const Point> curve, double tolerance) {
    if (curve.size() < 3 || !(tolerance > 0) || !std::isfinite(tolerance))
        return 1;
    for (Point p : curve)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return 1;
    // Wang's bound: n = ⌈√(d(d − 1) / 8 × max |second difference| / tolerance)⌉ for degree d. The
    // differences of finite but huge points may overflow to infinity; that only means the cap.
    double largest = 0;
    for (std::size_t i = 0; i + 2 < curve.size(); ++i) {
        const Point dd = curve[i] - curve[i + 1] * 2 + curve[i + 2];
        largest = std::max(largest, std::hypot(dd.x, dd.y));
    }
    const double degree = static_cast<double>(curve.size() - 1);
    const double n = std::ceil(std::sqrt(degree * (degree - 1) / 8 * largest / tolerance));
    if (!(n < maxFlattenSegments))
        return maxFlattenSegments;
    return std::max(1, static_cast<int>(n));
}

std::vector<Polyline> Path::flattened(double tolerance) const {
    std::vector<Polyline> out;
    std::size_t index = 0;
    for (PathVerb verb : verbs_) {
        const std::size_t count = pointCount(verb);
        switch (verb) {
        case PathVerb::move:
            out.push_back({});
            out.back().points.push_back(points_[index]);
            break;
        case PathVerb::line:
            out.back().points.push_back(points_[index]);
            break;
        case PathVerb::quad:
        case PathVerb::cubic: {
            const Point* curve = &points_[index - 1];
            const int n = flattenSegmentCount({curve, count + 1}, tolerance);
            std::vector<Point>& points = out.back().points;
            points.reserve(points.size() + static_cast<std::size_t>(n));
            for (int i = 1; i < n; ++i)
                points.push_back(evalCurve(curve, count + 1, static_cast<double>(i) / n));
            points.push_back(curve[count]);
            break;
        }
        case PathVerb::close:
            out.back().closed = true;
            break;
        }
        index += count;
    }
    return out;
}

} // namespace pelto
