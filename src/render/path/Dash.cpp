#include "render/path/Stroker.h"

#include "render/path/PathSegment_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace pelto::Geometry {

namespace {

// Curves are measured by splitting them until each piece is flat to this (control polygon minus
// chord) or this deep; the length of a flat piece is then estimated to fourth order.
constexpr double flatness = 1e-5;
constexpr int maxSplitDepth = 12;

Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Splits a Bézier at `t` by de Casteljau: the first part goes to `left`, the second to `right`
// (either may be null).
void split(const PathSegment& s, double t, PathSegment* left, PathSegment* right) {
    std::array<Point, 4> p = s.points;
    std::array<Point, 4> l{}, r{};
    const std::size_t n = s.count();
    l[0] = p[0];
    r[n - 1] = p[n - 1];
    for (std::size_t level = 1; level < n; ++level) {
        for (std::size_t i = 0; i + level < n; ++i)
            p[i] = lerp(p[i], p[i + 1], t);
        l[level] = p[0];
        r[n - 1 - level] = p[n - 1 - level];
    }
    if (left)
        *left = {s.verb, l};
    if (right)
        *right = {s.verb, r};
}

// The piece of `s` between parameters `t0` and `t1` (t0 < t1).
PathSegment piece(const PathSegment& s, double t0, double t1) {
    PathSegment tail = s;
    if (t0 > 0)
        split(s, t0, nullptr, &tail);
    if (t1 >= 1)
        return tail;
    PathSegment out;
    split(tail, (t1 - t0) / (1 - t0), &out, nullptr);
    return out;
}

// Gravesen's estimate from the chord and the control polygon; exact for lines, and for a flat piece
// its error falls with the fourth power of the piece's size.
double estimatedLength(const PathSegment& s) {
    double polygon = 0;
    for (std::size_t i = 0; i + 1 < s.count(); ++i)
        polygon += s.points[i].distance(s.points[i + 1]);
    const double chord = s.points[0].distance(s.end());
    const double degree = static_cast<double>(s.count() - 1);
    return (2 * chord + (degree - 1) * polygon) / (degree + 1);
}

double flatnessOf(const PathSegment& s) {
    double polygon = 0;
    for (std::size_t i = 0; i + 1 < s.count(); ++i)
        polygon += s.points[i].distance(s.points[i + 1]);
    return polygon - s.points[0].distance(s.end());
}

// Arc length along one segment, and the parameter at a given length.
class SegmentLength {
public:
    explicit SegmentLength(const PathSegment& s) : segment_(s) {
        if (s.verb == PathVerb::line) {
            total_ = s.points[0].distance(s.points[1]);
            return;
        }
        subdivide(s, 0, 1, 0);
    }

    [[nodiscard]] double total() const { return total_; }

    // The parameter at which the arc from the start is `length` long (0 ≤ length ≤ total).
    [[nodiscard]] double parameterAt(double length) const {
        if (!(length > 0))
            return 0;
        if (!(length < total_))
            return 1;
        if (segment_.verb == PathVerb::line)
            return length / total_;
        // The flat piece holding the length, then bisection on the piece's own estimate.
        auto it = std::upper_bound(leaves_.begin(), leaves_.end(), length,
                                   [](double l, const Leaf& leaf) { return l < leaf.start; });
        const Leaf& leaf = *(it == leaves_.begin() ? it : it - 1);
        const double wanted = length - leaf.start;
        double lo = leaf.t0, hi = leaf.t1;
        for (int i = 0; i < 48 && hi - lo > 1e-14; ++i) {
            const double mid = 0.5 * (lo + hi);
            if (estimatedLength(piece(segment_, leaf.t0, mid)) < wanted)
                lo = mid;
            else
                hi = mid;
        }
        return 0.5 * (lo + hi);
    }

private:
    struct Leaf {
        double t0;
        double t1;
        double start;
    };

    void subdivide(const PathSegment& s, double t0, double t1, int depth) {
        // Written so that a NaN flatness ends the descent.
        if (depth >= maxSplitDepth || !(flatnessOf(s) > flatness)) {
            leaves_.push_back({t0, t1, total_});
            total_ += estimatedLength(s);
            return;
        }
        PathSegment left, right;
        split(s, 0.5, &left, &right);
        const double mid = 0.5 * (t0 + t1);
        subdivide(left, t0, mid, depth + 1);
        subdivide(right, mid, t1, depth + 1);
    }

    PathSegment segment_;
    double total_ = 0;
    std::vector<Leaf> leaves_;
};

// Where in the pattern a subpath starts: the interval and what is left of it.
struct PatternState {
    std::size_t index = 0;
    double remaining = 0;

    [[nodiscard]] bool on() const { return index % 2 == 0; }
};

class Dasher {
public:
    Dasher(std::vector<double> pattern, double phase) : pattern_(std::move(pattern)) {
        double total = 0;
        for (double l : pattern_)
            total += l;
        double offset = std::isfinite(phase) ? std::fmod(phase, total) : 0;
        if (offset < 0)
            offset += total;
        // An offset that lands on the end of an interval starts in the next one; offset 0 starts in
        // the first, so a leading zero-length dash still draws its dot.
        while (offset > 0 && offset >= pattern_[start_.index]) {
            offset -= pattern_[start_.index];
            start_.index = (start_.index + 1) % pattern_.size();
        }
        start_.remaining = pattern_[start_.index] - offset;
    }

    void dash(const Subpath& sub, std::span<const SegmentLength> lengths, double subpathLength, Path& out) {
        state_ = start_;
        if (subpathLength == 0) {
            // Only zero-length pieces: a dot when the pattern starts on.
            if (!sub.segments.empty() && state_.on()) {
                out.moveTo(sub.start);
                out.lineTo(sub.start);
            }
            return;
        }

        dashes_.clear();
        open_ = false;
        broken_ = false;
        const bool onAtStart = state_.on() && state_.remaining > 0;
        for (std::size_t i = 0; i < sub.segments.size(); ++i)
            walk(sub.segments[i], lengths[i]);

        if (sub.closed && onAtStart && !broken_) {
            // The pattern never turned off: the subpath stays whole, joined at its start.
            out.moveTo(sub.start);
            const std::size_t own = sub.segments.size() - (sub.closingLine ? 1 : 0);
            for (std::size_t i = 0; i < own; ++i)
                appendSegment(out, sub.segments[i]);
            out.close();
            return;
        }
        if (sub.closed && onAtStart && open_ && dashes_.size() > 1) {
            // The dash running over the end goes on into the first one, with a join between them.
            Path& last = dashes_.back();
            bool first = true;
            for (const PathElement& e : dashes_.front()) {
                if (!first) {
                    if (e.verb == PathVerb::line)
                        last.lineTo(e.points[0]);
                    else if (e.verb == PathVerb::quad)
                        last.quadTo(e.points[0], e.points[1]);
                    else if (e.verb == PathVerb::cubic)
                        last.curveTo(e.points[0], e.points[1], e.points[2]);
                }
                first = false;
            }
            dashes_.erase(dashes_.begin());
        }
        for (const Path& d : dashes_)
            out.addPath(d);
    }

    // How many dashes (and dots) a subpath of `length` makes at most.
    [[nodiscard]] double dashCountBound(double length) const {
        double total = 0;
        for (double l : pattern_)
            total += l;
        return (length / total + 1) * static_cast<double>((pattern_.size() + 1) / 2);
    }

private:
    void advance() {
        if (state_.on()) {
            open_ = false;
            broken_ = true;
        }
        state_.index = (state_.index + 1) % pattern_.size();
        state_.remaining = pattern_[state_.index];
    }

    Point pointAt(const PathSegment& s, const SegmentLength& length, double at) const {
        if (at <= 0)
            return s.points[0];
        if (at >= length.total())
            return s.end();
        if (s.verb == PathVerb::line)
            return lerp(s.points[0], s.points[1], at / length.total());
        PathSegment before;
        split(s, length.parameterAt(at), &before, nullptr);
        return before.end();
    }

    // Adds the part of `s` from arc length `from` to `to` to the open dash, opening one when needed.
    void draw(const PathSegment& s, const SegmentLength& length, double from, double to) {
        if (!open_) {
            dashes_.emplace_back();
            dashes_.back().moveTo(pointAt(s, length, from));
            open_ = true;
        }
        Path& dash = dashes_.back();
        if (to <= from) {
            // A zero-length dash: a dot where caps can draw.
            if (dash.elementCount() == 1)
                dash.lineTo(*dash.currentPoint());
            return;
        }
        if (s.verb == PathVerb::line) {
            dash.lineTo(pointAt(s, length, to));
            return;
        }
        const double t0 = length.parameterAt(from);
        const double t1 = to >= length.total() ? 1 : length.parameterAt(to);
        if (t1 > t0)
            appendSegment(dash, piece(s, t0, t1));
    }

    void walk(const PathSegment& s, const SegmentLength& length) {
        const double total = length.total();
        if (total == 0)
            return;
        double at = 0;
        while (true) {
            const double end = at + state_.remaining;
            if (end <= total) {
                if (state_.on())
                    draw(s, length, at, end);
                at = end;
                advance();
                continue;
            }
            // A dash that would begin right at the end begins with the next segment instead.
            if (state_.on() && at < total)
                draw(s, length, at, total);
            state_.remaining = end - total;
            return;
        }
    }

    std::vector<double> pattern_;
    PatternState start_;
    PatternState state_;
    std::vector<Path> dashes_;
    bool open_ = false;
    // Some dash of the subpath has ended.
    bool broken_ = false;
};

} // namespace

Path dashed(const Path& path, std::span<const double> lengths, double phase) {
    if (lengths.empty())
        return path;
    double sum = 0;
    for (double l : lengths) {
        if (!(l >= 0) || !std::isfinite(l))
            return path;
        sum += l;
    }
    if (!(sum > 0) || !std::isfinite(sum))
        return path;
    // An odd count repeats with dashes and gaps swapped, so the pattern is written out twice.
    std::vector<double> pattern(lengths.begin(), lengths.end());
    if (pattern.size() % 2 == 1)
        pattern.insert(pattern.end(), lengths.begin(), lengths.end());

    Dasher dasher(std::move(pattern), phase);
    const std::vector<Subpath> subpaths = subpathsOf(path);
    std::vector<std::vector<SegmentLength>> measures(subpaths.size());
    std::vector<double> subpathLengths(subpaths.size(), 0);
    double bound = 0;
    for (std::size_t i = 0; i < subpaths.size(); ++i) {
        measures[i].reserve(subpaths[i].segments.size());
        for (const PathSegment& s : subpaths[i].segments) {
            measures[i].emplace_back(s);
            subpathLengths[i] += measures[i].back().total();
        }
        bound += dasher.dashCountBound(subpathLengths[i]);
    }
    // Also false for a length that is not finite: such a path cannot be measured.
    if (!(bound <= maxDashCount))
        return path;

    Path out;
    for (std::size_t i = 0; i < subpaths.size(); ++i)
        dasher.dash(subpaths[i], measures[i], subpathLengths[i], out);
    return out;
}

} // namespace pelto::Geometry
