// Operations built from the layer writes: copying a subtree (duplicate, paste, copy while dragging),
// fitting groups to their children, and pages.

#include "core/document/tree/Document.h"
#include "core/model/RectAlgebra.h"

#include <algorithm>
#include <unordered_set>

namespace pelto {

std::optional<Document::Clone> Document::cloneSubtree(NodeID root, const Document* source, NodeID parent,
                                                      std::optional<std::int64_t> at,
                                                      const CloneTransform& transform) {
    const Document& s = source ? *source : *this;
    // Refused up front: a copy whose root cannot be linked would leave its descendants stored but
    // under no page, invisible and never saved.
    if (!s.contains(root) || !contains(parent))
        return std::nullopt;
    requireNestingRoom(parent, s.subtreeHeight(root));

    // The source's boxes are held, so writes here (when the source is this document) cannot free them.
    // A listed child the source does not store gets no copy and no place in the copied lists, and a
    // child listed twice is copied once.
    std::vector<std::pair<NodeID, NodeBox::Ptr>> sources;
    std::unordered_set<NodeID> seen;
    sources.emplace_back(root, s.box(root));
    seen.insert(root);
    for (NodeID d : s.descendants(root))
        if (const NodeBox::Ptr& b = s.box(d); b && seen.insert(d).second)
            sources.emplace_back(d, b);
    // Refused whole before anything is copied, as a write past the limit stores nothing.
    for (const auto& [o, b] : sources)
        requireTextRoom(b->node);

    Clone clone;
    for (const auto& [o, b] : sources)
        clone.map.emplace(o, newID());
    clone.root = clone.map.at(root);

    std::vector<NodeID> rootChildren;
    for (const auto& [o, b] : sources) {
        const Node& v = b->node;
        Node c = v;
        c.id = clone.map.at(o);
        std::vector<NodeID> kids;
        kids.reserve(v.children->size());
        for (NodeID k : *v.children)
            if (const auto m = clone.map.find(k); m != clone.map.end())
                kids.push_back(m->second);
        c.children = std::move(kids);
        if (o == root) {
            c.parent = parent;
            if (transform)
                transform(c, v);
            // Inserted bare, as every new layer is; its list names the copies, given back below.
            rootChildren = *c.children;
            insert(std::move(c), parent, at);
        } else {
            const auto m = v.parent ? clone.map.find(*v.parent) : clone.map.end();
            c.parent = m != clone.map.end() ? std::optional<NodeID>(m->second) : std::nullopt;
            if (transform)
                transform(c, v);
            put(std::move(c));
        }
    }
    if (const NodeBox::Ptr rootBox = nodes_[clone.root]; rootBox && !rootChildren.empty()) {
        Node updated = rootBox->node;
        updated.children = std::move(rootChildren);
        store(clone.root, rootBox, std::move(updated));
    }
    for (const auto& [o, b] : sources) {
        const Node* copy = find(clone.map.at(o));
        if (copy && !copy->children->empty()) {
            const std::vector<NodeID> kids = *copy->children;
            rekey(kids, OrderKey::RepairMode::lenient);
        }
    }
    return clone;
}

bool Document::refitGroup(NodeID id) {
    const Node* group = find(id);
    if (!group || !isGroupLike(group->kind))
        return true;
    if (group->children->empty()) {
        remove(id);
        return false;
    }
    const std::vector<NodeID> kids = *group->children;
    Rect extent = Rect::null();
    for (NodeID k : kids)
        if (const Node* child = find(k))
            extent = RectAlgebra::united(extent, child->localRect().boundingBox(child->transform));
    if (extent.isNull() || extent == group->localRect())
        return true;

    const double dx = extent.minX();
    const double dy = extent.minY();
    OverridesOff off(*this);
    for (NodeID k : kids)
        mutate(k, [&](Node& child) {
            child.transform = child.transform.concatenating(AffineTransform::translation(-dx, -dy));
        });
    mutate(id, [&](Node& g) {
        g.transform = AffineTransform::translation(dx, dy).concatenating(g.transform);
        g.size = Size{extent.width(), extent.height()};
    });
    return true;
}

void Document::refitGroups(std::span<const NodeID> ids) {
    struct Recorded {
        NodeID id;
        std::int64_t depth;
    };
    std::vector<Recorded> groups;
    for (NodeID id : ids) {
        std::vector<NodeID> chain = ancestors(id);
        if (const Node* n = find(id); n && isGroupLike(n->kind))
            chain.insert(chain.begin(), id);
        for (NodeID x : chain)
            if (const Node* n = find(x); n && isGroupLike(n->kind))
                groups.push_back({x, depth(x)});
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Recorded& a, const Recorded& b) { return a.depth > b.depth; });
    for (const Recorded& g : groups)
        if (contains(g.id))
            refitGroup(g.id);
}

NodeID Document::addPage(std::string name) {
    const NodeID id = newID();
    Node page(id, NodeKind::page, std::move(name));
    page.position = keyForSlot(pageOrder_, static_cast<std::int64_t>(pageOrder_.size()));
    put(std::move(page));
    link(id);
    return id;
}

void Document::setPages(std::vector<NodeID> pages) {
    pageOrder_ = std::move(pages);
    rekey(pageOrder_, OrderKey::RepairMode::lenient);
}

} // namespace pelto
