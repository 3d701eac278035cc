#include "render/path/PathSegment_p.h"

#include <algorithm>

namespace pelto::Geometry {

bool PathSegment::isDegenerate() const {
    for (std::size_t i = 1; i < count(); ++i)
        if (points[i] != points[0])
            return false;
    return true;
}

Point PathSegment::startTangent() const {
    for (std::size_t i = 1; i < count(); ++i)
        if (points[i] != points[0])
            return points[i] - points[0];
    return {1, 0};
}

Point PathSegment::endTangent() const {
    const Point last = end();
    for (std::size_t i = count() - 1; i-- > 0;)
        if (points[i] != last)
            return last - points[i];
    return {1, 0};
}

Point PathSegment::at(double t) const {
    const double u = 1 - t;
    if (verb == PathVerb::quad)
        return points[0] * (u * u) + points[1] * (2 * u * t) + points[2] * (t * t);
    return points[0] * (u * u * u) + points[1] * (3 * u * u * t) + points[2] * (3 * u * t * t) +
           points[3] * (t * t * t);
}

std::vector<Subpath> subpathsOf(const Path& path) {
    std::vector<Subpath> out;
    Point current{};
    for (const PathElement& e : path) {
        switch (e.verb) {
        case PathVerb::move:
            out.emplace_back();
            out.back().start = current = e.points[0];
            break;
        case PathVerb::line:
        case PathVerb::quad:
        case PathVerb::cubic: {
            PathSegment s{e.verb, {}};
            s.points[0] = current;
            std::copy(e.points.begin(), e.points.end(), s.points.begin() + 1);
            out.back().segments.push_back(s);
            out.back().draws = true;
            current = e.end();
            break;
        }
        case PathVerb::close: {
            Subpath& sub = out.back();
            sub.draws = true;
            sub.closed = true;
            if (current != sub.start) {
                sub.segments.push_back({PathVerb::line, {current, sub.start}});
                sub.closingLine = true;
            }
            current = sub.start;
            break;
        }
        }
    }
    return out;
}

void appendSegment(Path& path, const PathSegment& segment) {
    switch (segment.verb) {
    case PathVerb::line:
        path.lineTo(segment.points[1]);
        break;
    case PathVerb::quad:
        path.quadTo(segment.points[1], segment.points[2]);
        break;
    case PathVerb::cubic:
        path.curveTo(segment.points[1], segment.points[2], segment.points[3]);
        break;
    case PathVerb::move:
    case PathVerb::close:
        break;
    }
}

} // namespace pelto::Geometry
