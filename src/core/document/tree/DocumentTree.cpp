// Tree upkeep: linking layers into their parents' children lists at the place their keys give,
// re-keying lists whose order and keys disagree, keys for new slots, taking in layers from outside, and
// repairing trees read from files. A layer's own `parent` and `position` decide where it belongs; a
// children list is derived from them locally and never adopted from outside for a layer that exists.

#include "base/ParallelFor.h"
#include "core/document/tree/Document.h"
#include "core/document/tree/NodeIDMap.h"

#include <algorithm>
#include <unordered_set>

namespace pelto {

std::int64_t Document::insertionIndex(std::span<const NodeID> list, const std::string& key, NodeID id) const {
    static const std::string missing;
    // Lower bound of (key, id); a layer that is not stored sorts as the empty key, so first.
    auto before = [&](NodeID e) {
        const Node* n = find(e);
        const std::string& k = n ? n->position : missing;
        return OrderKey::less(k, key) || (k == key && e.raw < id.raw);
    };
    std::size_t lo = 0;
    std::size_t hi = list.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(list[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return static_cast<std::int64_t>(lo);
}

void Document::link(NodeID id) {
    const Node* n = find(id);
    if (!n)
        return;
    const std::string key = n->position;
    if (n->parent) {
        const NodeID p = *n->parent;
        const NodeBox::Ptr parentBox = nodes_[p];
        if (!parentBox)
            return;
        const std::vector<NodeID>& kids = *parentBox->node.children;
        if (std::find(kids.begin(), kids.end(), id) != kids.end())
            return;
        // Made in one pass at its final size: a parent of many children gets a list at every insert.
        const auto at = kids.begin() + insertionIndex(kids, key, id);
        std::vector<NodeID> list;
        list.reserve(kids.size() + 1);
        list.insert(list.end(), kids.begin(), at);
        list.push_back(id);
        list.insert(list.end(), at, kids.end());
        Node updated = parentBox->node;
        updated.children = std::move(list);
        store(p, parentBox, std::move(updated));
        return;
    }
    if (n->kind != NodeKind::page)
        return;
    if (std::find(pageOrder_.begin(), pageOrder_.end(), id) != pageOrder_.end())
        return;
    pageOrder_.insert(pageOrder_.begin() + insertionIndex(pageOrder_, key, id), id);
}

void Document::unlink(NodeID id, std::optional<NodeID> parent) {
    if (!parent) {
        std::erase(pageOrder_, id);
        return;
    }
    const NodeBox::Ptr parentBox = nodes_[*parent];
    if (!parentBox)
        return;
    const std::vector<NodeID>& kids = *parentBox->node.children;
    if (std::find(kids.begin(), kids.end(), id) == kids.end())
        return;
    Node updated = parentBox->node;
    std::erase(updated.children.write(), id);
    store(*parent, parentBox, std::move(updated));
}

void Document::followTree(NodeID id, const Node& old) {
    const Node* n = find(id);
    if (!n)
        return;
    if (n->parent != old.parent || n->position != old.position) {
        unlink(id, old.parent);
        link(id);
        n = find(id);
    }
    if (n && n->children != old.children && !n->children->empty()) {
        const std::vector<NodeID> kids = *n->children;
        rekey(kids, OrderKey::RepairMode::lenient);
    }
}

std::vector<std::string> Document::positions(std::span<const NodeID> ids) const {
    std::vector<std::string> keys;
    keys.reserve(ids.size());
    for (NodeID id : ids) {
        const Node* n = find(id);
        keys.push_back(n ? n->position : std::string());
    }
    return keys;
}

bool Document::keysInOrder(std::span<const NodeID> ids, OrderKey::RepairMode mode) const {
    return !OrderKey::repair(positions(ids), ids, mode);
}

void Document::rekey(std::span<const NodeID> ids, OrderKey::RepairMode mode) {
    // The span may lie in a box this re-keying replaces.
    const std::vector<NodeID> list(ids.begin(), ids.end());
    const std::vector<std::string> keys = positions(list);
    const std::optional<std::vector<std::string>> repaired = OrderKey::repair(keys, list, mode);
    if (!repaired)
        return;
    for (std::size_t j = 0; j < list.size(); ++j) {
        if ((*repaired)[j] == keys[j])
            continue;
        const NodeBox::Ptr b = nodes_[list[j]];
        if (!b)
            continue;
        Node updated = b->node;
        updated.position = (*repaired)[j];
        store(list[j], b, std::move(updated));
    }
}

std::string Document::keyForSlot(std::span<const NodeID> siblings, std::int64_t index) {
    // Only the two neighbours of the slot are read, so the list is copied only for a re-keying: a
    // parent of many children gets a key at every insert.
    const auto count = static_cast<std::int64_t>(siblings.size());
    const std::size_t i = static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, count));
    auto keyAt = [&](std::span<const NodeID> list, std::size_t k) -> std::optional<std::string> {
        const Node* s = find(list[k]);
        return s ? std::optional<std::string>(s->position) : std::nullopt;
    };
    auto bounds = [&](std::span<const NodeID> list) {
        return std::pair{i > 0 ? keyAt(list, i - 1) : std::nullopt,
                         i < list.size() ? keyAt(list, i) : std::nullopt};
    };
    auto [lower, upper] = bounds(siblings);
    const bool usable = (!lower || OrderKey::isValid(*lower)) && (!upper || OrderKey::isValid(*upper)) &&
                        (!lower || !upper || OrderKey::less(*lower, *upper));
    if (!usable) {
        // The span may lie in a box the re-keying replaces.
        const std::vector<NodeID> list(siblings.begin(), siblings.end());
        rekey(list, OrderKey::RepairMode::strict);
        std::tie(lower, upper) = bounds(list);
        if (lower && !OrderKey::isValid(*lower))
            lower.reset();
        if (upper && !OrderKey::isValid(*upper))
            upper.reset();
        if (lower && upper && !OrderKey::less(*lower, *upper))
            upper.reset();
    }
    return OrderKey::generate(lower, upper);
}

std::string Document::keyNearSlot(std::span<const NodeID> siblings, std::int64_t index) const {
    const auto count = static_cast<std::int64_t>(siblings.size());
    const std::size_t i = static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, count));
    const auto validKey = [&](std::size_t k) -> const std::string* {
        const Node* s = find(siblings[k]);
        return s && OrderKey::isValid(s->position) ? &s->position : nullptr;
    };
    std::optional<std::string> lower;
    for (std::size_t k = i; k-- > 0 && !lower;)
        if (const std::string* key = validKey(k))
            lower = *key;
    std::optional<std::string> upper;
    for (std::size_t k = i; k < siblings.size() && !upper; ++k)
        if (const std::string* key = validKey(k); key && (!lower || OrderKey::less(*lower, *key)))
            upper = *key;
    return OrderKey::generate(lower, upper);
}

bool Document::wouldCycle(NodeID id, std::optional<NodeID> parent) const {
    return parent && (*parent == id || isDescendant(*parent, id));
}

bool Document::nestsTooDeep(NodeID id, std::optional<NodeID> parent) const {
    if (!parent || !contains(*parent))
        return false;
    const Node* current = find(id);
    if (current && current->parent == parent)
        return false;
    return nestingDepth(*parent) + 1 + subtreeHeight(id) > maxDepth;
}

void Document::integrate(Node incoming) {
    const NodeID id = incoming.id;
    const NodeBox::Ptr local = nodes_[id];
    Node w = std::move(incoming);

    // A parent that would close a cycle, or nest the layer's subtree too deep, gives way to the local
    // place. A new layer has none; one too deep joins the deepest ancestor that still has room, so
    // that it stays in the tree.
    if (!local && !wouldCycle(id, w.parent) && nestsTooDeep(id, w.parent)) {
        const std::vector<NodeID> chain = ancestors(*w.parent);
        const auto room = static_cast<std::size_t>(static_cast<std::int64_t>(chain.size()) - maxDepth);
        w.parent = room < chain.size() ? chain[room] : *w.parent;
        w.position = OrderKey::generate(std::nullopt, std::nullopt);
        if (const Node* p = find(*w.parent); p && !p->children->empty())
            if (const Node* last = find(p->children->back()); last && OrderKey::isValid(last->position))
                w.position = OrderKey::generate(last->position, std::nullopt);
    } else if (wouldCycle(id, w.parent) || nestsTooDeep(id, w.parent)) {
        if (local) {
            w.parent = local->node.parent;
            w.position = local->node.position;
        } else {
            w.parent.reset();
        }
    }

    if (local) {
        w.children = local->node.children;
    } else {
        // A new layer lists the stored layers that name it, whatever order the sender listed them in.
        std::vector<NodeID> adopted;
        std::unordered_set<NodeID> seen;
        for (NodeID c : *w.children) {
            const Node* child = find(c);
            if (child && child->parent == id && seen.insert(c).second)
                adopted.push_back(c);
        }
        std::sort(adopted.begin(), adopted.end(), [&](NodeID a, NodeID b) {
            const std::string& ka = find(a)->position;
            const std::string& kb = find(b)->position;
            return OrderKey::less(ka, kb) || (ka == kb && a.raw < b.raw);
        });
        w.children = std::move(adopted);
        put(std::move(w));
        link(id);
        return;
    }

    const bool samePlace = local->node.parent == w.parent && local->node.position == w.position;
    if (samePlace) {
        put(std::move(w));
        return;
    }
    unlink(id, local->node.parent);
    put(std::move(w));
    link(id);
}

namespace {

/// Whether `list` names an id twice.
bool hasRepeats(std::span<const NodeID> list) {
    if (list.size() <= 16) {
        for (std::size_t i = 1; i < list.size(); ++i)
            if (std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i), list[i]) !=
                list.begin() + static_cast<std::ptrdiff_t>(i))
                return true;
        return false;
    }
    std::vector<std::uint64_t> raw;
    raw.reserve(list.size());
    for (NodeID id : list)
        raw.push_back(id.raw);
    std::sort(raw.begin(), raw.end());
    return std::adjacent_find(raw.begin(), raw.end()) != raw.end();
}

} // namespace

std::vector<NodeID> Document::listsToRebuild(const std::vector<NodeID>& ids,
                                             const NodeIDMap<std::uint32_t>& namedCount) const {
    // A list is exact when each entry is a stored layer naming the parent, no entry repeats, and it
    // has as many entries as layers name the parent.
    const auto exact = [&](NodeID id) {
        const std::vector<NodeID>& list = *find(id)->children;
        const std::uint32_t* named = namedCount.find(id);
        if (list.size() != (named ? *named : 0))
            return false;
        for (NodeID c : list) {
            const Node* child = find(c);
            if (!child || child->parent != id)
                return false;
        }
        return !hasRepeats(list);
    };
    // Reads only: the table is not written while the parts run.
    return parallelFilter(ids, 2048, [&](NodeID id) { return !exact(id); });
}

std::int64_t Document::repairTree() {
    std::int64_t rewritten = 0;
    const std::vector<NodeID> ids = nodes_.keys();

    // Parent cycles: walk up from every layer, marking the layers of the current walk; meeting one of
    // them again means the last link taken closes a cycle, and that link is cleared.
    // A tree in which every layer reaches its top within `maxDepth` steps has none, which a walk up
    // on several threads shows without marking anything.
    if (someLayerTooDeep()) {
        enum Mark : std::uint8_t { unmarked, onWalk, done };
        NodeIDMap<std::uint8_t> marks(static_cast<std::int64_t>(ids.size()));
        std::vector<NodeID> walk;
        for (NodeID start : ids) {
            walk.clear();
            NodeID x = start;
            while (true) {
                if (const std::uint8_t* mark = marks.find(x)) {
                    if (*mark == onWalk) {
                        const NodeID closing = walk.back();
                        const NodeBox::Ptr b = nodes_[closing];
                        Node updated = b->node;
                        updated.parent.reset();
                        store(closing, b, std::move(updated));
                        ++rewritten;
                    }
                    break;
                }
                const Node* n = find(x);
                if (!n)
                    break;
                marks[x] = onWalk;
                walk.push_back(x);
                if (!n->parent)
                    break;
                x = *n->parent;
            }
            for (NodeID w : walk)
                marks[w] = done;
        }
    }

    // Children lists: exactly the stored layers that name the parent, once each. Most lists of a file
    // are right already: they are checked on several threads, reading only, and only the others are
    // rebuilt. A layer names one parent, so it belongs in one list only, and one set of the layers
    // listed so far serves every rebuilt list.
    NodeIDMap<std::uint32_t> namedCount(static_cast<std::int64_t>(ids.size()));
    for (NodeID id : ids) {
        const Node* n = find(id);
        if (n->parent && contains(*n->parent))
            ++namedCount[*n->parent];
    }
    const std::vector<NodeID> wrong = listsToRebuild(ids, namedCount);
    if (wrong.empty())
        return rewritten;
    NodeIDMap<std::vector<NodeID>> named(static_cast<std::int64_t>(wrong.size()));
    for (NodeID id : wrong)
        (void)named[id];
    for (NodeID id : ids) {
        const Node* n = find(id);
        if (n->parent)
            if (std::vector<NodeID>* naming = named.find(*n->parent))
                naming->push_back(id);
    }
    NodeIDMap<std::uint8_t> listed;
    for (NodeID id : wrong) {
        const NodeBox::Ptr b = nodes_[id];
        const std::vector<NodeID>& current = *b->node.children;
        std::vector<NodeID> list;
        list.reserve(current.size());
        for (NodeID c : current) {
            const Node* child = find(c);
            if (child && child->parent == id && listed.insert(c))
                list.push_back(c);
        }
        for (NodeID c : *named.find(id))
            if (listed.insert(c))
                list.insert(list.begin() + insertionIndex(list, find(c)->position, c), c);
        if (list == current)
            continue;
        Node updated = b->node;
        updated.children = std::move(list);
        store(id, b, std::move(updated));
        ++rewritten;
    }
    return rewritten;
}

} // namespace pelto
