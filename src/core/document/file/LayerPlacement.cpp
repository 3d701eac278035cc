#include "core/document/file/LayerPlacement.h"

#include "core/document/tree/NodeIDMap.h"
#include "core/document/tree/OrderKey.h"

#include <deque>
#include <map>
#include <optional>
#include <unordered_set>

namespace pelto::DocumentFile {

namespace {

/// The tops of branches no listed page reaches, in id order, and the layers the listed pages reach,
/// as a set and in the order of a walk from the first page.
struct Unreached {
    std::vector<NodeID> tops;
    NodeIDMap<std::uint8_t> reached;
    std::vector<NodeID> order;
};

/// Whether any layer could be the top of a branch no page reaches: one other than a page whose
/// parent is not stored. A sound file has none and needs no walk from its pages.
bool anyBranchTop(const Document& doc, const std::unordered_set<NodeID>& keptOut) {
    for (const auto& entry : doc.nodes()) {
        const Node& n = entry.value->node;
        if (n.kind != NodeKind::page && (!n.parent || !doc.contains(*n.parent)) &&
            !keptOut.contains(entry.key))
            return true;
    }
    return false;
}

Unreached findUnreached(const Document& doc, const std::unordered_set<NodeID>& keptOut) {
    Unreached out{{}, NodeIDMap<std::uint8_t>(doc.nodeCount()), {}};
    std::vector<NodeID> stack(doc.pages().rbegin(), doc.pages().rend());
    while (!stack.empty()) {
        const NodeID id = stack.back();
        stack.pop_back();
        const Node* n = doc.find(id);
        if (!n || !out.reached.insert(id))
            continue;
        out.order.push_back(id);
        stack.insert(stack.end(), n->children->rbegin(), n->children->rend());
    }
    for (NodeID id : doc.allNodeIDs()) {
        const Node* n = doc.find(id);
        if (n && n->kind != NodeKind::page && !out.reached.contains(id) && !keptOut.contains(id) &&
            (!n->parent || !doc.contains(*n->parent)))
            out.tops.push_back(id);
    }
    return out;
}

/// Gives each new child of a parent its place at the end of the parent's list, in one write per
/// parent, so that putting back many layers costs no more than their number.
void writePlacements(Document& doc, const std::vector<Placement>& placements) {
    std::map<NodeID, std::vector<NodeID>> byParent;
    for (const Placement& p : placements)
        byParent[p.parent].push_back(p.layer);
    for (const auto& [parent, layers] : byParent) {
        const Node* p = doc.find(parent);
        std::vector<NodeID> list = *p->children;
        std::optional<std::string> last;
        if (!list.empty())
            if (const Node* tail = doc.find(list.back()))
                last = tail->position;
        const std::vector<std::string> keys =
            OrderKey::keys(last, std::nullopt, static_cast<std::int64_t>(layers.size()));
        for (std::size_t i = 0; i < layers.size(); ++i) {
            Node moved = *doc.find(layers[i]);
            moved.parent = parent;
            moved.position = keys[i];
            doc.put(std::move(moved));
            list.push_back(layers[i]);
        }
        Node updated = *doc.find(parent);
        updated.children = list;
        doc.put(std::move(updated));
        // A last key that was not valid gave keys from the start; the list order stands.
        doc.rekey(list, OrderKey::RepairMode::lenient);
    }
}

} // namespace

std::vector<Placement> placeUnreachableLayers(Document& doc, const FileChildren& listed,
                                              const std::unordered_set<NodeID>& keptOut) {
    std::vector<Placement> placements;
    if (doc.pages().empty() || !anyBranchTop(doc, keptOut))
        return placements;
    Unreached state = findUnreached(doc, keptOut);
    if (state.tops.empty())
        return placements;
    NodeIDMap<std::uint8_t> tops(static_cast<std::int64_t>(state.tops.size()));
    for (NodeID top : state.tops)
        tops.insert(top);
    NodeIDMap<std::uint8_t> placed;

    // Walks down from layers just reached (placing a branch reaches its subtree). A top named by a
    // reached layer's file list goes there: a reached layer is never inside an unreached branch, so
    // no cycle can form.
    std::deque<NodeID> queue(state.order.begin(), state.order.end());
    const auto walk = [&] {
        while (!queue.empty()) {
            const NodeID id = queue.front();
            queue.pop_front();
            if (const FileChildren::BoxPtr& asRead = listed[id]) {
                for (NodeID c : *asRead->node.children) {
                    if (tops.contains(c) && placed.insert(c)) {
                        placements.push_back({c, id});
                        if (state.reached.insert(c))
                            queue.push_back(c);
                    }
                }
            }
            if (const Node* n = doc.find(id)) {
                for (NodeID c : *n->children)
                    if (!tops.contains(c) && state.reached.insert(c))
                        queue.push_back(c);
            }
        }
    };
    walk();
    const NodeID firstPage = doc.pages().front();
    for (NodeID top : state.tops) {
        if (!placed.insert(top))
            continue;
        placements.push_back({top, firstPage});
        state.reached.insert(top);
        queue.push_back(top);
        walk();
    }
    writePlacements(doc, placements);
    return placements;
}

std::vector<Placement> placeChildrenOfLeaves(Document& doc, const FileChildren& listed) {
    std::vector<Placement> placements;
    NodeIDMap<NodeID> lister;
    std::vector<NodeID> stranded;
    for (const auto& entry : doc.nodes()) {
        const Node& n = entry.value->node;
        if (!n.parent)
            continue;
        if (const Node* parent = doc.find(*n.parent); parent && !isContainer(parent->kind))
            stranded.push_back(entry.key);
    }
    if (stranded.empty())
        return placements;
    for (NodeID id : stranded)
        lister[id] = id; // "no lister yet"
    for (const auto& entry : listed) {
        for (NodeID c : *entry.value->node.children)
            if (NodeID* found = lister.find(c); found && *found == c)
                *found = entry.key;
    }
    const std::int64_t bound = doc.nodeCount();
    for (NodeID id : stranded) {
        const NodeID named = *lister.find(id);
        const Node* namedLayer = named == id ? nullptr : doc.find(named);
        if (namedLayer && isContainer(namedLayer->kind) && !doc.isDescendant(named, id)) {
            try {
                doc.move(id, named, std::nullopt, Document::Placement::keepRelative);
            } catch (const TreeError&) {
                namedLayer = nullptr; // too deep there: the nearest holder below takes it
            }
            if (namedLayer && doc.find(id)->parent == named) {
                placements.push_back({id, named});
                continue;
            }
        }
        // Up from the parent to the first layer that holds children; a walk of a repaired tree ends
        // within the number of layers.
        std::optional<NodeID> holder = doc.find(id)->parent;
        for (std::int64_t step = 0; holder && step <= bound; ++step) {
            const Node* h = doc.find(*holder);
            if (!h) {
                holder.reset();
                break;
            }
            if (isContainer(h->kind))
                break;
            holder = h->parent;
        }
        const NodeID target = holder && doc.contains(*holder) ? *holder : doc.pages().front();
        doc.move(id, target, std::nullopt, Document::Placement::keepAbsolute);
        placements.push_back({id, target});
    }
    return placements;
}

} // namespace pelto::DocumentFile
