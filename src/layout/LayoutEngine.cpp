#include "layout/LayoutEngine.h"

#include "layout/SizeLimits.h"
#include "layout/Solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelto::LayoutEngine {

namespace {

// A value layout may store: an overflow to an infinity becomes the largest finite value of its sign,
// and a value that is not a number (an infinity minus another) goes back to `before`, or 0 when that
// is no number either.
double finite(double value, double before) {
    constexpr double largest = std::numeric_limits<double>::max();
    if (std::isnan(value))
        return std::isnan(before) ? 0 : std::clamp(before, -largest, largest);
    return std::clamp(value, -largest, largest);
}

bool allFinite(const Node& n) {
    const AffineTransform& t = n.transform;
    for (const double v : {n.size.width, n.size.height, t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!std::isfinite(v))
            return false;
    if (n.vector)
        for (const VectorVertex& v : (*n.vector)->vertices)
            if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y))
                return false;
    if (n.vector)
        for (const VectorSegment& s : (*n.vector)->segments)
            for (const double v : {s.tangentStart.x, s.tangentStart.y, s.tangentEnd.x, s.tangentEnd.y})
                if (!std::isfinite(v))
                    return false;
    return true;
}

// Sizes near the largest double are legal in a file, and sums of them overflow. Whatever the solver
// wrote, no layer it touched keeps a value that is not finite: the file format cannot hold one, so a
// single such value would make every later save fail.
void keepFinite(Document& doc) {
    for (const auto& [id, before] : doc.changes().before) {
        const Node* now = doc.find(id);
        if (!now || allFinite(*now))
            continue;
        const Size oldSize = before ? before->node.size : Size{};
        const AffineTransform o = before ? before->node.transform : AffineTransform{};
        doc.mutate(id, [&](Node& n) {
            n.size = {finite(n.size.width, oldSize.width), finite(n.size.height, oldSize.height)};
            AffineTransform& t = n.transform;
            t = {finite(t.a, o.a), finite(t.b, o.b),   finite(t.c, o.c),
                 finite(t.d, o.d), finite(t.tx, o.tx), finite(t.ty, o.ty)};
            if (n.vector && !allFinite(n)) {
                VectorNetwork& network = n.vector->write();
                for (VectorVertex& v : network.vertices)
                    v.position = {finite(v.position.x, 0), finite(v.position.y, 0)};
                for (VectorSegment& s : network.segments) {
                    s.tangentStart = {finite(s.tangentStart.x, 0), finite(s.tangentStart.y, 0)};
                    s.tangentEnd = {finite(s.tangentEnd.x, 0), finite(s.tangentEnd.y, 0)};
                }
            }
        });
    }
}

template <class Body> void withSolver(Document& doc, const LayoutContext& context, Body&& body) {
    doc.withoutOverrides([&](Document& d) {
        Solver solver(d, context.measureText);
        body(solver);
        keepFinite(d);
    });
}

} // namespace

void update(Document& doc, const std::set<NodeID>& changed, const LayoutContext& context) {
    if (changed.empty())
        return;
    withSolver(doc, context, [&](Solver& s) { s.run(changed, {}); });
}

void update(Document& doc, const std::set<NodeID>& changed, const std::map<NodeID, Size>& resizedFrom,
            const LayoutContext& context) {
    if (changed.empty() && resizedFrom.empty())
        return;
    withSolver(doc, context, [&](Solver& s) { s.run(changed, resizedFrom); });
}

void resize(Document& doc, NodeID id, Size to, const LayoutContext& context) {
    const Node* node = doc.find(id);
    if (!node || node->kind == NodeKind::page)
        return;
    const Size old = node->size;
    const bool dw = std::abs(to.width - old.width) > Solver::tolerance;
    bool dh = std::abs(to.height - old.height) > Solver::tolerance;
    if (node->kind == NodeKind::line)
        dh = false;
    if (!dw && !dh)
        return;
    doc.mutate(id, [&](Node& n) {
        if (dw) {
            n.size.width = clampedWidth(n, to.width);
            n.sizingH = SizingMode::fixed;
        }
        if (dh) {
            n.size.height = clampedHeight(n, to.height);
            n.sizingV = SizingMode::fixed;
        }
        if (n.kind == NodeKind::text && n.text) {
            TextData& t = n.text->write();
            if (dh) {
                t.autoResize = TextAutoResize::none;
                if (n.sizingH == SizingMode::hug)
                    n.sizingH = SizingMode::fixed;
            } else if (t.autoResize != TextAutoResize::none) {
                t.autoResize = TextAutoResize::height;
                if (n.sizingV == SizingMode::fixed)
                    n.sizingV = SizingMode::hug;
            }
        }
        if (n.kind == NodeKind::vector && n.vector)
            n.vector->write().resize(old, n.size);
    });
    withSolver(doc, context, [&](Solver& s) { s.run({id}, {{id, old}}); });
}

void layoutAll(Document& doc, const LayoutContext& context) {
    withSolver(doc, context, [](Solver& s) { s.layoutAll(); });
}

} // namespace pelto::LayoutEngine
