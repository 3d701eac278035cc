#pragma once

// A document's merge bookkeeping: its Lamport clock and, per layer field group and per document entry,
// the stamp of the last batch that set it. The document core only creates and stores this value; the
// collaboration code reads and writes it.

#include "core/document/sync/SyncStamp.h"
#include "core/document/tree/LaneTable.h"
#include "core/model/NodeID.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

/// The stamps of one layer: sync group name → stamp.
using GroupStamps = std::map<std::string, SyncStamp>;

/// Per layer, the stamp of each sync group that a batch has set. Read and written like a map from
/// layer id to `GroupStamps`, iterated in ascending id order.
///
/// It grows with the document (every layer a batch created holds a stamp for each group), while the
/// editor copies the document at every step and then writes the stamps of that step. So it is stored
/// like the node table: copies share everything, and a write copies only the block of 512 layers and
/// the one layer's map it goes through, never the whole. A layer's map may be shared between layers
/// too (all layers a batch created hold equal maps); a map reachable from more than one place is
/// never written in place.
class NodeStamps {
public:
    using Shared = std::shared_ptr<GroupStamps>;

    NodeStamps() = default;
    NodeStamps(std::initializer_list<std::pair<const NodeID, GroupStamps>> entries) {
        for (const auto& [id, groups] : entries)
            set(id, groups);
    }

    [[nodiscard]] bool empty() const noexcept { return table_.count() == 0; }
    [[nodiscard]] std::int64_t size() const noexcept { return table_.count(); }
    [[nodiscard]] bool contains(NodeID id) const noexcept { return find(id) != nullptr; }
    /// The layer's stamps, or null; valid until the next write.
    [[nodiscard]] const GroupStamps* find(NodeID id) const noexcept {
        const Shared* slot = table_.find(id);
        return slot && *slot ? slot->get() : nullptr;
    }
    /// The layer's stamps; throws `std::out_of_range` when it has none.
    [[nodiscard]] const GroupStamps& at(NodeID id) const;

    /// The layer's stamps for writing, made empty when missing.
    GroupStamps& operator[](NodeID id);
    void set(NodeID id, GroupStamps groups) {
        table_.set(id, std::make_shared<GroupStamps>(std::move(groups)));
    }
    /// Stores a map that may be shared with other layers; it is copied before any write through here.
    void share(NodeID id, Shared groups) { table_.set(id, std::move(groups)); }
    void erase(NodeID id) { table_.set(id, nullptr); }
    void clear() { table_ = {}; }

    /// Yields (id, stamps) pairs in ascending id order, over the table as it was at `begin()`.
    class Iterator {
    public:
        using iterator_concept = std::input_iterator_tag;
        using value_type = std::pair<NodeID, const GroupStamps&>;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        [[nodiscard]] value_type operator*() const {
            const auto entry = *inner_;
            return {entry.key, *entry.value};
        }
        Iterator& operator++() {
            ++inner_;
            return *this;
        }
        void operator++(int) { ++inner_; }
        [[nodiscard]] bool operator==(std::default_sentinel_t end) const noexcept { return inner_ == end; }

    private:
        friend class NodeStamps;
        explicit Iterator(LaneTable<Shared>::Iterator inner) : inner_(std::move(inner)) {}
        LaneTable<Shared>::Iterator inner_;
    };

    [[nodiscard]] Iterator begin() const { return Iterator(table_.begin()); }
    [[nodiscard]] std::default_sentinel_t end() const noexcept { return {}; }

    /// Same layers with equal stamps.
    friend bool operator==(const NodeStamps& a, const NodeStamps& b);

private:
    LaneTable<Shared> table_;
};

struct HeldChange; // core/document/sync/HeldChanges.h
struct HeldStore;  // core/document/sync/HeldChanges.h

/// The changes made to layers inside instances, kept by the layer's path with their stamps (see
/// HeldChanges.h). Copies of the document share the store; the first write after a copy copies it,
/// later ones write in place, so the editor's copy at every step costs nothing and a step of many
/// changes does not copy the store once per change. Compared by value.
class HeldChanges {
public:
    [[nodiscard]] bool empty() const noexcept;
    /// How many changes are held.
    [[nodiscard]] std::size_t size() const noexcept;
    /// The held changes, in the order they were made or arrived.
    [[nodiscard]] std::vector<HeldChange> list() const;
    void assign(std::vector<HeldChange> list);
    /// The store, with its indexes; none while nothing is held.
    [[nodiscard]] const HeldStore* store() const noexcept { return store_.get(); }
    /// The store to write, copied first when another copy of the document shares it.
    [[nodiscard]] HeldStore& write();

    /// Where the next merge looks at the held changes again beside what it changes itself: the
    /// outermost instances whose layers a local step changed since the last merge, or every one (a
    /// store just read or assigned, a step that changed which component a layer inside a component
    /// chooses). A merge that ends with every held change settled would find nothing to do for the
    /// others. Not part of the document's value: it decides only how much a merge looks at.
    [[nodiscard]] bool everyRootUnsettled() const noexcept { return everyUnsettled_; }
    [[nodiscard]] const std::set<NodeID>& unsettledRoots() const noexcept { return unsettled_; }
    void markUnsettled(NodeID root) {
        if (!everyUnsettled_)
            unsettled_.insert(root);
    }
    void markEveryRootUnsettled() {
        everyUnsettled_ = true;
        unsettled_.clear();
    }
    /// After a merge that looked again at what it had to.
    void settle() {
        everyUnsettled_ = false;
        unsettled_.clear();
    }

    friend bool operator==(const HeldChanges& a, const HeldChanges& b);

private:
    std::shared_ptr<const HeldStore> store_;
    bool everyUnsettled_ = true;
    std::set<NodeID> unsettled_;
};

struct SyncState {
    /// A new batch takes clock + 1 as its counter; a merged batch raises the clock to its counter.
    std::uint64_t clock = 0;
    NodeStamps nodeStamps;
    /// Keyed "style:", "variable:", "collection:" or "comment:" followed by the entry's id, and "name"
    /// for the document name. Images carry no stamp.
    std::map<std::string, SyncStamp> entryStamps;
    /// Components deleted while the document is shared, each kept whole out of the tree so that its
    /// instances go on following it (a peer may still change it or place an instance of it): the root
    /// of each such subtree, which names no parent, with the parent its tree group names, and the
    /// layers deleted with it, which stay in it. Written to files with the layers they hold.
    std::map<NodeID, std::optional<NodeID>> tombstones;
    /// Per layer and group, where the latest write asked an instance to follow its component (a
    /// 'value:' stamp stands beside it), the value of the latest write before it that set one, as
    /// the compact JSON object of the group's fields. An instance shows its component there, so it
    /// has no other place for that value, which it shows again once a detach that the request
    /// did not know of arrives. Written to files with the stamps.
    std::map<NodeID, std::map<std::string, std::string>> heldValues;
    /// Every change to a layer inside an instance that this peer made or merged, by path, whether or
    /// not the path leads to a layer here now: what a layer inside an instance shows is worked out
    /// from them, not from the order in which they reached the layers this peer built. Written to
    /// files.
    HeldChanges held;
    /// Per instance outside instances and group it takes from its component, the value the latest
    /// write of that group set, where the instance shows its component's value instead (the compact
    /// JSON object of the group's fields). How far a peer had heard of the component when it showed
    /// it is not shared; the writes are. An instance whose component goes away without being kept
    /// shows these values, as a peer that never had the component does. Written to files with the
    /// stamps.
    std::map<NodeID, std::map<std::string, std::string>> writtenLooks;

    bool operator==(const SyncState&) const = default;
};

/// The per-layer stamps as stored in the document file: an object keyed by each layer id in decimal
/// text, whose values are objects from group name to stamp. Reading skips keys that are not a decimal
/// unsigned 64-bit number, so a damaged key costs that layer's stamps and nothing else. Writing keeps
/// every entry it is given; choosing which layers to store is the caller's.
template <> struct Coder<NodeStamps> {
    static Json encode(const NodeStamps& stamps, const Encoder& e);
    static NodeStamps decode(const Decoder& d);
};

} // namespace pelto
