// What collaboration asks of the component code: where a layer sits among instances, and keeping
// instances in step after a merge or a preview. The queries are plain walks up the tree; the instance
// synchronisation itself belongs to the component code and is reached only through here, so that it
// is wired in one place.

#include "core/document/DocumentSync_p.h"

namespace pelto::detail {

namespace {

// Calls `visit` for the layer and each stored ancestor, nearest first, until it returns false. The
// walk ends at the first id that is not stored and never takes more steps than there are layers.
template <class Visit> void walkUp(const Document& doc, NodeID id, Visit&& visit) {
    const Node* n = doc.find(id);
    for (std::int64_t steps = doc.nodeCount() + 1; n && steps-- > 0;) {
        if (!visit(*n) || !n->parent)
            return;
        n = doc.find(*n->parent);
    }
}

} // namespace

std::optional<NodeID> enclosingInstance(const Document& doc, NodeID id) {
    std::optional<NodeID> found;
    walkUp(doc, id, [&](const Node& n) {
        if (n.id != id && n.kind == NodeKind::instance)
            found = n.id;
        return !found;
    });
    return found;
}

std::optional<NodeID> outermostInstance(const Document& doc, NodeID id) {
    std::optional<NodeID> found;
    walkUp(doc, id, [&](const Node& n) {
        if (n.kind == NodeKind::instance)
            found = n.id;
        return true;
    });
    return found;
}

std::set<NodeID> componentsContaining(const Document& doc, const std::set<NodeID>& ids) {
    std::set<NodeID> out;
    for (NodeID id : ids) {
        walkUp(doc, id, [&](const Node& n) {
            if (n.kind == NodeKind::component)
                out.insert(n.id);
            return true;
        });
    }
    return out;
}

void syncInstance(Document&, NodeID) {}

void syncInstances(Document&, NodeID) {}

} // namespace pelto::detail
