#pragma once

// The storage under the node table: a map from `NodeID` to a small slot value (a box pointer, with or
// without a stamp), laid out by the two halves of the id so that a lookup hashes nothing and allocates
// nothing. Used through `BasicNodeTable`, not on its own.
//
// Layout. One lane per client number, sorted by client. Lanes sit in groups of at most
// `groupLanes`, the groups sorted by their first client; a lane is found by two binary searches (group,
// then lane in the group). A file may bring tens of thousands of client numbers (one per layer, in
// the worst case), so neither a lookup nor making a lane may cost time in the number of lanes: making
// one shifts at most a group, and a copied table detaches the group list and one group, not every lane.
//
// A lane splits its clients' locals into blocks of 512 slots: block k holds locals k·512 ...
// k·512 + 511. Locals are counted up from 1 by each client, so a lane's blocks normally form a dense
// prefix indexed directly by k. A block is made only when a slot in it is first written; a
// never-written block in the prefix is a null pointer. A block holds only as many slots as its
// highest written one needs (a power of two from `firstSlots` up to 512), so a client that wrote a
// few layers costs a few slots: a file of many clients with one layer each stays near the size of
// one client with as many layers.
//
// Far blocks. An id can also arrive with a local anywhere in 32 bits (a damaged file, a peer). Growing
// the dense prefix out to such a block would make millions of empty placeholders per id, so a block
// more than `denseGap` blocks beyond the end of the prefix is kept instead in a short list of
// (block number, block) pairs sorted by number and found by binary search. When the prefix grows to
// within `denseGap` of a far block, that block moves into the prefix. So placeholders never outnumber
// written blocks by more than `denseGap` to one, and walks over a lane stay proportional to what it
// holds.
//
// The dense prefix is a tree of fixed fan-out (`fanOut` children a node) whose height grows with the
// prefix: one level up to `fanOut` blocks, two up to `fanOut`² (two million locals), and so on. A lookup
// follows one plain pointer a level, with no reference counts touched.
//
// Copy-on-write. The table is one shared pointer (two words), and so is each group and each far list;
// tree nodes and blocks carry the count of their holders in their own header, so sharing one takes no
// allocation of its own. Copies share everything; a write detaches only what it goes through: the
// group list, one group, the nodes on the path from the lane's root to the block, and the block. A
// shared block is not copied whole: the write makes a patched block, a few slots of its own over the
// shared one (copying 512 slots would take a reference to each of 512 values, a cache line apiece, so
// a write would cost more the less of the document is in cache). For the same reason a copied node
// takes no count on the children it copies: it holds the node it came from, which holds them (see
// `Node`). So the first write after a copy copies at most `fanOut` pointers a level and a few slots,
// and touches a few counts, whatever the size of the document.
// Blocks and lanes are never removed: clearing the last slot of a block leaves an empty block.
//
// A table is a value: one copy per thread at a time; distinct copies may be used on distinct threads.

#include "core/document/tree/ThreadReuse.h"
#include "core/model/NodeID.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace pelto {

/// `Slot` is default-constructible, cheap to copy and converts to `bool`: false marks an empty slot.
template <class Slot> class LaneTable {
public:
    /// Block number = local >> shift.
    static constexpr std::uint32_t shift = 9;
    /// Slots in a full block.
    static constexpr std::int64_t blockSize = 512;
    /// Slot in the block = local & mask.
    static constexpr std::uint32_t mask = 0x1FF;
    /// How far past the end of a lane's dense prefix a new block may lie and still extend the prefix
    /// (with placeholders in between); farther blocks go to the sparse far list.
    static constexpr std::uint32_t denseGap = 16;
    /// The fewest slots a block holds: a new client's first layers fit without growing.
    static constexpr std::size_t firstSlots = 8;
    /// The most lanes in a group before it splits in two.
    static constexpr std::size_t groupLanes = 64;
    /// Lanes of a group up to which a lane is found by a scan rather than a binary search.
    static constexpr std::size_t shortScan = 8;
    /// Children of a node of a lane's block tree (a power of two): a write copies at most this many
    /// pointers per level, and two levels reach `fanOut`² blocks.
    static constexpr std::uint32_t fanShift = 6;
    static constexpr std::size_t fanOut = std::size_t{1} << fanShift;
    static constexpr std::uint32_t fanMask = static_cast<std::uint32_t>(fanOut - 1);

    class Ref;

    /// What blocks and tree nodes begin with: the count of their holders, kept in the same allocation
    /// so that sharing one costs no separate control block (each would be an allocation of its own and
    /// a cache line of its own to touch on every copy of a node).
    class Counted {
    private:
        friend class LaneTable;
        Counted(bool isNode) noexcept : isNode_(isNode) {}
        std::atomic<std::uint32_t> holders_{1};
        bool isNode_;
    };

    /// The slots of one block, held only up to the highest written one (rounded up to a power of two);
    /// slots past `size()` read as empty. A block is flat (its slots follow its header in one
    /// allocation, so a lookup reads the block without another indirection) or patched: a few slots of
    /// its own over a flat block it shares, whose other slots show through.
    class Block : public Counted {
    public:
        /// Slots held; 512 at most.
        [[nodiscard]] std::size_t size() const noexcept { return size_; }
        /// The slot at `index` (below 512); empty past `size()`.
        [[nodiscard]] const Slot& operator[](std::size_t index) const noexcept {
            const Slot* slot = find(index);
            return slot ? *slot : none;
        }
        /// The slot at `index`, or null past `size()` (or past the size of the flat block a patched
        /// block shows).
        [[nodiscard]] const Slot* find(std::size_t index) const noexcept {
            if (index < flat_)
                return area() + index;
            if (!base_ || index >= size_)
                return nullptr;
            return findPatched(index);
        }

        /// The slots of a flat block (`size()` of them), or null for a patched one: a walk over every
        /// slot reads them in a row instead of going through `find` for each.
        [[nodiscard]] const Slot* flatSlots() const noexcept { return base_ ? nullptr : area(); }

        /// Asks for the block's header and, were the block flat, the line of slot `index`, without
        /// reading either: a write touches both, and asking early lets those misses overlap the work
        /// before them instead of following it one after another. Nothing is read, so a patched block
        /// (whose own slots lie elsewhere) costs one needless request, never a wrong answer.
        void prefetch(std::size_t index) const noexcept {
            const auto at = reinterpret_cast<std::uintptr_t>(this);
            __builtin_prefetch(reinterpret_cast<const void*>(at));
            __builtin_prefetch(reinterpret_cast<const void*>(at + slotsOffset + index * sizeof(Slot)));
        }

        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;

    private:
        friend class LaneTable;

        /// Own slots of a patched block. A patched block is what the first write to a shared block
        /// makes: copying the slots instead would take a reference to every value the block holds,
        /// each on its own cache line, so the cost of a write would follow how much of the document
        /// is out of cache. When the patches are used up, the next new slot makes a flat copy.
        static constexpr std::uint32_t maxPatches = 16;

        Block(std::size_t size, Ref base) noexcept
            : Counted(false), size_(static_cast<std::uint16_t>(size)),
              flat_(base ? std::uint16_t{0} : static_cast<std::uint16_t>(size)), base_(std::move(base)) {}
        ~Block() = default;

        // A block of `size` slots and room for `count` of them, made empty, then filled by `fill`.
        template <class Fill>
        static Ref allocate(std::size_t size, std::size_t count, Ref base, Fill&& fill) {
            void* memory = base ? Patched::take() : ::operator new(slotsOffset + count * sizeof(Slot));
            Block* block = ::new (memory) Block(size, std::move(base));
            // Slot copies do not throw (pointers, integers), so no partly built block is left behind.
            for (std::size_t i = 0; i < count; ++i)
                ::new (static_cast<void*>(block->area() + i)) Slot{};
            fill(*block);
            return Ref(block);
        }

        static void destroy(Block* b) noexcept {
            const bool patched = static_cast<bool>(b->base_);
            const std::size_t held = patched ? maxPatches : b->size_;
            for (std::size_t i = 0; i < held; ++i)
                b->area()[i].~Slot();
            b->~Block();
            if (patched)
                Patched::give(b);
            else
                ::operator delete(static_cast<void*>(b));
        }

        // A flat block of `size` slots showing what `from` shows (when given), empty slots after.
        static Ref make(std::size_t size, const Block* from = nullptr) {
            return allocate(size, size, Ref(), [&](Block& block) {
                if (!from)
                    return;
                const Block& flat = from->base_ ? *static_cast<const Block*>(from->base_.get()) : *from;
                const std::size_t copied = std::min({size, flat.size(), std::size_t{from->size_}});
                std::copy(flat.area(), flat.area() + copied, block.area());
                if (from->base_)
                    for (std::uint32_t p = 0; p < from->patches_; ++p)
                        block.area()[from->indices()[p]] = from->area()[p];
            });
        }

        // A flat block of `size` slots taking over the slots of `from`, a flat block no one else holds:
        // moving them leaves every value's count alone, where a copy would raise each one and the
        // release of `from` lower it again.
        static Ref grown(Block& from, std::size_t size) {
            void* memory = ::operator new(slotsOffset + size * sizeof(Slot));
            Block* block = ::new (memory) Block(size, Ref());
            const std::size_t moved = std::min(size, std::size_t{from.size_});
            Slot* source = from.area();
            Slot* target = block->area();
            for (std::size_t i = 0; i < moved; ++i)
                ::new (static_cast<void*>(target + i)) Slot(std::move(source[i]));
            for (std::size_t i = moved; i < size; ++i)
                ::new (static_cast<void*>(target + i)) Slot{};
            return Ref(block);
        }

        // A patched block of `size` slots over `from` (the entry holding a flat block), no patch yet.
        static Ref over(const Ref& from, std::size_t size) {
            return allocate(size, maxPatches, from, [](Block&) {});
        }

        // A patched block of `size` slots with `from`'s patches over the same flat block.
        static Ref copyPatched(const Block& from, std::size_t size) {
            return allocate(size, maxPatches, from.base_, [&](Block& block) {
                block.patches_ = from.patches_;
                std::copy(from.area(), from.area() + from.patches_, block.area());
                std::copy(from.indices(), from.indices() + from.patches_, block.indices());
            });
        }

        [[nodiscard]] const Slot* findPatched(std::size_t index) const noexcept {
            const std::uint16_t* indices = this->indices();
            for (std::uint32_t p = 0; p < patches_; ++p)
                if (indices[p] == index)
                    return area() + p;
            return static_cast<const Block*>(base_.get())->find(index);
        }

        // The own slot for `index` of a patched block: its patch, or a new one holding what showed
        // through; null when every patch is taken.
        [[nodiscard]] Slot* patchFor(std::size_t index) noexcept {
            std::uint16_t* indices = this->indices();
            for (std::uint32_t p = 0; p < patches_; ++p)
                if (indices[p] == index)
                    return area() + p;
            if (patches_ == maxPatches)
                return nullptr;
            const Slot* shown = static_cast<const Block*>(base_.get())->find(index);
            area()[patches_] = shown ? *shown : Slot{};
            indices[patches_] = static_cast<std::uint16_t>(index);
            return area() + patches_++;
        }

        // The slots a block needs to hold slot `index`.
        static std::size_t sizeFor(std::size_t index) noexcept {
            return std::min<std::size_t>(std::max(firstSlots, std::bit_ceil(index + 1)), blockSize);
        }

        // The slots of a flat block.
        [[nodiscard]] Slot* slots() noexcept { return area(); }

        // Header, then the slots (flat: `size_`; patched: `maxPatches`), then for a patched block the
        // index of each patch.
        static constexpr std::size_t slotsOffset =
            (sizeof(Counted) + sizeof(std::uint16_t) * 2 + sizeof(std::uint32_t) + sizeof(void*) +
             alignof(Slot) - 1) /
            alignof(Slot) * alignof(Slot);
        static constexpr std::size_t indicesOffset =
            slotsOffset + (maxPatches * sizeof(Slot) + alignof(std::uint16_t) - 1) / alignof(std::uint16_t) *
                              alignof(std::uint16_t);
        static constexpr std::size_t indicesBytes =
            indicesOffset - slotsOffset - maxPatches * sizeof(Slot) + maxPatches * sizeof(std::uint16_t);
        // Every patched block has the same size, and the first write after each copy makes one and
        // letting the copy go frees it: the thread reuses that memory.
        using Patched = detail::ThreadReuse<slotsOffset + maxPatches * sizeof(Slot) + indicesBytes>;

        [[nodiscard]] Slot* area() noexcept {
            return std::launder(
                reinterpret_cast<Slot*>(reinterpret_cast<unsigned char*>(this) + slotsOffset));
        }
        [[nodiscard]] const Slot* area() const noexcept {
            return std::launder(
                reinterpret_cast<const Slot*>(reinterpret_cast<const unsigned char*>(this) + slotsOffset));
        }
        [[nodiscard]] std::uint16_t* indices() noexcept {
            return reinterpret_cast<std::uint16_t*>(reinterpret_cast<unsigned char*>(this) + indicesOffset);
        }
        [[nodiscard]] const std::uint16_t* indices() const noexcept {
            return reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const unsigned char*>(this) +
                                                          indicesOffset);
        }

        static inline const Slot none{};
        std::uint16_t size_;
        std::uint16_t flat_;        // slots read directly: `size_` for a flat block, 0 for a patched one
        std::uint32_t patches_ = 0; // patched blocks: own slots in use
        Ref base_;                  // patched blocks: the flat block shown; null when flat
    };

    /// One holder of a block or a tree node; null or holding.
    class Ref {
    public:
        Ref() noexcept = default;
        explicit Ref(Counted* held) noexcept : held_(held) {}
        Ref(const Ref& other) noexcept : held_(other.held_) {
            if (held_)
                held_->holders_.fetch_add(1, std::memory_order_relaxed);
        }
        Ref(Ref&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
        Ref& operator=(Ref other) noexcept {
            std::swap(held_, other.held_);
            return *this;
        }
        ~Ref() { release(); }

        [[nodiscard]] Counted* get() const noexcept { return held_; }
        explicit operator bool() const noexcept { return held_ != nullptr; }
        /// Whether this is the only holder; when it is, every other holder's last reads happen before
        /// what follows.
        [[nodiscard]] bool alone() const noexcept {
            return held_->holders_.load(std::memory_order_acquire) == 1;
        }

    private:
        friend class LaneTable;

        // Lets go of the target without counting the hold down: for a child a node shows but its base
        // node holds.
        void forget() noexcept { held_ = nullptr; }

        void release() noexcept {
            if (held_ && held_->holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                if (held_->isNode_)
                    Node::destroy(static_cast<Node*>(held_));
                else
                    Block::destroy(static_cast<Block*>(held_));
            }
        }

        Counted* held_ = nullptr;
    };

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
        const Block* block = lane->find(id.local() >> shift);
        return block ? block->find(id.local() & mask) : nullptr;
    }

    /// Asks for the cache lines a read or write of `id` goes to last (its block's header and slot)
    /// without waiting for them, when its block is in a lane's prefix. The tree nodes above the block
    /// are read (few, and shared by many blocks, so mostly in cache); the block is not.
    void prefetch(NodeID id) const noexcept {
        const Lane* lane = findLane(id.client());
        const std::uint32_t number = id.local() >> shift;
        if (!lane || number >= lane->dense)
            return;
        if (const Block* block = lane->denseBlock(number))
            block->prefetch(id.local() & mask);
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
        Slot& slot = slotForWriting(id);
        const bool held = static_cast<bool>(slot);
        Slot previous = std::exchange(slot, std::move(value));
        root_->count += (storing ? 1 : 0) - (held ? 1 : 0);
        return previous;
    }

    /// Runs `write` on the slot of `id` and returns the slot, valid until the next write: for a slot
    /// of several parts, one of which is written alone. The lane and block are made when missing (even
    /// when the slot stays empty), and the count follows whether the slot holds a value after `write`.
    template <class Write> const Slot& update(NodeID id, Write&& write) {
        Slot& slot = slotForWriting(id);
        const bool held = static_cast<bool>(slot);
        std::forward<Write>(write)(slot);
        root_->count += (slot ? 1 : 0) - (held ? 1 : 0);
        return slot;
    }

    /// Number of slots that hold a value.
    [[nodiscard]] std::int64_t count() const noexcept { return root_ ? root_->count : 0; }

    /// Index of the lane of `client` in ascending client order, or nothing.
    [[nodiscard]] std::optional<std::size_t> laneIndex(std::uint32_t client) const noexcept {
        if (!root_)
            return std::nullopt;
        std::size_t before = 0;
        for (const Group& group : root_->groups) {
            const Lanes& lanes = *group.lanes;
            if (!lanes.empty() && lanes.back().client >= client) {
                const auto lane = lowerBoundLane(lanes, client);
                if (lane == lanes.end() || lane->client != client)
                    return std::nullopt;
                return before + static_cast<std::size_t>(lane - lanes.begin());
            }
            before += lanes.size();
        }
        return std::nullopt;
    }

    /// The largest local with a value for `client`; 0 when there is none.
    [[nodiscard]] std::uint32_t highestLocal(std::uint32_t client) const noexcept {
        const Lane* lane = findLane(client);
        if (!lane)
            return 0;
        for (std::size_t position = lane->size(); position-- > 0;) {
            const auto [number, block] = lane->at(position);
            if (!block)
                continue;
            for (std::size_t s = block->size(); s-- > 0;)
                if ((*block)[s])
                    return number << shift | static_cast<std::uint32_t>(s);
        }
        return 0;
    }

    /// The block `number` of the lane of `client`, or null when it was never written.
    [[nodiscard]] const Block* block(std::uint32_t client, std::uint32_t number) const noexcept {
        const Lane* lane = findLane(client);
        return lane ? lane->find(number) : nullptr;
    }

    /// Blocks the table keeps an entry for, over all lanes: written blocks plus placeholders in the
    /// dense prefixes. A measure of the table's size apart from the stored values.
    [[nodiscard]] std::size_t blockCount() const noexcept {
        std::size_t total = 0;
        forEachLane([&](const Lane& lane) { total += lane.size(); });
        return total;
    }

    /// Slots held in all blocks, empty ones included: the table's memory is about this many slots.
    [[nodiscard]] std::size_t slotCount() const noexcept {
        std::size_t total = 0;
        forEachLane([&](const Lane& lane) {
            for (std::size_t position = 0; position < lane.size(); ++position)
                if (const Block* b = lane.at(position).second)
                    total += b->size();
        });
        return total;
    }

    /// Iteration in ascending id order (clients ascending, then locals ascending), over occupied slots.
    /// The iterator shares the table as it was: writes to the table after `begin()` are not seen.
    [[nodiscard]] Iterator begin() const { return Iterator(root_); }
    [[nodiscard]] std::default_sentinel_t end() const noexcept { return {}; }

private:
    // A block, a tree node or nothing, as a node's child; which one follows from the level.
    using Child = Ref;

    // The slot of `id` for writing: the table, the lane's group and the path to the block detached
    // from copies, the lane and block made when missing.
    Slot& slotForWriting(NodeID id) {
        if (!root_)
            root_ = std::allocate_shared<Root>(Reused<Root>());
        else if (root_.use_count() != 1)
            // The first write after a copy detaches the path down to the block before it reaches the
            // block, which in a large table is out of cache: ask for it first, so the two overlap.
            prefetch(id);
        Root& root = detached(root_);
        Lane& lane = root.laneForWriting(id.client());
        return lane.slotForWriting(id.local() >> shift, id.local() & mask);
    }

    // The small objects a write after a copy detaches (the root with its group list, a group's lanes:
    // in most documents one of each) are made and freed at every such write, so they come from the
    // memory the thread freed last (see ThreadReuse.h) rather than from the heap's cold free lists.
    template <class T> using Reused = detail::ReuseAllocator<T>;

    static const Block* asBlock(const Child& p) noexcept { return static_cast<const Block*>(p.get()); }
    static Block* asBlock(Child& p) noexcept { return static_cast<Block*>(p.get()); }

    // One level of a lane's block tree: `capacity` children, each a node of the level below or, at the
    // bottom level, a block; null for a subtree of placeholders. Every node below the root holds
    // `fanOut` children; the root holds as many as the prefix needs so far (a power of two up to
    // `fanOut`), so a lane of a few blocks stays a few words.
    //
    // A node is whole (it holds a count on each of its children) or shows a base: the copy a write
    // makes of a shared node. Such a copy has the base's child pointers but takes no count on them;
    // it holds the base instead, and a count only on the children written since (`Shown::owned`).
    // Taking a count on each child would touch each child's header, a cache line apiece: at a million
    // layers those are out of cache, and a write would cost more the larger the document. A base is
    // always whole, so showing one is one hop to who holds each child; once `maxOwned` children are
    // written, the next copy is whole again, so a base keeps at most that many replaced children
    // alive. Only a node that shows a base carries the base and its written children, after its child
    // pointers: a whole node keeps a header of 16 bytes, and the tables that are never copied (or
    // written only after their copies are gone) pay nothing for it.
    class Node : public Counted {
    public:
        [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
        [[nodiscard]] const Child* children() const noexcept {
            return std::launder(reinterpret_cast<const Child*>(reinterpret_cast<const unsigned char*>(this) +
                                                               childrenOffset()));
        }
        [[nodiscard]] Child* children() noexcept {
            return std::launder(
                reinterpret_cast<Child*>(reinterpret_cast<unsigned char*>(this) + childrenOffset()));
        }

        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        // A whole node of `capacity` children holding `from`'s (when given) and null ones after them.
        static Ref make(std::size_t capacity, const Node* from = nullptr) {
            Node* node = allocate(capacity, false);
            const std::size_t copied = from ? std::min(capacity, from->capacity()) : 0;
            for (std::size_t i = 0; i < capacity; ++i)
                ::new (static_cast<void*>(node->children() + i))
                    Child(i < copied ? from->children()[i] : Child{});
            return Ref(node);
        }

        // A copy of the node `from` holds, for writing: over the same base as `from` (`from` itself when
        // it is whole) with counts on `from`'s written children only, or whole once those are
        // `maxOwned`.
        static Ref share(const Child& from) {
            const Node& source = *static_cast<const Node*>(from.get());
            const Shown* over = source.shown();
            if (over && std::popcount(over->owned) >= maxOwned)
                return make(source.capacity(), &source);
            Node* node = allocate(source.capacity(), true);
            Shown* shown = ::new (static_cast<void*>(node->shown()))
                Shown{over ? over->owned : 0, over ? over->base : from};
            const Child* showing = source.children();
            Child* children = node->children();
            for (std::size_t i = 0; i < source.capacity_; ++i)
                ::new (static_cast<void*>(children + i)) Child(showing[i].get());
            for (std::uint64_t rest = shown->owned; rest; rest &= rest - 1)
                if (Counted* child = children[std::countr_zero(rest)].get())
                    child->holders_.fetch_add(1, std::memory_order_relaxed);
            return Ref(node);
        }

        // Whether the node is a copy that shows a base (see above).
        [[nodiscard]] bool showsBase() const noexcept { return showsBase_; }

        // Whether the node holds child `i` itself, so that the child's own count tells whether anyone
        // else holds it; a child shown from the base is shared whatever its count says.
        [[nodiscard]] bool owns(std::size_t i) const noexcept {
            return !showsBase_ || (shown()->owned >> i & 1);
        }

        // Puts `child` at `i`, letting go of the child there only when the node held it.
        void place(std::size_t i, Ref child) noexcept {
            Child& slot = children()[i];
            if (showsBase_) [[unlikely]] {
                Shown* over = shown();
                if (!(over->owned >> i & 1)) {
                    slot.forget();
                    over->owned |= std::uint64_t{1} << i;
                }
            }
            slot = std::move(child);
        }

        static void destroy(Node* n) noexcept {
            Child* children = n->children();
            if (Shown* over = n->shown()) {
                // Only the written children are this node's to let go of; the others are its base's,
                // and their pointers are dropped unread, so letting go of a copy costs what was
                // written into it, not its width.
                for (std::uint64_t rest = over->owned; rest; rest &= rest - 1)
                    children[std::countr_zero(rest)].~Child();
                over->~Shown();
            } else {
                for (std::size_t i = 0; i < n->capacity_; ++i)
                    children[i].~Child();
            }
            const bool reused = reusedSize(n->capacity_, n->showsBase_);
            n->~Node();
            if (reused)
                detail::ThreadReuse<bytes(fanOut, true)>::give(n);
            else
                ::operator delete(static_cast<void*>(n));
        }

    private:
        // What a node that shows a base carries after its children.
        struct Shown {
            std::uint64_t owned; // the children this node holds a count on, one bit each
            Ref base;            // the whole node whose other children this one shows
        };

        static constexpr int maxOwned = static_cast<int>(fanOut / 4);
        static_assert(fanOut <= 64, "a node marks its written children in one word");

        Node(std::size_t capacity, bool showsBase) noexcept
            : Counted(true), capacity_(static_cast<std::uint32_t>(capacity)), showsBase_(showsBase) {}
        ~Node() = default;

        // Room for a node of `capacity` children (and what it shows, when it shows a base), the header
        // made, the rest not yet. A node below a lane's root always holds `fanOut` children, and the
        // first write after each copy copies one a level, which letting the copy go frees: that size
        // comes from the memory the thread freed last. Whole nodes mostly stay (a table being
        // filled), so they come from the heap.
        static Node* allocate(std::size_t capacity, bool showsBase) {
            void* memory = reusedSize(capacity, showsBase) ? detail::ThreadReuse<bytes(fanOut, true)>::take()
                                                           : ::operator new(bytes(capacity, showsBase));
            return ::new (memory) Node(capacity, showsBase);
        }

        // Whether a node of this shape comes from (and goes back to) the thread's reused memory:
        // `allocate` and `destroy` must agree, or a chunk would go back to the wrong place.
        static constexpr bool reusedSize(std::size_t capacity, bool showsBase) noexcept {
            return showsBase && capacity == fanOut;
        }

        static constexpr std::size_t bytes(std::size_t capacity, bool showsBase) noexcept {
            return childrenOffset() + capacity * sizeof(Child) + (showsBase ? sizeof(Shown) : 0);
        }

        [[nodiscard]] Shown* shown() noexcept {
            return showsBase_ ? std::launder(reinterpret_cast<Shown*>(children() + capacity_)) : nullptr;
        }
        [[nodiscard]] const Shown* shown() const noexcept {
            return showsBase_ ? std::launder(reinterpret_cast<const Shown*>(children() + capacity_))
                              : nullptr;
        }

        static constexpr std::size_t childrenOffset() noexcept {
            return (sizeof(Node) + alignof(Child) - 1) / alignof(Child) * alignof(Child);
        }

        std::uint32_t capacity_;
        bool showsBase_;
    };
    static_assert(sizeof(Node) <= 16, "a whole node is its header and its child pointers");

    struct FarBlock {
        std::uint32_t number;
        Child block;
    };
    using FarList = std::vector<FarBlock>;

    // Child `i` of `parent` (a node being written) as a node for writing: made when missing, copied
    // first when anyone else holds it.
    static Node& nodeForWriting(Node& parent, std::size_t i) {
        Child& p = parent.children()[i];
        if (!p)
            parent.place(i, Node::make(fanOut));
        else if (!p.alone() || !parent.owns(i))
            parent.place(i, Node::share(p));
        return *static_cast<Node*>(p.get());
    }

    // Where a write stores a block: an entry of a node of the prefix or of the far list, with the node
    // when it shows a base (which may show the entry from it). Two words, so that it is returned in
    // registers: the write into a table never copied asks no more than the pointer.
    struct BlockEntry {
        Child& ref;
        Node* shows = nullptr; // the node `ref` belongs to when it shows a base; null otherwise

        // Whether the block's count tells whether it is shared (see `Node::owns`).
        [[nodiscard]] bool owned() const noexcept { return !shows || shows->owns(index()); }
        void put(Ref block) noexcept {
            if (shows)
                shows->place(index(), std::move(block));
            else
                ref = std::move(block);
        }
        [[nodiscard]] std::size_t index() const noexcept {
            return static_cast<std::size_t>(&ref - shows->children());
        }
    };

    // One client's blocks: the dense prefix as a tree of nodes, the far blocks as a sorted list.
    // Every far number is greater than `dense + denseGap`, so a number below that bound is never in the
    // far list. The tree has `levels` levels (0 when the prefix is empty) and reaches block numbers
    // below `root->capacity() · fanOut^(levels - 1)`.
    struct Lane {
        std::uint32_t client = 0;
        std::uint32_t levels = 0;
        std::uint32_t dense = 0;      // blocks in the prefix, placeholders included
        Child root;                   // a node
        std::shared_ptr<FarList> far; // null while there is no far block

        [[nodiscard]] std::size_t size() const noexcept { return dense + (far ? far->size() : 0); }

        [[nodiscard]] Node& rootNode() noexcept { return *static_cast<Node*>(root.get()); }

        // Block `number` of the prefix (below `dense`), or null for a placeholder.
        [[nodiscard]] const Block* denseBlock(std::uint32_t number) const noexcept {
            const Node* node = static_cast<const Node*>(root.get());
            for (std::uint32_t level = levels - 1; level > 0; --level) {
                node = static_cast<const Node*>(
                    node->children()[(number >> (level * fanShift)) & fanMask].get());
                if (!node)
                    return nullptr;
            }
            return asBlock(node->children()[number & fanMask]);
        }

        [[nodiscard]] const Block* find(std::uint32_t number) const noexcept {
            if (number < dense)
                return denseBlock(number);
            if (!far)
                return nullptr;
            const auto it = lowerBound(*far, number);
            return it != far->end() && it->number == number ? asBlock(it->block) : nullptr;
        }

        // The block at `position` in ascending number order (dense entries first): its number and the
        // block, null for a placeholder.
        [[nodiscard]] std::pair<std::uint32_t, const Block*> at(std::size_t position) const noexcept {
            if (position < dense)
                return {static_cast<std::uint32_t>(position),
                        denseBlock(static_cast<std::uint32_t>(position))};
            const FarBlock& f = (*far)[position - dense];
            return {f.number, asBlock(f.block)};
        }

        // Slot `index` of block `number` for writing: the block is made when missing, grown when too
        // small, and when shared replaced by a patched block over what it shows (or a copy of its
        // patches), so the slots of the shared block are not copied.
        Slot& slotForWriting(std::uint32_t number, std::size_t index) {
            BlockEntry entry = blockForWriting(number);
            Child& p = entry.ref;
            if (!p) {
                // A lane filled in order makes each block after a full one full at once.
                const Block* before = number > 0 && number <= dense ? denseBlock(number - 1) : nullptr;
                entry.put(
                    Block::make(before && before->size() == blockSize ? blockSize : Block::sizeFor(index)));
                return static_cast<Block*>(p.get())->slots()[index];
            }
            const Block* shared = asBlock(p);
            const std::size_t size = std::max(shared->size(), Block::sizeFor(index));
            if (!p.alone() || !entry.owned()) {
                entry.put(shared->base_ ? Block::copyPatched(*shared, size) : Block::over(p, size));
            } else {
                if (!shared->base_) {
                    if (index >= shared->size())
                        p = Block::grown(*asBlock(p), size);
                    return static_cast<Block*>(p.get())->slots()[index];
                }
            }
            Block& patched = *static_cast<Block*>(p.get());
            patched.size_ = static_cast<std::uint16_t>(size);
            if (Slot* slot = patched.patchFor(index))
                return *slot;
            p = Block::make(size, &patched);
            return static_cast<Block*>(p.get())->slots()[index];
        }

        // The entry of block `number`, null when it was never written: in the prefix when it lies
        // within `denseGap` of its end (which grows to it), else in the far list. The nodes on the way
        // are detached.
        BlockEntry blockForWriting(std::uint32_t number) {
            if (number < dense)
                return denseForWriting(number);
            if (number - dense <= denseGap) {
                grow(number + 1);
                absorbFar();
                return denseForWriting(number);
            }
            FarList& list = farForWriting();
            auto it = lowerBound(list, number);
            if (it == list.end() || it->number != number)
                it = list.insert(it, FarBlock{number, {}});
            return BlockEntry{it->block};
        }

        // The prefix's entry for block `number` (below `dense`), every node above it detached.
        BlockEntry denseForWriting(std::uint32_t number) {
            if (!root.alone())
                root = Node::share(root);
            Node* node = &rootNode();
            for (std::uint32_t level = levels - 1; level > 0; --level)
                node = &nodeForWriting(*node, (number >> (level * fanShift)) & fanMask);
            const std::size_t index = number & fanMask;
            return BlockEntry{node->children()[index], node->showsBase() ? node : nullptr};
        }

        // Grows the prefix to `size` blocks, the new ones placeholders: the root widens up to `fanOut`
        // children, then the tree gains a level above it.
        void grow(std::uint32_t size) {
            if (!root) {
                root = Node::make(std::min<std::size_t>(std::bit_ceil(size), fanOut));
                levels = 1;
            }
            for (;;) {
                const std::uint32_t below = (levels - 1) * fanShift;
                const std::size_t needed = ((static_cast<std::size_t>(size) - 1) >> below) + 1;
                if (needed <= rootNode().capacity())
                    break;
                if (rootNode().capacity() < fanOut) {
                    root = Node::make(std::min<std::size_t>(std::bit_ceil(needed), fanOut), &rootNode());
                    continue;
                }
                Child top =
                    Node::make(std::min<std::size_t>(std::bit_ceil((needed - 1) / fanOut + 1), fanOut));
                static_cast<Node*>(top.get())->children()[0] = std::move(root);
                root = std::move(top);
                ++levels;
            }
            dense = std::max(dense, size);
        }

        FarList& farForWriting() {
            if (!far)
                far = std::allocate_shared<FarList>(Reused<FarList>());
            return detached(far);
        }

        // Moves into the prefix the far blocks it has come within reach of, so they are found by
        // indexing again.
        void absorbFar() {
            if (!far || far->front().number > dense + denseGap)
                return;
            FarList& list = farForWriting();
            std::size_t moved = 0;
            while (moved < list.size() && list[moved].number <= dense + denseGap) {
                grow(list[moved].number + 1);
                denseForWriting(list[moved].number).put(std::move(list[moved].block));
                ++moved;
            }
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(moved));
            if (list.empty())
                far.reset();
        }

        template <class Far> static auto lowerBound(Far& list, std::uint32_t number) {
            return std::lower_bound(list.begin(), list.end(), number,
                                    [](const FarBlock& f, std::uint32_t n) { return f.number < n; });
        }
    };

    using Lanes = std::vector<Lane, Reused<Lane>>;

    // Consecutive lanes, ascending by client; never empty once in a table. `first` repeats the first
    // lane's client so that finding a group reads no group.
    struct Group {
        std::uint32_t first;
        std::shared_ptr<Lanes> lanes;
    };

    struct Root {
        std::vector<Group, Reused<Group>>
            groups; // ascending: every lane of a group precedes every lane of the next
        std::int64_t count = 0;

        // The group that holds `client`'s lane or would hold it: the last group whose first client is
        // not above `client`, else the first group; groups.size() when there is none.
        [[nodiscard]] std::size_t groupFor(std::uint32_t client) const noexcept {
            if (groups.size() == 1)
                return 0;
            const auto after = std::upper_bound(groups.begin(), groups.end(), client,
                                                [](std::uint32_t c, const Group& g) { return c < g.first; });
            if (after == groups.begin())
                return groups.empty() ? groups.size() : 0;
            return static_cast<std::size_t>(after - groups.begin()) - 1;
        }

        // `client`'s lane, made when missing; the group list and the group are detached first.
        Lane& laneForWriting(std::uint32_t client) {
            std::size_t g = groupFor(client);
            if (g == groups.size()) {
                groups.push_back(Group{client, std::allocate_shared<Lanes>(Reused<Lanes>())});
                g = 0;
            }
            Lanes* lanes = &detached(groups[g].lanes);
            auto lane = lowerBoundLane(*lanes, client);
            if (lane != lanes->end() && lane->client == client)
                return *lane;
            lane = lanes->insert(lane, Lane{client, 0, 0, {}, nullptr});
            groups[g].first = lanes->front().client;
            if (lanes->size() <= groupLanes)
                return *lane;
            // Split in two halves so that a run of new clients shifts at most half a group each.
            const auto offset = lane - lanes->begin();
            const auto half = static_cast<std::ptrdiff_t>(lanes->size() / 2);
            auto upper =
                std::allocate_shared<Lanes>(Reused<Lanes>(), std::make_move_iterator(lanes->begin() + half),
                                            std::make_move_iterator(lanes->end()));
            lanes->erase(lanes->begin() + half, lanes->end());
            const std::uint32_t upperFirst = upper->front().client;
            groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(g) + 1, Group{upperFirst, upper});
            return offset < half ? (*groups[g].lanes)[static_cast<std::size_t>(offset)]
                                 : (*upper)[static_cast<std::size_t>(offset - half)];
        }
    };

    // `p`'s target for writing, copied first when anyone else holds it. Seeing a use count of one
    // means every other holder has let go; the fence orders their last reads before our writes.
    template <class T> static T& detached(std::shared_ptr<T>& p) {
        if (p.use_count() == 1)
            std::atomic_thread_fence(std::memory_order_acquire);
        else
            p = std::allocate_shared<T>(Reused<T>(), std::as_const(*p));
        return *p;
    }

    // The first lane whose client is not below `client`. A document mostly has a handful of clients,
    // one of them writing nearly every layer: a short scan answers that case without mispredicted
    // branches.
    template <class LaneList> static auto lowerBoundLane(LaneList& lanes, std::uint32_t client) {
        if (lanes.size() <= shortScan) {
            auto it = lanes.begin();
            while (it != lanes.end() && it->client < client)
                ++it;
            return it;
        }
        return std::lower_bound(lanes.begin(), lanes.end(), client,
                                [](const Lane& l, std::uint32_t c) { return l.client < c; });
    }

    [[nodiscard]] const Lane* findLane(std::uint32_t client) const noexcept {
        if (!root_)
            return nullptr;
        const std::size_t g = root_->groupFor(client);
        if (g == root_->groups.size())
            return nullptr;
        const Lanes& lanes = *root_->groups[g].lanes;
        const auto lane = lowerBoundLane(lanes, client);
        return lane != lanes.end() && lane->client == client ? &*lane : nullptr;
    }

    template <class Visit> void forEachLane(Visit&& visit) const {
        if (root_)
            for (const Group& group : root_->groups)
                for (const Lane& lane : *group.lanes)
                    visit(lane);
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
        return {NodeID(client_, number_ << shift | static_cast<std::uint32_t>(i_)), *slot_};
    }

    Iterator& operator++() {
        // The rest of a flat block is read in place; only past its end does the walk go back up.
        for (++i_; flat_ && i_ < flatSize_; ++i_)
            if (flat_[i_]) {
                slot_ = flat_ + i_;
                return *this;
            }
        settle();
        return *this;
    }
    void operator++(int) { ++*this; }

    [[nodiscard]] bool operator==(std::default_sentinel_t) const noexcept {
        return !root_ || g_ == root_->groups.size();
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

    // Moves forward from (g_, l_, b_, i_) to the first occupied slot at or after it, or to the end.
    void settle() {
        const auto& groups = root_->groups;
        for (; g_ < groups.size(); ++g_, l_ = 0, b_ = 0, i_ = 0) {
            const Lanes& lanes = *groups[g_].lanes;
            for (; l_ < lanes.size(); ++l_, b_ = 0, i_ = 0) {
                const Lane& lane = lanes[l_];
                for (; b_ < lane.size(); ++b_, i_ = 0) {
                    const auto [number, block] = lane.at(b_);
                    if (!block)
                        continue;
                    const std::size_t size = block->size();
                    if (const Slot* slots = block->flatSlots()) {
                        for (; i_ < size; ++i_)
                            if (slots[i_]) {
                                found(lane.client, number, block, slots + i_);
                                return;
                            }
                        continue;
                    }
                    for (; i_ < size; ++i_) {
                        const Slot& slot = (*block)[i_];
                        if (slot) {
                            found(lane.client, number, block, &slot);
                            return;
                        }
                    }
                }
            }
        }
    }

    void found(std::uint32_t client, std::uint32_t number, const Block* block, const Slot* slot) noexcept {
        client_ = client;
        number_ = number;
        slot_ = slot;
        flat_ = block->flatSlots();
        flatSize_ = block->size();
    }

    std::shared_ptr<const Root> root_;
    std::size_t g_ = 0; // group
    std::size_t l_ = 0; // lane in the group
    std::size_t b_ = 0; // block position in the lane (dense prefix, then far list)
    std::size_t i_ = 0; // slot
    std::uint32_t client_ = 0;
    std::uint32_t number_ = 0;
    const Slot* slot_ = nullptr; // the slot at the position, in a block `root_` keeps
    const Slot* flat_ = nullptr; // the slots of the position's block when it is flat
    std::size_t flatSize_ = 0;
};

} // namespace pelto
