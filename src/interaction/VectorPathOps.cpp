#include "interaction/VectorNetworkOps.h"
#include "interaction/VectorNetworkOps_p.h"

#include "core/model/BooleanOp.h"
#include "render/geometry/VectorNetworkPath.h"
#include "render/path/PathBoolean.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace pelto::VectorPathOps {

using namespace vectorops_detail;
using VectorOps::requireValid;

namespace {

/// The far end of `s` seen from `vertex` and the tangent `s` has there.
struct FarEnd {
    std::int64_t vertex = 0;
    Point tangent;
};

FarEnd farEnd(const VectorSegment& s, std::int64_t from) {
    return s.start == from ? FarEnd{s.end, s.tangentEnd} : FarEnd{s.start, s.tangentStart};
}

bool isDegenerate(const VectorSegment& s) {
    return s.start == s.end && s.isStraight();
}

/// `removeVertices` returning the map from old vertex index to new (-1 for a removed vertex).
std::vector<std::int64_t> removeVerticesMapped(VectorNetwork& network, const std::set<std::int64_t>& gone) {
    std::vector<std::int64_t> vertexMap(network.vertices.size(), -1);
    std::vector<VectorVertex> vertices;
    for (std::size_t v = 0; v < network.vertices.size(); ++v)
        if (!gone.contains(static_cast<std::int64_t>(v))) {
            vertexMap[v] = static_cast<std::int64_t>(vertices.size());
            vertices.push_back(network.vertices[v]);
        }
    const auto mapped = [&](std::int64_t v) {
        return v >= 0 && idx(v) < vertexMap.size() ? vertexMap[idx(v)] : std::int64_t{-1};
    };
    std::vector<std::int64_t> segmentMap(network.segments.size(), -1);
    std::vector<VectorSegment> segments;
    for (std::size_t i = 0; i < network.segments.size(); ++i) {
        VectorSegment s = network.segments[i];
        s.start = mapped(s.start);
        s.end = mapped(s.end);
        if (s.start < 0 || s.end < 0)
            continue;
        segmentMap[i] = static_cast<std::int64_t>(segments.size());
        segments.push_back(s);
    }
    network.vertices = std::move(vertices);
    network.segments = std::move(segments);
    renumberLoops(network, segmentMap);
    return vertexMap;
}

void takeOutOfLoops(VectorNetwork& network, std::int64_t segment) {
    for (VectorRegion& region : network.regions)
        for (SegmentLoop& loop : region.loops)
            std::erase(loop, segment);
}

} // namespace

int degree(const VectorNetwork& network, std::int64_t vertex) {
    int count = 0;
    for (const VectorSegment& s : network.segments)
        count += (s.start == vertex) + (s.end == vertex);
    return count;
}

std::vector<std::int64_t> attached(const VectorNetwork& network, std::int64_t vertex) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < network.segments.size(); ++i)
        if (network.segments[i].start == vertex || network.segments[i].end == vertex)
            out.push_back(static_cast<std::int64_t>(i));
    return out;
}

Point departure(const VectorNetwork& network, std::int64_t segment, std::int64_t vertex) {
    if (segment < 0 || idx(segment) >= network.segments.size() ||
        !validSegment(network, network.segments[idx(segment)]))
        throw VectorNetworkError("The vector network is damaged. Segment " + std::to_string(segment) +
                                 " does not join two of its vertices.");
    const VectorSegment& s = network.segments[idx(segment)];
    const Point a = network.vertices[idx(s.start)].position;
    const Point b = network.vertices[idx(s.end)].position;
    const bool fromStart = vertex == s.start;
    const Point origin = fromStart ? a : b;
    const std::array<Point, 3> candidates =
        fromStart ? std::array<Point, 3>{a + s.tangentStart, b + s.tangentEnd, b}
                  : std::array<Point, 3>{b + s.tangentEnd, a + s.tangentStart, a};
    Point target = candidates[2];
    for (int i = 0; i < 2; ++i)
        if (candidates[static_cast<std::size_t>(i)].distance(origin) > 1e-6) {
            target = candidates[static_cast<std::size_t>(i)];
            break;
        }
    const Point d = target - origin;
    const double length = d.length();
    return length <= 1e-9 ? Point{} : d * (1 / length);
}

void removeVertices(VectorNetwork& network, const std::set<std::int64_t>& vertices) {
    removeVerticesMapped(network, vertices);
}

VectorNetwork merge(const std::vector<VectorNetwork>& networks) {
    VectorNetwork out;
    for (const VectorNetwork& n : networks) {
        const auto vertexBase = static_cast<std::int64_t>(out.vertices.size());
        const auto segmentBase = static_cast<std::int64_t>(out.segments.size());
        out.vertices.insert(out.vertices.end(), n.vertices.begin(), n.vertices.end());
        for (VectorSegment s : n.segments) {
            s.start += vertexBase;
            s.end += vertexBase;
            out.segments.push_back(s);
        }
        for (VectorRegion region : n.regions) {
            for (SegmentLoop& loop : region.loops)
                for (std::int64_t& entry : loop)
                    entry += segmentBase;
            out.regions.push_back(std::move(region));
        }
    }
    return out;
}

void weld(VectorNetwork& network, std::int64_t keep, std::int64_t remove) {
    requireValid(network);
    for (VectorSegment& s : network.segments) {
        if (s.start == remove)
            s.start = keep;
        if (s.end == remove)
            s.end = keep;
    }
    std::set<std::int64_t> degenerate;
    for (std::size_t i = 0; i < network.segments.size(); ++i)
        if (isDegenerate(network.segments[i]))
            degenerate.insert(static_cast<std::int64_t>(i));
    if (!degenerate.empty())
        removeSegments(network, degenerate);
    else if (remove >= 0 && idx(remove) < network.vertices.size())
        removeVerticesMapped(network, {remove});
    network.regions.clear();
}

void join(VectorNetwork& network, std::int64_t i, std::int64_t j, bool smooth) {
    const auto count = static_cast<std::int64_t>(network.vertices.size());
    if (i == j || i < 0 || j < 0 || i >= count || j >= count)
        return;
    requireValid(network);
    const Point pi = network.vertices[idx(i)].position;
    const Point pj = network.vertices[idx(j)].position;
    const double d = pi.distance(pj);
    if (d < 0.01) {
        weld(network, i, j);
        return;
    }
    Point tangentI, tangentJ;
    if (smooth) {
        const auto handle = [&](std::int64_t v, Point toward) {
            const std::vector<std::int64_t> touching = attached(network, v);
            if (touching.empty())
                return (toward - network.vertices[idx(v)].position) * (1.0 / 3);
            return departure(network, touching.front(), v) * (-d / 3);
        };
        tangentI = handle(i, pj);
        tangentJ = handle(j, pi);
        network.vertices[idx(i)].mirroring = HandleMirroring::angle;
        network.vertices[idx(j)].mirroring = HandleMirroring::angle;
    }
    network.segments.emplace_back(i, j, tangentI, tangentJ);
    network.regions.clear();
}

void weldCoincidentEndpoints(VectorNetwork& network, double tolerance) {
    requireValid(network);
    for (int pass = 0; pass < VectorOps::maxPasses; ++pass) {
        std::vector<int> degrees(network.vertices.size(), 0);
        for (const VectorSegment& s : network.segments) {
            ++degrees[idx(s.start)];
            ++degrees[idx(s.end)];
        }
        std::vector<std::int64_t> ends;
        for (std::size_t v = 0; v < degrees.size(); ++v)
            if (degrees[v] <= 1)
                ends.push_back(static_cast<std::int64_t>(v));
        std::optional<std::pair<std::int64_t, std::int64_t>> pair;
        for (std::size_t a = 0; a < ends.size() && !pair; ++a)
            for (std::size_t b = a + 1; b < ends.size(); ++b)
                if (network.vertices[idx(ends[a])].position.distance(
                        network.vertices[idx(ends[b])].position) <= tolerance) {
                    pair = {ends[a], ends[b]};
                    break;
                }
        if (!pair)
            return;
        weld(network, pair->first, pair->second);
    }
}

std::set<std::int64_t> remap(const std::set<std::int64_t>& vertices, std::int64_t removed) {
    std::set<std::int64_t> out;
    for (const std::int64_t v : vertices)
        if (v != removed)
            out.insert(v > removed ? v - 1 : v);
    return out;
}

void heal(VectorNetwork& network, std::set<std::int64_t> vertices) {
    requireValid(network);
    for (int pass = 0; pass < VectorOps::maxPasses && !vertices.empty(); ++pass) {
        const std::int64_t c = *vertices.begin();
        vertices.erase(vertices.begin());
        std::vector<std::int64_t> vertexMap;
        const std::vector<std::int64_t> touching = attached(network, c);
        bool bridged = false;
        if (touching.size() == 2) {
            const std::int64_t s1 = touching[0];
            const std::int64_t s2 = touching[1];
            const FarEnd f1 = farEnd(network.segments[idx(s1)], c);
            const FarEnd f2 = farEnd(network.segments[idx(s2)], c);
            if (network.segments.size() > 2 || f1.vertex != f2.vertex) {
                network.segments[idx(s1)] = VectorSegment(f1.vertex, f2.vertex, f1.tangent, f2.tangent);
                takeOutOfLoops(network, s2);
                vertexMap = removeSegments(network, {s2});
                bridged = true;
            }
        }
        if (!bridged) {
            if (c < 0 || idx(c) >= network.vertices.size())
                continue;
            vertexMap = removeVerticesMapped(network, {c});
        }
        for (auto v = static_cast<std::int64_t>(vertexMap.size()) - 1; v >= 0; --v)
            if (vertexMap[idx(v)] < 0)
                vertices = remap(vertices, v);
    }
}

std::vector<VectorNetwork> components(const VectorNetwork& network) {
    const std::size_t n = network.vertices.size();
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto root = [&](std::size_t v) {
        while (parent[v] != v) {
            parent[v] = parent[parent[v]];
            v = parent[v];
        }
        return v;
    };
    for (const VectorSegment& s : network.segments) {
        if (!validSegment(network, s))
            continue;
        const std::size_t a = root(idx(s.start));
        const std::size_t b = root(idx(s.end));
        if (a != b)
            parent[a] = b;
    }
    std::vector<std::int64_t> groupOfRoot(n, -1);
    std::vector<std::int64_t> group(n, -1);
    std::int64_t groupCount = 0;
    for (std::size_t v = 0; v < n; ++v) {
        const std::size_t r = root(v);
        if (groupOfRoot[r] < 0)
            groupOfRoot[r] = groupCount++;
        group[v] = groupOfRoot[r];
    }
    if (groupCount < 2)
        return {network};
    std::vector<VectorNetwork> out;
    for (std::int64_t g = 0; g < groupCount; ++g) {
        VectorNetwork part;
        std::vector<std::int64_t> vertexMap(n, -1);
        for (std::size_t v = 0; v < n; ++v)
            if (group[v] == g) {
                vertexMap[v] = static_cast<std::int64_t>(part.vertices.size());
                part.vertices.push_back(network.vertices[v]);
            }
        std::vector<std::int64_t> segmentMap(network.segments.size(), -1);
        for (std::size_t i = 0; i < network.segments.size(); ++i) {
            VectorSegment s = network.segments[i];
            if (!validSegment(network, s) || group[idx(s.start)] != g || group[idx(s.end)] != g)
                continue;
            s.start = vertexMap[idx(s.start)];
            s.end = vertexMap[idx(s.end)];
            segmentMap[i] = static_cast<std::int64_t>(part.segments.size());
            part.segments.push_back(s);
        }
        if (part.segments.empty())
            continue;
        part.regions = network.regions;
        renumberLoops(part, segmentMap);
        out.push_back(std::move(part));
    }
    return out;
}

// ---- Simplification

namespace {

struct Merge {
    std::int64_t s1 = 0;
    std::int64_t s2 = 0;
    VectorSegment replacement;
    double deviation = 0;
};

Point unitOrZero(Point d) {
    const double length = d.length();
    return length <= 1e-9 ? Point{} : d * (1 / length);
}

double dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}

/// The merge that removes vertex `k`, when `k` is a candidate whose fit deviates at most `limit`;
/// `touching` are its segments.
std::optional<Merge> fitMerge(const VectorNetwork& network, std::int64_t k,
                              const std::vector<std::int64_t>& touching, double limit) {
    const VectorVertex& vertex = network.vertices[idx(k)];
    if (vertex.cornerRadius != 0 || touching.size() != 2)
        return std::nullopt;
    const std::int64_t s1 = touching[0], s2 = touching[1];
    const VectorSegment& a = network.segments[idx(s1)];
    const VectorSegment& b = network.segments[idx(s2)];
    const std::int64_t c = a.start == k ? a.end : a.start;
    const std::int64_t m = b.start == k ? b.end : b.start;
    if (c == k || m == k || c == m)
        return std::nullopt;
    const Point pc = network.vertices[idx(c)].position;
    const Point pk = vertex.position;
    const Point pm = network.vertices[idx(m)].position;
    const std::array<Point, 4> first{pc, pc + (a.start == k ? a.tangentEnd : a.tangentStart),
                                     pk + (a.start == k ? a.tangentStart : a.tangentEnd), pk};
    const std::array<Point, 4> second{pk, pk + (b.start == k ? b.tangentStart : b.tangentEnd),
                                      pm + (b.start == k ? b.tangentEnd : b.tangentStart), pm};
    std::array<Point, 33> samples;
    for (int j = 0; j <= 16; ++j)
        samples[static_cast<std::size_t>(j)] = bezier(first, j / 16.0);
    for (int j = 1; j <= 16; ++j)
        samples[static_cast<std::size_t>(16 + j)] = bezier(second, j / 16.0);
    const double chord = samples.front().distance(samples.back());
    if (chord <= 1e-6)
        return std::nullopt;

    Merge merge{s1, s2, VectorSegment(c, m), 0};
    if (!(a.isStraight() && b.isStraight())) {
        const auto direction = [](Point from, std::array<Point, 3> toward) {
            for (const Point p : toward)
                if (p != from)
                    return unitOrZero(p - from);
            return Point{};
        };
        Point u1 = direction(first[0], {first[1], first[2], first[3]});
        Point u2 = direction(second[3], {second[2], second[1], second[0]});
        std::array<double, 33> params{};
        double total = 0;
        for (std::size_t j = 1; j < samples.size(); ++j) {
            total += samples[j].distance(samples[j - 1]);
            params[j] = total;
        }
        total = std::max(total, 1e-9);
        for (double& u : params)
            u /= total;
        if (u1 == Point{})
            u1 = unitOrZero(samples.back() - samples.front());
        if (u2 == Point{})
            u2 = unitOrZero(samples.front() - samples.back());
        double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
        for (std::size_t j = 0; j < samples.size(); ++j) {
            const double u = params[j], v = 1 - u;
            const double b0 = v * v * v, b1 = 3 * u * v * v, b2 = 3 * u * u * v, b3 = u * u * u;
            const Point a1 = u1 * b1, a2 = u2 * b2;
            const Point r = samples[j] - (samples.front() * (b0 + b1) + samples.back() * (b2 + b3));
            c11 += dot(a1, a1);
            c12 += dot(a1, a2);
            c22 += dot(a2, a2);
            x1 += dot(a1, r);
            x2 += dot(a2, r);
        }
        const double det = c11 * c22 - c12 * c12;
        double h1 = chord / 3, h2 = chord / 3;
        if (std::abs(det) > 1e-12) {
            const double f1 = (c22 * x1 - c12 * x2) / det;
            const double f2 = (c11 * x2 - c12 * x1) / det;
            if (f1 > chord * 0.001 && f2 > chord * 0.001) {
                h1 = f1;
                h2 = f2;
            }
        }
        merge.replacement.tangentStart = u1 * h1;
        merge.replacement.tangentEnd = u2 * h2;
    }

    const std::array<Point, 4> fitted{pc, pc + merge.replacement.tangentStart,
                                      pm + merge.replacement.tangentEnd, pm};
    std::array<Point, 65> polyline;
    for (int i = 0; i <= 64; ++i)
        polyline[static_cast<std::size_t>(i)] = bezier(fitted, i / 64.0);
    double deviation = 0;
    std::array<Point, 64> pieces;
    std::array<double, 64> lengthsSquared;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i] = polyline[i + 1] - polyline[i];
        lengthsSquared[i] = dot(pieces[i], pieces[i]);
    }
    for (const Point sample : samples) {
        // Squared distances compared, one root per sample: the smallest root is the root of the smallest.
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Point toSample = sample - polyline[i];
            double t = 0;
            if (lengthsSquared[i] > 1e-12)
                t = std::clamp(dot(toSample, pieces[i]) / lengthsSquared[i], 0.0, 1.0);
            const Point off = toSample - pieces[i] * t;
            nearest = std::min(nearest, dot(off, off));
        }
        deviation = std::max(deviation, std::sqrt(nearest));
        if (deviation > limit)
            return std::nullopt; // no candidate: the rest of the samples cannot bring it back
    }
    merge.deviation = deviation;
    return merge;
}

} // namespace

VectorNetwork simplify(const VectorNetwork& input, double tolerance) {
    requireValid(input);
    VectorNetwork network = input;
    if (network.vertices.empty())
        return network;
    // A vertex's fit depends only on its two segments and their ends, so the deviations are kept
    // between passes and only the two vertices a merge touched are fitted again. A NaN marks a
    // vertex that is no candidate or does not fit within the tolerance.
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<std::int64_t>> touching(network.vertices.size());
    for (std::size_t i = 0; i < network.segments.size(); ++i) {
        const VectorSegment& s = network.segments[i];
        touching[idx(s.start)].push_back(static_cast<std::int64_t>(i));
        if (s.end != s.start)
            touching[idx(s.end)].push_back(static_cast<std::int64_t>(i));
    }
    const auto deviationOf = [&](std::int64_t k, const std::vector<std::int64_t>& segments) {
        const std::optional<Merge> merge = fitMerge(network, k, segments, tolerance);
        return merge ? merge->deviation : none;
    };
    bool isolated = false;
    for (const std::vector<std::int64_t>& segments : touching)
        isolated = isolated || segments.empty();
    std::vector<double> deviations(network.vertices.size(), none);
    for (std::size_t k = 0; k < network.vertices.size(); ++k)
        deviations[k] = deviationOf(static_cast<std::int64_t>(k), touching[k]);

    for (int pass = 0; pass < VectorOps::maxPasses && !network.vertices.empty(); ++pass) {
        std::optional<std::size_t> best;
        for (std::size_t k = 0; k < deviations.size(); ++k)
            if (!std::isnan(deviations[k]) && (!best || deviations[k] < deviations[*best]))
                best = k;
        if (!best)
            break;
        const auto k = static_cast<std::int64_t>(*best);
        const Merge merge = *fitMerge(network, k, attached(network, k), tolerance);
        const std::int64_t c = merge.replacement.start, m = merge.replacement.end;
        network.segments[idx(merge.s1)] = merge.replacement;
        takeOutOfLoops(network, merge.s2);
        std::int64_t newC = c, newM = m;
        if (isolated) {
            // The first removal also drops vertices that had no segment to begin with.
            const std::vector<std::int64_t> vertexMap = removeSegments(network, {merge.s2});
            std::vector<double> kept;
            kept.reserve(network.vertices.size());
            for (std::size_t v = 0; v < vertexMap.size(); ++v)
                if (vertexMap[v] >= 0)
                    kept.push_back(deviations[v]);
            deviations = std::move(kept);
            newC = vertexMap[idx(c)];
            newM = vertexMap[idx(m)];
            isolated = false;
        } else {
            // Only s2 and k go: the same removal and renumbering, done in place.
            network.segments.erase(network.segments.begin() + merge.s2);
            for (VectorRegion& region : network.regions)
                for (SegmentLoop& loop : region.loops)
                    for (std::int64_t& entry : loop)
                        entry -= entry > merge.s2;
            network.vertices.erase(network.vertices.begin() + k);
            for (VectorSegment& s : network.segments) {
                s.start -= s.start > k;
                s.end -= s.end > k;
            }
            deviations.erase(deviations.begin() + k);
            newC -= newC > k;
            newM -= newM > k;
        }
        for (const std::int64_t v : {newC, newM})
            deviations[idx(v)] = deviationOf(v, attached(network, v));
    }
    return network;
}

// ---- Paths

VectorNetwork network(const Path& path) {
    VectorNetwork out;
    std::optional<std::int64_t> start, current;
    const auto append = [&](Point p) {
        out.vertices.emplace_back(p);
        return static_cast<std::int64_t>(out.vertices.size()) - 1;
    };
    const auto at = [&](std::int64_t v) { return out.vertices[idx(v)].position; };
    for (const PathElement& e : path) {
        switch (e.verb) {
        case PathVerb::move:
            start = current = append(e.points[0]);
            break;
        case PathVerb::line:
            if (!current || e.points[0].distance(at(*current)) < 1e-9)
                break;
            {
                const std::int64_t v = append(e.points[0]);
                out.segments.emplace_back(*current, v);
                current = v;
            }
            break;
        case PathVerb::quad:
            if (current) {
                const Point p0 = at(*current);
                const std::int64_t v = append(e.points[1]);
                out.segments.emplace_back(*current, v, (e.points[0] - p0) * (2.0 / 3),
                                          (e.points[0] - e.points[1]) * (2.0 / 3));
                current = v;
            }
            break;
        case PathVerb::cubic:
            if (current) {
                const Point p0 = at(*current);
                const std::int64_t v = append(e.points[2]);
                out.segments.emplace_back(*current, v, e.points[0] - p0, e.points[1] - e.points[2]);
                current = v;
            }
            break;
        case PathVerb::close:
            if (!start || !current || *start == *current)
                break;
            if (at(*current).distance(at(*start)) < 1e-6) {
                for (VectorSegment& s : out.segments)
                    if (s.end == *current)
                        s.end = *start;
                out.vertices.pop_back();
            } else {
                out.segments.emplace_back(*current, *start);
            }
            current = start;
            break;
        }
    }
    std::vector<bool> used(out.vertices.size(), false);
    for (const VectorSegment& s : out.segments)
        used[idx(s.start)] = used[idx(s.end)] = true;
    std::set<std::int64_t> lone;
    for (std::size_t v = 0; v < used.size(); ++v)
        if (!used[v])
            lone.insert(static_cast<std::int64_t>(v));
    if (!lone.empty())
        removeVertices(out, lone);
    return out;
}

std::optional<VectorNetwork> offset(const VectorNetwork& input, double distance, LineJoin join) {
    if (distance == 0)
        return input;
    requireValid(input);
    const VectorPaths paths = Geometry::vectorPaths(input);
    const Rect box = paths.fill.bounds();
    if (!paths.fill.isEmpty() && !box.isNull() && box.width() > 0 && box.height() > 0) {
        const Path outline =
            Geometry::strokeOutline(paths.fill, StrokeStyle{std::abs(distance) * 2, LineCap::butt, join, 4});
        const Path result = Geometry::combine(paths.fill, paths.fillRule(), outline, FillRule::nonZero,
                                              distance > 0 ? BooleanOp::union_ : BooleanOp::subtract);
        VectorNetwork out = network(result);
        if (out.vertices.empty())
            return std::nullopt;
        return out;
    }
    if (distance < 0)
        return std::nullopt;
    const Path outline =
        Geometry::strokeOutline(paths.stroke, StrokeStyle{distance * 2, LineCap::round, join, 4});
    return network(Geometry::normalized(outline, FillRule::nonZero));
}

} // namespace pelto::VectorPathOps
