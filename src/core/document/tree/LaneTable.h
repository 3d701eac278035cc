#pragma once

// The storage under the node table and the stamp table: a map from `NodeID` to a small slot value
// (a box pointer, a stamp), laid out by the two halves of the id so that a lookup hashes nothing and
// allocates nothing. Used through `BasicNodeTable` and `StampTable`, not on its own.
//
// Layout. One lane per client number, sorted by client and found by a short scan (a document has few
// clients). A lane splits its clients' locals into blocks of 512 slots: block k holds locals
// k·512 ... k·512 + 511. Locals are counted up from 1 by each client, so a lane's blocks normally form
// a dense prefix indexed directly by k: a dense id costs a lane scan and two indexings. A block is
// made only when a slot in it is first written; a never-written block in the prefix is a null pointer.
//
// Far blocks. An id can also arrive with a local anywhere in 32 bits (a damaged file, a peer). Growing
// the dense prefix out to such a block would make millions of empty placeholders per id, so a block
// more than `denseGap` blocks beyond the end of the prefix is kept instead in a short list of
// (block number, block) pairs sorted by number and found by binary search. When the prefix grows to
// within `denseGap` of a far block, that block moves into the prefix. So placeholders never outnumber
// written blocks by more than `denseGap` to one, and walks over a lane stay proportional to what it
// holds.
//
// Copy-on-write. The table is one shared pointer (two words), and so is each lane's block list and
// each block. Copies share everything; a write detaches only what it goes through: the lane list, one
// lane's block list and one block. Blocks and lanes are never removed: clearing the last slot of a
// block leaves an empty block.
//
// A table is a value: one copy per thread at a time; distinct copies may be used on distinct threads.

#include "core/model/NodeID.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pelto {

/// `Slot` is default-constructible, cheap to copy and converts to `bool`: false marks an empty slot.
template <class Slot> class LaneTable {
public:
    /// Block number = local >> shift.
    static constexpr std::uint32_t shift = 9;
    /// Slots in a block.
    static constexpr std::int64_t blockSize = 512;
    /// Slot in the block = local & mask.
    static constexpr std::uint32_t mask = 0x1FF;
    /// How far past the end of a lane's dense prefix a new block may lie and still extend the prefix
    /// (with placeholders in between); farther blocks go to the sparse far list.
    static constexpr std::uint32_t denseGap = 16;

    using Block = std::array<Slot, blockSize>;

    /// One stored slot as iteration yields it; `value` refers into the table the iterator holds.
    struct Entry {
        NodeID key;
        const Slot& value;
    };

    class Iterator;

    /// The slot of `id`, which may be empty, or null when no block holds it.
    [[nodiscard]] const Slot* find(NodeID id) const noexcept {
        const Lane* lane = findLane(id.client());
        if (!lane)
            return nullptr;
        const Block* block = lane->blocks->find(id.local() >> shift);
        return block ? &(*block)[id.local() & mask] : nullptr;
    }

    /// Stores `value` (an empty value clears) and returns what the slot held. Storing makes the lane
    /// and block when missing; clearing a slot that holds nothing changes nothing, not even sharing.
    Slot set(NodeID id, Slot value) {
        const bool storing = static_cast<bool>(value);
        if (!storing) {
            const Slot* current = find(id);
            if (!current || !*current)
                return Slot{};
        }
        if (!root_)
            root_ = std::make_shared<Root>();
        Root& root = detached(root_);
        const std::uint32_t client = id.client();
        auto lane = std::find_if(root.lanes.begin(), root.lanes.end(),
                                 [client](const Lane& l) { return l.client >= client; });
        if (lane == root.lanes.end() || lane->client != client)
            lane = root.lanes.insert(lane, Lane{client, std::make_shared<Blocks>()});
        Block& block = detached(lane->blocks).materialise(id.local() >> shift);
        Slot& slot = block[id.local() & mask];
        const bool held = static_cast<bool>(slot);
        Slot previous = std::exchange(slot, std::move(value));
        root.count += (storing ? 1 : 0) - (held ? 1 : 0);
        return previous;
    }

    /// Number of slots that hold a value.
    [[nodiscard]] std::int64_t count() const noexcept { return root_ ? root_->count : 0; }

    /// Index of the lane of `client` in ascending client order, or nothing.
    [[nodiscard]] std::optional<std::size_t> laneIndex(std::uint32_t client) const noexcept {
        if (const Lane* lane = findLane(client))
            return static_cast<std::size_t>(lane - root_->lanes.data());
        return std::nullopt;
    }

    /// The largest local with a value for `client`; 0 when there is none.
    [[nodiscard]] std::uint32_t highestLocal(std::uint32_t client) const noexcept {
        const Lane* lane = findLane(client);
        if (!lane)
            return 0;
        const Blocks& blocks = *lane->blocks;
        for (std::size_t position = blocks.size(); position-- > 0;) {
            const auto [number, block] = blocks.at(position);
            if (!block)
                continue;
            for (std::uint32_t s = blockSize; s-- > 0;)
                if ((*block)[s])
                    return number << shift | s;
        }
        return 0;
    }

    /// The block `number` of the lane of `client`, or null when it was never written.
    [[nodiscard]] const Block* block(std::uint32_t client, std::uint32_t number) const noexcept {
        const Lane* lane = findLane(client);
        return lane ? lane->blocks->find(number) : nullptr;
    }

    /// Blocks the table keeps an entry for, over all lanes: written blocks plus placeholders in the
    /// dense prefixes. A measure of the table's size apart from the stored values.
    [[nodiscard]] std::size_t blockCount() const noexcept {
        std::size_t total = 0;
        if (root_)
            for (const Lane& lane : root_->lanes)
                total += lane.blocks->size();
        return total;
    }

    /// Iteration in ascending id order (clients ascending, then locals ascending), over occupied slots.
    /// The iterator shares the table as it was: writes to the table after `begin()` are not seen.
    [[nodiscard]] Iterator begin() const { return Iterator(root_); }
    [[nodiscard]] std::default_sentinel_t end() const noexcept { return {}; }

private:
    using BlockPtr = std::shared_ptr<Block>;

    struct FarBlock {
        std::uint32_t number;
        BlockPtr block;
    };

    // A lane's blocks. Every far number is greater than dense.size() + denseGap, so a number below
    // that bound is never in the far list.
    struct Blocks {
        std::vector<BlockPtr> dense; // block k at index k; null for a placeholder
        std::vector<FarBlock> far;   // written blocks beyond the prefix, ascending by number

        [[nodiscard]] std::size_t size() const noexcept { return dense.size() + far.size(); }

        [[nodiscard]] const Block* find(std::uint32_t number) const noexcept {
            if (number < dense.size())
                return dense[number].get();
            if (far.empty())
                return nullptr;
            const auto it = lowerBound(far, number);
            return it != far.end() && it->number == number ? it->block.get() : nullptr;
        }

        // The block at `position` in ascending number order (dense entries first): its number and the
        // block, null for a placeholder.
        [[nodiscard]] std::pair<std::uint32_t, const Block*> at(std::size_t position) const noexcept {
            if (position < dense.size())
                return {static_cast<std::uint32_t>(position), dense[position].get()};
            const FarBlock& f = far[position - dense.size()];
            return {f.number, f.block.get()};
        }

        // Block `number` for writing: made when missing, copied first when shared.
        Block& materialise(std::uint32_t number) {
            if (number < dense.size()) {
                BlockPtr& p = dense[number];
                if (!p)
                    p = std::make_shared<Block>();
                return detached(p);
            }
            if (number - dense.size() <= denseGap) {
                dense.resize(static_cast<std::size_t>(number) + 1);
                dense[number] = std::make_shared<Block>();
                absorbFar();
                return *dense[number];
            }
            auto it = lowerBound(far, number);
            if (it == far.end() || it->number != number)
                it = far.insert(it, FarBlock{number, std::make_shared<Block>()});
            return detached(it->block);
        }

        // Moves into the prefix the far blocks it has come within reach of, so they are found by
        // indexing again.
        void absorbFar() {
            std::size_t moved = 0;
            while (moved < far.size() && far[moved].number <= dense.size() + denseGap) {
                dense.resize(static_cast<std::size_t>(far[moved].number) + 1);
                dense.back() = std::move(far[moved].block);
                ++moved;
            }
            far.erase(far.begin(), far.begin() + static_cast<std::ptrdiff_t>(moved));
        }

        template <class Far> static auto lowerBound(Far& far, std::uint32_t number) {
            return std::lower_bound(far.begin(), far.end(), number,
                                    [](const FarBlock& f, std::uint32_t n) { return f.number < n; });
        }
    };

    struct Lane {
        std::uint32_t client;
        std::shared_ptr<Blocks> blocks;
    };

    struct Root {
        std::vector<Lane> lanes; // ascending by client, one per client
        std::int64_t count = 0;
    };

    // `p`'s target for writing, copied first when anyone else holds it. Seeing a use count of one
    // means every other holder has let go; the fence orders their last reads before our writes.
    template <class T> static T& detached(std::shared_ptr<T>& p) {
        if (p.use_count() == 1)
            std::atomic_thread_fence(std::memory_order_acquire);
        else
            p = std::make_shared<T>(std::as_const(*p));
        return *p;
    }

    [[nodiscard]] const Lane* findLane(std::uint32_t client) const noexcept {
        if (!root_)
            return nullptr;
        for (const Lane& lane : root_->lanes) {
            if (lane.client == client)
                return &lane;
            if (lane.client > client)
                break;
        }
        return nullptr;
    }

    std::shared_ptr<Root> root_;
};

template <class Slot> class LaneTable<Slot>::Iterator {
public:
    using iterator_concept = std::input_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;

    [[nodiscard]] Entry operator*() const {
        const Lane& lane = root_->lanes[l_];
        return {NodeID(lane.client, number_ << shift | static_cast<std::uint32_t>(i_)), (*block_)[i_]};
    }

    Iterator& operator++() {
        ++i_;
        settle();
        return *this;
    }
    void operator++(int) { ++*this; }

    [[nodiscard]] bool operator==(std::default_sentinel_t) const noexcept {
        return !root_ || l_ == root_->lanes.size();
    }

    /// The entry at the position and a step past it, or nothing at the end. The entry stays valid as
    /// long as the iterator lives.
    [[nodiscard]] std::optional<Entry> next() {
        if (*this == std::default_sentinel)
            return std::nullopt;
        std::optional<Entry> entry(**this);
        ++*this;
        return entry;
    }

private:
    friend class LaneTable;

    explicit Iterator(std::shared_ptr<const Root> root) : root_(std::move(root)) {
        if (root_)
            settle();
    }

    // Moves forward from (l_, b_, i_) to the first occupied slot at or after it, or to the end.
    void settle() {
        const std::vector<Lane>& lanes = root_->lanes;
        for (; l_ < lanes.size(); ++l_, b_ = 0, i_ = 0) {
            const Blocks& blocks = *lanes[l_].blocks;
            for (; b_ < blocks.size(); ++b_, i_ = 0) {
                const auto [number, block] = blocks.at(b_);
                if (!block)
                    continue;
                for (; i_ < block->size(); ++i_) {
                    if ((*block)[i_]) {
                        number_ = number;
                        block_ = block;
                        return;
                    }
                }
            }
        }
    }

    std::shared_ptr<const Root> root_;
    std::size_t l_ = 0; // lane
    std::size_t b_ = 0; // block position in the lane (dense prefix, then far list)
    std::size_t i_ = 0; // slot
    std::uint32_t number_ = 0;
    const Block* block_ = nullptr;
};

} // namespace pelto
