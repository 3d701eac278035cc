// Stroke outlines that keep curves: for writing a stroke as a compact area (the SVG writer), where
// `strokeOutline`'s flattened, united polygons would take thousands of points per curved shape.
//
// The outline is the stroke's pieces side by side in one path, never united: a band piece per
// straight segment and per stretch of a curve, a wedge per join, a piece per cap. Every piece turns
// the same way, so the non-zero winding number anywhere is the number of pieces covering it, and
// filling the path by the non-zero rule gives exactly the stroke's area.
//
// A curve's band piece is its two offset curves, each approximated by one cubic within the
// tolerance, joined by the straight cuts across its ends. Such a piece is the sweep of the normal
// segment along the curve, and it turns the right way only while the curve bends less sharply than
// half the width everywhere (the offset on the inner side must not reverse). So a curve is cut until
// each stretch bends gently enough and its offsets fit; a stretch still too sharp when the cutting
// stops is flattened into chords with a disc at every point between them.

#include "render/path/PathSegment_p.h"
#include "render/path/Stroker.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace pelto::Geometry {

namespace {

using std::numbers::pi;
// How often a curve may be halved before its sharp stretches are flattened instead.
constexpr int maxDepth = 10;
// A stretch counts as gentle while half the width stays this far below its radius of curvature.
constexpr double gentle = 0.9;

Point unit(Point d) {
    const double length = std::hypot(d.x, d.y);
    return {d.x / length, d.y / length};
}
// The normal to the left of a direction, as the polygon stroker has it.
Point leftNormal(Point d) {
    return {-d.y, d.x};
}

struct Cubic {
    Point p0, p1, p2, p3;

    [[nodiscard]] Point at(double t) const {
        const double u = 1 - t;
        return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
    }
    [[nodiscard]] Point d1(double t) const {
        const double u = 1 - t;
        return (p1 - p0) * (3 * u * u) + (p2 - p1) * (6 * u * t) + (p3 - p2) * (3 * t * t);
    }
    [[nodiscard]] Point d2(double t) const {
        const double u = 1 - t;
        return (p2 - p1 * 2 + p0) * (6 * u) + (p3 - p2 * 2 + p1) * (6 * t);
    }
    // The direction of travel at t, from the next control point that differs at the ends.
    [[nodiscard]] Point direction(double t) const {
        const Point d = d1(t);
        if (std::hypot(d.x, d.y) > 1e-12)
            return unit(d);
        if (t <= 0)
            return unit(p2 != p0 ? p2 - p0 : p3 - p0);
        return unit(p3 != p1 ? p3 - p1 : p3 - p0);
    }
    // Signed curvature (positive when turning towards the left normal); 0 where the speed vanishes.
    [[nodiscard]] double curvature(double t) const {
        const Point d = d1(t);
        const double speed = std::hypot(d.x, d.y);
        if (speed < 1e-9)
            return 0;
        return cross(d, d2(t)) / (speed * speed * speed);
    }
    [[nodiscard]] std::pair<Cubic, Cubic> halves() const {
        const Point a = (p0 + p1) * 0.5, b = (p1 + p2) * 0.5, c = (p2 + p3) * 0.5;
        const Point ab = (a + b) * 0.5, bc = (b + c) * 0.5, m = (ab + bc) * 0.5;
        return {{p0, a, ab, m}, {m, bc, c, p3}};
    }
};

// One closed piece: a start point and lines or cubics (a cubic's three points in order).
struct Piece {
    Point start;
    std::vector<std::pair<PathVerb, std::array<Point, 3>>> parts;

    void line(Point p) { parts.push_back({PathVerb::line, {p, p, p}}); }
    void cubic(Point c1, Point c2, Point p) { parts.push_back({PathVerb::cubic, {c1, c2, p}}); }
    [[nodiscard]] Point end() const { return parts.empty() ? start : parts.back().second[2]; }

    // Twice the signed area of the polygon through every point, control points included: its sign
    // is the piece's turn for the small, nearly convex pieces made here.
    [[nodiscard]] double turn() const {
        double sum = 0;
        Point previous = start;
        const auto add = [&](Point p) {
            sum += cross(previous, p);
            previous = p;
        };
        for (const auto& [verb, points] : parts) {
            if (verb == PathVerb::cubic) {
                add(points[0]);
                add(points[1]);
            }
            add(points[2]);
        }
        add(start);
        return sum;
    }
};

class Builder {
public:
    Builder(const StrokeStyle& style, double tolerance)
        : style_(style), half_(style.width / 2), tolerance_(tolerance) {}

    Path path;

    // Adds `piece` turned the way of the band pieces (negative `turn`).
    void add(Piece piece) {
        for (const auto& [verb, points] : piece.parts)
            for (const Point& p : points)
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    return;
        if (piece.turn() > 0)
            piece = reversed(piece);
        path.moveTo(piece.start);
        for (const auto& [verb, points] : piece.parts) {
            if (verb == PathVerb::cubic)
                path.curveTo(points[0], points[1], points[2]);
            else
                path.lineTo(points[2]);
        }
        path.close();
    }

    void lineBand(Point a, Point b) {
        const Point n = leftNormal(unit(b - a)) * half_;
        Piece piece{a + n, {}};
        piece.line(b + n);
        piece.line(b - n);
        piece.line(a - n);
        add(std::move(piece));
    }

    void curveBand(const Cubic& c, int depth) {
        if (const std::optional<Piece> piece = gentleBand(c)) {
            add(*piece);
            return;
        }
        if (depth < maxDepth) {
            const auto [first, second] = c.halves();
            curveBand(first, depth + 1);
            curveBand(second, depth + 1);
            return;
        }
        flattened(c);
    }

    // The join at `p` from direction `in` to direction `out` (unit vectors).
    void join(Point p, Point in, Point out, LineJoin kind) {
        const double c = cross(in, out), d = dot(in, out);
        if (std::abs(c) < 1e-12 && d > 0)
            return;
        // The outside of the turn: a left turn has its outside on the right.
        const double side = c > 0 ? -1 : 1;
        const Point n1 = leftNormal(in) * side, n2 = leftNormal(out) * side;
        const Point a = p + n1 * half_, b = p + n2 * half_;
        Piece piece{p, {}};
        piece.line(a);
        switch (kind) {
        case LineJoin::round:
            arc(piece, p, n1, n2);
            break;
        case LineJoin::miter:
            if (d > -1 && style_.miterLimit * std::sqrt((1 + d) / 2) >= 1)
                piece.line(p + (n1 + n2) * (half_ / (1 + d)));
            piece.line(b);
            break;
        case LineJoin::bevel:
            piece.line(b);
            break;
        }
        if (kind != LineJoin::round && std::abs(c) < 1e-12)
            return; // a reversal: miters and bevels add nothing
        add(std::move(piece));
    }

    // The cap at `p`, where the band arrives in direction `d` (unit), reaching beyond it.
    void cap(Point p, Point d) {
        const Point n = leftNormal(d) * half_;
        switch (style_.cap) {
        case LineCap::butt:
            return;
        case LineCap::square: {
            const Point ahead = d * half_;
            Piece piece{p + n, {}};
            piece.line(p + n + ahead);
            piece.line(p - n + ahead);
            piece.line(p - n);
            add(std::move(piece));
            return;
        }
        case LineCap::round: {
            Piece piece{p + n, {}};
            arc(piece, p, leftNormal(d), leftNormal(d) * -1);
            add(std::move(piece));
            return;
        }
        }
    }

    // A dot: the caps of a zero-length piece pointing along +x.
    void spot(Point p) {
        if (style_.cap == LineCap::butt)
            return;
        cap(p, {1, 0});
        cap(p, {-1, 0});
    }

private:
    static Piece reversed(const Piece& piece) {
        Piece out{piece.end(), {}};
        Point from = piece.start;
        std::vector<std::pair<PathVerb, std::array<Point, 3>>> forward;
        // Each part reversed runs from its end back to where it began.
        for (const auto& [verb, points] : piece.parts) {
            forward.push_back({verb,
                               {from, verb == PathVerb::cubic ? points[0] : from,
                                verb == PathVerb::cubic ? points[1] : from}});
            from = points[2];
        }
        for (auto it = forward.rbegin(); it != forward.rend(); ++it) {
            const auto& [verb, back] = *it;
            if (verb == PathVerb::cubic)
                out.cubic(back[2], back[1], back[0]);
            else
                out.line(back[0]);
        }
        return out;
    }

    // Appends the circular arc about `centre` at half the width from the unit direction `from` to
    // `to`, the short way round, as cubics of at most a quarter turn each. Between opposite
    // directions it turns clockwise: from the left normal of a direction of travel through that
    // direction, which is the way round the outside of a reversal and the front of a cap.
    void arc(Piece& piece, Point centre, Point from, Point to) const {
        double sweep = std::atan2(cross(from, to), dot(from, to));
        if (std::abs(std::abs(sweep) - pi) < 1e-9)
            sweep = -pi;
        const int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (pi / 2) - 1e-9)));
        const double step = sweep / n;
        const double k = 4.0 / 3.0 * std::tan(step / 4) * half_;
        Point u = from;
        for (int i = 0; i < n; ++i) {
            const double angle = step * (i + 1);
            const double co = std::cos(angle), si = std::sin(angle);
            const Point v{from.x * co - from.y * si, from.x * si + from.y * co};
            const Point p0 = centre + u * half_, p3 = centre + v * half_;
            // Tangents of a counter-clockwise turn in these coordinates: the direction turned by +90°.
            const Point t0{-u.y, u.x}, t1{-v.y, v.x};
            piece.cubic(p0 + t0 * k, p3 - t1 * k, p3);
            u = v;
        }
    }

    // The band piece of a stretch whose two offsets fit one cubic each, or nothing.
    std::optional<Piece> gentleBand(const Cubic& c) const {
        constexpr double samples[] = {0, 0.25, 0.5, 0.75, 1};
        for (double t : samples)
            if (std::abs(c.curvature(t)) * half_ >= gentle)
                return std::nullopt;
        const std::optional<Cubic> left = offset(c, half_), right = offset(c, -half_);
        if (!left || !right)
            return std::nullopt;
        Piece piece{left->p0, {}};
        piece.cubic(left->p1, left->p2, left->p3);
        piece.line(right->p3);
        piece.cubic(right->p2, right->p1, right->p0);
        return piece;
    }

    // The offset of `c` by `d` along its left normal as one cubic: the end points moved, the
    // handles kept in direction and scaled by how the offset's speed differs (1 − d × curvature);
    // nothing when it strays more than the tolerance from the true offset.
    std::optional<Cubic> offset(const Cubic& c, double d) const {
        const Point t0 = c.direction(0), t1 = c.direction(1);
        const Point q0 = c.p0 + leftNormal(t0) * d, q3 = c.p3 + leftNormal(t1) * d;
        const double s0 = 1 - d * c.curvature(0), s1 = 1 - d * c.curvature(1);
        const Cubic q{q0, q0 + (c.p1 - c.p0) * s0, q3 - (c.p3 - c.p2) * s1, q3};
        constexpr double samples[] = {0.2, 0.4, 0.5, 0.6, 0.8};
        for (double t : samples) {
            const Point truth = c.at(t) + leftNormal(c.direction(t)) * d;
            if (q.at(t).distance(truth) > tolerance_)
                return std::nullopt;
        }
        return q;
    }

    // A stretch too sharp for offset curves: chords within the tolerance with a disc at every
    // point between them. Where the curve bends more sharply than half the width, a chord can be
    // shorter than the width, and the discs cover what the chords' bands leave open on the inside.
    void flattened(const Cubic& c) {
        const std::array<Point, 4> points{c.p0, c.p1, c.p2, c.p3};
        const int n = Path::flattenSegmentCount({points.data(), points.size()}, tolerance_);
        Point previous = c.p0;
        disc(previous);
        for (int i = 1; i <= n; ++i) {
            const Point p = i == n ? c.p3 : c.at(static_cast<double>(i) / n);
            if (p == previous)
                continue;
            lineBand(previous, p);
            disc(p);
            previous = p;
        }
    }

    void disc(Point centre) {
        Piece piece{centre + Point{half_, 0}, {}};
        arc(piece, centre, {1, 0}, {-1, 0});
        arc(piece, centre, {-1, 0}, {1, 0});
        add(std::move(piece));
    }

    const StrokeStyle& style_;
    double half_;
    double tolerance_;
};

Cubic cubicOf(const PathSegment& s) {
    switch (s.verb) {
    case PathVerb::quad:
        return {s.points[0], s.points[0] + (s.points[1] - s.points[0]) * (2.0 / 3),
                s.points[2] + (s.points[1] - s.points[2]) * (2.0 / 3), s.points[2]};
    case PathVerb::cubic:
        return {s.points[0], s.points[1], s.points[2], s.points[3]};
    default:
        return {s.points[0], s.points[0], s.end(), s.end()};
    }
}

} // namespace

Path strokeOutlineWithCurves(const Path& path, const StrokeStyle& style, double tolerance) {
    if (!(style.width > 0) || !std::isfinite(style.width) || !(tolerance > 0))
        return {};
    Builder builder(style, tolerance);
    for (Subpath& sub : subpathsOf(path)) {
        std::erase_if(sub.segments, [](const PathSegment& s) { return s.isDegenerate(); });
        if (sub.segments.empty()) {
            if (sub.draws)
                builder.spot(sub.start);
            continue;
        }
        for (std::size_t i = 0; i < sub.segments.size(); ++i) {
            const PathSegment& segment = sub.segments[i];
            if (i > 0)
                builder.join(segment.points[0], unit(sub.segments[i - 1].endTangent()),
                             unit(segment.startTangent()), style.join);
            if (segment.verb == PathVerb::line)
                builder.lineBand(segment.points[0], segment.end());
            else
                builder.curveBand(cubicOf(segment), 0);
        }
        const Point startDirection = unit(sub.segments.front().startTangent());
        const Point endDirection = unit(sub.segments.back().endTangent());
        if (sub.closed) {
            builder.join(sub.start, endDirection, startDirection, style.join);
        } else {
            builder.cap(sub.segments.back().end(), endDirection);
            builder.cap(sub.start, startDirection * -1);
        }
    }
    return std::move(builder.path);
}

} // namespace pelto::Geometry
