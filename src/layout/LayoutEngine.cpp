#include "layout/LayoutEngine.h"

#include "layout/SizeLimits.h"
#include "layout/Solver.h"

#include <cmath>

namespace pelto::LayoutEngine {

namespace {

template <class Body> void withSolver(Document& doc, const LayoutContext& context, Body&& body) {
    doc.withoutOverrides([&](Document& d) {
        Solver solver(d, context.measureText);
        body(solver);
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
