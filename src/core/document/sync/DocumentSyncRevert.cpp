// Undoing or redoing one's own step in a shared document, layer by layer and group by group, only
// where the document still shows the step's own work.

#include "core/document/sync/DocumentSync.h"

#include "core/document/components/ComponentTombstones.h"
#include "core/document/sync/DocumentSync_p.h"
#include "core/document/sync/NodeSync.h"

namespace pelto {

namespace {

const Node* nodeIn(const std::map<NodeID, NodeBox::Ptr>& boxes, NodeID id) {
    const auto it = boxes.find(id);
    return it != boxes.end() && it->second ? &it->second->node : nullptr;
}

} // namespace

std::set<NodeID> DocumentSync::revertOwnStep(Document& doc, const std::map<NodeID, NodeBox::Ptr>& to,
                                             const std::map<NodeID, NodeBox::Ptr>& from,
                                             const std::set<SyncStamp>& stamps) {
    return revertOwnStepWhere(
        doc, to, from, [&](const SyncStamp* recorded) { return recorded && stamps.contains(*recorded); });
}

std::set<NodeID> DocumentSync::revertOwnStepWhere(Document& doc, const std::map<NodeID, NodeBox::Ptr>& to,
                                                  const std::map<NodeID, NodeBox::Ptr>& from,
                                                  const OwnStamp& own) {
    std::set<NodeID> ids;
    for (const auto& [id, box] : to)
        ids.insert(id);
    for (const auto& [id, box] : from)
        ids.insert(id);
    std::set<NodeID> result;

    // What the step created goes, whoever changed it since.
    for (NodeID id : ids) {
        if (!nodeIn(to, id) && nodeIn(from, id) && detail::isLive(doc, id)) {
            doc.remove(id);
            result.insert(id);
        }
    }

    // What the step deleted comes back, parents before children, in rounds until a round places
    // nothing: a layer whose parent has gone meanwhile stays gone.
    std::set<NodeID> recreated;
    std::vector<NodeID> pending;
    for (NodeID id : ids) {
        if (nodeIn(to, id) && !nodeIn(from, id) && !detail::isLive(doc, id))
            pending.push_back(id);
    }
    while (!pending.empty()) {
        std::vector<NodeID> left;
        for (NodeID id : pending) {
            const Node& old = *nodeIn(to, id);
            if (old.parent && !detail::isLive(doc, *old.parent)) {
                left.push_back(id);
                continue;
            }
            Node copy = old;
            copy.children = Cow<std::vector<NodeID>>();
            if (const Node* kept = doc.find(id)) {
                // A component deleted by the step was kept as a tombstone: it comes back, at its old
                // place, with what peers changed in it or placed in it meanwhile.
                copy = *kept;
                copy.parent = old.parent;
                copy.position = old.position;
                detail::unbury(doc, id);
            }
            doc.integrate(std::move(copy));
            result.insert(id);
            recreated.insert(id);
        }
        if (left.size() == pending.size())
            break;
        pending = std::move(left);
    }
    // Layers a peer placed in a deleted layer wait out of the tree; they return with it.
    if (!recreated.empty())
        detail::adoptDetached(doc, recreated);

    // Changed groups come back only where the document still shows the step's own work.
    const NodeStamps& recorded = doc.sync().nodeStamps;
    for (NodeID id : ids) {
        const Node* target = nodeIn(to, id);
        const Node* source = nodeIn(from, id);
        const Node* current = doc.find(id);
        if (!target || !source || !current || !detail::isLive(doc, id))
            continue;
        const GroupStamps* layerStamps = recorded.find(id);
        std::vector<const SyncGroup*> chosen;
        for (const std::string& name : NodeSync::changedGroups(*source, *target)) {
            const SyncStamp* stamp = nullptr;
            if (layerStamps)
                if (const auto it = layerStamps->find(name); it != layerStamps->end())
                    stamp = &it->second;
            if (own(stamp))
                chosen.push_back(NodeSync::group(name));
        }
        if (chosen.empty())
            continue;
        Node value = *current;
        for (const SyncGroup* g : chosen)
            g->copy(*target, value);
        if (value.parent && !detail::isLive(doc, *value.parent)) {
            // The old parent has gone: the layer stays where it is.
            value.parent = current->parent;
            value.position = current->position;
        }
        doc.integrate(std::move(value));
        result.insert(id);
    }
    return result;
}

} // namespace pelto
