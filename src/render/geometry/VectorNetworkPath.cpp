#include "render/geometry/VectorNetworkPath.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pelto::Geometry {

namespace {

struct Step {
    std::size_t segment;
    bool backwards;
};

class NetworkReader {
public:
    explicit NetworkReader(const VectorNetwork& network) : network_(network) {}

    [[nodiscard]] bool usable(std::int64_t segment) const {
        if (segment < 0 || static_cast<std::size_t>(segment) >= network_.segments.size())
            return false;
        const VectorSegment& s = network_.segments[static_cast<std::size_t>(segment)];
        return validVertex(s.start) && validVertex(s.end);
    }
    [[nodiscard]] const VectorSegment& segment(std::size_t index) const { return network_.segments[index]; }
    [[nodiscard]] Point position(std::int64_t vertex) const {
        return network_.vertices[static_cast<std::size_t>(vertex)].position;
    }
    [[nodiscard]] std::int64_t from(const Step& step) const {
        const VectorSegment& s = segment(step.segment);
        return step.backwards ? s.end : s.start;
    }
    [[nodiscard]] std::int64_t to(const Step& step) const {
        const VectorSegment& s = segment(step.segment);
        return step.backwards ? s.start : s.end;
    }

    // The segment as an element from its first to its far vertex in the step's direction.
    void append(Path& path, const Step& step) const {
        const VectorSegment& s = segment(step.segment);
        const Point a = position(s.start), b = position(s.end);
        if (s.isStraight())
            path.lineTo(step.backwards ? a : b);
        else if (step.backwards)
            path.curveTo(b + s.tangentEnd, a + s.tangentStart, a);
        else
            path.curveTo(a + s.tangentStart, b + s.tangentEnd, b);
    }

    void appendChain(Path& path, std::int64_t start, const std::vector<Step>& chain, bool closed) const {
        path.moveTo(position(start));
        for (const Step& step : chain)
            append(path, step);
        if (closed)
            path.close();
    }

private:
    [[nodiscard]] bool validVertex(std::int64_t v) const {
        return v >= 0 && static_cast<std::size_t>(v) < network_.vertices.size();
    }

    const VectorNetwork& network_;
};

void addRegions(const VectorNetwork& network, const NetworkReader& reader, VectorPaths& out) {
    for (const VectorRegion& region : network.regions) {
        if (region.fills && region.fills->empty())
            continue;
        if (region.windingRule == WindingRule::evenOdd)
            out.evenOdd = true;
        for (const std::vector<std::int64_t>& loop : region.loops) {
            std::vector<Step> steps;
            for (std::int64_t index : loop)
                if (reader.usable(index))
                    steps.push_back({static_cast<std::size_t>(index), false});
            if (steps.empty())
                continue;
            if (steps.size() >= 2) {
                const VectorSegment& first = reader.segment(steps[0].segment);
                const VectorSegment& second = reader.segment(steps[1].segment);
                steps[0].backwards = first.end != second.start && first.end != second.end;
            }
            for (std::size_t i = 1; i < steps.size(); ++i)
                steps[i].backwards = reader.segment(steps[i].segment).start != reader.to(steps[i - 1]);
            out.fill.moveTo(reader.position(reader.from(steps[0])));
            // Loops whose segments do not meet simply continue from where the last element ended.
            for (const Step& step : steps)
                reader.append(out.fill, step);
            out.fill.close();
        }
    }
}

} // namespace

VectorPaths vectorPaths(const VectorNetwork& network) {
    const NetworkReader reader(network);
    std::vector<std::size_t> usable;
    for (std::size_t i = 0; i < network.segments.size(); ++i)
        if (reader.usable(static_cast<std::int64_t>(i)))
            usable.push_back(i);
    if (usable.empty())
        return {};

    VectorPaths out;
    addRegions(network, reader, out);
    const bool fillFromChains = network.regions.empty();

    std::vector<std::vector<std::size_t>> touching(network.vertices.size());
    for (std::size_t s : usable) {
        touching[static_cast<std::size_t>(network.segments[s].start)].push_back(s);
        touching[static_cast<std::size_t>(network.segments[s].end)].push_back(s);
    }
    auto degree = [&](std::int64_t v) { return touching[static_cast<std::size_t>(v)].size(); };
    std::vector<bool> visited(network.segments.size(), false);

    // Walks from `start` along `first`, then on through vertices of degree 2, and emits the chain.
    auto walk = [&](std::int64_t start, std::size_t first) {
        std::vector<Step> chain;
        std::int64_t current = start;
        std::optional<std::size_t> next = first;
        while (next) {
            const std::size_t s = *next;
            visited[s] = true;
            const VectorSegment& seg = network.segments[s];
            chain.push_back({s, current != seg.start});
            current = current == seg.start ? seg.end : seg.start;
            next.reset();
            if (degree(current) == 2) {
                for (std::size_t candidate : touching[static_cast<std::size_t>(current)]) {
                    if (!visited[candidate]) {
                        next = candidate;
                        break;
                    }
                }
            }
        }
        const bool closed = current == start;
        reader.appendChain(out.stroke, start, chain, closed);
        if (closed && fillFromChains)
            reader.appendChain(out.fill, start, chain, true);
    };

    // Chains between end points and junctions first, then the cycles left over.
    for (std::size_t v = 0; v < network.vertices.size(); ++v) {
        const std::size_t d = touching[v].size();
        if (d == 0 || d == 2)
            continue;
        for (std::size_t s : touching[v])
            if (!visited[s])
                walk(static_cast<std::int64_t>(v), s);
    }
    for (std::size_t s : usable)
        if (!visited[s])
            walk(network.segments[s].start, s);
    return out;
}

Path vectorFillPath(const VectorNetwork& network) {
    return vectorPaths(network).fill;
}

Path vectorStrokePath(const VectorNetwork& network) {
    return vectorPaths(network).stroke;
}

VectorNetwork network(const Path& path, FillRule rule) {
    VectorNetwork out;
    Point current{};
    std::optional<std::int64_t> first;
    std::int64_t last = 0;
    std::vector<std::int64_t> loop;
    std::vector<std::vector<std::int64_t>> loops;

    auto addVertex = [&](Point p) {
        out.vertices.emplace_back(p);
        return static_cast<std::int64_t>(out.vertices.size() - 1);
    };
    auto addSegment = [&](Point end, Point tangentStart, Point tangentEnd) {
        const std::int64_t v = addVertex(end);
        out.segments.emplace_back(last, v, tangentStart, tangentEnd);
        loop.push_back(static_cast<std::int64_t>(out.segments.size() - 1));
        last = v;
        current = end;
    };

    for (const PathElement& e : path) {
        switch (e.verb) {
        case PathVerb::move:
            // An unclosed subpath gets no loop.
            loop.clear();
            first = last = addVertex(e.points[0]);
            current = e.points[0];
            break;
        case PathVerb::line:
            if (e.points[0] != current)
                addSegment(e.points[0], {}, {});
            break;
        case PathVerb::quad: {
            const Point q = e.points[0], end = e.points[1];
            addSegment(end, (q - current) * (2.0 / 3.0), (q - end) * (2.0 / 3.0));
            break;
        }
        case PathVerb::cubic:
            addSegment(e.points[2], e.points[0] - current, e.points[1] - e.points[2]);
            break;
        case PathVerb::close: {
            if (!first)
                break;
            if (last != *first) {
                const Point firstPosition = out.vertices[static_cast<std::size_t>(*first)].position;
                if (!loop.empty() &&
                    out.vertices[static_cast<std::size_t>(last)].position.distance(firstPosition) <= 1e-6) {
                    // Ends (nearly) where it began: the last segment ends on the first vertex instead.
                    out.segments.back().end = *first;
                    out.vertices.pop_back();
                } else {
                    out.segments.emplace_back(last, *first);
                    loop.push_back(static_cast<std::int64_t>(out.segments.size() - 1));
                }
            }
            if (!loop.empty())
                loops.push_back(std::move(loop));
            loop.clear();
            last = *first;
            current = out.vertices[static_cast<std::size_t>(*first)].position;
            break;
        }
        }
    }
    if (!loops.empty())
        out.regions.emplace_back(std::move(loops),
                                 rule == FillRule::evenOdd ? WindingRule::evenOdd : WindingRule::nonZero);
    return out;
}

} // namespace pelto::Geometry
