#include "render/path/PathClip.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace pelto {

namespace {

// One edge of a subpath ending at `to`: a line, or a cubic with two controls.
struct Edge {
    Point to;
    bool cubic = false;
    Point c1, c2;
};

struct Box {
    double x0, y0, x1, y1;
};

Box hullOf(const std::array<Point, 4>& p) {
    Box b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const Point& q : p) {
        b.x0 = std::min(b.x0, q.x);
        b.x1 = std::max(b.x1, q.x);
        b.y0 = std::min(b.y0, q.y);
        b.y1 = std::max(b.y1, q.y);
    }
    return b;
}

bool overlaps(const Box& a, const Box& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool inside(const Box& inner, const Box& outer) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

Point mid(Point a, Point b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Appends the cubic p as edges: kept whole when it lies in `keep`, as its chord when it stays clear
// of `near` (the region between a curve and its chord lies in its hull, so nothing there changes),
// else halved. Each level halves the hull, so a curve of any size ends in a few dozen levels.
void refineCubic(const std::array<Point, 4>& p, const Box& near, const Box& keep, int depth,
                 std::vector<Edge>& out) {
    const Box hull = hullOf(p);
    if (!overlaps(hull, near) || depth >= 80) {
        out.push_back({p[3], false, {}, {}});
        return;
    }
    if (inside(hull, keep)) {
        out.push_back({p[3], true, p[1], p[2]});
        return;
    }
    const Point ab = mid(p[0], p[1]), bc = mid(p[1], p[2]), cd = mid(p[2], p[3]);
    const Point abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
    refineCubic({p[0], ab, abc, m}, near, keep, depth + 1, out);
    refineCubic({m, bcd, cd, p[3]}, near, keep, depth + 1, out);
}

// One side of the box as a half-plane: `axis` 0 for x, 1 for y; `limit` the bound; `upper` whether
// the inside lies below the limit.
struct Side {
    int axis;
    double limit;
    bool upper;

    [[nodiscard]] double value(Point p) const { return axis == 0 ? p.x : p.y; }
    [[nodiscard]] bool in(Point p) const { return upper ? value(p) <= limit : value(p) >= limit; }
    [[nodiscard]] Point cut(Point a, Point b) const {
        const double t = (limit - value(a)) / (value(b) - value(a));
        Point p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        (axis == 0 ? p.x : p.y) = limit; // exactly on the side, whatever the rounding
        return p;
    }
};

// Sutherland-Hodgman against one side, over a subpath given as its start and its edges. Cubic edges
// lie inside the whole box, so only lines are cut. A closed subpath is cut as a polygon; an open one
// as a chain, its pieces joined by lines on the side.
void clipSide(Point& start, std::vector<Edge>& edges, bool closed, const Side& side, bool& empty) {
    std::vector<Edge> out;
    out.reserve(edges.size() + 4);
    std::optional<Point> first;
    const auto emit = [&](Edge e) {
        if (!first)
            first = e.to;
        else
            out.push_back(e);
    };
    // A closed subpath walks its closing line first, from its last point back to its start, so that
    // the first point kept is reached by a line and the closing line of the result is one too.
    std::vector<Edge> walk;
    walk.reserve(edges.size() + 1);
    Point s = start;
    if (closed) {
        s = edges.empty() ? start : edges.back().to;
        walk.push_back({start, false, {}, {}});
    } else if (side.in(start)) {
        emit({start, false, {}, {}});
    }
    walk.insert(walk.end(), edges.begin(), edges.end());
    for (const Edge& e : walk) {
        const bool sIn = side.in(s), eIn = side.in(e.to);
        if (sIn && eIn)
            emit(e);
        else if (sIn)
            emit({side.cut(s, e.to), false, {}, {}});
        else if (eIn) {
            emit({side.cut(s, e.to), false, {}, {}});
            emit({e.to, false, {}, {}});
        }
        s = e.to;
    }
    if (!first) {
        empty = true;
        return;
    }
    start = *first;
    if (closed && !out.empty() && out.back().to.x == start.x && out.back().to.y == start.y &&
        !out.back().cubic)
        out.pop_back(); // the closing edge comes back by itself
    edges = std::move(out);
}

} // namespace

Path clippedToBox(const Path& path, const Rect& visible, double margin, ClipUse use) {
    const Box keep{visible.minX() - margin, visible.minY() - margin, visible.maxX() + margin,
                   visible.maxY() + margin};
    const double half = margin / 2;
    const Box near{visible.minX() - half, visible.minY() - half, visible.maxX() + half,
                   visible.maxY() + half};
    const Side sides[] = {{0, keep.x0, false}, {0, keep.x1, true}, {1, keep.y0, false}, {1, keep.y1, true}};

    Path out;
    Point start{}, current{};
    std::vector<Edge> edges;
    bool open = false;
    const auto finish = [&](bool closed) {
        if (!open)
            return;
        open = false;
        bool empty = false;
        for (const Side& side : sides) {
            clipSide(start, edges, closed, side, empty);
            if (empty)
                break;
        }
        if (!empty) {
            out.moveTo(start);
            for (const Edge& e : edges) {
                if (e.cubic)
                    out.curveTo(e.c1, e.c2, e.to);
                else
                    out.lineTo(e.to);
            }
            if (closed)
                out.close();
        }
        edges.clear();
    };
    for (const PathElement& e : path) {
        if (e.verb != PathVerb::move && e.verb != PathVerb::close && !open) {
            start = current; // drawing on after a close starts a new subpath where the last began
            open = true;
        }
        switch (e.verb) {
        case PathVerb::move:
            finish(use == ClipUse::fill);
            start = current = e.points[0];
            open = true;
            break;
        case PathVerb::line:
            edges.push_back({e.points[0], false, {}, {}});
            current = e.points[0];
            break;
        case PathVerb::quad: {
            const Point q = e.points[0], end = e.points[1];
            refineCubic({current, current + (q - current) * (2.0 / 3.0), end + (q - end) * (2.0 / 3.0), end},
                        near, keep, 0, edges);
            current = end;
            break;
        }
        case PathVerb::cubic:
            refineCubic({current, e.points[0], e.points[1], e.points[2]}, near, keep, 0, edges);
            current = e.points[2];
            break;
        case PathVerb::close:
            finish(true);
            current = start;
            break;
        }
    }
    finish(use == ClipUse::fill);
    return out;
}

} // namespace pelto
