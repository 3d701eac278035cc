// The layer writes every other part of the system changes the tree through. Each stores through the
// bookkeeping of `store` and keeps parent links and children lists consistent through the tree upkeep.

#include "core/document/Document.h"

#include "core/model/OverrideKey.h"

#include <algorithm>

namespace pelto {

bool Document::commitMutation(NodeID id, const NodeBox::Ptr& old, Node updated) {
    const Node& before = old->node;
    if (updated == before)
        return false;
    // A layer must never become its own ancestor: every walk up the tree relies on it.
    if (updated.parent != before.parent && wouldCycle(id, updated.parent))
        return false;
    if (recordsOverrides && updated.sourceID) {
        std::set<std::string> keys = Node::overrideKeys(before, updated);
        if (updated.kind == NodeKind::instance &&
            (updated.size.width != before.size.width || updated.size.height != before.size.height))
            keys.emplace(OverrideKey::size);
        if (!keys.empty() &&
            !std::includes(updated.overrides->begin(), updated.overrides->end(), keys.begin(), keys.end()))
            updated.overrides.write().insert(keys.begin(), keys.end());
    }
    store(id, old, std::move(updated));
    followTree(id, before);
    return true;
}

NodeID Document::create(NodeKind kind, std::optional<std::string> name, NodeID parent,
                        std::optional<std::int64_t> at, const std::function<void(Node&)>& configure) {
    const NodeID id = newID();
    Node n = Node::make(kind, id, name ? std::move(*name) : uniqueName(kind, parent));
    if (configure)
        configure(n);
    insert(std::move(n), parent, at);
    return id;
}

void Document::insert(Node node, NodeID parent, std::optional<std::int64_t> at) {
    const Node* p = find(parent);
    if (!p)
        return;
    const std::vector<NodeID> siblings = *p->children;
    node.parent = parent;
    node.position = keyForSlot(siblings, at.value_or(static_cast<std::int64_t>(siblings.size())));
    const NodeID id = node.id;
    put(std::move(node));
    link(id);
}

void Document::remove(NodeID id) {
    const NodeBox::Ptr b = nodes_[id];
    if (!b)
        return;
    unlink(id, b->node.parent);
    for (NodeID d : descendants(id)) {
        const NodeBox::Ptr db = nodes_[d];
        if (!db)
            continue; // listed but never stored, or already taken out through a looping list
        record(d, db, ParentGiven::yes, std::nullopt);
        nodes_.removeValue(d);
    }
    const NodeBox::Ptr current = nodes_[id];
    if (!current)
        return;
    record(id, current, ParentGiven::yes, std::nullopt);
    nodes_.removeValue(id);
}

void Document::move(NodeID id, NodeID newParent, std::optional<std::int64_t> at, Placement placement) {
    const Node* n = find(id);
    if (!n || !contains(newParent) || id == newParent || isDescendant(newParent, id))
        return;
    const AffineTransform absolute = absoluteTransform(id);
    const bool sameParent = n->parent == newParent;
    if (sameParent && at) {
        // The index counts slots of the list that still holds the layer.
        if (const std::optional<std::int64_t> current = index(id); current && *current < *at)
            --*at;
    }
    std::vector<NodeID> siblings = children(newParent);
    std::erase(siblings, id);
    const std::string key = keyForSlot(siblings, at.value_or(static_cast<std::int64_t>(siblings.size())));
    const AffineTransform parentAbsolute = absoluteTransform(newParent);
    const bool keepPlace = placement == Placement::keepAbsolute && !sameParent;
    OverridesOff off(*this);
    mutate(id, [&](Node& m) {
        m.parent = newParent;
        m.position = key;
        if (keepPlace)
            m.transform = absolute.concatenating(parentAbsolute.inverted());
    });
}

void Document::reorder(NodeID id, std::int64_t at) {
    const Node* n = find(id);
    if (!n || !n->parent)
        return;
    std::vector<NodeID> siblings = children(*n->parent);
    std::erase(siblings, id);
    const std::string key = keyForSlot(siblings, at);
    OverridesOff off(*this);
    mutate(id, [&](Node& m) { m.position = key; });
}

} // namespace pelto
