// How deep the tree may nest: the depth queries, the check that every write which nests runs first,
// and the lifting of too-deep layers in a tree read from a file. The walks of layout, rendering and
// export recurse once per level, so a bound on depth is what keeps them on the stack.

#include "base/ParallelFor.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/NodeIDMap.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>

namespace pelto {

std::int64_t Document::nestingDepth(NodeID id) const {
    std::int64_t depth = 0;
    const Node* n = find(id);
    for (std::int64_t steps = walkLimit(); n && n->parent && steps-- > 0; ++depth)
        n = find(*n->parent);
    return depth;
}

std::int64_t Document::subtreeHeight(NodeID id) const {
    if (!contains(id))
        return 0;
    // Level by level; a children list that loops stops at the number of stored layers.
    std::int64_t height = 0;
    std::vector<NodeID> level{id};
    std::vector<NodeID> next;
    for (std::int64_t visited = 0; visited < nodes_.count();) {
        next.clear();
        for (NodeID x : level)
            for (NodeID c : *find(x)->children)
                if (contains(c))
                    next.push_back(c);
        if (next.empty())
            break;
        visited += static_cast<std::int64_t>(next.size());
        ++height;
        level.swap(next);
    }
    return height;
}

void Document::requireNestingRoom(NodeID parent, std::int64_t height) const {
    const std::int64_t deepest = nestingDepth(parent) + 1 + height;
    if (deepest > maxDepth)
        throw TreeError::tooDeep(deepest, maxDepth);
}

bool Document::someLayerTooDeep() const {
    const std::vector<NodeID> ids = nodes_.keys();
    std::atomic<bool> found{false};
    // Reads only: the table is not written while the parts run.
    parallelParts(ids.size(), 2048, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && !found.load(std::memory_order_relaxed); ++i) {
            std::int64_t ancestors = 0;
            for (const Node* n = find(ids[i]); n && n->parent && ancestors <= maxDepth; ++ancestors)
                n = find(*n->parent);
            if (ancestors > maxDepth)
                found.store(true, std::memory_order_relaxed);
        }
    });
    return found.load();
}

std::int64_t Document::liftTooDeep() {
    // Most trees are far shallower than the limit, which a walk up from every layer shows on several
    // threads. A layer the walk down below reaches has at least that walk's depth in ancestors, so
    // when no layer has too many, the walk down would lift nothing.
    if (!someLayerTooDeep())
        return 0;
    struct Lift {
        NodeID id;
        NodeID anchor; // the ancestor at depth maxDepth - 1 it moves to
        AffineTransform absolute;
    };
    struct Visit {
        NodeID id;
        std::int64_t depth;
        NodeID anchor;
        AffineTransform absolute;
    };
    // One walk down from every layer whose parent is not stored, carrying depth, the ancestor at
    // depth maxDepth - 1 and the transform to page space, so that the cost is linear in the layers.
    std::vector<Lift> lifts;
    std::vector<NodeID> cut; // layers at depth maxDepth whose children are lifted
    std::vector<Visit> stack;
    NodeIDMap<std::uint8_t> seen(nodes_.count()); // a child listed twice is walked once
    for (const auto& entry : nodes_) {
        const Node& root = entry.value->node;
        if (root.parent && contains(*root.parent))
            continue;
        stack.push_back({entry.key, 0, entry.key, root.transform});
        while (!stack.empty()) {
            const Visit v = stack.back();
            stack.pop_back();
            if (!seen.insert(v.id))
                continue;
            const Node& n = *find(v.id);
            const NodeID anchor = v.depth == maxDepth - 1 ? v.id : v.anchor;
            if (v.depth > maxDepth)
                lifts.push_back({v.id, anchor, v.absolute});
            else if (v.depth == maxDepth && !n.children->empty())
                cut.push_back(v.id);
            // Children pushed last to first so that they are visited, and lifted, in list order.
            for (auto c = n.children->rbegin(); c != n.children->rend(); ++c)
                if (const Node* child = find(*c); child && child->parent == v.id)
                    stack.push_back({*c, v.depth + 1, anchor, child->transform.concatenating(v.absolute)});
        }
    }
    if (lifts.empty())
        return 0;

    // Each anchor lists its lifted layers after its own children, in document order, so that they
    // paint in the order they did.
    std::map<NodeID, std::vector<const Lift*>> byAnchor;
    for (const Lift& lift : lifts)
        byAnchor[lift.anchor].push_back(&lift);
    for (NodeID id : cut) {
        const NodeBox::Ptr b = nodes_[id];
        Node updated = b->node;
        updated.children = std::vector<NodeID>{};
        store(id, b, std::move(updated));
    }
    for (const auto& [anchor, lifted] : byAnchor) {
        const NodeBox::Ptr anchorBox = nodes_[anchor];
        const AffineTransform toAnchor = absoluteTransform(anchor).inverted();
        std::vector<NodeID> list = *anchorBox->node.children;
        std::optional<std::string> lower;
        if (!list.empty())
            if (const Node* last = find(list.back()); last && OrderKey::isValid(last->position))
                lower = last->position;
        const std::vector<std::string> keys =
            OrderKey::generateN(lower, std::nullopt, static_cast<std::int64_t>(lifted.size()));
        for (std::size_t k = 0; k < lifted.size(); ++k) {
            const NodeBox::Ptr b = nodes_[lifted[k]->id];
            Node updated = b->node;
            updated.parent = anchor;
            updated.position = keys[k];
            updated.children = std::vector<NodeID>{};
            updated.transform = lifted[k]->absolute.concatenating(toAnchor);
            store(lifted[k]->id, b, std::move(updated));
            list.push_back(lifted[k]->id);
        }
        Node updatedAnchor = nodes_[anchor]->node;
        updatedAnchor.children = list;
        store(anchor, nodes_[anchor], std::move(updatedAnchor));
        rekey(list, OrderKey::RepairMode::lenient);
    }
    std::fprintf(stderr,
                 "Pelto document: %lld layers were nested deeper than %lld levels; they were lifted to "
                 "level %lld, each keeping its place on the canvas.\n",
                 static_cast<long long>(lifts.size()), static_cast<long long>(maxDepth),
                 static_cast<long long>(maxDepth));
    return static_cast<std::int64_t>(lifts.size());
}

} // namespace pelto
