#include "gpu/GPUGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace pelto::GPU::Geometry {

namespace {

using El = Path::El;

Point cubicAt(Point p0, Point p1, Point p2, Point p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Appends the samples B(1/n) … B(1) of a cubic through `sink`.
template <class Sink>
void sampleCubic(Point p0, Point p1, Point p2, Point p3, double tolerance, Sink&& sink) {
    const std::int64_t n = cubicSteps(p0, p1, p2, p3, tolerance);
    for (std::int64_t i = 1; i <= n; ++i)
        sink(cubicAt(p0, p1, p2, p3, static_cast<double>(i) / static_cast<double>(n)));
}

void edge(Point a, Point b, std::vector<Edge>& edges) {
    if (a == b)
        return;
    edges.push_back(
        {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x), static_cast<float>(b.y)});
}

// One edge between each two consecutive points.
void chain(std::span<const Point> points, std::vector<Edge>& edges) {
    for (std::size_t i = 1; i < points.size(); ++i)
        edge(points[i - 1], points[i], edges);
}

Point unit(Point v) {
    const double length = std::hypot(v.x, v.y);
    return length > 0 ? Point{v.x / length, v.y / length} : Point{0, 0};
}

Point normal(Point d) {
    return {-d.y, d.x};
}

double dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}

double cross(Point a, Point b) {
    return a.x * b.y - a.y * b.x;
}

// The unit direction from points[i] to points[j], indices taken modulo the count.
Point dir(std::span<const Point> points, std::size_t i, std::size_t j) {
    const std::size_t n = points.size();
    return unit(points[j % n] - points[i % n]);
}

} // namespace

std::int64_t cubicSteps(Point p0, Point p1, Point p2, Point p3, double tolerance) {
    const double ddx = std::max(std::abs(p0.x - 2 * p1.x + p2.x), std::abs(p1.x - 2 * p2.x + p3.x));
    const double ddy = std::max(std::abs(p0.y - 2 * p1.y + p2.y), std::abs(p1.y - 2 * p2.y + p3.y));
    if (!std::isfinite(ddx) || !std::isfinite(ddy) || !std::isfinite(tolerance) || !(tolerance > 0))
        return 1;
    const double n = std::ceil(std::sqrt(0.75 * std::sqrt(ddx * ddx + ddy * ddy) / tolerance));
    if (!(n >= 1))
        return 1;
    if (n >= static_cast<double>(maxCubicSteps))
        return maxCubicSteps;
    return static_cast<std::int64_t>(n);
}

std::vector<Polyline> polylines(const Path& path, const AffineTransform& t, double tolerance) {
    std::vector<Polyline> result;
    std::vector<Point> current;
    const auto finishOpen = [&] {
        if (current.size() >= 2)
            result.push_back({std::move(current), false});
        current.clear();
    };
    for (const El& el : path.els()) {
        switch (el.kind) {
        case El::Kind::move:
            finishOpen();
            current.push_back(t.apply(el.p0));
            break;
        case El::Kind::line:
            current.push_back(t.apply(el.p0));
            break;
        case El::Kind::cubic: {
            const Point p0 = current.empty() ? Point{0, 0} : current.back();
            sampleCubic(p0, t.apply(el.p0), t.apply(el.p1), t.apply(el.p2), tolerance,
                        [&](Point p) { current.push_back(p); });
            break;
        }
        case El::Kind::close:
            if (!current.empty()) {
                const Point first = current.front();
                if (current.size() >= 2)
                    result.push_back({std::move(current), true});
                current.assign(1, first);
            }
            break;
        }
    }
    finishOpen();
    return result;
}

void fill(const Path& path, const AffineTransform& t, double tolerance, std::vector<Edge>& edges) {
    bool open = false;
    Point current{0, 0}, start{0, 0};
    for (const El& el : path.els()) {
        switch (el.kind) {
        case El::Kind::move:
            if (open)
                edge(current, start, edges);
            start = current = t.apply(el.p0);
            open = true;
            break;
        case El::Kind::line: {
            const Point q = t.apply(el.p0);
            if (open)
                edge(current, q, edges);
            else
                start = q;
            open = true;
            current = q;
            break;
        }
        case El::Kind::cubic: {
            const Point p0 = open ? current : Point{0, 0};
            bool first = true;
            sampleCubic(p0, t.apply(el.p0), t.apply(el.p1), t.apply(el.p2), tolerance, [&](Point p) {
                if (first && !open) {
                    start = p;
                    open = true;
                } else {
                    edge(current, p, edges);
                }
                first = false;
                current = p;
            });
            break;
        }
        case El::Kind::close:
            if (open) {
                edge(current, start, edges);
                current = start;
            }
            break;
        }
    }
    if (open)
        edge(current, start, edges);
}

std::vector<Polyline> dash(std::span<const Point> input, bool closed, std::span<const double> pattern,
                           double phase) {
    std::vector<Polyline> dashes;
    if (input.size() < 2 || pattern.empty())
        return dashes;
    std::vector<Point> points(input.begin(), input.end());
    if (closed)
        points.push_back(points.front());

    double total = 0;
    for (double length : pattern)
        total += length;
    if (!(total > 0))
        return dashes;
    double p = std::fmod(phase, total);
    if (p < 0)
        p += total;

    const std::size_t count = pattern.size();
    std::size_t i = 0;
    double remaining = pattern[0];
    while (p > 0) {
        if (pattern[i] > p) {
            remaining = pattern[i] - p;
            break;
        }
        p -= pattern[i];
        i = (i + 1) % count;
        remaining = pattern[i];
    }
    bool on = i % 2 == 0;

    std::vector<Point> current;
    if (on)
        current.push_back(points.front());
    for (std::size_t s = 1; s < points.size(); ++s) {
        Point a = points[s - 1];
        const Point b = points[s];
        double length = a.distance(b);
        if (!(length > 0))
            continue;
        while (length > 0) {
            if (length >= remaining) {
                const Point q = a + (b - a) * (remaining / length);
                if (on) {
                    const bool hadPoints = !current.empty();
                    current.push_back(q);
                    if (hadPoints)
                        dashes.push_back({std::move(current), false});
                    current.clear();
                } else {
                    current.assign(1, q);
                }
                i = (i + 1) % count;
                on = !on;
                a = q;
                length -= remaining;
                remaining = pattern[i];
            } else {
                remaining -= length;
                if (on)
                    current.push_back(b);
                break;
            }
        }
    }
    if (on && current.size() >= 2)
        dashes.push_back({std::move(current), false});
    return dashes;
}

namespace {

// Drops points within 1e-9 of the previously kept one, and a closing point that repeats the first.
void clean(Polyline& line) {
    std::vector<Point>& pts = line.points;
    std::vector<Point> kept;
    kept.reserve(pts.size());
    for (const Point& p : pts)
        if (kept.empty() || p.distance(kept.back()) > 1e-9)
            kept.push_back(p);
    if (line.closed && kept.size() > 2 && kept.back().distance(kept.front()) < 1e-9)
        kept.pop_back();
    pts = std::move(kept);
}

// The dash pattern in page units, or empty when the stroke stays solid: no pattern, a pattern that
// adds up to nothing, one with a negative or non-finite length, or one that would cut the lines into
// more than `maxDashCount` dashes.
std::vector<double> dashPattern(const StrokeStyle& style, double s, const std::vector<Polyline>& lines) {
    if (style.dashes.empty())
        return {};
    double sum = 0;
    for (double length : style.dashes) {
        if (!std::isfinite(length) || length < 0)
            return {};
        sum += length;
    }
    if (!(sum > 0))
        return {};
    std::vector<double> pattern;
    pattern.reserve(style.dashes.size() * 2);
    for (double length : style.dashes)
        pattern.push_back(length * s);
    if (pattern.size() % 2 == 1)
        pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    const double period = sum * s * (style.dashes.size() % 2 == 1 ? 2 : 1);
    if (!(period > 0) || !std::isfinite(period))
        return {};
    double dashes = 0;
    for (const Polyline& line : lines) {
        double length = 0;
        for (std::size_t i = 1; i < line.points.size(); ++i)
            length += line.points[i - 1].distance(line.points[i]);
        if (line.closed && line.points.size() >= 2)
            length += line.points.back().distance(line.points.front());
        dashes += (length / period + 1) * static_cast<double>(pattern.size() / 2);
    }
    if (!(dashes <= maxDashCount))
        return {};
    return pattern;
}

} // namespace

void stroke(const Path& path, const StrokeStyle& style, const AffineTransform& t, double tolerance,
            std::vector<Edge>& edges) {
    const double s = std::sqrt(std::abs(t.determinant()));
    const double h = style.width * s / 2;
    if (!(h > 0))
        return;
    const double fine = tolerance / std::max(0.05 * h / tolerance, 1.0);
    std::vector<Polyline> lines = polylines(path, t, fine);
    for (Polyline& line : lines)
        clean(line);

    const std::vector<double> pattern = dashPattern(style, s, lines);
    if (!pattern.empty()) {
        std::vector<Polyline> dashed;
        for (const Polyline& line : lines) {
            std::vector<Polyline> pieces = dash(line.points, line.closed, pattern, style.dashPhase * s);
            for (Polyline& piece : pieces)
                dashed.push_back(std::move(piece));
        }
        lines = std::move(dashed);
    }
    if (lines.empty())
        return;
    const double step = std::max(2 * std::acos(std::clamp(1 - tolerance / h, -1.0, 1.0)), 0.01);
    for (const Polyline& line : lines)
        outline(line.points, line.closed, h, style, step, edges);
}

void outline(std::span<const Point> pts, bool closed, double h, const StrokeStyle& style, double step,
             std::vector<Edge>& edges) {
    const std::size_t n = pts.size();
    if (n < 2)
        return;
    std::vector<Point> sideA, sideB;
    sideA.reserve(n + 8);
    sideB.reserve(n + 8);

    // Round joins and caps: never fewer than one piece, never an unbounded number.
    const auto pieces = [&](double angle) {
        const double k = std::ceil(std::abs(angle) / step);
        if (!(k >= 1))
            return std::int64_t{1};
        return static_cast<std::int64_t>(std::min(k, 1e6));
    };

    for (std::size_t i = 0; i < n; ++i) {
        const Point p = pts[i];
        if (!closed && (i == 0 || i == n - 1)) {
            const Point d = i == 0 ? unit(pts[1] - pts[0]) : unit(pts[n - 1] - pts[n - 2]);
            sideA.push_back(p + normal(d) * h);
            sideB.push_back(p - normal(d) * h);
            continue;
        }
        const Point prev = pts[(i + n - 1) % n], next = pts[(i + 1) % n];
        const Point d0 = unit(p - prev), d1 = unit(next - p);
        const Point nIn = normal(d0), nOut = normal(d1);
        const double turn = cross(d0, d1);
        if (dot(d0, d1) > 0 && std::abs(turn) < 1e-9) {
            sideA.push_back(p + nIn * h);
            sideB.push_back(p - nIn * h);
            continue;
        }
        const Point m = unit(nIn + nOut);
        const double w = dot(nIn, m);
        const bool degenerate = w <= 1e-6;
        const double insetLength =
            degenerate ? std::numeric_limits<double>::infinity() : h * std::sqrt(1 - w * w) / w;
        const bool innerIsA = turn > 0;

        std::vector<Point>& inner = innerIsA ? sideA : sideB;
        const double si = innerIsA ? 1 : -1;
        if (insetLength <= std::min(p.distance(prev), next.distance(p))) {
            inner.push_back(p + m * (si * h / w));
        } else {
            inner.push_back(p + nIn * (si * h));
            inner.push_back(p);
            inner.push_back(p + nOut * (si * h));
        }

        std::vector<Point>& outer = innerIsA ? sideB : sideA;
        const double so = -si;
        const auto bevel = [&] {
            outer.push_back(p + nIn * (so * h));
            outer.push_back(p + nOut * (so * h));
        };
        switch (style.join) {
        case LineJoin::round: {
            const Point u0 = nIn * (so * h), u1 = nOut * (so * h);
            double theta = std::atan2(cross(u0, u1), dot(u0, u1));
            // Where the path turns straight back the two offsets are opposite and the angle between
            // them says nothing about the side; the arc must round the far end, ahead of the
            // arriving direction, not cut back into the stroke.
            if (degenerate)
                theta = cross(u0, d0) >= 0 ? std::numbers::pi : -std::numbers::pi;
            const double alpha = std::atan2(u0.y, u0.x);
            const std::int64_t k = pieces(theta);
            for (std::int64_t j = 0; j <= k; ++j) {
                const double angle = alpha + theta * static_cast<double>(j) / static_cast<double>(k);
                outer.push_back({p.x + h * std::cos(angle), p.y + h * std::sin(angle)});
            }
            break;
        }
        case LineJoin::miter:
            if (!degenerate && 1 / w <= style.miterLimit)
                outer.push_back(p + m * (so * h / w));
            else
                bevel();
            break;
        case LineJoin::bevel:
            bevel();
            break;
        }
    }

    if (closed) {
        chain(sideA, edges);
        edge(sideA.back(), sideA.front(), edges);
        edge(sideB.front(), sideB.back(), edges);
        for (std::size_t i = sideB.size() - 1; i > 0; --i)
            edge(sideB[i], sideB[i - 1], edges);
        return;
    }

    const std::int64_t halfTurn = pieces(std::numbers::pi);
    std::vector<Point> loop;
    loop.reserve(sideA.size() + sideB.size() + 2 * static_cast<std::size_t>(halfTurn) + 4);
    loop.insert(loop.end(), sideA.begin(), sideA.end());

    // End cap: from A's last point round to B's last point.
    {
        const Point tip = pts[n - 1], d = dir(pts, n - 2, n - 1);
        const Point a = sideA.back(), b = sideB.back();
        switch (style.cap) {
        case LineCap::butt:
            loop.push_back(b);
            break;
        case LineCap::square:
            loop.push_back(a + d * h);
            loop.push_back(b + d * h);
            loop.push_back(b);
            break;
        case LineCap::round: {
            const double alpha = std::atan2(a.y - tip.y, a.x - tip.x);
            for (std::int64_t j = 1; j < halfTurn; ++j) {
                const double angle =
                    alpha - std::numbers::pi * static_cast<double>(j) / static_cast<double>(halfTurn);
                loop.push_back({tip.x + h * std::cos(angle), tip.y + h * std::sin(angle)});
            }
            loop.push_back(b);
            break;
        }
        }
    }
    for (std::size_t i = sideB.size() - 1; i > 0; --i)
        loop.push_back(sideB[i - 1]);

    // Start cap: from B's first point round to A's first point, which closes the loop.
    {
        const Point tip = pts[0], d = dir(pts, 0, 1);
        const Point a0 = sideA.front(), b0 = sideB.front();
        switch (style.cap) {
        case LineCap::butt:
            loop.push_back(a0);
            break;
        case LineCap::square:
            loop.push_back(b0 - d * h);
            loop.push_back(a0 - d * h);
            loop.push_back(a0);
            break;
        case LineCap::round: {
            const double alpha = std::atan2(b0.y - tip.y, b0.x - tip.x);
            for (std::int64_t j = 1; j < halfTurn; ++j) {
                const double angle =
                    alpha - std::numbers::pi * static_cast<double>(j) / static_cast<double>(halfTurn);
                loop.push_back({tip.x + h * std::cos(angle), tip.y + h * std::sin(angle)});
            }
            loop.push_back(a0);
            break;
        }
        }
    }
    chain(loop, edges);
}

} // namespace pelto::GPU::Geometry
