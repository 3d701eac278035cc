#pragma once

// The table in which a document keeps every layer: a map from `NodeID` to the layer's box. It is a
// value the editor copies at every step (undo, previews, peer merges), so a copy is two words and the
// copies share lanes, blocks and boxes until one of them writes; see LaneTable.h for the layout.
//
//     NodeTable table;
//     table.set(id, NodeBox::make(node));
//     if (const auto& box = table[id])     // no hashing, no allocation
//         use(box->node);
//     for (const auto& [id, box] : table)  // ascending id order
//         ...
//
// Generic over the boxed value so that it is built and tested apart from the layer record.
//
// A table made with `stamped` (for values with a `parent`) also keeps, beside each box, a stamp: for
// a document, the serial of the latest change anywhere in the layer's subtree (renderers use it as a
// cache key; 0 means never stamped). Every write stamps the layer and its ancestors, so keeping the
// stamp in the box's slot makes the two one walk and one cache line, where a table of their own would
// be a second walk, a second path to detach after a copy and, in a large document, a second cold
// page. The slot also repeats the parent its box names, so stamping the ancestors reads their slots
// (mostly in the same block as the layer's) and none of their records. A stamp may stay where the box
// was cleared (a removed layer keeps its last stamp); such a slot counts as empty for `count`,
// iteration and `highestLocal`.

#include "core/document/tree/LaneTable.h"
#include "core/document/tree/NodeBox.h"
#include "core/model/NodeID.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace pelto {

namespace detail {

// The slot of a stamped table: the box pointer itself (so a slot reads as its box wherever one is
// expected, and is empty when the box is), the stamp, and the raw id of the parent the box names (0
// when it names none), so that a walk up the parent chain reads slots only.
template <class Ptr> struct StampedSlot : Ptr {
    std::uint64_t stamp = 0;
    std::uint64_t parent = 0;
};

} // namespace detail

template <class Value, bool stamped = false> class BasicNodeTable {
public:
    using Box = BasicNodeBox<Value>;
    using BoxPtr = typename Box::Ptr;

private:
    using Slot = std::conditional_t<stamped, detail::StampedSlot<BoxPtr>, BoxPtr>;
    using Storage = LaneTable<Slot>;

public:
    using Block = typename Storage::Block;
    /// (key, value) of one stored box; iterating yields these.
    using Entry = typename Storage::Entry;
    using Iterator = typename Storage::Iterator;

    static constexpr std::uint32_t shift = Storage::shift;
    static constexpr std::int64_t blockSize = Storage::blockSize;
    static constexpr std::uint32_t mask = Storage::mask;

    /// The box stored for `id`, or a null pointer. The reference stays valid until the table is
    /// written or destroyed.
    [[nodiscard]] const BoxPtr& operator[](NodeID id) const noexcept {
        const BoxPtr* slot = storage_.find(id);
        return slot ? *slot : noBox;
    }

    /// The box stored for `id` (null when none) and the parent it names, told by the slot alone: a
    /// caller can go on to the parent's slot without waiting for the box's record.
    [[nodiscard]] std::pair<const BoxPtr&, std::optional<NodeID>>
    withParent(NodeID id) const noexcept requires stamped {
        const Slot* slot = storage_.find(id);
        if (!slot || !*slot)
            return {noBox, std::nullopt};
        if (slot->parent)
            return {*slot, NodeID(slot->parent)};
        return {*slot, (*slot)->node.parent};
    }

    [[nodiscard]] bool contains(NodeID id) const noexcept { return static_cast<bool>((*this)[id]); }

    /// Asks for the cache lines that reading `id`'s slot needs, without waiting for them: a caller
    /// that will go on to other memory first lets the misses overlap.
    void prefetch(NodeID id) const noexcept { storage_.prefetch(id); }

    /// Stores `box` for `id`, or clears the slot when `box` is null. A stamp stays as it was.
    void set(NodeID id, BoxPtr box) { exchange(id, std::move(box)); }

    /// Stores `box` and `stamp` for `id` in one write.
    void set(NodeID id, BoxPtr box, std::uint64_t stamp) requires stamped {
        storage_.update(id, [&](Slot& slot) {
            slot.parent = parentOf(box);
            static_cast<BoxPtr&>(slot) = std::move(box);
            slot.stamp = stamp;
        });
    }

    /// Clears the slot of `id` and returns the box it held, or null when there was none. A stamp stays
    /// as it was.
    BoxPtr removeValue(NodeID id) { return exchange(id, nullptr); }

    /// The stamp of `id`; 0 when it was never stamped.
    [[nodiscard]] std::uint64_t stamp(NodeID id) const noexcept requires stamped {
        const Slot* slot = storage_.find(id);
        return slot ? slot->stamp : 0;
    }

    /// Stamps `id` and returns the parent its box names, or nothing when it names none or no box is
    /// stored: a walk up the parent chain stamps each layer and finds the next in one visit of its
    /// slot, without reading the layer's record.
    std::optional<NodeID> setStamp(NodeID id, std::uint64_t stamp) requires stamped {
        const Slot& slot = storage_.update(id, [&](Slot& s) { s.stamp = stamp; });
        if (slot.parent)
            return NodeID(slot.parent);
        // The one parent the slot cannot tell from none: the id whose raw value is 0.
        return slot ? slot->node.parent : std::nullopt;
    }

    /// Number of stored boxes.
    [[nodiscard]] std::int64_t count() const noexcept { return storage_.count(); }

    /// Position of `client`'s lane among the lanes (ascending by client), or nothing when no box of
    /// that client was ever stored.
    [[nodiscard]] std::optional<std::size_t> laneIndex(std::uint32_t client) const noexcept {
        return storage_.laneIndex(client);
    }

    /// The largest local stored for `client`; 0 when it has none. Where the next id of a client may
    /// start.
    [[nodiscard]] std::uint32_t highestLocal(std::uint32_t client) const noexcept {
        return storage_.highestLocal(client);
    }

    /// Every stored id, in iteration order.
    [[nodiscard]] std::vector<NodeID> keys() const {
        std::vector<NodeID> out;
        out.reserve(static_cast<std::size_t>(count()));
        for (const Entry& entry : storage_)
            out.push_back(entry.key);
        return out;
    }

    /// Iteration over (key, box) in ascending id order: clients ascending, then locals ascending. An
    /// iterator shares the table as it was made; later writes to the table do not reach it.
    [[nodiscard]] Iterator makeIterator() const { return storage_.begin(); }
    [[nodiscard]] Iterator begin() const { return storage_.begin(); }
    [[nodiscard]] std::default_sentinel_t end() const noexcept { return {}; }

    /// Block `number` of `client`'s lane, or null when it was never written. For accounting and tests.
    [[nodiscard]] const Block* block(std::uint32_t client, std::uint32_t number) const noexcept {
        return storage_.block(client, number);
    }

    /// Blocks the table keeps an entry for, placeholders included. For accounting and tests.
    [[nodiscard]] std::size_t blockCount() const noexcept { return storage_.blockCount(); }

    /// Slots held in all blocks, empty ones included: the table's memory apart from the boxes is about
    /// this many pointers. For accounting and tests.
    [[nodiscard]] std::size_t slotCount() const noexcept { return storage_.slotCount(); }

private:
    static inline const BoxPtr noBox{};

    static std::uint64_t parentOf(const BoxPtr& box) noexcept {
        return box && box->node.parent ? box->node.parent->raw : 0;
    }

    // Puts `box` in the slot of `id` and returns the box it held. Clearing a slot that holds no box
    // writes nothing, so it detaches nothing from copies.
    BoxPtr exchange(NodeID id, BoxPtr box) {
        if constexpr (stamped) {
            if (!box) {
                const Slot* current = storage_.find(id);
                if (!current || !*current)
                    return nullptr;
            }
            BoxPtr previous;
            storage_.update(id, [&](Slot& slot) {
                slot.parent = parentOf(box);
                BoxPtr& held = slot;
                previous = std::exchange(held, std::move(box));
            });
            return previous;
        } else {
            return storage_.set(id, std::move(box));
        }
    }

    Storage storage_;
};

} // namespace pelto
