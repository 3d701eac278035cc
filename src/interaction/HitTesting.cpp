#include "interaction/HitTesting.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "interaction/HitIndex.h"
#include "render/geometry/LayerBounds.h"
#include "render/geometry/LayerQueries.h"

namespace pelto::hits {

namespace {

bool contains(const Rect& r, Point p) {
    return !r.isNull() && p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

Rect grown(const Rect& r, double by) {
    if (r.isNull())
        return r;
    return {{r.minX() - by, r.minY() - by}, {r.width() + 2 * by, r.height() + 2 * by}};
}

bool intersects(const Rect& a, const Rect& b) {
    return !a.isNull() && !b.isNull() && a.minX() <= b.maxX() && b.minX() <= a.maxX() &&
           a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

bool strictlyIntersects(const Rect& a, const Rect& b) {
    return !a.isNull() && !b.isNull() && a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() &&
           b.minY() < a.maxY();
}

bool containsRect(const Rect& outer, const Rect& inner) {
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

struct Walk {
    const Document& doc;
    Point at;
    double tol;
    const std::set<NodeID>& ignoring;
    std::vector<NodeID>& path;
    HitIndex* index;
};

bool hitChildren(const Walk& w, const Node& parent);

// One child and, for containers, what lies in it; `known` is its render bounds when the caller has
// them at hand.
bool hitChild(const Walk& w, NodeID c, const Rect* known) {
    const Node* n = w.doc.find(c);
    if (!n || !n->visible || n->locked || w.ignoring.contains(c))
        return false;
    if (!contains(grown(known ? *known : Geometry::renderBounds(c, w.doc), w.tol), w.at))
        return false;
    const bool own = Geometry::hitTest(c, w.doc, w.at, w.tol);
    if (n->kind == NodeKind::booleanOperation || isContainer(n->kind)) {
        if (isFrameLike(n->kind) && n->clipsContent && !own)
            return false;
        w.path.push_back(c);
        const bool child = hitChildren(w, *n);
        const bool ownCounts = own && n->kind != NodeKind::group;
        if (child || ownCounts)
            return true;
        w.path.pop_back();
        return false;
    }
    if (own) {
        w.path.push_back(c);
        return true;
    }
    return false;
}

// Walks the children topmost first; appends the hit chain to `path`. With an index, only the
// children it names near the point are tried, in the same order and by the same test.
bool hitChildren(const Walk& w, const Node& parent) {
    const std::vector<NodeID>& children = *parent.children;
    if (w.index && children.size() >= HitIndex::minimumChildren) {
        std::vector<HitIndex::Candidate> near;
        if (w.index->candidates(w.doc, parent.id, w.at, w.tol, near)) {
            for (const HitIndex::Candidate& c : near)
                if (hitChild(w, c.id, &c.bounds))
                    return true;
            return false;
        }
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (hitChild(w, *it, nullptr))
            return true;
    return false;
}

} // namespace

std::vector<NodeID> hitPath(const Editor& editor, Point at, std::optional<double> tolerance,
                            const std::set<NodeID>& ignoring, HitIndex* index) {
    const double tol = tolerance.value_or(3 / editor.viewport().zoom);
    std::vector<NodeID> path;
    const Document& doc = editor.document();
    if (const Node* page = doc.find(editor.currentPage()))
        hitChildren(Walk{doc, at, tol, ignoring, path, index}, *page);
    return path;
}

bool isClickThrough(const Editor& editor, NodeID id) {
    const Document& doc = editor.document();
    // Iterative over the parent chain; the tree depth is bounded but a loop costs nothing.
    for (std::optional<NodeID> current = id; current;) {
        const Node* n = doc.find(*current);
        if (!n)
            return false;
        if (n->kind == NodeKind::page)
            return true;
        if (n->kind != NodeKind::section && !(isFrameLike(n->kind) && n->moodboard))
            return false;
        if (!n->parent)
            return false;
        current = n->parent;
    }
    return false;
}

bool isOpenContainer(const Editor& editor, NodeID id) {
    const Document& doc = editor.document();
    const Node* n = doc.find(id);
    if (!n)
        return false;
    if (n->kind == NodeKind::page)
        return true;
    if (!isFrameLike(n->kind) && n->kind != NodeKind::section)
        return false;
    for (std::optional<NodeID> parent = n->parent; parent;) {
        const Node* p = doc.find(*parent);
        if (!p)
            return false;
        if (p->kind == NodeKind::page)
            return true;
        if (p->kind != NodeKind::section)
            return false;
        parent = p->parent;
    }
    return false;
}

std::optional<NodeID> selectionTarget(const Editor& editor, const std::vector<NodeID>& path, bool deep) {
    if (path.empty())
        return std::nullopt;
    if (deep)
        return path.back();
    std::set<NodeID> entered{editor.currentPage()};
    for (const NodeID s : editor.selection())
        for (const NodeID a : editor.document().ancestors(s))
            entered.insert(a);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i + 1 == path.size())
            return path[i];
        if (entered.contains(path[i]))
            continue;
        if (!isClickThrough(editor, path[i]))
            return path[i];
    }
    return path.back();
}

NodeID dropContainer(const Editor& editor, Point at, const std::set<NodeID>& excluding) {
    const Document& doc = editor.document();
    NodeID result = editor.currentPage();
    const Node* level = doc.find(result);
    while (level) {
        const Node* next = nullptr;
        const std::vector<NodeID>& children = *level->children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const Node* c = doc.find(*it);
            if (!c || !c->visible || c->locked || excluding.contains(*it))
                continue;
            if (c->kind != NodeKind::frame && c->kind != NodeKind::section &&
                c->kind != NodeKind::component && c->kind != NodeKind::componentSet)
                continue;
            if (Components::enclosingInstance(doc, *it))
                continue;
            const Point local = doc.absoluteTransform(*it).inverted().apply(at);
            if (local.x < 0 || local.y < 0 || local.x > c->size.width || local.y > c->size.height)
                continue;
            next = c;
            result = *it;
            break;
        }
        level = next;
    }
    return result;
}

namespace {

void visitMarquee(const Editor& editor, const Document& doc, NodeID id, const Rect& marquee, bool deep,
                  std::vector<NodeID>& out) {
    const Node* n = doc.find(id);
    if (!n || !n->visible || n->locked)
        return;
    const Rect b = doc.absoluteBounds(id);
    const bool thin = b.width() == 0 || b.height() == 0;
    const bool touched = strictlyIntersects(b, marquee) || intersects(b, marquee) ||
                         (thin && intersects(grown(b, 0.5), grown(marquee, 0.5)));
    if (!touched)
        return;
    const bool clickThrough = isClickThrough(editor, id);
    const bool descendable = isFrameLike(n->kind) || n->kind == NodeKind::section;
    if (!clickThrough && (!deep || !descendable || n->kind == NodeKind::instance)) {
        out.push_back(id);
        return;
    }
    if (n->children->empty() || containsRect(marquee, b)) {
        out.push_back(id);
        return;
    }
    for (const NodeID child : *n->children)
        visitMarquee(editor, doc, child, marquee, deep, out);
}

} // namespace

std::vector<NodeID> nodesInMarquee(const Editor& editor, const Rect& marquee, bool deep) {
    std::vector<NodeID> out;
    const Document& doc = editor.document();
    if (const Node* page = doc.find(editor.currentPage()))
        for (const NodeID child : *page->children)
            visitMarquee(editor, doc, child, marquee, deep, out);
    return out;
}

} // namespace pelto::hits
