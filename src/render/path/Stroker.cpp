#include "render/path/Stroker.h"

#include "render/path/PathBoolean_p.h"
#include "render/path/PathSegment_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace pelto::Geometry {

namespace {

// How the outline is built. Every stroke is the union of simple pieces that all turn the same way:
// one quadrilateral per straight piece of the centre line, one wedge about the centre point per
// join, one piece per cap. The outline of a subpath traces exactly the sum of those pieces' borders:
// along one side, the outer side of each join gets the join's edge and the inner side passes
// through the centre point (where the two neighbouring quadrilaterals' borders meet). So its winding
// number at any point is the number of pieces covering it, never negative, and a non-zero union
// afterwards gives the clean area however the outline crosses itself. (Where both neighbours cover
// it, the inner side takes a shortcut that keeps every winding positive: `shortenInnerCorner`.)
//
// Curves are flattened within the tolerance, and the points inside a curve are joined round, so a
// curve's band is the set of points within half the width of the flattened centre line: within the
// tolerance of the true band. At a curve's ends the band turns from the last chord to the exact
// tangent (again round), so the join the style asks for is made between the true tangents.

using std::numbers::pi;

// The unit normal to the left of `d` in y-up terms: (-d.y, d.x) normalised. The caller never passes
// a zero vector; a non-finite one gives NaN, which the final union drops with its polygon.
Point unitNormal(Point d) {
    const double length = std::hypot(d.x, d.y);
    return {-d.y / length, d.x / length};
}

// The direction whose unit normal is `n`.
Point directionOf(Point n) {
    return {n.y, -n.x};
}

Point rotate(Point p, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// The two sides of one subpath's band as they are traced. `left` runs forwards at +normal × half
// the width, `right` at −normal, also forwards; the outline is `left`, then `right` reversed.
class SubpathOutline {
public:
    SubpathOutline(const StrokeStyle& style, double arcStep)
        : style_(style), half_(style.width / 2), arcStep_(arcStep) {}

    void begin(Point p, Point normal) {
        pivot_ = p;
        normal_ = normal;
        left_.push_back(p + normal * half_);
        right_.push_back(p - normal * half_);
    }

    // The band turns at the current point from the current normal to `normal`.
    void turnTo(Point normal, LineJoin join) {
        const Point from = normal_;
        if (normal == from)
            return;
        normal_ = normal;
        const double c = cross(from, normal);
        const double d = dot(from, normal);
        // Which side is outside the turn: a turn with a positive cross product of the normals bends
        // towards +normal, so −normal (the right chain) is outside. A full reversal goes round the
        // left, through the direction of travel.
        const bool outsideLeft = !(c > 0);
        const double side = outsideLeft ? 1 : -1;
        std::vector<Point>& outer = outsideLeft ? left_ : right_;
        std::vector<Point>& inner = outsideLeft ? right_ : left_;

        switch (join) {
        case LineJoin::miter:
            // The miter reaches half the width / cos(θ/2) out, θ the turn; it stays while that over
            // the width (1 / sin of half the corner angle) is within the limit. Written so that a
            // limit that is negative or not a number bevels.
            if (d > -1 && style_.miterLimit * std::sqrt((1 + d) / 2) >= 1)
                outer.push_back(pivot_ + (from + normal) * (side * half_ / (1 + d)));
            break;
        case LineJoin::round: {
            const double angle = std::atan2(std::abs(c), d);
            // Rotating +normal by −angle goes forward, which is the outside on the left.
            arcPointsAbout(outer, pivot_, from * side, outsideLeft ? -angle : angle);
            break;
        }
        case LineJoin::bevel:
            break;
        }
        outer.push_back(pivot_ + normal * (side * half_));

        pendingInner_ = &inner;
        pendingIndex_ = inner.size();
        ++turnsHere_;
        ++pivotsKept_;
        inner.push_back(pivot_);
        inner.push_back(pivot_ - normal * (side * half_));
        // Where the two inner edges' lines meet, and how long both pieces must be for that corner to
        // stand in for the pivot (see `shortenInnerCorner`).
        const double angle = std::atan2(std::abs(c), d);
        innerCorner_ = pivot_ - (from + normal) * (side * half_ / (1 + d));
        innerReach_ = d > -1 ? half_ * std::max(std::tan(angle / 2), std::sin(angle)) : INFINITY;
    }

    void lineTo(Point p) {
        const double chord = p.distance(pivot_);
        pivot_ = p;
        left_.push_back(p + normal_ * half_);
        right_.push_back(p - normal_ * half_);
        // Only after a single turn: with several at one point the chains hold more than one pivot.
        if (turnsHere_ == 1 && std::min(previousChord_, chord) >= innerReach_ &&
            shortenInnerCorner(*pendingInner_, pendingIndex_, innerCorner_))
            --pivotsKept_;
        pendingInner_ = nullptr;
        turnsHere_ = 0;
        previousChord_ = chord;
    }

    [[nodiscard]] Point normal() const { return normal_; }
    [[nodiscard]] Point pivot() const { return pivot_; }

    // Points about `center` at half the width, from direction `from` (unit) rotated over `sweep`,
    // excluding both ends.
    void arcPointsAbout(std::vector<Point>& out, Point center, Point from, double sweep) const {
        double steps = std::abs(sweep) / arcStep_;
        if (!(steps < Path::maxFlattenSegments))
            steps = Path::maxFlattenSegments;
        const int n = std::max(1, static_cast<int>(std::ceil(steps)));
        for (int i = 1; i < n; ++i)
            out.push_back(center + rotate(from, sweep * i / n) * half_);
    }

    // The cap at the end of the band: from +normal round to −normal.
    void endCap(std::vector<Point>& out, Point center, Point normal) const {
        const Point d = directionOf(normal);
        switch (style_.cap) {
        case LineCap::butt:
            break;
        case LineCap::square:
            out.push_back(center + (normal + d) * half_);
            out.push_back(center + (d - normal) * half_);
            break;
        case LineCap::round:
            arcPointsAbout(out, center, normal, -pi);
            break;
        }
    }

    // The two loops of a band that has come back to where it began, its join there made.
    void finishClosed(std::vector<Polyline>& out) {
        out.push_back({std::move(left_), true});
        std::reverse(right_.begin(), right_.end());
        out.push_back({std::move(right_), true});
    }

    // Which ends of an open band get the stroke's cap.
    struct Caps {
        bool start = true;
        bool end = true;
    };

    // The polygon of a band with ends: capped where asked, cut straight through the centre line
    // otherwise (the piece beyond is another band's).
    void finishOpen(std::vector<Polyline>& out, Point start, Point startNormal, Caps caps) {
        std::vector<Point> polygon = std::move(left_);
        if (caps.end)
            endCap(polygon, pivot_, normal_);
        polygon.insert(polygon.end(), right_.rbegin(), right_.rend());
        // The start cap is the end cap of the band walked backwards.
        if (caps.start)
            endCap(polygon, start, Point{0, 0} - startNormal);
        out.push_back({std::move(polygon), true});
    }

    /// How many turns left their inner side going through the centre point.
    [[nodiscard]] int pivotsKept() const { return pivotsKept_; }

private:
    // After one turn the inner chain ends ... a1 (the previous piece's inner end), pivot, b0 (the
    // next piece's inner start), b1. The corner may go through the point X where the lines of the
    // two inner edges meet instead of through the pivot: that cuts off the kite (pivot, a1, X, b0)
    // and adds nothing else, the rest of the change running along the edges' own lines. Every
    // point of the kite lies in both pieces' quadrilaterals when both pieces reach past X (half
    // the width × tan(θ/2) behind and ahead of the pivot, θ the turn) and past the far corner of
    // the other piece's end (half the width × sin θ), which the caller checks. Covered twice
    // there, the kite keeps a positive winding after the cut (several kites never stack more than
    // their pieces do), and the outline loses a spike to the centre line, which would otherwise
    // cross its neighbours when the pieces are short.
    static bool shortenInnerCorner(std::vector<Point>& chain, std::size_t pivot, Point corner) {
        if (pivot < 1 || pivot + 3 != chain.size())
            return false;
        const Point last = chain.back();
        chain.resize(pivot - 1);
        chain.push_back(corner);
        chain.push_back(last);
        return true;
    }

    const StrokeStyle& style_;
    double half_;
    double arcStep_ = pi;
    Point pivot_{};
    Point normal_{0, 1};
    std::vector<Point> left_;
    std::vector<Point> right_;
    // The chain that went through the pivot at the last turn, the pivot's index in it, how many
    // turns the current point has seen, the inner corner of the last turn and how long the pieces
    // on either side must be for it to replace the pivot, and the length of the last piece.
    std::vector<Point>* pendingInner_ = nullptr;
    std::size_t pendingIndex_ = 0;
    int turnsHere_ = 0;
    Point innerCorner_{};
    double innerReach_ = INFINITY;
    double previousChord_ = 0;
    int pivotsKept_ = 0;
};

// The angle between consecutive points of a flattened circle of radius `radius` so that the chords
// stay within `tolerance` of the arc; 0 when the radius is so large that the step underflows.
double arcStepFor(double radius, double tolerance) {
    const double c = 1 - tolerance / radius;
    if (!(c > 0))
        return pi;
    return 2 * std::acos(std::min(c, 1.0));
}

// One move of a band's centre line: a turn to a new normal, making a join, or a straight piece to a
// point.
struct Step {
    bool turn = false;
    Point value;
    LineJoin join = LineJoin::round;
};

// A subpath's centre line as the moves that trace its band, so that the band can be traced whole or
// cut into runs.
struct Band {
    Point start;
    Point startNormal;
    std::vector<Step> steps;
    bool closed = false;
};

Band bandOf(const Subpath& sub, LineJoin join) {
    Band band{sub.start, unitNormal(sub.segments.front().startTangent()), {}, sub.closed};
    std::vector<Step>& steps = band.steps;
    Point pivot = sub.start;
    bool first = true;
    for (const PathSegment& segment : sub.segments) {
        if (!first)
            steps.push_back({true, unitNormal(segment.startTangent()), join});
        first = false;
        if (segment.verb == PathVerb::line) {
            steps.push_back({false, segment.end(), join});
            pivot = segment.end();
            continue;
        }
        const int n = Path::flattenSegmentCount({segment.points.data(), segment.count()}, areaTolerance);
        for (int i = 1; i <= n; ++i) {
            const Point p = i == n ? segment.end() : segment.at(static_cast<double>(i) / n);
            const Point chord = p - pivot;
            if (chord.x == 0 && chord.y == 0)
                continue;
            steps.push_back({true, unitNormal(chord), LineJoin::round});
            steps.push_back({false, p, LineJoin::round});
            pivot = p;
        }
        steps.push_back({true, unitNormal(segment.endTangent()), LineJoin::round});
    }
    if (sub.closed)
        steps.push_back({true, band.startNormal, join});
    return band;
}

void replay(SubpathOutline& outline, const Step& step) {
    if (step.turn)
        outline.turnTo(step.value, step.join);
    else
        outline.lineTo(step.value);
}

// Where a band is wider than its curve is round, its inner side keeps the spikes to the centre
// line, and all of them cross near the centre of the curve: a union of such an outline does work
// quadratic in their number. Past this many, the band is cut into runs that keep at most
// `pivotsPerRun` spikes each, and each run is cleaned on its own, so that only the runs' clean
// outlines meet in the final union.
constexpr int maxPivotsWhole = 128;
constexpr int pivotsPerRun = 32;

void traceInRuns(const Band& band, const StrokeStyle& style, double arcStep, std::vector<Polyline>& out) {
    const std::size_t count = band.steps.size();
    Point pivot = band.start, normal = band.startNormal;
    std::size_t i = 0;
    while (i < count) {
        SubpathOutline outline(style, arcStep);
        outline.begin(pivot, normal);
        const Point runStart = pivot, runNormal = normal;
        const bool first = i == 0;
        while (i < count) {
            replay(outline, band.steps[i]);
            const bool cut = !band.steps[i].turn && outline.pivotsKept() >= pivotsPerRun;
            ++i;
            if (cut)
                break;
        }
        const bool last = i == count;
        pivot = outline.pivot();
        normal = outline.normal();
        // Each run goes on through the next piece (round to the start of a closed band), so that
        // its cut lies inside its neighbour. Cut where both meet, the two cleaned outlines would
        // share an edge whose points were rounded to the grid apart, and the union would keep the
        // sliver between them as a hole.
        if (!last || band.closed) {
            for (std::size_t j = i % count, walked = 0; walked < count; j = (j + 1) % count, ++walked) {
                replay(outline, band.steps[j]);
                if (!band.steps[j].turn)
                    break;
            }
        }
        std::vector<Polyline> run;
        outline.finishOpen(run, runStart, runNormal,
                           {.start = first && !band.closed, .end = last && !band.closed});
        std::vector<Polyline> clean = cleanPolygons(run, FillRule::nonZero);
        // Cleaned outlines turn the way of positive area, bands the other way (their left side lies
        // along +90 degrees from travel). Turned back, they add to the bands of other subpaths in
        // the non-zero union instead of cancelling them where they overlap.
        for (Polyline& polygon : clean) {
            std::reverse(polygon.points.begin(), polygon.points.end());
            out.push_back(std::move(polygon));
        }
    }
}

void strokeSubpath(const Subpath& sub, const StrokeStyle& style, double arcStep, std::vector<Polyline>& out) {
    if (sub.segments.empty()) {
        // A dot: the caps of a zero-length piece pointing along +x.
        if (!sub.draws || style.cap == LineCap::butt)
            return;
        const Point normal{0, 1};
        SubpathOutline outline(style, arcStep);
        outline.begin(sub.start, normal);
        outline.finishOpen(out, sub.start, normal, {.start = true, .end = true});
        return;
    }

    const Band band = bandOf(sub, style.join);
    SubpathOutline outline(style, arcStep);
    outline.begin(band.start, band.startNormal);
    for (const Step& step : band.steps)
        replay(outline, step);
    if (outline.pivotsKept() > maxPivotsWhole) {
        traceInRuns(band, style, arcStep, out);
        return;
    }
    if (band.closed)
        outline.finishClosed(out);
    else
        outline.finishOpen(out, band.start, band.startNormal, {.start = true, .end = true});
}

} // namespace

Path strokeOutline(const Path& path, const StrokeStyle& style) {
    if (!(style.width > 0) || !std::isfinite(style.width))
        return {};
    const double arcStep = arcStepFor(style.width / 2, areaTolerance);
    std::vector<Polyline> polygons;
    for (Subpath& sub : subpathsOf(path)) {
        // A zero-length piece has no direction to lay a band along; a subpath of nothing else still
        // draws, as a dot.
        std::erase_if(sub.segments, [](const PathSegment& s) { return s.isDegenerate(); });
        strokeSubpath(sub, style, arcStep, polygons);
    }
    return unitePolygons(polygons, FillRule::nonZero);
}

} // namespace pelto::Geometry
