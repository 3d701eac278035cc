// Merging a peer's batch: last writer wins per layer group and per document entry, decided by the
// batch stamp against the stamp recorded for that group or entry.

#include "core/document/sync/DocumentSync.h"

#include "core/document/components/ComponentTombstones.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/sync/DocumentSync_p.h"
#include "core/document/sync/HeldChanges.h"
#include "core/document/sync/NodeSync.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace pelto {

namespace {

bool wins(const std::map<std::string, SyncStamp>& stamps, const std::string& key, const SyncStamp& stamp) {
    const auto it = stamps.find(key);
    return (it == stamps.end() ? SyncStamp::zero() : it->second) < stamp;
}

class Merge {
public:
    Merge(Document& doc, const SyncBatch& batch) : doc_(doc), before_(doc), stamp_(batch.stamp) {}

    std::vector<NodeID> run(const SyncBatch& batch) {
        batch_ = &batch;
        SyncState& state = doc_.writeSync();
        state.clock = std::max(state.clock, stamp_.counter);
        for (const SyncChange& change : batch.changes) {
            const NodeChange* c = change.nodeChange();
            if (c && c->kind == NodeChange::Kind::delete_ && !c->ref.isInstanceLayer())
                deletes_.push_back(c);
        }
        for (const SyncChange& change : batch.changes)
            handle(change);
        adoptWaitingChildren();
        freeMarkedBelowGone();
        settleNamedLayers();
        followUpInstances();
        // The held changes are looked at on the state the merge ends in, so the merge's swaps are
        // recorded first, then again after what applying them swapped, until they apply nothing
        // more: merging the same batch again then finds nothing to apply.
        for (std::size_t rounds = doc_.sync().held.size() + 1; rounds-- > 0;) {
            std::set<NodeID> written;
            for (const auto& [id, box] : doc_.changes().before)
                if (!heldSwaps_.contains(id))
                    written.insert(written.end(), id);
            detail::recordSwaps(doc_, before_, written, stamp_);
            if (!reapplyHeld())
                break;
        }
        std::set<NodeID> changed;
        for (const auto& [id, box] : doc_.changes().before)
            changed.insert(changed.end(), id);
        keepWrittenLooks(changed);
        settleHeld();
        return std::move(moved_);
    }

private:
    // ---- Document-level entries

    // Records the stamp when the write wins.
    bool winsEntry(const std::string& key) {
        if (!wins(doc_.sync().entryStamps, key, stamp_))
            return false;
        doc_.writeSync().entryStamps[key] = stamp_;
        return true;
    }

    template <class T, class Map>
    void mergeMapEntry(const std::string& prefix, const SyncEntry<T>& e, Map& map) {
        if (!winsEntry(prefix + e.id))
            return;
        if (e.value)
            map.insert_or_assign(e.id, *e.value);
        else
            map.erase(e.id);
    }

    void mergeCollection(const SyncEntry<VariableCollection>& e) {
        if (!winsEntry("collection:" + e.id))
            return;
        std::vector<VariableCollection>& list = doc_.collections.write();
        const auto same = [&](const VariableCollection& c) { return c.id == e.id; };
        if (!e.value) {
            std::erase_if(list, same);
            return;
        }
        const auto it = std::find_if(list.begin(), list.end(), same);
        if (it != list.end())
            *it = *e.value;
        else
            list.push_back(*e.value);
    }

    void mergeComment(const SyncEntry<CommentThread>& e) {
        const bool won = winsEntry("comment:" + e.id);
        const auto local = doc_.comments.find(e.id);
        // Messages from both sides are always kept; the stamp decides only the pin and the state.
        if (e.value && local != doc_.comments.end()) {
            CommentThread merged = local->second.merged(*e.value, won);
            doc_.comments.insert_or_assign(e.id, std::move(merged));
            return;
        }
        if (!won)
            return;
        if (e.value)
            doc_.comments.insert_or_assign(e.id, *e.value);
        else
            doc_.comments.erase(e.id);
    }

    void mergeImage(const SyncImage& image) {
        if (doc_.images().contains(image.hash))
            return;
        // Stored under the hash of its own bytes, whatever the peer claimed.
        doc_.addImage(ImageAsset::make(image.data.data));
    }

    void handle(const SyncChange& change) {
        std::visit(
            [&](const auto& p) {
                using P = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<P, NodeChange>) {
                    handleNode(p);
                } else if constexpr (std::is_same_v<P, SyncEntry<Style>>) {
                    mergeMapEntry("style:", p, doc_.styles);
                } else if constexpr (std::is_same_v<P, SyncEntry<Variable>>) {
                    mergeMapEntry("variable:", p, doc_.variables);
                } else if constexpr (std::is_same_v<P, SyncEntry<VariableCollection>>) {
                    mergeCollection(p);
                } else if constexpr (std::is_same_v<P, std::string>) {
                    if (winsEntry("name"))
                        doc_.name = p;
                } else if constexpr (std::is_same_v<P, SyncImage>) {
                    mergeImage(p);
                } else {
                    mergeComment(p);
                }
            },
            change.value);
    }

    // ---- Layers

    // Whether `winning` would take any of the groups, without recording anything.
    bool anyWins(NodeID id, const std::vector<std::string>& groups) const {
        const GroupStamps* stamps = doc_.sync().nodeStamps.find(id);
        return std::any_of(groups.begin(), groups.end(),
                           [&](const std::string& g) { return !stamps || wins(*stamps, g, stamp_); });
    }

    // The groups of `id` that the batch wins, in the given order; records the batch stamp for each.
    std::vector<std::string> winning(NodeID id, const std::vector<std::string>& groups) {
        std::vector<std::string> won;
        const GroupStamps* stamps = doc_.sync().nodeStamps.find(id);
        for (const std::string& g : groups) {
            if (!stamps || wins(*stamps, g, stamp_))
                won.push_back(g);
        }
        if (won.empty())
            return won;
        NodeStamps& recorded = doc_.writeSync().nodeStamps;
        if (!stamps) {
            // Every layer the batch creates holds the same stamps: they share one map.
            NodeStamps::Shared& shared = fresh_[won];
            if (!shared) {
                shared = std::make_shared<GroupStamps>();
                for (const std::string& g : won)
                    (*shared)[g] = stamp_;
            }
            recorded.share(id, shared);
            return won;
        }
        GroupStamps& layer = recorded[id];
        for (const std::string& g : won)
            layer[g] = stamp_;
        return won;
    }

    // The components the layer is in before a change: a layer that leaves one, by a delete or a move,
    // changes its instances as much as a layer that arrives.
    void leaving(NodeID id) { addComponentsContaining(doc_, id, left_); }

    void forget(NodeID id) {
        if (doc_.sync().nodeStamps.contains(id))
            doc_.writeSync().nodeStamps.erase(id);
        if (doc_.sync().heldValues.contains(id))
            doc_.writeSync().heldValues.erase(id);
    }

    // Removes a layer and everything below it, with their stamps: layers this peer built for itself,
    // which no peer's change names.
    void removeBuiltBranch(NodeID id) {
        forget(id);
        for (NodeID below : doc_.descendants(id))
            forget(below);
        doc_.remove(id);
    }

    void handleNode(const NodeChange& change) {
        if (change.ref.isInstanceLayer()) {
            heldBack_.push_back(&change);
            return;
        }
        const NodeID x = change.ref.root;
        if (change.kind == NodeChange::Kind::delete_) {
            if (keepInTombstone(x))
                return;
            if (change.isKeptInTombstone() && keepNamedLayer(x))
                return;
            const std::optional<SyncStamp> burial = burialAround(x);
            leaving(x);
            deleteLayer(x);
            forget(x);
            dropDeletedBelow(x, burial);
            return;
        }
        std::optional<detail::NodeValueReader::Incoming> read = reader_.read(change);
        if (!read)
            return;
        if (change.kind == NodeChange::Kind::create && !isPlausibleCreate(change.ref.root, *read))
            return;
        Node& incoming = read->node;

        Node merged = [&] {
            const Node* local = doc_.find(x);
            return local ? *local : std::move(incoming);
        }();
        // A peer re-creating a deleted component (undoing its delete) brings it back; any other
        // change to it leaves it out of the tree.
        const bool buried = detail::isTombstone(doc_, x);
        const bool restored = buried && change.kind == NodeChange::Kind::create;
        std::vector<std::string> wrote; // the groups whose values the change set here
        if (doc_.contains(x)) {
            const std::optional<GroupStamps> before = stampsBeforeFollowing(x, change);
            const std::vector<std::string> late = lateValueWrites(change, before);
            recordArrivingChoices(x, change, incoming);
            const std::vector<std::string> won = winning(x, change.groups);
            if (won.empty() && late.empty() && !restored)
                return;
            leaving(x);
            const bool wasInstance = merged.kind == NodeKind::instance;
            const bool swappedToo = wasInstance && swappedToTheSame(x, merged, incoming, change, won);
            const bool kindWon = std::find(won.begin(), won.end(), "kind") != won.end();
            const bool instanceAfter = (kindWon ? incoming.kind : merged.kind) == NodeKind::instance;
            if (before && instanceAfter)
                holdOverridden(x, change, *before, won, merged);
            for (const std::string& g : won) {
                // A layer that is no longer an instance has no component to follow: it keeps the
                // value last written, as on the peers that merged its detach after this request.
                if (!instanceAfter && change.follows(g))
                    continue;
                if (const SyncGroup* group = NodeSync::group(g))
                    group->copy(incoming, merged);
            }
            wrote = won;
            if (before)
                keepValueStamps(x, change, *before, won, late, instanceAfter, incoming, merged);
            if (wasInstance && merged.kind != NodeKind::instance)
                dropMirrors(x);
            if (swappedToo) {
                clearOverridesBelow(x);
                doc_.writeSync().nodeStamps[x][detail::swapStampKey] = stamp_;
            }
            // Per key whatever the kind: a peer may merge a write of the set made while the layer was
            // an instance after its detach, or before it.
            merged.overrides = overridesAfter(x, incoming, change, won, WithoutSet::notOverridden);
        } else {
            if (change.kind != NodeChange::Kind::create)
                return;
            merged.id = x;
            merged.children = Cow<std::vector<NodeID>>();
            (void)winning(x, change.groups);
        }
        if (buried) {
            std::optional<NodeID>& place = doc_.writeSync().tombstones[x];
            // The tree group won; a move to another parent, not a reorder under the same one.
            const bool moved = merged.parent && merged.parent != place;
            const std::optional<NodeID> before = place;
            if (merged.parent)
                place = merged.parent;
            merged.parent = place;
            if (restored)
                detail::unbury(doc_, x);
            else if (merged.kind != NodeKind::component)
                hiding_.emplace(x, detail::burialStamp(doc_, x)); // its new parent decides, below
            else if (moved && joinsTombstoneAbove(x, *merged.parent, before))
                detail::forgetBurial(doc_, x);
            else
                merged.parent.reset();
        } else if (const std::optional<NodeID> holder = detail::deletedInTombstone(doc_, x)) {
            if (change.kind == NodeChange::Kind::create) {
                detail::unbury(doc_, x); // its deleter brings it back
            } else if (movesBetweenTombstonesOfOneDelete(*holder, merged.parent)) {
                doc_.writeSync().tombstones[x] = merged.parent;
            } else if (!merged.parent || detail::deletedInTombstone(doc_, *merged.parent) != holder) {
                // A peer moved the layer out of the component before it heard of the delete, or
                // under a layer there that the deleter never saw (one wrapping it in a new
                // component). Where the move arrived first the delete found it off the chain of
                // deleted layers up to the component; it kept the outermost components below it as
                // tombstones of their own, and the layer itself, as a layer the delete named, stored
                // under its new parent, which decides whether it lies in a tombstone. So it is kept
                // here, as the layer the change made it (a detach that came with the move made the
                // layers below it the sender's own, which the deleter never named).
                leaving(x);
                const std::optional<SyncStamp> burial = detail::burialStamp(doc_, *holder);
                if (!leaveTombstone(x, merged, burial)) {
                    doc_.writeSync().tombstones[x] = merged.parent;
                    hiding_.emplace(x, burial); // its new parent decides, below
                }
            } else if (doc_.sync().tombstones.at(x) != merged.parent) {
                // Moved within the tombstone it lies in: its entry names where it lies now, as on
                // the peers where the move came before the delete that marked it.
                doc_.writeSync().tombstones[x] = merged.parent;
            }
        }

        carryMarkedBelow(x, merged.parent);

        // A parent missing here was deleted by a peer that did not know of this layer's place under
        // it. The layer waits out of the tree, stamps kept, as it does on every peer that saw the
        // deletion first; a later winning move brings it back on all of them alike.
        const bool detached = merged.parent && !doc_.contains(*merged.parent);
        if (!detached) {
            if (std::optional<NodeID> c = makeRoom(merged))
                moved_.push_back(*c);
        }
        const bool instance = merged.kind == NodeKind::instance;
        const bool created = !doc_.contains(x);
        if (instance)
            writtenLooks_.insert_or_assign(x, detail::WrittenLook{merged, created ? change.groups : wrote});
        doc_.integrate(std::move(merged));
        if (created)
            created_.insert(x);
        stored_.insert(x);
        if (instance)
            storedInstances_.insert(x);
    }

    // The layer's stamps before a change that asks it to follow its component, or reaches a layer
    // that holds a value stamp; none otherwise, the common case, which keeps no copy.
    std::optional<GroupStamps> stampsBeforeFollowing(NodeID x, const NodeChange& change) const {
        const GroupStamps* stamps = doc_.sync().nodeStamps.find(x);
        if (stamps && (change.followsComponent || detail::holdsValueStamps(*stamps)))
            return *stamps;
        if (change.followsComponent)
            return GroupStamps{};
        return std::nullopt;
    }

    // The groups in which the change set a value that loses to a later request to follow the
    // component but is later than the value written before that request: the look the layer shows
    // once it is no longer an instance, which the peers that merged this change first show too.
    std::vector<std::string> lateValueWrites(const NodeChange& change,
                                             const std::optional<GroupStamps>& before) const {
        std::vector<std::string> late;
        if (!before)
            return late;
        for (const std::string& g : change.groups) {
            if (change.follows(g) || wins(*before, g, stamp_))
                continue;
            if (const std::optional<SyncStamp> written = detail::valueStamp(*before, g);
                written && *written < stamp_)
                late.push_back(g);
        }
        return late;
    }

    void keepValueStamps(NodeID x, const NodeChange& change, const GroupStamps& before,
                         const std::vector<std::string>& won, const std::vector<std::string>& late,
                         bool instanceAfter, const Node& incoming, Node& merged) {
        SyncState& state = doc_.writeSync();
        GroupStamps& stamps = state.nodeStamps[x];
        detail::recordValueStamps(stamps, &before, change, won, stamp_);
        for (const std::string& g : late) {
            stamps[detail::valueStampPrefix + g] = stamp_;
            if (instanceAfter) {
                // An instance shows its component's value there until it is detached; then it shows
                // this one, as the peers that merged the detach first do.
                detail::holdValue(state, x, g, incoming);
                continue;
            }
            if (const SyncGroup* group = NodeSync::group(g))
                group->copy(incoming, merged);
        }
        if (!instanceAfter) {
            // Detached: where a request to follow the component is still the latest write, the layer
            // shows the value of the latest write that set one, which it held while an instance.
            showHeldValues(x, stamps, late, merged);
            state.heldValues.erase(x);
        }
        detail::dropUnheldValues(state, x);
    }

    // A request to follow the component that wins a group the instance overrode: the value it showed
    // there is that of the latest write that set one, held back for a detach that the request's
    // sender had not heard of.
    void holdOverridden(NodeID x, const NodeChange& change, const GroupStamps& before,
                        const std::vector<std::string>& won, const Node& merged) {
        if (merged.kind != NodeKind::instance)
            return;
        for (const std::string& g : won) {
            if (change.follows(g) && !before.contains(detail::valueStampPrefix + g) &&
                merged.overrides->contains(g))
                detail::holdValue(doc_.writeSync(), x, g, merged);
        }
    }

    void showHeldValues(NodeID x, const GroupStamps& stamps, const std::vector<std::string>& late,
                        Node& merged) {
        const auto held = doc_.sync().heldValues.find(x);
        if (held == doc_.sync().heldValues.end())
            return;
        for (const auto& [g, text] : held->second) {
            if (!stamps.contains(detail::valueStampPrefix + g) ||
                std::find(late.begin(), late.end(), g) != late.end())
                continue;
            const SyncGroup* group = NodeSync::group(g);
            const NodeChange values{NodeChange::Kind::update,
                                    NodeRef{x, {}},
                                    {g},
                                    Bytes{std::vector<std::uint8_t>(text.begin(), text.end())}};
            if (const std::optional<detail::NodeValueReader::Incoming> read = reader_.read(values);
                read && group)
                group->copy(read->node, merged);
        }
    }

    // Whether a delete of x leaves it in a tombstone: the sender kept it there, as it keeps every
    // component it deletes with the deleted layers under it, and marked the delete so; and here too it
    // is on a chain of such deletes up to a component. Where a concurrent move put x into the deleted
    // component before the delete arrived, the sender, which saw x outside, removed it; where a move
    // took x out, the sender keeps x stored out of the tree when that move reaches it, and so does
    // this peer (`keepNamedLayer`). Worked out once, on
    // the tree the batch's other changes left, before any delete: the batch lists its deletes last.
    // Buries x when it is the root; a layer already buried (by an earlier batch) stays as it is.
    bool keepInTombstone(NodeID x) {
        if (!kept_) {
            std::set<NodeID> deleted;
            for (const NodeChange* d : deletes_)
                if (d->isKeptInTombstone())
                    deleted.insert(d->ref.root);
            kept_ = detail::keptInTombstones(doc_, deleted);
            // A root the sender kept may lie here in the tombstone of a concurrent delete of a
            // component around it. Where this delete came first it became the root of a tombstone
            // of its own, out of the other; so it does here, before a delete of a layer above it
            // that the sender did not keep drops what that tombstone holds below the layer.
            for (const auto& [id, root] : *kept_) {
                const std::optional<NodeID> holder = detail::tombstoneHolding(doc_, id);
                // A branch this very delete kept (merged once already) is no concurrent one.
                const bool same = holder && detail::burialStamp(doc_, *holder) == stamp_;
                if (id == root && holder && *holder != id && !same) {
                    leaving(id); // the instances of the components around it stop showing it
                    detail::bury(doc_, id);
                }
            }
            heldBefore_ = heldInTombstones(*kept_);
        }
        const auto it = kept_->find(x);
        if (it == kept_->end())
            return false;
        if (!heldBefore_.contains(x)) {
            leaving(x);
            if (it->second == x)
                detail::bury(doc_, x);
        }
        if (it->second != x)
            detail::markDeleted(doc_, x);
        else if (detail::isTombstone(doc_, x))
            detail::recordBurial(doc_, x, stamp_);
        return true;
    }

    // x, which the sender deleted from a tombstone (its delete is marked so), lies here off every chain
    // of deleted layers up to a component: a concurrent move put it elsewhere first. The sender kept
    // it, and a later move that wins may put it back where the sender still has it; so it is not
    // removed here either but kept, marked deleted, under its parent, which then decides where it
    // lies (`settleNamedLayers`), as it does on the sender. Returns false when it is not stored.
    bool keepNamedLayer(NodeID x) {
        const Node* n = doc_.find(x);
        if (!n)
            return false;
        if (!doc_.sync().tombstones.contains(x)) {
            leaving(x);
            doc_.writeSync().tombstones.emplace(x, n->parent);
        }
        hiding_.emplace(x, stamp_);
        return true;
    }

    // x, which no delete marked, lies in a tombstone with layers a delete marked below it, and a
    // winning move takes it elsewhere. Those layers go with it, and where they lie then is decided as
    // for any layer a delete named (`settleNamedLayers`): as on the peers where the move came before
    // the delete that marked them, and found them out of the tombstone.
    void carryMarkedBelow(NodeID x, std::optional<NodeID> parent) {
        if (doc_.sync().tombstones.empty() || doc_.sync().tombstones.contains(x))
            return;
        const Node* local = doc_.find(x);
        if (!local || local->parent == parent)
            return;
        const std::optional<NodeID> holder = detail::tombstoneHolding(doc_, x);
        if (!holder)
            return;
        const std::optional<SyncStamp> burial = detail::burialStamp(doc_, *holder);
        for (NodeID d : doc_.descendants(x)) {
            if (doc_.sync().tombstones.contains(d) && doc_.find(d)->parent)
                hiding_.emplace(d, burial);
        }
    }

    // A layer a delete named stays stored while a tombstone may take it back, hidden, and its parent
    // (its tree group, which every peer ends up agreeing on) alone says where: under a parent that is
    // itself deleted or lies in a tombstone it stays there, marked; under a parent that is in the tree
    // or not stored it is the root of a hidden branch of its own, which names that parent as its
    // place and joins it once the place lies in a tombstone. So each such layer ends where its final
    // parent puts it on every peer, whatever the order in which the moves and the deletes arrived.
    // Components keep the rules of tombstones: a deleted component is a root of its own unless the
    // delete that named it found it on a chain of deleted layers up to another.
    void settleNamedLayers() {
        if (doc_.sync().tombstones.empty())
            return;
        // Each round only adds to what lies in tombstones; the bound is for a damaged state.
        std::size_t rounds = doc_.sync().tombstones.size() + 1;
        for (bool changed = true; changed && rounds-- > 0;) {
            changed = false;
            std::vector<NodeID> marked;
            for (const auto& [id, place] : doc_.sync().tombstones)
                marked.push_back(id);
            for (NodeID x : marked) {
                const Node* n = doc_.find(x);
                if (!n)
                    continue;
                if (!n->parent) {
                    const std::optional<NodeID> place = doc_.sync().tombstones.at(x);
                    if (!place || !doc_.contains(*place))
                        continue;
                    // A component joins only a branch that the delete that buried it kept: where
                    // that delete found it on the chain of deleted layers up to the branch's root,
                    // it kept it there.
                    const std::optional<NodeID> holder = n->kind == NodeKind::component
                                                             ? detail::deletedInTombstone(doc_, *place)
                                                             : detail::tombstoneHolding(doc_, *place);
                    if (!holder || *holder == x)
                        continue;
                    // A component that another delete also made a root was kept as a root there,
                    // whichever of the two arrived first: it stays one.
                    if (n->kind == NodeKind::component) {
                        const std::optional<SyncStamp> theirs = detail::burialStamp(doc_, *holder);
                        if (!theirs || !detail::buriedOnlyBy(doc_, x, *theirs))
                            continue;
                    }
                    Node joined = *n;
                    joined.parent = place;
                    detail::forgetBurial(doc_, x);
                    doc_.withoutOverrides([&](Document& d) { d.integrate(std::move(joined)); });
                    leaving(x);
                    changed = true;
                    continue;
                }
                // Marks left on layers of a tombstone that its deleter brought back are not this
                // batch's to settle.
                const auto hidden = hiding_.find(x);
                if (hidden == hiding_.end())
                    continue;
                const NodeID p = *n->parent;
                if (doc_.contains(p) &&
                    (doc_.sync().tombstones.contains(p) || detail::tombstoneHolding(doc_, p)))
                    continue;
                leaving(x);
                detail::bury(doc_, x);
                if (hidden->second)
                    detail::recordBurial(doc_, x, *hidden->second);
                changed = true;
            }
        }
    }

    // Which of the kept layers lie in a tombstone before the batch's deletes bury anything. Whether a
    // delete buries its layer is decided on that tree, not on the one the deletes listed before it
    // left: a kept component below a layer the batch does not delete, itself in a component the batch
    // buries first, would otherwise stay in that tombstone on this merge and become a tombstone of its
    // own when the same batch is merged again (or lists its deletes in another order).
    std::set<NodeID> heldInTombstones(const std::map<NodeID, NodeID>& kept) const {
        std::set<NodeID> held;
        for (const auto& [id, root] : kept) {
            if (detail::tombstoneHolding(doc_, id))
                held.insert(held.end(), id);
        }
        return held;
    }

    // x, the root of a tombstone, was moved by a peer that had not heard of its delete under a layer
    // that the same delete kept in the tombstone of a component around it. On the peers where the
    // move came first, the delete found x on an unbroken chain of deleted layers up to that component
    // and kept it there, marked deleted under its new parent; so x joins it here too. A root that
    // another delete buried was out of every tree when the delete of the component came, or it was
    // never on that chain; it stays a root of its own. So the outcome is a function of the two
    // deletes' stamps, which every peer records for the roots they buried, whatever the order in
    // which the move and the deletes arrive. Roots read from files that kept no such stamp fall back
    // to their places: both were left by the removal of one parent, which no peer holds any more.
    bool joinsTombstoneAbove(NodeID x, NodeID parent, std::optional<NodeID> place) const {
        const std::optional<NodeID> holder = detail::deletedInTombstone(doc_, parent);
        if (!holder || *holder == x)
            return false;
        const std::optional<SyncStamp> mine = detail::burialStamp(doc_, x);
        const std::optional<SyncStamp> theirs = detail::burialStamp(doc_, *holder);
        if (mine && theirs)
            return *mine == *theirs;
        if (!place || doc_.contains(*place))
            return false;
        const auto around = doc_.sync().tombstones.find(*holder);
        return around != doc_.sync().tombstones.end() && around->second == place;
    }

    // A layer deleted into the tombstone of `holder` was moved, by a peer that had not heard of the
    // delete, under `parent`, a layer the same delete kept in the tombstone of another component.
    // Where the move came first, that delete found the layer on an unbroken chain of deleted layers
    // up to the other component and kept it there, marked deleted under `parent`; so it stays deleted
    // here too, under its new parent. Both roots carry the stamp of the delete that buried them, so
    // every peer tells "the same delete" alike; a root buried by another delete, or read from a file
    // that kept no stamp, is no such place and the layer leaves as from any other move.
    bool movesBetweenTombstonesOfOneDelete(NodeID holder, std::optional<NodeID> parent) const {
        if (!parent)
            return false;
        const std::optional<NodeID> other = detail::deletedInTombstone(doc_, *parent);
        if (!other || *other == holder)
            return false;
        const std::optional<SyncStamp> from = detail::burialStamp(doc_, holder);
        const std::optional<SyncStamp> to = detail::burialStamp(doc_, *other);
        return from && to && *from == *to;
    }

    // x, deleted into a tombstone, was moved out of it by a peer that had not heard of the delete.
    // When the delete reached that peer it found x and the deleted layers below it outside the
    // tombstone, and kept only the outermost components among them, each as a tombstone of its own,
    // buried by that delete (whose stamp is `burial`, the stamp of the tombstone x leaves); so does
    // this peer. Returns whether x is one of them, which then stays with `merged` as its root;
    // otherwise the caller removes x and what no such component holds.
    bool leaveTombstone(NodeID x, Node& merged, std::optional<SyncStamp> burial) {
        std::set<NodeID> deleted{x};
        for (NodeID d : doc_.descendants(x)) {
            if (doc_.sync().tombstones.contains(d))
                deleted.insert(d);
        }
        // The walk up stops at x, whose parent here is no longer its parent there.
        std::set<NodeID> roots;
        for (const auto& [id, root] : detail::keptInTombstones(doc_, deleted))
            roots.insert(root);
        for (NodeID root : roots) {
            if (root != x) {
                leaving(root);
                detail::bury(doc_, root);
                if (burial)
                    detail::recordBurial(doc_, root, *burial);
            }
        }
        if (!roots.contains(x))
            return false;
        doc_.writeSync().tombstones[x] = merged.parent;
        if (burial)
            detail::recordBurial(doc_, x, *burial);
        merged.parent.reset();
        return true;
    }

    // Layers deleted into a tombstone stay there only while it holds them. Once x, above them, is
    // gone for good, they leave it, as on the peers where x went first and their own delete then found
    // them out of any tombstone: it kept the outermost components among them as tombstones of their
    // own, each under its place, buried by that delete, and the other layers it named stored, hidden,
    // under x as their place (`keepNamedLayer`). So they stay here as roots, with the stamp of the
    // delete that buried the tombstone x was in (`burial`).
    void dropDeletedBelow(NodeID x, std::optional<SyncStamp> burial) {
        detail::unbury(doc_, x);
        std::vector<NodeID> below;
        for (const auto& [id, place] : doc_.sync().tombstones) {
            const Node* n = doc_.find(id);
            if (n && n->parent == x)
                below.push_back(id);
        }
        for (NodeID id : below) {
            if (doc_.find(id)->kind == NodeKind::component) {
                leaving(id);
                detail::bury(doc_, id);
                if (burial)
                    detail::recordBurial(doc_, id, *burial);
                continue;
            }
            // A layer the delete named stays stored, hidden, under the place it names: a later
            // winning move may still take it into a tombstone, as on a peer where that move came
            // first.
            leaving(id);
            hiding_.emplace(id, burial);
        }
        gone_.emplace_back(x, burial);
    }

    // Layers marked deleted further down below a layer a delete removed for good, under layers no
    // delete named (a new component a peer wrapped around one of them), lie in no tombstone once it
    // is gone: those layers wait under the missing layer. Where that delete came first, a delete that
    // named one of them found it there and made it a root of its own; so it becomes one here too.
    // Looked at once the batch's deletes are all merged, so that which of them came first in the
    // batch does not decide which layers are marked by then.
    void freeMarkedBelowGone() {
        for (const auto& [x, burial] : gone_) {
            if (doc_.contains(x))
                continue;
            std::vector<NodeID> below;
            for (const auto& [id, place] : doc_.sync().tombstones) {
                const Node* n = doc_.find(id);
                if (n && n->parent && *n->parent != x && firstMarkedAbove(*n->parent) == x)
                    below.push_back(id);
            }
            for (NodeID id : below) {
                leaving(id);
                if (doc_.find(id)->kind == NodeKind::component) {
                    detail::bury(doc_, id);
                    if (burial)
                        detail::recordBurial(doc_, id, *burial);
                    continue;
                }
                hiding_.emplace(id, burial);
            }
        }
    }

    // The first layer, from `p` up, that a delete marked or that is not stored. None at a layer with
    // no parent.
    std::optional<NodeID> firstMarkedAbove(NodeID p) const {
        for (std::int64_t steps = doc_.nodeCount() + 1; steps-- > 0;) {
            const Node* n = doc_.find(p);
            if (!n || doc_.sync().tombstones.contains(p))
                return p;
            if (!n->parent)
                return std::nullopt;
            p = *n->parent;
        }
        return std::nullopt;
    }

    // The stamp of the delete that buried the tombstone holding x, if x is in one.
    std::optional<SyncStamp> burialAround(NodeID x) const {
        const std::optional<NodeID> holder = detail::tombstoneHolding(doc_, x);
        return holder ? detail::burialStamp(doc_, *holder) : std::nullopt;
    }

    // A delete names every layer its sender removed. Layers below x that it does not name were placed
    // there by peers the sender had not heard from; whether they stay deleted is for their own tree
    // group to decide, so they stay, out of the tree, naming x. Mirrored instance layers never travel
    // on their own and go with their instance.
    // `becoming` is the kind a change that deletes the layer gives it, when not the stored one.
    void deleteLayer(NodeID x, std::optional<NodeKind> becoming = std::nullopt) {
        const Node* n = doc_.find(x);
        if (!n)
            return;
        const bool mirrored =
            becoming.value_or(n->kind) == NodeKind::instance || Components::enclosingInstance(doc_, x);
        if (!mirrored && !n->children->empty()) {
            Node emptied = *n;
            emptied.children = Cow<std::vector<NodeID>>();
            doc_.put(std::move(emptied));
        }
        doc_.remove(x);
    }

    // A peer detached the instance. Its layers, which this peer built under ids of its own, give way
    // to the sender's, which arrived as creates before this update; the layers of nested instances
    // among those are built again by the instance synchronisation at the end.
    void dropMirrors(NodeID x) {
        for (NodeID c : doc_.children(x)) {
            if (!stored_.contains(c))
                removeBuiltBranch(c);
        }
    }

    // Whether the peer swapped the instance to the component an earlier swap made it show here. Each
    // swap left the layers below without overrides but those its own sender carried across; the later
    // swap's stand on every peer that merges it after the earlier one, so they are cleared again here.
    // (Only a swap sends the component of an instance outside instances.)
    bool swappedToTheSame(NodeID x, const Node& local, const Node& incoming, const NodeChange& change,
                          const std::vector<std::string>& won) const {
        if (change.kind != NodeChange::Kind::update || local.componentID != incoming.componentID ||
            std::find(won.begin(), won.end(), "component") == won.end())
            return false;
        const GroupStamps* stamps = doc_.sync().nodeStamps.find(x);
        return stamps && stamps->contains(detail::swapStampKey);
    }

    // The layers below x as a swap leaves them: without overrides or their stamps, so that they
    // follow their sources again and take only what the swap carried across. They keep their ids:
    // the copies of them in other instances (x may lie in a component) keep theirs, and what was
    // overridden on those.
    void clearOverridesBelow(NodeID x) {
        for (NodeID d : doc_.descendants(x)) {
            forget(d);
            if (!doc_.find(d)->overrides->empty())
                doc_.withoutOverrides([&](Document& w) {
                    w.mutate(d, [](Node& n) { n.overrides = std::set<std::string>{}; });
                });
        }
    }

    // A create must say what it makes and where: one without a kind, or without a parent when it is
    // not a page, is what a sender writes for a layer it could not encode. Linked in, it would become
    // a bogus page.
    static bool isPlausibleCreate(NodeID x, const detail::NodeValueReader::Incoming& read) {
        if (!read.namesKind) {
            detail::logSync("skipped a create of layer " + x.description() + " without a kind");
            return false;
        }
        if (!read.node.parent && read.node.kind != NodeKind::page) {
            detail::logSync("skipped a create of layer " + x.description() +
                            ", which is neither a page nor placed under a parent");
            return false;
        }
        return true;
    }

    // When this peer moved p into x's subtree while the peer moved x into p, storing x under p would
    // close a cycle: the layer of x's subtree that holds p is moved out, directly after x, first.
    std::optional<NodeID> makeRoom(const Node& arriving) {
        const NodeID x = arriving.id;
        const Node* local = doc_.find(x);
        if (!arriving.parent || !local)
            return std::nullopt;
        const NodeID p = *arriving.parent;
        const std::optional<NodeID> q = local->parent;
        if (q == p || p == x)
            return std::nullopt;
        if (!q || !doc_.isDescendant(p, x))
            return std::nullopt;
        NodeID c = p;
        for (std::int64_t steps = doc_.nodeCount() + 1; steps-- > 0;) {
            const Node* n = doc_.find(c);
            if (!n || !n->parent || *n->parent == x)
                break;
            c = *n->parent;
        }
        const std::vector<NodeID> siblings = doc_.children(*q);
        const auto at = std::find(siblings.begin(), siblings.end(), x);
        const auto index = at != siblings.end() ? static_cast<std::int64_t>(at - siblings.begin()) + 1
                                                : static_cast<std::int64_t>(siblings.size()) + 1;
        if (doc_.contains(*q)) {
            // Only c is sent: a key that re-keyed its new siblings would leave their keys differing
            // from every other peer's.
            doc_.moveToKey(c, *q, doc_.keyNearSlot(siblings, index), Document::Placement::keepAbsolute);
        } else {
            // x waits out of the tree under a deleted parent: c joins it there.
            doc_.withoutOverrides([&](Document& d) { d.mutate(c, [&](Node& m) { m.parent = q; }); });
        }
        return c;
    }

    // ---- Instances

    // The written looks after the merge (see `SyncState::writtenLooks`): kept for the instances the
    // merge changed, and shown by those whose component it took away. A peer that never had the
    // component (it deleted the layer before hearing that a peer made it one) shows what the writes
    // to the instance set; so does every other peer once the component is gone, whatever it had
    // heard of the component by then.
    void keepWrittenLooks(std::set<NodeID> changed) {
        for (const auto& [id, look] : writtenLooks_)
            changed.insert(id);
        detail::keepWrittenLooks(doc_, before_, changed, writtenLooks_);
        std::set<NodeID> shown;
        for (NodeID id : orphanedInstances()) {
            const auto box = doc_.box(id);
            showWrittenLooks(id);
            if (doc_.box(id) != box)
                shown.insert(id);
        }
        copyShownLooks(shown);
    }

    // An instance that now shows its written look may lie in a component: the copies of it in that
    // component's instances take the look too, as they do on a peer that builds them afresh from the
    // component after this merge. (The instances were brought in step before the looks were shown.)
    void copyShownLooks(const std::set<NodeID>& shown) {
        if (shown.empty())
            return;
        const std::set<NodeID> components = componentsContaining(doc_, existing(shown));
        if (components.empty())
            return;
        syncInstances(doc_, components);
    }

    // The instances outside instances whose component the merge took away, or that arrived showing a
    // component this peer does not have.
    std::set<NodeID> orphanedInstances() const {
        std::set<NodeID> out;
        for (const auto& [id, box] : doc_.changes().before) {
            if (box && box->node.kind == NodeKind::component && isNoComponent(id)) {
                const std::vector<NodeID> of = Components::instances(doc_, id);
                out.insert(of.begin(), of.end());
            }
        }
        for (NodeID id : existing(storedInstances_)) {
            const Node* n = doc_.find(id);
            if (n->kind == NodeKind::instance && n->componentID && isNoComponent(*n->componentID))
                out.insert(id);
        }
        return out;
    }

    void showWrittenLooks(NodeID id) {
        const auto held = doc_.sync().writtenLooks.find(id);
        if (held == doc_.sync().writtenLooks.end())
            return;
        const Node* n = doc_.find(id);
        if (!n || n->kind != NodeKind::instance || !n->componentID || !isNoComponent(*n->componentID) ||
            Components::enclosingInstance(doc_, id))
            return;
        std::vector<std::pair<const SyncGroup*, Node>> looks;
        for (const auto& [g, text] : held->second) {
            const SyncGroup* group = NodeSync::group(g);
            const NodeChange values{NodeChange::Kind::update,
                                    NodeRef{id, {}},
                                    {g},
                                    Bytes{std::vector<std::uint8_t>(text.begin(), text.end())}};
            if (std::optional<detail::NodeValueReader::Incoming> read = reader_.read(values); read && group)
                looks.emplace_back(group, std::move(read->node));
        }
        doc_.writeSync().writtenLooks.erase(id);
        doc_.withoutOverrides([&](Document& d) {
            d.mutate(id, [&](Node& m) {
                for (const auto& [group, values] : looks)
                    group->copy(values, m);
            });
        });
    }

    std::set<NodeID> existing(const std::set<NodeID>& ids) const {
        std::set<NodeID> out;
        for (NodeID id : ids) {
            if (doc_.contains(id))
                out.insert(out.end(), id);
        }
        return out;
    }

    void adoptWaitingChildren() {
        if (!created_.empty())
            detail::adoptDetached(doc_, created_);
    }

    // What a change without the override set says of the keys of the overridable groups it carries.
    enum class WithoutSet {
        overridden,    ///< a layer inside an instance sends only the groups it overrides
        notOverridden, ///< a layer outside instances sends its set with them while it names anything
    };

    // Which groups a layer overrides after a peer's change to it. Each key is decided by the latest
    // write that carried its group, as the group's own value is: a change that carries the override
    // set says whether its sender overrode the key then (a changed set travels with every group it
    // names or no longer names); one without the set says so by `withoutSet`. A key the change does
    // not carry, or carries under an older stamp than this peer's last write of it, stays as it is
    // here. Taking the whole set from the latest set write instead would let one peer's change to the
    // set (adding "name") undo a concurrent one of another peer (adding "component" by a swap) on
    // some peers only. A write that left the key as it was would let the peers that merged an older
    // write of the key after it keep that one's answer.
    std::set<std::string> overridesAfter(NodeID y, const Node& incoming, const NodeChange& change,
                                         const std::vector<std::string>& won, WithoutSet withoutSet) const {
        std::set<std::string> out = *doc_.find(y)->overrides;
        const bool carriesSet =
            std::find(change.groups.begin(), change.groups.end(), "overrides") != change.groups.end();
        for (const std::string& g : won) {
            if (!NodeSync::overridableGroups().contains(g))
                continue;
            if (carriesSet ? incoming.overrides->contains(g) : withoutSet == WithoutSet::overridden)
                out.insert(g);
            else
                out.erase(g);
        }
        return out;
    }

    // Whether an instance above the layer, up to the change's root instance, was swapped to another
    // component by a write its sender had not seen. The swap built the layers below it afresh on
    // every peer that merged it without what was overridden on the old ones (what it carried across
    // travels under its own stamp); a change made to the old layers, arriving after the swap here,
    // must not bring an override back on this peer alone. A swap of the root reaches the sender too
    // and takes the change there, whatever the stamps (its swaps are writes of the root itself, alike
    // on every peer); of a nested instance, whose copies each peer swaps as it merges their
    // component, only a swap stamped later than the batch is known to be unseen. The swap keeps
    // what the instance itself overrides, so a swap of the layer itself does not count.
    bool swappedSince(NodeID y, const NodeChange& change) const {
        const NodeID root = change.ref.root;
        const std::optional<SyncStamp> rootSwap = detail::swapStamp(doc_, root);
        if (rootSwap && change.rootSwapSeen.value_or(stamp_) < *rootSwap)
            return true;
        return anyInstanceBetween(y, root, [&](NodeID at, const Node&) {
            const std::optional<SyncStamp> swap = detail::swapStamp(doc_, at);
            return swap && stamp_ < *swap;
        });
    }

    // Whether `test` holds for an instance above y below its root (the root itself not included);
    // a layer missing on the way ends the walk with false.
    template <class Test> bool anyInstanceBetween(NodeID y, NodeID root, const Test& test) const {
        std::optional<NodeID> at = doc_.parent(y);
        for (std::int64_t steps = doc_.nodeCount() + 1; at && *at != root && steps-- > 0;
             at = doc_.parent(*at)) {
            const Node* n = doc_.find(*at);
            if (!n)
                return false;
            if (n->kind == NodeKind::instance && test(*at, *n))
                return true;
        }
        return false;
    }

    // Whether the layer is gone or no component (any longer).
    bool isNoComponent(NodeID id) const {
        const Node* n = doc_.find(id);
        return !n || n->kind != NodeKind::component;
    }

    // A peer that deleted a frame which another peer made a component in place meanwhile removed it
    // as a frame: it never had the component, so the instances the others placed of it arrive there
    // without layers, which never travel. Where the delete arrives after the component, it removes the
    // component too, and its instances show nothing, as they do at the deleter; so does an instance
    // this batch swaps to a component this peer no longer has. The same holds for a component that
    // a concurrent write turned back into another kind (a detach of the instance a peer made a
    // component in place): peers that had not made it a component built nothing from it. A nested
    // instance showing such a layer falls back to its source's layers when its outermost instance is
    // built again. The components whose instances must follow get those of the emptied instances.
    void emptyInstancesOfMissingComponents(std::set<NodeID>& components) {
        const std::set<NodeID> affected = orphanedInstances();
        for (NodeID id : affected) {
            if (const std::optional<NodeID> outer = Components::outermostInstance(doc_, id);
                outer && *outer != id) {
                syncInstance(doc_, *outer);
                addComponentsContaining(doc_, *outer, components);
                continue;
            }
            if (doc_.children(id).empty())
                continue;
            doc_.withoutOverrides([&](Document& d) {
                for (NodeID c : d.children(id))
                    removeBuiltBranch(c);
                d.mutate(id, [](Node& n) { n.children = std::vector<NodeID>{}; });
            });
            addComponentsContaining(doc_, id, components);
        }
    }

    void followUpInstances() {
        // The arrived instances first, so that the components holding them copy their new layers.
        for (NodeID instance : existing(storedInstances_))
            syncInstance(doc_, instance);
        std::set<NodeID> components = componentsContaining(doc_, existing(stored_));
        components.insert(left_.begin(), left_.end());
        emptyInstancesOfMissingComponents(components);
        syncInstances(doc_, components);

        std::set<NodeID> roots;
        for (const NodeChange* change : heldBack_) {
            if (std::find(change->groups.begin(), change->groups.end(), "component") !=
                change->groups.end()) {
                const auto chosen = [&](const NodeChange& c) -> std::optional<NodeID> {
                    const auto read = reader_.read(c);
                    return read ? read->node.componentID : std::nullopt;
                };
                detail::holdOtherChoice(doc_.writeSync(), *change, stamp_, chosen(*change), chosen);
            }
            holdChange(doc_.writeSync(), *change, stamp_);
            const std::optional<NodeID> y = DocumentSync::resolve(doc_, change->ref);
            // A change that does not count where its path leads (`counts`: a later write chose
            // another component above the layer, though the choice may have come back) is not
            // written there. The end of the merge would take it off again, and with it its stamp,
            // so the same batch merged once more would find it winning and write the layer again.
            if (!y || replacedByHeld(change->ref, stamp_) || choiceReplaced(*y, change->ref.root, stamp_))
                continue;
            std::optional<detail::NodeValueReader::Incoming> read = reader_.read(*change);
            if (!read || !doc_.contains(*y) || swappedSince(*y, *change))
                continue;
            const Node& incoming = read->node;
            const std::vector<std::string> won = winning(*y, change->groups);
            if (won.empty())
                continue;
            Node merged = *doc_.find(*y);
            for (const std::string& g : won) {
                if (g == "overrides")
                    continue;
                if (const SyncGroup* group = NodeSync::group(g))
                    group->copy(incoming, merged);
            }
            // Which layer a copy mirrors is this peer's own structure: the sender's source ids inside
            // nested instances name layers only it has. The group "component" brings the component.
            merged.sourceID = doc_.find(*y)->sourceID;
            merged.overrides = overridesAfter(*y, incoming, *change, won, WithoutSet::overridden);
            if (std::find(won.begin(), won.end(), "component") != won.end()) {
                const bool carriesOverrides = std::find(change->groups.begin(), change->groups.end(),
                                                        "overrides") != change->groups.end();
                NodeSync::keepSentWrite(doc_.writeSync().nodeStamps[*y], incoming.componentID,
                                        carriesOverrides ? &*incoming.overrides : nullptr, stamp_);
            }
            doc_.integrate(std::move(merged));
            roots.insert(change->ref.root);
            // A nested instance that now shows another component mirrors other layers; the changes
            // after this one in the batch name those (the overrides its sender carried across the
            // swap), so the instance is brought in step before they are looked up.
            if (std::find(won.begin(), won.end(), "component") != won.end())
                syncInstance(doc_, change->ref.root);
        }
        const std::set<NodeID> liveRoots = existing(roots);
        for (NodeID root : liveRoots)
            syncInstance(doc_, root);
        syncInstances(doc_, componentsContaining(doc_, liveRoots));
    }

    // ---- Changes held by path
    //
    // Which layers stand inside an instance, and which of them a change found when it arrived,
    // depends on the order of arrival: a nested instance that showed another component for a while
    // rebuilt its layers without what was overridden on them, and a change to a layer that this peer
    // did not have yet (its structure still differed: a nested instance chose another component, a
    // kind change had not arrived) found nothing to land on. So every such change is held by its path
    // (`SyncState::held`) and what a layer inside an instance shows is decided from the held changes
    // and the stamps every peer exchanges, never from what this peer happened to build meanwhile:
    // a held change counts where its path leads to a layer now, unless an exchanged write replaced
    // what the path shows after it (`replacedByHeld`, the root's swap its sender had not seen). At the
    // end of every merge each one that counts is merged again under its own stamp, so a layer that
    // kept it takes nothing and a rebuilt one, or one the path reaches only now, takes it; one that
    // no longer counts is taken off a layer that still shows it. None is let go because of what the
    // path reaches at the moment: the root may come back, the path may lead somewhere again.

    // Whether the component of an instance above the layer `ref` names was written, after `stamp`,
    // otherwise than it stands (`detail::otherChoiceGroup`): the layers below it were built afresh
    // on the peers that merged that write after the change, so the change names layers that are
    // gone, though the choice may have come back. A write that sends the component again unchanged
    // (a changed override set does) replaces nothing.
    bool replacedByHeld(const NodeRef& ref, const SyncStamp& stamp) const {
        NodeRef above{ref.root, ref.path};
        while (above.path.size() > 1) {
            above.path.pop_back();
            for (const HeldChange* h : heldAt(doc_.sync().held, above)) {
                if (stamp < h->stamp && isMarker(*h))
                    return true;
            }
        }
        return false;
    }

    // Every write of an instance's property values is looked at, the ones that lose too: which
    // writes chose otherwise than the one that stands does not depend on the order they came in.
    void recordArrivingChoices(NodeID x, const NodeChange& change, const Node& incoming) {
        const auto carries = [&](const char* g) {
            return std::find(change.groups.begin(), change.groups.end(), g) != change.groups.end();
        };
        const GroupStamps* stamps = doc_.sync().nodeStamps.find(x);
        const Node* shown = doc_.find(x);
        if (!stamps || !shown)
            return;
        if (carries("propValues") && stamps->contains("propValues") &&
            *shown->propValues != *incoming.propValues)
            recordChoices(doc_.writeSync().nodeStamps[x], *shown->propValues, *incoming.propValues, stamp_);
        stamps = doc_.sync().nodeStamps.find(x);
        if (carries("component") && stamps->contains("component") &&
            shown->componentID != incoming.componentID)
            recordComponentChoice(doc_.writeSync().nodeStamps[x], shown->componentID, incoming.componentID,
                                  stamp_);
    }

    // Whether a nested instance above y was given another component by a write stamped after
    // `stamp`: of the instance inside a component it copies, or of a property choosing its component.
    // The layers the change was made to were replaced there, though the choice may have come back.
    // The property is one of the instance around the nested one: the outermost instance, whose writes
    // are its own, or a copy of an instance inside a component, which shows what is written to that.
    bool choiceReplaced(NodeID y, NodeID root, const SyncStamp& stamp) const {
        const auto chosenLater = [&](std::optional<NodeID> chooser, const std::string& property) {
            const GroupStamps* stamps = chooser ? doc_.sync().nodeStamps.find(*chooser) : nullptr;
            const std::optional<SyncStamp> choice = stamps ? choiceStamp(*stamps, property) : std::nullopt;
            return choice && stamp < *choice;
        };
        // The instance inside a component that a copy above y mirrors had its component chosen
        // otherwise after the change.
        const auto swappedLater = [&](std::optional<NodeID> source) {
            const GroupStamps* stamps = source ? doc_.sync().nodeStamps.find(*source) : nullptr;
            if (!stamps)
                return false;
            const auto it = stamps->find(componentChoiceKey);
            return it != stamps->end() && stamp < it->second;
        };
        return anyInstanceBetween(y, root, [&](NodeID at, const Node& n) {
            if (swappedLater(n.sourceID))
                return true;
            const auto ref = n.propRefs->find("mainComponent");
            if (ref == n.propRefs->end())
                return false;
            const std::optional<NodeID> around = Components::enclosingInstance(doc_, at);
            if (!around)
                return false;
            const Node* e = doc_.find(*around);
            return chosenLater(around, ref->second) ||
                   (e && *around != root && chosenLater(e->sourceID, ref->second));
        });
    }

    // Whether the held change counts at y, where its path leads inside its root: the root's own swap
    // was seen by its sender, no later held change swapped an instance above it, and no later write
    // of a property chose another component for one.
    bool counts(const HeldChange& h, NodeID y) const {
        const std::optional<SyncStamp> rootSwap = detail::swapStamp(doc_, h.change.ref.root);
        if (rootSwap && h.change.rootSwapSeen.value_or(h.stamp) < *rootSwap)
            return false;
        return !replacedByHeld(h.change.ref, h.stamp) && !choiceReplaced(y, h.change.ref.root, h.stamp);
    }

    static bool isMarker(const HeldChange& h) {
        return std::find(h.change.groups.begin(), h.change.groups.end(), detail::otherChoiceGroup) !=
               h.change.groups.end();
    }

    // Whether any held change applied or was taken off.
    bool reapplyHeld() {
        if (doc_.sync().held.empty())
            return false;
        bool appliedAny = false;
        // The first round looks at the held changes of every instance where something changed since
        // the last merge (`unsettledRoots`): a local step (a property this peer set) may have made a
        // path lead to a layer since then, without any merge writing there.
        std::optional<std::set<NodeID>> unsettled = unsettledRoots();
        bool everyRoot = !unsettled;
        std::set<NodeID> touched = unsettled ? std::move(*unsettled) : std::set<NodeID>{};
        for (std::size_t rounds = doc_.sync().held.size(); rounds-- > 0;) {
            // Applying writes no held change; the handle keeps this store whatever the state does.
            const HeldChanges store = doc_.sync().held;
            std::set<NodeID> roots;
            for (const HeldChange* change : everyRoot ? heldInOrder(store) : heldUnder(store, touched)) {
                const HeldChange& h = *change;
                const NodeID r = h.change.ref.root;
                if ((!everyRoot && !touched.contains(r)) || isMarker(h))
                    continue;
                const Node* root = doc_.find(r);
                if (!root || root->kind != NodeKind::instance)
                    continue;
                const std::optional<NodeID> y = DocumentSync::resolve(doc_, h.change.ref);
                if (!y || !doc_.contains(*y))
                    continue;
                if (!counts(h, *y)) {
                    if (takeOff(*y, h))
                        roots.insert(r);
                    continue;
                }
                if (applyUnder(h.stamp, *y, h.change))
                    roots.insert(r);
            }
            if (roots.empty())
                return appliedAny;
            appliedAny = true;
            // A change that brought a component may open a path for another: the next round looks
            // again at the instances this one wrote.
            const std::set<NodeID> liveRoots = existing(roots);
            for (NodeID root : liveRoots)
                syncInstance(doc_, root);
            syncInstances(doc_, componentsContaining(doc_, liveRoots));
            touched = liveRoots;
            everyRoot = false;
        }
        return appliedAny;
    }

    // The outermost instances whose held changes a merge looks at again: those a local step changed
    // since the last merge, those the batch names and those whose layers the merge changed so far; none
    // when it must look at every one. The last merge left every held change settled (applied where it
    // counts, taken off where it does not), and what decides one lies in its outermost instance (the
    // layers its path leads through, their stamps, the held swaps above it), but for the stamps of the
    // layers inside components that its nested instances copy: a write choosing a component or
    // property values there makes it look at every one.
    std::optional<std::set<NodeID>> unsettledRoots() const {
        const HeldChanges& held = doc_.sync().held;
        if (held.everyRootUnsettled() || !batch_)
            return std::nullopt;
        std::set<NodeID> roots = held.unsettledRoots();
        const auto around = [&](NodeID id) {
            for (const Document* d : {static_cast<const Document*>(&doc_), &before_}) {
                if (!d->contains(id))
                    continue;
                if (const std::optional<NodeID> root = Components::outermostInstance(*d, id))
                    roots.insert(*root);
            }
        };
        for (const SyncChange& change : batch_->changes) {
            const NodeChange* c = change.nodeChange();
            if (!c)
                continue;
            if (c->kind == NodeChange::Kind::update &&
                (changesChoiceInComponent(doc_, c->ref.root, c->groups) ||
                 changesChoiceInComponent(before_, c->ref.root, c->groups)))
                return std::nullopt;
            if (c->ref.isInstanceLayer())
                roots.insert(c->ref.root);
            around(c->ref.root);
        }
        for (const auto& [id, box] : doc_.changes().before)
            around(id);
        return roots;
    }

    void settleHeld() {
        const HeldChanges& held = doc_.sync().held;
        if (held.everyRootUnsettled() || !held.unsettledRoots().empty())
            doc_.writeSync().held.settle();
    }

    // A held change that no longer counts leaves the groups of y that still show its write (their
    // stamp is its own): y follows its source there again, as on the peers that built y afresh.
    bool takeOff(NodeID y, const HeldChange& h) {
        const GroupStamps* stamps = doc_.sync().nodeStamps.find(y);
        if (!stamps)
            return false;
        std::vector<std::string> shown;
        for (const std::string& g : h.change.groups) {
            const auto it = stamps->find(g);
            if (g != "overrides" && g != "component" && it != stamps->end() && it->second == h.stamp)
                shown.push_back(g);
        }
        if (shown.empty())
            return false;
        GroupStamps& recorded = doc_.writeSync().nodeStamps[y];
        for (const std::string& g : shown)
            recorded.erase(g);
        if (std::any_of(shown.begin(), shown.end(),
                        [&](const std::string& g) { return doc_.find(y)->overrides->contains(g); }))
            doc_.mutate(y, [&](Node& n) {
                for (const std::string& g : shown)
                    n.overrides.write().erase(g);
            });
        return true;
    }

    // Merges one change to the instance layer y as the batch stamped `stamp` would have.
    bool applyUnder(const SyncStamp& stamp, NodeID y, const NodeChange& change) {
        const SyncStamp own = stamp_;
        auto fresh = std::move(fresh_);
        fresh_.clear();
        stamp_ = stamp;
        bool applied = false;
        try {
            applied = applyToInstanceLayer(y, change);
        } catch (...) {
            stamp_ = own;
            fresh_ = std::move(fresh);
            throw;
        }
        stamp_ = own;
        fresh_ = std::move(fresh);
        return applied;
    }

    bool applyToInstanceLayer(NodeID y, const NodeChange& change) {
        // Most held changes merged again find their layer showing them: nothing to read.
        if (!anyWins(y, change.groups))
            return false;
        std::optional<detail::NodeValueReader::Incoming> read = reader_.read(change);
        if (!read || !doc_.contains(y))
            return false;
        const Node& incoming = read->node;
        const std::vector<std::string> won = winning(y, change.groups);
        if (won.empty())
            return false;
        Node merged = *doc_.find(y);
        for (const std::string& g : won) {
            if (g == "overrides")
                continue;
            if (const SyncGroup* group = NodeSync::group(g))
                group->copy(incoming, merged);
        }
        merged.sourceID = doc_.find(y)->sourceID;
        merged.overrides = overridesAfter(y, incoming, change, won, WithoutSet::overridden);
        const std::optional<NodeID> shown = doc_.find(y)->componentID;
        const bool wasInstance = doc_.find(y)->kind == NodeKind::instance;
        doc_.integrate(std::move(merged));
        if (std::find(won.begin(), won.end(), "component") != won.end()) {
            // The swap a held change brings is stamped with that change's own stamp at once, as on a
            // peer that merged the change when it arrived, and the end of this merge does not stamp
            // it again with the batch that happened to bring it about.
            const Node* now = doc_.find(y);
            if (wasInstance && now && now->kind == NodeKind::instance && now->componentID != shown) {
                SyncStamp& recorded = doc_.writeSync().nodeStamps[y][detail::swapStampKey];
                recorded = std::max(recorded, stamp_);
                heldSwaps_.insert(y);
            }
            syncInstance(doc_, change.ref.root);
        }
        return true;
    }

    Document& doc_;
    const Document before_; ///< as the merge found it
    SyncStamp stamp_;
    detail::NodeValueReader reader_;
    std::vector<NodeID> moved_;
    std::set<NodeID> stored_;
    std::set<NodeID> storedInstances_;
    std::set<NodeID> created_;
    std::set<NodeID> left_;
    const SyncBatch* batch_ = nullptr;
    std::vector<const NodeChange*> heldBack_;
    std::set<NodeID> heldSwaps_; ///< swapped by a held change merged again, stamped with its stamp
    std::vector<const NodeChange*> deletes_;
    std::optional<std::map<NodeID, NodeID>> kept_;
    std::set<NodeID> heldBefore_; ///< kept layers already in a tombstone before the batch's deletes
    /// Layers a delete named that this batch keeps stored out of the tree, with the stamp of the
    /// delete that took them out, should they become roots.
    std::map<NodeID, std::optional<SyncStamp>> hiding_;
    // Layers deleted for good by this batch, with the stamp of the tombstone they lay in.
    std::vector<std::pair<NodeID, std::optional<SyncStamp>>> gone_;
    std::map<std::vector<std::string>, NodeStamps::Shared> fresh_;
    std::map<NodeID, detail::WrittenLook> writtenLooks_; ///< the merge's writes to instances
};

} // namespace

std::vector<NodeID> DocumentSync::apply(Document& doc, const SyncBatch& batch) {
    const std::uint64_t counter = batch.stamp.counter;
    const std::uint64_t clock = doc.sync().clock;
    if (counter >= maxPlausibleCounter || (counter > clock && counter - clock > maxClockJump)) {
        detail::logSync("skipped a batch from client " + std::to_string(batch.stamp.client) + " stamped " +
                        batch.stamp.description() + ", implausibly far above the local clock " +
                        std::to_string(clock));
        return {};
    }
    return Merge(doc, batch).run(batch);
}

} // namespace pelto
