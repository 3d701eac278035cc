// The layer writes every other part of the system changes the tree through. Each stores through the
// bookkeeping of `store` and keeps parent links and children lists consistent through the tree upkeep.

#include "core/document/tree/Document.h"

#include "core/document/tree/NodeIDMap.h"
#include "core/model/OverrideKey.h"
#include "core/model/TextLimit.h"

#include <algorithm>
#include <optional>

namespace pelto {

namespace {

// Finding a key for a slot re-keys the siblings first when their keys there are unusable (peers that
// inserted at one slot at the same time leave equal keys). The siblings then follow their list again,
// but the layer being placed still sits at its old index; when its new key happens to equal its old
// one, its write changes nothing and re-links nothing, and the list would disagree with the keys. This
// lists it where its key says.
void placeByKey(Document& doc, NodeID id) {
    const Node* n = doc.find(id);
    if (!n || !n->parent)
        return;
    const NodeID parent = *n->parent;
    const std::vector<NodeID> list = doc.children(parent);
    const auto at = std::find(list.begin(), list.end(), id);
    if (at == list.end())
        return;
    const auto before = [&](NodeID a, NodeID b) {
        const std::string& ka = doc.find(a)->position;
        const std::string& kb = doc.find(b)->position;
        return OrderKey::less(ka, kb) || (ka == kb && a.raw < b.raw);
    };
    const bool inPlace = (at == list.begin() || !doc.contains(*(at - 1)) || before(*(at - 1), id)) &&
                         (at + 1 == list.end() || !doc.contains(*(at + 1)) || before(id, *(at + 1)));
    if (inPlace)
        return;
    doc.unlink(id, parent);
    doc.link(id);
}

// Whether moving `id` under `newParent` keeps its parent; nothing when the move cannot be made (a
// missing layer or parent, or a cycle). Throws when the new parent has no room for the layer's depth.
std::optional<bool> keepsParent(const Document& doc, NodeID id, NodeID newParent) {
    const Node* n = doc.find(id);
    if (!n || !doc.contains(newParent) || id == newParent || doc.isDescendant(newParent, id))
        return std::nullopt;
    const bool sameParent = n->parent == newParent;
    if (!sameParent)
        doc.requireNestingRoom(newParent, doc.subtreeHeight(id));
    return sameParent;
}

} // namespace

bool Document::commitMutation(NodeID id, const NodeBox::Ptr& old, Node&& updated) {
    const Node& before = old->node;
    if (updated == before)
        return false;
    // A write of the user's or an agent's keeps a text layer, and a text its component properties hand
    // to one, within what a text layer holds. The writes made with override recording off copy texts
    // the document already holds (instances from their components, peers' looks), and a text a file or
    // a peer brought may be longer.
    if (recordsOverrides_)
        if (std::optional<std::string> tooLong = TextLimit::refusal(before, updated))
            throw TextLimitError(*tooLong);
    // A layer must never become its own ancestor: every walk up the tree relies on it.
    if (updated.parent != before.parent) {
        if (wouldCycle(id, updated.parent))
            return false;
        if (updated.parent && contains(*updated.parent))
            requireNestingRoom(*updated.parent, subtreeHeight(id));
    }
    if (recordsOverrides_ && updated.sourceID) {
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

void Document::requireTextRoom(const Node& made) const {
    static const Node none = Node::schemaDefault();
    if (recordsOverrides_)
        if (std::optional<std::string> tooLong = TextLimit::refusal(none, made))
            throw TextLimitError(*tooLong);
}

void Document::noteBoundTextKept(NodeID id, std::uint64_t textHash, std::int64_t characters) {
    auto [it, added] = keptBoundTexts_.try_emplace(id, textHash);
    if (!added && it->second == textHash)
        return;
    it->second = textHash;
    newlyKeptBoundText_ = std::max(newlyKeptBoundText_, characters);
}

void Document::noteBoundTextShown(NodeID id) {
    if (!keptBoundTexts_.empty())
        keptBoundTexts_.erase(id);
}

std::optional<std::int64_t> Document::takeNewlyKeptBoundText() {
    const std::int64_t kept = std::exchange(newlyKeptBoundText_, 0);
    return kept > 0 ? std::optional(kept) : std::nullopt;
}

void Document::insert(Node node, NodeID parent, std::optional<std::int64_t> at) {
    // Storing over a stored layer would leave it listed under its old parent and could close a cycle.
    if (contains(node.id))
        throw TreeError::idInUse(node.id);
    const Node* p = find(parent);
    if (!p)
        return;
    requireNestingRoom(parent, 0);
    requireTextRoom(node);
    // Read before `put`, the first write, so the parent's list is still the stored one.
    const std::vector<NodeID>& siblings = *p->children;
    node.parent = parent;
    // A new layer has no children until they are inserted under it: a list carried over from the
    // value (a copy of a frame under a fresh id) would name layers that are another's, and removing
    // this one would take them along.
    if (!node.children->empty())
        node.children = std::vector<NodeID>{};
    node.position = keyForSlot(siblings, at.value_or(static_cast<std::int64_t>(siblings.size())));
    const NodeID id = node.id;
    put(std::move(node));
    link(id);
}

void Document::insertAll(std::vector<Node> nodes, NodeID parent, std::optional<std::int64_t> at) {
    const Node* p = find(parent);
    if (!p || nodes.empty())
        return;
    requireNestingRoom(parent, 0);
    for (const Node& n : nodes)
        requireTextRoom(n);
    const std::vector<NodeID> siblings = *p->children;
    const auto count = static_cast<std::int64_t>(siblings.size());
    const auto slot = static_cast<std::size_t>(std::clamp<std::int64_t>(at.value_or(count), 0, count));
    // Inserted one by one at consecutive slots, each layer would take the slot after the previous
    // one: its key lies between the previous layer's and that of the sibling first found at the slot.
    // The first key may re-key the siblings, so the upper bound is read after it.
    std::string key = keyForSlot(siblings, static_cast<std::int64_t>(slot));
    std::optional<std::string> upper;
    if (slot < siblings.size())
        if (const Node* s = find(siblings[slot]);
            s && OrderKey::isValid(s->position) && OrderKey::less(key, s->position))
            upper = s->position;
    std::vector<NodeID> added;
    added.reserve(nodes.size());
    // Lists the stored layers at the places their keys give, as `link` would one at a time: their
    // keys ascend, so each goes after the one before it, and the siblings are walked once.
    const auto linkAdded = [&] {
        if (added.empty())
            return;
        const NodeBox::Ptr parentBox = nodes_[parent];
        NodeIDMap<std::uint8_t> isAdded(static_cast<std::int64_t>(added.size()));
        for (NodeID id : added)
            isAdded.insert(id);
        std::vector<NodeID> kept;
        kept.reserve(parentBox->node.children->size());
        for (NodeID id : *parentBox->node.children)
            if (!isAdded.contains(id))
                kept.push_back(id);
        std::vector<NodeID> list;
        list.reserve(kept.size() + added.size());
        std::size_t from = 0;
        for (NodeID id : added) {
            const std::span<const NodeID> rest = std::span<const NodeID>(kept).subspan(from);
            const auto to = from + static_cast<std::size_t>(insertionIndex(rest, find(id)->position, id));
            list.insert(list.end(), kept.begin() + static_cast<std::ptrdiff_t>(from),
                        kept.begin() + static_cast<std::ptrdiff_t>(to));
            list.push_back(id);
            from = to;
        }
        list.insert(list.end(), kept.begin() + static_cast<std::ptrdiff_t>(from), kept.end());
        Node updated = parentBox->node;
        updated.children = std::move(list);
        store(parent, parentBox, std::move(updated));
    };
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        Node& node = nodes[k];
        if (contains(node.id)) {
            linkAdded();
            throw TreeError::idInUse(node.id);
        }
        node.parent = parent;
        if (!node.children->empty())
            node.children = std::vector<NodeID>{};
        if (k > 0)
            key = OrderKey::generate(key, upper);
        node.position = key;
        added.push_back(node.id);
        put(std::move(node));
    }
    linkAdded();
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
        recordAndStamp(d, db, ParentGiven::yes, std::nullopt);
        nodes_.removeValue(d);
    }
    const NodeBox::Ptr current = nodes_[id];
    if (!current)
        return;
    recordAndStamp(id, current, ParentGiven::yes, std::nullopt);
    nodes_.removeValue(id);
}

void Document::move(NodeID id, NodeID newParent, std::optional<std::int64_t> at, Placement placement) {
    const std::optional<bool> keeps = keepsParent(*this, id, newParent);
    if (!keeps)
        return;
    const bool sameParent = *keeps;
    if (sameParent && at) {
        // The index counts slots of the list that still holds the layer.
        if (const std::optional<std::int64_t> current = index(id); current && *current < *at)
            --*at;
    }
    std::vector<NodeID> siblings = children(newParent);
    std::erase(siblings, id);
    writeMove(id, newParent, keyForSlot(siblings, at.value_or(static_cast<std::int64_t>(siblings.size()))),
              placement, sameParent);
}

void Document::moveToKey(NodeID id, NodeID newParent, const std::string& key, Placement placement) {
    if (const std::optional<bool> sameParent = keepsParent(*this, id, newParent))
        writeMove(id, newParent, key, placement, *sameParent);
}

void Document::writeMove(NodeID id, NodeID newParent, const std::string& key, Placement placement,
                         bool sameParent) {
    const AffineTransform absolute = absoluteTransform(id);
    const AffineTransform parentAbsolute = absoluteTransform(newParent);
    const bool keepPlace = placement == Placement::keepAbsolute && !sameParent;
    OverridesOff off(*this);
    mutate(id, [&](Node& m) {
        m.parent = newParent;
        m.position = key;
        if (keepPlace)
            m.transform = absolute.concatenating(parentAbsolute.inverted());
    });
    placeByKey(*this, id);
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
    placeByKey(*this, id);
}

} // namespace pelto
