// Showing a peer's unfinished gesture and taking it off again. Previews ignore stamps and never touch
// the sync state: they neither win nor lose against batches and are never sent on.

#include "core/document/sync/DocumentSync.h"

#include "core/document/components/ComponentTombstones.h"
#include "core/document/components/Components.h"
#include "core/document/sync/DocumentSync_p.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/sync/NodeSync.h"

namespace pelto {

namespace {

// True when `parent` is the layer itself or lies inside its local subtree.
bool wouldNestInItself(const Document& doc, NodeID id, std::optional<NodeID> parent) {
    if (!parent)
        return false;
    NodeID current = *parent;
    for (std::int64_t steps = doc.nodeCount() + 1; steps-- > 0;) {
        if (current == id)
            return true;
        const Node* n = doc.find(current);
        if (!n || !n->parent)
            return false;
        current = *n->parent;
    }
    return false;
}

bool parentMissing(const Document& doc, const Node& node) {
    return node.parent && !doc.contains(*node.parent);
}

} // namespace

std::vector<PreviewEntry> DocumentSync::applyPreview(Document& doc, std::span<const SyncChange> changes) {
    std::vector<PreviewEntry> entries;
    detail::NodeValueReader reader;
    for (const SyncChange& change : changes) {
        const NodeChange* c = change.nodeChange();
        if (!c || c->kind == NodeChange::Kind::delete_ || c->ref.isInstanceLayer())
            continue;
        const NodeID x = c->ref.root;
        std::optional<detail::NodeValueReader::Incoming> read =
            reader.read(*c, detail::NodeValueReader::Creates::tolerant);
        if (!read)
            continue;
        const Node& incoming = read->node;

        if (const Node* local = doc.find(x)) {
            // A component deleted here shows nowhere, whatever a peer's gesture does to it.
            if (c->kind == NodeChange::Kind::create || detail::isTombstone(doc, x))
                continue;
            Node shown = *local;
            std::vector<std::string> groups;
            for (const std::string& name : c->groups) {
                if (const SyncGroup* g = NodeSync::group(name)) {
                    g->copy(incoming, shown);
                    groups.push_back(name);
                }
            }
            if (parentMissing(doc, shown) || wouldNestInItself(doc, x, shown.parent))
                continue;
            PreviewEntry entry{x, *local, std::move(groups), std::nullopt};
            doc.integrate(std::move(shown));
            entries.push_back(std::move(entry));
        } else {
            if (c->kind != NodeChange::Kind::create)
                continue;
            Node shown = incoming;
            shown.id = x;
            shown.children = Cow<std::vector<NodeID>>();
            if (!shown.parent || parentMissing(doc, shown))
                continue;
            doc.integrate(std::move(shown));
            entries.push_back(PreviewEntry{x, std::nullopt, {}, std::nullopt});
        }
    }
    for (const PreviewEntry& entry : entries) {
        const Node* n = doc.find(entry.id);
        if (n && n->kind == NodeKind::instance)
            syncInstance(doc, entry.id);
    }
    return entries;
}

void DocumentSync::revertPreview(Document& doc, std::span<const PreviewEntry> entries) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const PreviewEntry& entry = *it;
        const Node* current = doc.find(entry.id);
        if (!current)
            continue;
        if (!entry.before) {
            doc.remove(entry.id);
            continue;
        }
        if (parentMissing(doc, *entry.before)) {
            if (NodeSync::fieldNames(entry.groups).contains("parent")) {
                // The place it came from is gone.
                doc.remove(entry.id);
                continue;
            }
        }
        Node restored = *current;
        for (const std::string& name : entry.groups) {
            const SyncGroup* g = NodeSync::group(name);
            if (!g)
                continue;
            // A group changed by something else since it was shown keeps that change.
            if (!entry.shown || !g->differs(*current, *entry.shown))
                g->copy(*entry.before, restored);
        }
        if (parentMissing(doc, restored))
            continue;
        const bool instance = restored.kind == NodeKind::instance;
        doc.integrate(std::move(restored));
        if (instance)
            syncInstance(doc, entry.id);
    }
}

} // namespace pelto
