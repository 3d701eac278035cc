#include "core/document/components/ComponentTombstones.h"

#include <algorithm>
#include <vector>

namespace pelto::detail {

bool isTombstone(const Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    return n && !n->parent && doc.sync().tombstones.contains(id);
}

std::optional<NodeID> tombstoneHolding(const Document& doc, NodeID id) {
    if (doc.sync().tombstones.empty())
        return std::nullopt;
    NodeID x = id;
    for (std::int64_t steps = doc.nodeCount() + 1; steps-- > 0;) {
        const Node* n = doc.find(x);
        if (!n)
            return std::nullopt;
        if (!n->parent)
            return isTombstone(doc, x) ? std::optional<NodeID>(x) : std::nullopt;
        x = *n->parent;
    }
    return std::nullopt;
}

bool isLive(const Document& doc, NodeID id) {
    return doc.contains(id) && !tombstoneHolding(doc, id);
}

std::map<NodeID, NodeID> keptInTombstones(const Document& doc, const std::set<NodeID>& deleted) {
    std::map<NodeID, NodeID> out;
    for (NodeID x : deleted) {
        std::optional<NodeID> root;
        NodeID at = x;
        for (std::int64_t steps = doc.nodeCount() + 1; steps-- > 0 && deleted.contains(at);) {
            const Node* n = doc.find(at);
            if (!n)
                break;
            if (n->kind == NodeKind::component)
                root = at;
            if (!n->parent)
                break;
            at = *n->parent;
        }
        if (root)
            out.emplace(x, *root);
    }
    return out;
}

void bury(Document& doc, NodeID root) {
    const Node* n = doc.find(root);
    if (!n || isTombstone(doc, root))
        return;
    Node buried = *n;
    doc.writeSync().tombstones[root] = buried.parent;
    buried.parent.reset();
    doc.withoutOverrides([&](Document& d) { d.integrate(std::move(buried)); });
}

void markDeleted(Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    if (n && !doc.sync().tombstones.contains(id))
        doc.writeSync().tombstones.emplace(id, n->parent);
}

std::optional<NodeID> deletedInTombstone(const Document& doc, NodeID id) {
    if (!doc.sync().tombstones.contains(id))
        return std::nullopt;
    return tombstoneHolding(doc, id);
}

void buryRemoved(Document& doc, const Document& since, const std::map<NodeID, NodeID>& kept) {
    std::set<NodeID> roots;
    for (const auto& [id, root] : kept)
        roots.insert(root);
    std::map<NodeID, NodeBox::Ptr> boxes;
    for (NodeID root : roots) {
        const Node* r = since.find(root);
        if (!r || doc.contains(root))
            continue;
        std::vector<NodeID> subtree = since.descendants(root);
        subtree.push_back(root);
        std::erase_if(subtree, [&](NodeID id) { return doc.contains(id) || !since.contains(id); });
        const std::set<NodeID> returning(subtree.begin(), subtree.end());
        for (NodeID id : subtree) {
            const NodeBox::Ptr& box = since.box(id);
            const Node& n = box->node;
            // A layer the step moved out before the removal stays where the step put it.
            const bool allListed = std::all_of(n.children->begin(), n.children->end(),
                                               [&](NodeID c) { return returning.contains(c); });
            if (id != root && allListed) {
                boxes[id] = box; // the very box: nothing about it changed
                continue;
            }
            Node copy = n;
            if (!allListed)
                std::erase_if(copy.children.write(), [&](NodeID c) { return !returning.contains(c); });
            if (id == root)
                copy.parent.reset();
            boxes[id] = NodeBox::make(std::move(copy));
        }
        doc.writeSync().tombstones[root] = r->parent;
    }
    doc.keepAside(boxes);
    for (const auto& [id, root] : kept) {
        if (id != root)
            markDeleted(doc, id);
    }
}

void unbury(Document& doc, NodeID id) {
    if (doc.sync().tombstones.contains(id))
        doc.writeSync().tombstones.erase(id);
    forgetBurial(doc, id);
}

void recordBurial(Document& doc, NodeID root, const SyncStamp& stamp) {
    const std::optional<SyncStamp> recorded = burialStamp(doc, root);
    if (!recorded || stamp < *recorded)
        doc.writeSync().nodeStamps[root][burialStampKey] = stamp;
    const GroupStamps* stamps = doc.sync().nodeStamps.find(root);
    const auto last = stamps->find(lastBurialStampKey);
    if (last == stamps->end() || last->second < stamp)
        doc.writeSync().nodeStamps[root][lastBurialStampKey] = stamp;
}

bool buriedOnlyBy(const Document& doc, NodeID root, const SyncStamp& stamp) {
    const GroupStamps* stamps = doc.sync().nodeStamps.find(root);
    if (!stamps)
        return false;
    const auto first = stamps->find(burialStampKey);
    if (first == stamps->end() || first->second != stamp)
        return false;
    const auto last = stamps->find(lastBurialStampKey);
    return last == stamps->end() || last->second == stamp;
}

std::optional<SyncStamp> burialStamp(const Document& doc, NodeID root) {
    const GroupStamps* stamps = doc.sync().nodeStamps.find(root);
    if (!stamps)
        return std::nullopt;
    const auto it = stamps->find(burialStampKey);
    return it != stamps->end() ? std::optional<SyncStamp>(it->second) : std::nullopt;
}

void forgetBurial(Document& doc, NodeID id) {
    const GroupStamps* stamps = doc.sync().nodeStamps.find(id);
    if (stamps && stamps->contains(burialStampKey))
        doc.writeSync().nodeStamps[id].erase(burialStampKey);
    stamps = doc.sync().nodeStamps.find(id);
    if (stamps && stamps->contains(lastBurialStampKey))
        doc.writeSync().nodeStamps[id].erase(lastBurialStampKey);
}

} // namespace pelto::detail
