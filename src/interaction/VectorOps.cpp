#include "interaction/VectorNetworkOps.h"
#include "interaction/VectorNetworkOps_p.h"

#include "render/geometry/VectorNetworkPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelto {

namespace vectorops_detail {

std::array<Point, 4> controlPoints(const VectorNetwork& network, const VectorSegment& s) {
    const Point p0 = network.vertices[idx(s.start)].position;
    const Point p3 = network.vertices[idx(s.end)].position;
    return {p0, p0 + s.tangentStart, p3 + s.tangentEnd, p3};
}

Point bezier(const std::array<Point, 4>& p, double t) {
    // De Casteljau rather than the Bernstein sum: coincident control points give exactly that point,
    // so a segment of zero length measures exactly 0.
    const auto lerp = [t](Point a, Point b) { return a + (b - a) * t; };
    const Point q0 = lerp(p[0], p[1]), q1 = lerp(p[1], p[2]), q2 = lerp(p[2], p[3]);
    return lerp(lerp(q0, q1), lerp(q1, q2));
}

bool validSegment(const VectorNetwork& network, const VectorSegment& s) {
    const auto n = static_cast<std::int64_t>(network.vertices.size());
    return s.start >= 0 && s.start < n && s.end >= 0 && s.end < n;
}

std::vector<std::int64_t> removeSegments(VectorNetwork& network, const std::set<std::int64_t>& gone) {
    const std::size_t segmentCount = network.segments.size();
    std::vector<std::int64_t> segmentMap(segmentCount, -1);
    std::vector<VectorSegment> kept;
    kept.reserve(segmentCount);
    for (std::size_t i = 0; i < segmentCount; ++i)
        if (!gone.contains(static_cast<std::int64_t>(i))) {
            segmentMap[i] = static_cast<std::int64_t>(kept.size());
            kept.push_back(network.segments[i]);
        }
    std::vector<bool> used(network.vertices.size(), false);
    for (const VectorSegment& s : kept)
        for (const std::int64_t v : {s.start, s.end})
            if (v >= 0 && idx(v) < used.size())
                used[idx(v)] = true;
    std::vector<std::int64_t> vertexMap(network.vertices.size(), -1);
    std::vector<VectorVertex> vertices;
    for (std::size_t v = 0; v < network.vertices.size(); ++v)
        if (used[v]) {
            vertexMap[v] = static_cast<std::int64_t>(vertices.size());
            vertices.push_back(network.vertices[v]);
        }
    for (VectorSegment& s : kept) {
        s.start = vertexMap[idx(s.start)];
        s.end = vertexMap[idx(s.end)];
    }
    network.vertices = std::move(vertices);
    network.segments = std::move(kept);
    renumberLoops(network, segmentMap);
    return vertexMap;
}

void renumberLoops(VectorNetwork& network, const std::vector<std::int64_t>& segmentMap) {
    std::vector<VectorRegion> regions;
    for (VectorRegion& region : network.regions) {
        std::vector<SegmentLoop> loops;
        for (const SegmentLoop& loop : region.loops) {
            SegmentLoop renumbered;
            renumbered.reserve(loop.size());
            bool whole = true;
            for (const std::int64_t entry : loop) {
                if (entry < 0 || idx(entry) >= segmentMap.size() || segmentMap[idx(entry)] < 0) {
                    whole = false;
                    break;
                }
                renumbered.push_back(segmentMap[idx(entry)]);
            }
            if (whole)
                loops.push_back(std::move(renumbered));
        }
        if (!loops.empty()) {
            region.loops = std::move(loops);
            regions.push_back(std::move(region));
        }
    }
    network.regions = std::move(regions);
}

} // namespace vectorops_detail

namespace VectorOps {

using namespace vectorops_detail;

std::optional<std::string> invalidReference(const VectorNetwork& network) {
    const auto vertexCount = static_cast<std::int64_t>(network.vertices.size());
    const auto segmentCount = static_cast<std::int64_t>(network.segments.size());
    for (std::size_t i = 0; i < network.segments.size(); ++i) {
        const VectorSegment& s = network.segments[i];
        for (const auto& [end, word] : {std::pair{s.start, "starts"}, std::pair{s.end, "ends"}})
            if (end < 0 || end >= vertexCount)
                return "Segment " + std::to_string(i) + " " + word + " at vertex " + std::to_string(end) +
                       ", but the network has " + std::to_string(vertexCount) + " vertices.";
    }
    for (std::size_t r = 0; r < network.regions.size(); ++r)
        for (const SegmentLoop& loop : network.regions[r].loops)
            for (const std::int64_t entry : loop)
                if (entry < 0 || entry >= segmentCount)
                    return "A loop of region " + std::to_string(r) + " names segment " +
                           std::to_string(entry) + ", but the network has " + std::to_string(segmentCount) +
                           " segments.";
    return std::nullopt;
}

void requireValid(const VectorNetwork& network) {
    if (std::optional<std::string> problem = invalidReference(network))
        throw VectorNetworkError("The vector network is damaged. " + *problem);
}

Point pointOnSegment(const VectorNetwork& network, std::int64_t segment, double t) {
    return bezier(controlPoints(network, network.segments[idx(segment)]), t);
}

std::optional<SegmentHit> nearestSegment(const VectorNetwork& network, Point q, double tolerance) {
    if (network.segments.empty())
        return std::nullopt;
    double threshold = tolerance;
    std::optional<SegmentHit> best;
    for (std::size_t i = 0; i < network.segments.size(); ++i) {
        const VectorSegment& s = network.segments[i];
        if (!validSegment(network, s))
            continue;
        const std::array<Point, 4> p = controlPoints(network, s);
        double bestT = 0;
        double bestD = std::numeric_limits<double>::infinity();
        for (int j = 0; j <= 48; ++j) {
            const double t = j / 48.0;
            const double d = bezier(p, t).distance(q);
            if (d < bestD) {
                bestD = d;
                bestT = t;
            }
        }
        double lo = std::max(bestT - 1.0 / 48, 0.0);
        double hi = std::min(bestT + 1.0 / 48, 1.0);
        for (int k = 0; k < 20; ++k) {
            const double m1 = lo + (hi - lo) / 3;
            const double m2 = hi - (hi - lo) / 3;
            if (bezier(p, m1).distance(q) < bezier(p, m2).distance(q))
                hi = m2;
            else
                lo = m1;
        }
        const double t = (lo + hi) / 2;
        const Point at = bezier(p, t);
        const double d = at.distance(q);
        if (d <= threshold) {
            best = SegmentHit{static_cast<std::int64_t>(i), t, at};
            threshold = d;
        }
    }
    return best;
}

std::int64_t split(VectorNetwork& network, std::int64_t segment, double t) {
    requireValid(network);
    if (segment < 0 || idx(segment) >= network.segments.size())
        throw VectorNetworkError("There is no segment " + std::to_string(segment) + " to split.");
    const VectorSegment old = network.segments[idx(segment)];
    const std::array<Point, 4> p = controlPoints(network, old);
    const Point q0 = p[0] + (p[1] - p[0]) * t;
    const Point q1 = p[1] + (p[2] - p[1]) * t;
    const Point q2 = p[2] + (p[3] - p[2]) * t;
    const Point r0 = q0 + (q1 - q0) * t;
    const Point r1 = q1 + (q2 - q1) * t;
    const Point s = r0 + (r1 - r0) * t;
    const bool curved = !old.isStraight();

    const auto k = static_cast<std::int64_t>(network.vertices.size());
    VectorVertex vertex(s);
    vertex.mirroring = curved ? HandleMirroring::angle : HandleMirroring::none;
    network.vertices.push_back(vertex);

    const auto c = static_cast<std::int64_t>(network.segments.size());
    VectorSegment& first = network.segments[idx(segment)];
    first.end = k;
    first.tangentStart = curved ? q0 - p[0] : Point{};
    first.tangentEnd = curved ? r0 - s : Point{};
    network.segments.emplace_back(k, old.end, curved ? r1 - s : Point{}, curved ? q2 - p[3] : Point{});

    for (VectorRegion& region : network.regions)
        for (SegmentLoop& loop : region.loops) {
            const auto at = std::find(loop.begin(), loop.end(), segment);
            if (at == loop.end())
                continue;
            bool forwards = loop.size() == 1;
            if (!forwards) {
                const std::int64_t previous = at == loop.begin() ? loop.back() : *(at - 1);
                if (previous >= 0 && idx(previous) < network.segments.size()) {
                    const VectorSegment& before = network.segments[idx(previous)];
                    forwards = before.start == old.start || before.end == old.start;
                }
            }
            loop.insert(forwards ? at + 1 : at, c);
        }
    return k;
}

void toggleSmooth(VectorNetwork& network, std::int64_t v) {
    requireValid(network);
    if (v < 0 || idx(v) >= network.vertices.size())
        return;
    std::vector<std::size_t> touching;
    for (std::size_t i = 0; i < network.segments.size(); ++i)
        if (network.segments[i].start == v || network.segments[i].end == v)
            touching.push_back(i);
    const auto tangentAt = [&](std::size_t i) -> Point& {
        VectorSegment& s = network.segments[i];
        return s.start == v ? s.tangentStart : s.tangentEnd;
    };
    const bool smooth =
        std::any_of(touching.begin(), touching.end(), [&](std::size_t i) { return tangentAt(i) != Point{}; });
    VectorVertex& vertex = network.vertices[idx(v)];
    if (smooth) {
        for (const std::size_t i : touching) {
            VectorSegment& s = network.segments[i];
            if (s.start == v)
                s.tangentStart = {};
            if (s.end == v)
                s.tangentEnd = {};
        }
        vertex.mirroring = HandleMirroring::none;
        return;
    }
    if (touching.empty())
        return;
    const Point at = vertex.position;
    std::vector<Point> neighbours;
    for (const std::size_t i : touching) {
        const VectorSegment& s = network.segments[i];
        neighbours.push_back(network.vertices[idx(s.start == v ? s.end : s.start)].position);
    }
    const Point d = neighbours.size() == 1 ? at - neighbours[0] : neighbours[1] - neighbours[0];
    const double length = d.length();
    if (length <= 1e-9)
        return;
    const Point u = d * (1 / length);
    for (std::size_t n = 0; n < touching.size(); ++n) {
        const Point toNeighbour = neighbours[n] - at;
        const double sign = u.x * toNeighbour.x + u.y * toNeighbour.y >= 0 ? 1 : -1;
        tangentAt(touching[n]) = u * (toNeighbour.length() / 3 * sign);
    }
    vertex.mirroring = HandleMirroring::angle;
}

std::vector<SegmentLoop> closedLoops(const VectorNetwork& network) {
    std::vector<std::vector<std::int64_t>> at(network.vertices.size());
    for (std::size_t i = 0; i < network.segments.size(); ++i) {
        const VectorSegment& s = network.segments[i];
        if (!validSegment(network, s))
            continue;
        at[idx(s.start)].push_back(static_cast<std::int64_t>(i));
        at[idx(s.end)].push_back(static_cast<std::int64_t>(i));
    }
    std::vector<bool> visited(network.segments.size(), false);
    std::vector<SegmentLoop> loops;
    for (std::size_t j = 0; j < network.segments.size(); ++j) {
        if (visited[j] || !validSegment(network, network.segments[j]))
            continue;
        const std::int64_t first = network.segments[j].start;
        std::int64_t v = first;
        auto s = static_cast<std::int64_t>(j);
        SegmentLoop loop;
        for (;;) {
            visited[idx(s)] = true;
            loop.push_back(s);
            const VectorSegment& seg = network.segments[idx(s)];
            v = v == seg.start ? seg.end : seg.start;
            if (v == first) {
                loops.push_back(std::move(loop));
                break;
            }
            const std::vector<std::int64_t>& here = at[idx(v)];
            if (here.size() != 2)
                break;
            if (!visited[idx(here[0])])
                s = here[0];
            else if (!visited[idx(here[1])])
                s = here[1];
            else
                break;
        }
    }
    return loops;
}

Path loopPath(const VectorNetwork& network, const SegmentLoop& loop) {
    VectorNetwork single;
    single.vertices = network.vertices;
    single.segments = network.segments;
    single.regions = {VectorRegion({loop}, WindingRule::nonZero)};
    return Geometry::vectorFillPath(single);
}

namespace {

bool sameSegments(SegmentLoop a, SegmentLoop b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return a == b;
}

} // namespace

bool togglePaint(VectorNetwork& network, Point point, bool layerHasFills) {
    const std::vector<SegmentLoop> loops = closedLoops(network);
    if (loops.empty())
        return false;
    std::optional<std::size_t> chosen;
    double chosenArea = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const Path path = loopPath(network, loops[i]);
        if (!path.contains(point, FillRule::evenOdd))
            continue;
        const Rect box = path.bounds();
        const double area = box.width() * box.height();
        if (!chosen || area < chosenArea) {
            chosen = i;
            chosenArea = area;
        }
    }
    if (!chosen)
        return false;
    if (network.regions.empty())
        for (const SegmentLoop& loop : loops) {
            VectorRegion region({loop}, WindingRule::nonZero);
            // Without fills of its own the layer shows no loop yet: the implicit regions start
            // unfilled, so the click fills the clicked loop (and the caller gives the layer a fill).
            if (!layerHasFills)
                region.fills = std::vector<Paint>{};
            network.regions.push_back(std::move(region));
        }
    for (VectorRegion& region : network.regions)
        for (const SegmentLoop& loop : region.loops)
            if (sameSegments(loop, loops[*chosen])) {
                if (region.fills && region.fills->empty())
                    region.fills.reset();
                else
                    region.fills = std::vector<Paint>{};
                return true;
            }
    network.regions.push_back(VectorRegion({loops[*chosen]}, WindingRule::nonZero));
    return true;
}

void cut(VectorNetwork& network, std::int64_t segment, double t) {
    const std::int64_t v = split(network, segment, t);
    VectorVertex copy = network.vertices[idx(v)];
    copy.mirroring = HandleMirroring::none;
    const auto copyIndex = static_cast<std::int64_t>(network.vertices.size());
    network.vertices.push_back(copy);
    const auto last = static_cast<std::int64_t>(network.segments.size()) - 1;
    network.segments.back().start = copyIndex;
    std::vector<VectorRegion> regions;
    for (VectorRegion& region : network.regions) {
        std::erase_if(region.loops, [&](const SegmentLoop& loop) {
            return std::find(loop.begin(), loop.end(), segment) != loop.end() ||
                   std::find(loop.begin(), loop.end(), last) != loop.end();
        });
        if (!region.loops.empty())
            regions.push_back(std::move(region));
    }
    network.regions = std::move(regions);
}

bool erase(VectorNetwork& network, const std::vector<Point>& points, double radius) {
    if (points.empty())
        return false;
    std::set<std::int64_t> hit;
    for (std::size_t i = 0; i < network.segments.size(); ++i) {
        const VectorSegment& s = network.segments[i];
        if (!validSegment(network, s))
            continue;
        const std::array<Point, 4> p = controlPoints(network, s);
        bool touched = false;
        for (int j = 0; j <= 24 && !touched; ++j) {
            const Point sample = bezier(p, j / 24.0);
            touched = std::any_of(points.begin(), points.end(),
                                  [&](Point q) { return sample.distance(q) <= radius; });
        }
        if (touched)
            hit.insert(static_cast<std::int64_t>(i));
    }
    if (hit.empty())
        return false;
    // Removing segments leaves the invalid ones in place, whose ends the renumbering cannot follow.
    requireValid(network);
    remove(network, hit);
    return true;
}

void remove(VectorNetwork& network, const std::set<std::int64_t>& segments) {
    requireValid(network);
    removeSegments(network, segments);
}

namespace {

double segmentLength(const std::array<Point, 4>& p, int upTo) {
    double length = 0;
    Point previous = p[0];
    for (int j = 1; j <= upTo; ++j) {
        const Point next = bezier(p, j / 24.0);
        length += next.distance(previous);
        previous = next;
    }
    return length;
}

} // namespace

double strokePosition(const VectorNetwork& network, std::int64_t segment, double t) {
    double total = 0;
    double covered = 0;
    for (std::size_t i = 0; i < network.segments.size(); ++i) {
        const VectorSegment& s = network.segments[i];
        if (!validSegment(network, s))
            continue;
        const std::array<Point, 4> p = controlPoints(network, s);
        const double length = segmentLength(p, 24);
        total += length;
        if (static_cast<std::int64_t>(i) < segment) {
            covered += length;
        } else if (static_cast<std::int64_t>(i) == segment && t > 0) {
            int last = 0;
            for (int j = 1; j <= 24; ++j)
                if (j / 24.0 <= t + 1e-9)
                    last = j;
            covered += segmentLength(p, last);
        }
    }
    if (total <= 0)
        return 0;
    return std::clamp(covered / total, 0.0, 1.0);
}

Point normal(const VectorNetwork& network, std::int64_t segment, double t) {
    if (segment < 0 || idx(segment) >= network.segments.size() ||
        !validSegment(network, network.segments[idx(segment)]))
        throw VectorNetworkError("There is no valid segment " + std::to_string(segment) + " to measure.");
    const std::array<Point, 4> p = controlPoints(network, network.segments[idx(segment)]);
    const Point d = bezier(p, std::min(t + 0.01, 1.0)) - bezier(p, std::max(t - 0.01, 0.0));
    const double length = std::max(d.length(), 1e-9);
    return {-d.y / length, d.x / length};
}

} // namespace VectorOps

} // namespace pelto
