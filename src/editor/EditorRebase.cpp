// Folding an untracked (automatic) change into every undo and redo record, so that undoing or
// redoing other steps keeps it instead of reverting it.

#include "editor/Editor.h"

#include "core/document/sync/NodeSync.h"

#include <algorithm>

namespace pelto {

namespace {

struct Changed {
    Node after;
    std::vector<const SyncGroup*> groups;
    std::set<NodeID> removed;
    std::vector<NodeID> added;
    std::map<NodeID, std::int64_t> order;
};

struct Untracked {
    std::map<NodeID, Changed> updated;
    std::vector<std::pair<NodeID, std::optional<NodeID>>> deleted;
    std::vector<std::pair<NodeID, NodeBox::Ptr>> created;
    std::set<NodeID> createdIDs;
};

Untracked describe(const UndoRecord& change) {
    Untracked u;
    for (const auto& [id, beforeBox] : change.before) {
        const auto found = change.after.find(id);
        const NodeBox::Ptr afterBox = found == change.after.end() ? nullptr : found->second;
        if (beforeBox && afterBox) {
            const Node& b = beforeBox->node;
            const Node& a = afterBox->node;
            Changed c{a, {}, {}, {}, {}};
            for (const SyncGroup& g : NodeSync::groups())
                if (g.differs(b, a))
                    c.groups.push_back(&g);
            const std::vector<NodeID>& bc = *b.children;
            const std::vector<NodeID>& ac = *a.children;
            for (NodeID child : bc)
                if (std::find(ac.begin(), ac.end(), child) == ac.end())
                    c.removed.insert(child);
            for (std::size_t i = 0; i < ac.size(); ++i) {
                if (std::find(bc.begin(), bc.end(), ac[i]) == bc.end())
                    c.added.push_back(ac[i]);
                c.order.try_emplace(ac[i], static_cast<std::int64_t>(i));
            }
            u.updated.emplace(id, std::move(c));
        } else if (beforeBox) {
            u.deleted.emplace_back(id, beforeBox->node.parent);
        } else if (afterBox) {
            u.created.emplace_back(id, afterBox);
            u.createdIDs.insert(id);
        }
    }
    return u;
}

// Patches one stored version of a layer with the untracked change's `entry`.
void patch(Node& version, const Changed& entry, const std::vector<const SyncGroup*>& groups,
           const std::set<NodeID>& createdIDs) {
    std::optional<std::vector<std::string>> seen;
    if (version.moodboard)
        seen = (*version.moodboard)->seen;
    for (const SyncGroup* g : groups)
        g->copy(entry.after, version);
    if (version.moodboardItem && entry.after.moodboardItem && entry.after.moodboardItem->colors)
        version.moodboardItem->colors = entry.after.moodboardItem->colors;
    // Items seen on either side are never forgotten.
    if (seen && version.moodboard && entry.after.moodboard) {
        std::vector<std::string> merged = *seen;
        for (const std::string& item : (*entry.after.moodboard)->seen)
            if (std::find(merged.begin(), merged.end(), item) == merged.end())
                merged.push_back(item);
        version.moodboard->write().seen = std::move(merged);
    }
    if (!entry.removed.empty()) {
        std::vector<NodeID> kept;
        for (NodeID child : *version.children)
            if (!entry.removed.contains(child))
                kept.push_back(child);
        version.children = std::move(kept);
    }
    const std::vector<NodeID>& afterChildren = *entry.after.children;
    for (NodeID id : entry.added) {
        std::vector<NodeID>& children = version.children.write();
        const bool present = std::find(children.begin(), children.end(), id) != children.end();
        if (present && !createdIDs.contains(id))
            continue;
        if (present)
            std::erase(children, id);
        const auto k = entry.order.find(id);
        const std::int64_t index = k == entry.order.end() ? 0 : k->second;
        auto at = children.begin();
        for (std::int64_t i = index - 1; i >= 0; --i) {
            const auto sibling =
                std::find(children.begin(), children.end(), afterChildren[static_cast<std::size_t>(i)]);
            if (sibling != children.end()) {
                at = sibling + 1;
                break;
            }
        }
        children.insert(at, id);
    }
}

const Node* version(const NodeVersions& side, NodeID id) {
    const auto it = side.find(id);
    return it == side.end() || !it->second ? nullptr : &it->second->node;
}

void store(NodeVersions& side, NodeID id, const Node& patched) {
    const Node* stored = version(side, id);
    if (stored && !(*stored == patched))
        side[id] = NodeBox::make(patched);
}

void fix(UndoRecord& record, const Untracked& u) {
    bool rewritten = false;
    std::set<NodeID> touched;
    for (const auto& [id, box] : record.before)
        touched.insert(id);
    for (const auto& [id, box] : record.after)
        touched.insert(id);
    for (NodeID id : touched) {
        const auto found = u.updated.find(id);
        if (found == u.updated.end())
            continue;
        const Changed& entry = found->second;
        const Node* b = version(record.before, id);
        const Node* a = version(record.after, id);
        if (!b && !a)
            continue;
        // Groups the record itself changed stay as the record has them: its own edit stays undoable.
        std::vector<const SyncGroup*> chosen;
        for (const SyncGroup* g : entry.groups)
            if (!b || !a || !g->differs(*b, *a))
                chosen.push_back(g);
        if (b) {
            Node copy = *b;
            patch(copy, entry, chosen, u.createdIDs);
            store(record.before, id, copy);
        }
        if (a) {
            Node copy = *a;
            patch(copy, entry, chosen, u.createdIDs);
            store(record.after, id, copy);
        }
        rewritten = true;
    }
    for (const auto& [id, formerParent] : u.deleted) {
        std::vector<NodeID> candidates;
        if (formerParent)
            candidates.push_back(*formerParent);
        if (const Node* b = version(record.before, id); b && b->parent)
            candidates.push_back(*b->parent);
        if (const Node* a = version(record.after, id); a && a->parent)
            candidates.push_back(*a->parent);
        const bool had = record.before.erase(id) + record.after.erase(id) > 0;
        const bool concerns = had || std::any_of(candidates.begin(), candidates.end(), [&](NodeID p) {
                                  return record.before.contains(p) || record.after.contains(p);
                              });
        if (!concerns)
            continue;
        for (NodeVersions* side : {&record.before, &record.after})
            for (NodeID p : candidates)
                if (const Node* parent = version(*side, p)) {
                    const std::vector<NodeID>& children = *parent->children;
                    if (std::find(children.begin(), children.end(), id) == children.end())
                        continue;
                    Node copy = *parent;
                    std::erase(copy.children.write(), id);
                    (*side)[p] = NodeBox::make(std::move(copy));
                }
        rewritten = true;
    }
    std::vector<std::pair<NodeID, NodeBox::Ptr>> pending = u.created;
    for (bool attached = true; attached && !pending.empty();) {
        attached = false;
        std::vector<std::pair<NodeID, NodeBox::Ptr>> next;
        for (auto& [id, box] : pending) {
            if (!box->node.parent)
                continue;
            const NodeID p = *box->node.parent;
            const auto inBefore = record.before.find(p);
            const auto inAfter = record.after.find(p);
            const bool created = inBefore != record.before.end() && !inBefore->second;
            const bool deleted = inAfter != record.after.end() && !inAfter->second;
            if (deleted) {
                record.before[id] = created ? nullptr : box;
                record.after[id] = nullptr;
            } else if (created) {
                record.before[id] = nullptr;
                record.after[id] = box;
            } else {
                next.emplace_back(id, box);
                continue;
            }
            attached = rewritten = true;
        }
        pending = std::move(next);
    }
    if (rewritten)
        record.relayout = true;
}

} // namespace

void Editor::rebaseHistory(const UndoRecord& change) {
    const Untracked u = describe(change);
    for (UndoRecord& r : undoStack_)
        fix(r, u);
    for (UndoRecord& r : redoStack_)
        fix(r, u);
}

} // namespace pelto
