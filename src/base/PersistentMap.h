#pragma once

// A sorted map whose copies share their storage and whose writes copy only what they go through: for
// tables that are copied far more often than they are written, such as a document's styles and
// variables, which every undo record keeps a copy of.
//
//     PersistentMap<std::string, Style> styles = ...;  // 1,000 entries
//     PersistentMap<std::string, Style> before = styles; // one reference count
//     styles["S:1"].name = "Brand";                      // copies one chunk of pointers and one style
//
// Layout. Each entry lives in its own heap node (a `value_type`, reached through a shared pointer).
// The nodes sit in chunks: sorted lists of at most `maxChunk` node pointers. The chunks sit, sorted and
// again through shared pointers, in the spine, which also counts the entries. A copy of the map shares
// the spine. A write copies what it goes through when anyone else still holds it: the spine (a pointer
// per chunk), the one chunk (a pointer per entry) and, for an existing entry, that entry. So a copy
// and a write cost O(size / maxChunk + maxChunk) pointers and one entry, never the table, and two
// versions of the map hold between them only what differs plus those pointers.
//
// Balance. A chunk that grows past `maxChunk` splits in two halves; one that grows at the very end or
// the very start of the map keeps its full part and starts a new chunk, so a table filled in key
// order has full chunks. A chunk that shrinks below `minChunk` merges with its smaller neighbour and,
// when the two together are too many for one chunk, splits into two halves again. So only the first
// and the last chunk may hold fewer than `minChunk` entries, and a chunk is never empty.
//
// Reads follow `std::map`: iteration in key order with `first` and `second`, `find`, `at`, `count`,
// `contains`, bounds and `==`. Iterators are constant: an entry changes through the write members
// (`operator[]`, `at` on a non-constant map, `insert_or_assign`, ...), which may replace the entry,
// its chunk or the spine, so iterators and references are valid until the next write.
//
// Comparing. Two maps that share a chunk or an entry are equal there without looking, so comparing a
// map with an earlier version of itself costs what was written since, in pointers.
//
// A map is a value: one copy per thread at a time; distinct copies may be used on distinct threads.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace pelto {

template <class Key, class T, class Compare = std::less<Key>> class PersistentMap {
    using Node = std::shared_ptr<std::pair<const Key, T>>;
    using Chunk = std::vector<Node>;
    using ChunkPtr = std::shared_ptr<Chunk>;

public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<const Key, T>;
    using key_compare = Compare;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const value_type&;
    using const_reference = const value_type&;

    /// The most entries a chunk holds. A write copies one chunk's pointers and the spine's, so the
    /// cost of a record is smallest near the square root of the size; this suits tables of a few
    /// hundred to tens of thousands of entries.
    static constexpr std::size_t maxChunk = 64;
    /// Below this a chunk (other than the first or the last) merges with a neighbour.
    static constexpr std::size_t minChunk = maxChunk / 4;

    /// Marks a container whose copies share their storage by themselves: `CowMember` holds it as it is.
    static constexpr bool copiesShareStorage = true;

    class const_iterator;
    using iterator = const_iterator;

    PersistentMap() = default;
    explicit PersistentMap(const Compare& compare) : compare_(compare) {}
    PersistentMap(std::initializer_list<value_type> entries, const Compare& compare = Compare())
        : compare_(compare) {
        insert(entries);
    }
    template <std::input_iterator Iterator>
    PersistentMap(Iterator first, Iterator last, const Compare& compare = Compare()) : compare_(compare) {
        insert(first, last);
    }

    // ---- Reads

    [[nodiscard]] const_iterator begin() const noexcept {
        return spine_ ? const_iterator(spine_->chunks.data(), 0) : const_iterator();
    }
    [[nodiscard]] const_iterator end() const noexcept {
        return spine_ ? const_iterator(spine_->chunks.data() + spine_->chunks.size(), 0) : const_iterator();
    }
    [[nodiscard]] const_iterator cbegin() const noexcept { return begin(); }
    [[nodiscard]] const_iterator cend() const noexcept { return end(); }

    [[nodiscard]] size_type size() const noexcept { return spine_ ? spine_->size : 0; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] key_compare key_comp() const { return compare_; }

    [[nodiscard]] const_iterator find(const Key& key) const {
        const Position at = locate(key);
        return at.found ? iteratorAt(at) : end();
    }
    [[nodiscard]] bool contains(const Key& key) const { return locate(key).found; }
    [[nodiscard]] size_type count(const Key& key) const { return contains(key) ? 1 : 0; }
    /// The value of `key`; throws `std::out_of_range` when there is none.
    [[nodiscard]] const T& at(const Key& key) const {
        const Position at = locate(key);
        if (!at.found)
            throw std::out_of_range("PersistentMap::at: no such key");
        return (*spine_->chunks[at.chunk])[at.index]->second;
    }
    /// The first entry whose key is not below `key`.
    [[nodiscard]] const_iterator lower_bound(const Key& key) const { return iteratorAt(locate(key)); }
    /// The first entry whose key is above `key`.
    [[nodiscard]] const_iterator upper_bound(const Key& key) const {
        const Position at = locate(key);
        const_iterator it = iteratorAt(at);
        return at.found ? std::next(it) : it;
    }

    /// True when both hold one spine, so they are equal without looking (two empty maps share too).
    [[nodiscard]] bool sharesStorageWith(const PersistentMap& other) const noexcept {
        return spine_ == other.spine_;
    }
    /// Chunks held: the map's memory apart from its entries is about this many chunks of pointers.
    [[nodiscard]] std::size_t chunkCount() const noexcept { return spine_ ? spine_->chunks.size() : 0; }

    /// Same keys with equal values, in order. Shared chunks and entries are equal without looking.
    friend bool operator==(const PersistentMap& a, const PersistentMap& b) {
        if (a.spine_ == b.spine_)
            return true;
        if (a.size() != b.size())
            return false;
        const ChunkPtr* ca = a.spine_->chunks.data();
        const ChunkPtr* cb = b.spine_->chunks.data();
        std::size_t ia = 0;
        std::size_t ib = 0;
        for (std::size_t left = a.size(); left > 0;) {
            if (ia == 0 && ib == 0 && *ca == *cb) {
                left -= (*ca)->size();
                ++ca;
                ++cb;
                continue;
            }
            const Node& na = (**ca)[ia];
            const Node& nb = (**cb)[ib];
            if (na != nb && !(na->first == nb->first && na->second == nb->second))
                return false;
            --left;
            if (++ia == (*ca)->size()) {
                ++ca;
                ia = 0;
            }
            if (++ib == (*cb)->size()) {
                ++cb;
                ib = 0;
            }
        }
        return true;
    }

    // ---- Writes (each copies first what it goes through and someone else still holds)

    /// The value of `key` for writing, made by default when missing.
    T& operator[](const Key& key) { return tryEmplaceWritable(key).first; }
    T& operator[](Key&& key) { return tryEmplaceWritable(std::move(key)).first; }
    /// The value of `key` for writing; throws `std::out_of_range` when there is none.
    T& at(const Key& key) {
        const Position at = locate(key);
        if (!at.found)
            throw std::out_of_range("PersistentMap::at: no such key");
        return writableNode(at)->second;
    }

    template <class... Args> std::pair<const_iterator, bool> try_emplace(const Key& key, Args&&... args) {
        return tryEmplace(key, std::forward<Args>(args)...);
    }
    template <class... Args> std::pair<const_iterator, bool> try_emplace(Key&& key, Args&&... args) {
        return tryEmplace(std::move(key), std::forward<Args>(args)...);
    }

    template <class Value> std::pair<const_iterator, bool> insert_or_assign(const Key& key, Value&& value) {
        return insertOrAssign(key, std::forward<Value>(value));
    }
    template <class Value> std::pair<const_iterator, bool> insert_or_assign(Key&& key, Value&& value) {
        return insertOrAssign(std::move(key), std::forward<Value>(value));
    }

    /// Builds the entry first (as `std::map` does); when its key is taken, it is dropped.
    template <class... Args> std::pair<const_iterator, bool> emplace(Args&&... args) {
        Node node = std::make_shared<value_type>(std::forward<Args>(args)...);
        const Position at = locate(node->first);
        if (at.found)
            return {iteratorAt(at), false};
        return {insertNode(at, std::move(node)), true};
    }
    std::pair<const_iterator, bool> insert(const value_type& entry) { return emplace(entry); }
    std::pair<const_iterator, bool> insert(value_type&& entry) { return emplace(std::move(entry)); }
    template <class Pair>
    std::pair<const_iterator, bool>
    insert(Pair&& entry) requires std::is_constructible_v<value_type, Pair&&> {
        return emplace(std::forward<Pair>(entry));
    }
    template <std::input_iterator Iterator> void insert(Iterator first, Iterator last) {
        for (; first != last; ++first)
            emplace(*first);
    }
    void insert(std::initializer_list<value_type> entries) { insert(entries.begin(), entries.end()); }

    /// Removes the entry of `key`; returns the number removed. A missing key changes nothing, not
    /// even sharing.
    size_type erase(const Key& key) {
        const Position at = locate(key);
        if (!at.found)
            return 0;
        Spine& spine = detached(spine_);
        Chunk& chunk = detached(spine.chunks[at.chunk]);
        chunk.erase(chunk.begin() + static_cast<difference_type>(at.index));
        --spine.size;
        if (spine.size == 0)
            spine_.reset();
        else if (chunk.empty())
            spine.chunks.erase(spine.chunks.begin() + static_cast<difference_type>(at.chunk));
        else if (chunk.size() < minChunk && spine.chunks.size() > 1)
            rebalance(spine, at.chunk);
        return 1;
    }

    void clear() noexcept { spine_.reset(); }
    void swap(PersistentMap& other) noexcept {
        using std::swap;
        swap(spine_, other.spine_);
        swap(compare_, other.compare_);
    }
    friend void swap(PersistentMap& a, PersistentMap& b) noexcept { a.swap(b); }

private:
    struct Spine {
        std::vector<ChunkPtr> chunks; // never empty in a map: an empty map has no spine
        size_type size = 0;
    };

    // Where `key` is or would go: chunk and index in it. `index` is the chunk's size only when the key
    // is above every key of the map.
    struct Position {
        std::size_t chunk = 0;
        std::size_t index = 0;
        bool found = false;
    };

    [[nodiscard]] bool less(const Key& a, const Key& b) const { return compare_(a, b); }

    [[nodiscard]] Position locate(const Key& key) const {
        if (!spine_)
            return {};
        const std::vector<ChunkPtr>& chunks = spine_->chunks;
        // The first chunk whose last key is not below `key`, else the last chunk.
        const auto chunk = std::partition_point(
            chunks.begin(), chunks.end() - 1, [&](const ChunkPtr& c) { return less(c->back()->first, key); });
        const Chunk& nodes = **chunk;
        const auto node = std::partition_point(nodes.begin(), nodes.end(),
                                               [&](const Node& n) { return less(n->first, key); });
        return {static_cast<std::size_t>(chunk - chunks.begin()),
                static_cast<std::size_t>(node - nodes.begin()),
                node != nodes.end() && !less(key, (*node)->first)};
    }

    [[nodiscard]] const_iterator iteratorAt(const Position& at) const {
        if (!spine_)
            return {};
        const ChunkPtr* chunk = spine_->chunks.data() + at.chunk;
        // Past the last key: the end, which is the start of the chunk after the last.
        return at.index == (*chunk)->size() ? const_iterator(chunk + 1, 0) : const_iterator(chunk, at.index);
    }

    // The node at `at` (which exists) for writing: the spine, its chunk and the node are copied first
    // when anyone else holds them.
    Node& writableNode(const Position& at) {
        Chunk& chunk = detached(detached(spine_).chunks[at.chunk]);
        Node& node = chunk[at.index];
        if (node.use_count() != 1)
            node = std::make_shared<value_type>(std::as_const(*node));
        else
            std::atomic_thread_fence(std::memory_order_acquire);
        return node;
    }

    template <class K, class... Args> std::pair<const_iterator, bool> tryEmplace(K&& key, Args&&... args) {
        const Position at = locate(key);
        if (at.found)
            return {iteratorAt(at), false};
        Node node = std::make_shared<value_type>(std::piecewise_construct,
                                                 std::forward_as_tuple(std::forward<K>(key)),
                                                 std::forward_as_tuple(std::forward<Args>(args)...));
        return {insertNode(at, std::move(node)), true};
    }

    template <class K> std::pair<T&, bool> tryEmplaceWritable(K&& key) {
        const Position at = locate(key);
        if (at.found)
            return {writableNode(at)->second, false};
        Node node = std::make_shared<value_type>(
            std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)), std::forward_as_tuple());
        T& value = node->second;
        (void)insertNode(at, std::move(node));
        return {value, true};
    }

    template <class K, class Value> std::pair<const_iterator, bool> insertOrAssign(K&& key, Value&& value) {
        const Position at = locate(key);
        if (!at.found) {
            Node node = std::make_shared<value_type>(std::forward<K>(key), std::forward<Value>(value));
            return {insertNode(at, std::move(node)), true};
        }
        Chunk& chunk = detached(detached(spine_).chunks[at.chunk]);
        Node& node = chunk[at.index];
        if (node.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            node->second = std::forward<Value>(value);
        } else {
            // A shared entry is replaced, not copied and then overwritten: the old value is not needed.
            node = std::make_shared<value_type>(node->first, std::forward<Value>(value));
        }
        return {iteratorAt(at), false};
    }

    // Puts `node` (whose key is missing) at `at`, splitting the chunk when it overflows; returns the
    // iterator to it.
    const_iterator insertNode(Position at, Node node) {
        if (!spine_) {
            auto spine = std::make_shared<Spine>();
            spine->chunks.push_back(std::make_shared<Chunk>(1, std::move(node)));
            spine->size = 1;
            spine_ = std::move(spine);
            return begin();
        }
        Spine& spine = detached(spine_);
        Chunk& chunk = detached(spine.chunks[at.chunk]);
        chunk.insert(chunk.begin() + static_cast<difference_type>(at.index), std::move(node));
        ++spine.size;
        if (chunk.size() > maxChunk) {
            const bool atEnd = at.chunk + 1 == spine.chunks.size() && at.index + 1 == chunk.size();
            const bool atStart = at.chunk == 0 && at.index == 0;
            const std::size_t split = atEnd ? maxChunk : atStart ? 1 : chunk.size() / 2;
            auto upper = std::make_shared<Chunk>(
                std::make_move_iterator(chunk.begin() + static_cast<difference_type>(split)),
                std::make_move_iterator(chunk.end()));
            chunk.erase(chunk.begin() + static_cast<difference_type>(split), chunk.end());
            spine.chunks.insert(spine.chunks.begin() + static_cast<difference_type>(at.chunk) + 1,
                                std::move(upper));
            if (at.index >= split) {
                ++at.chunk;
                at.index -= split;
            }
        }
        return const_iterator(spine.chunks.data() + at.chunk, at.index);
    }

    // Chunk `small` fell below `minChunk`: it merges with its smaller neighbour, and when the two are
    // too many for one chunk they share their entries in two halves.
    void rebalance(Spine& spine, std::size_t small) {
        std::vector<ChunkPtr>& chunks = spine.chunks;
        const bool hasLeft = small > 0;
        const bool hasRight = small + 1 < chunks.size();
        const bool withLeft =
            hasLeft && (!hasRight || chunks[small - 1]->size() <= chunks[small + 1]->size());
        const std::size_t first = withLeft ? small - 1 : small;
        Chunk& left = detached(chunks[first]);
        const Chunk& right = *chunks[first + 1];
        if (left.size() + right.size() <= maxChunk) {
            left.insert(left.end(), right.begin(), right.end());
            chunks.erase(chunks.begin() + static_cast<difference_type>(first) + 1);
            return;
        }
        Chunk both;
        both.reserve(left.size() + right.size());
        both.insert(both.end(), left.begin(), left.end());
        both.insert(both.end(), right.begin(), right.end());
        const auto half = both.begin() + static_cast<difference_type>(both.size() / 2);
        left.assign(both.begin(), half);
        chunks[first + 1] = std::make_shared<Chunk>(half, both.end());
    }

    // `p`'s target for writing, copied first when anyone else holds it. Seeing a use count of one
    // means every other holder has let go; the fence orders their last reads before our writes.
    template <class Target> static Target& detached(std::shared_ptr<Target>& p) {
        if (p.use_count() == 1)
            std::atomic_thread_fence(std::memory_order_acquire);
        else
            p = std::make_shared<Target>(std::as_const(*p));
        return *p;
    }

    std::shared_ptr<Spine> spine_; // null when empty
    [[no_unique_address]] Compare compare_;
};

/// Walks the entries in key order. Holds no reference to the map: valid until the map's next write.
template <class Key, class T, class Compare> class PersistentMap<Key, T, Compare>::const_iterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = PersistentMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;

    [[nodiscard]] reference operator*() const noexcept { return *(**chunk_)[index_]; }
    [[nodiscard]] pointer operator->() const noexcept { return (**chunk_)[index_].get(); }

    const_iterator& operator++() noexcept {
        if (++index_ == (*chunk_)->size()) {
            ++chunk_;
            index_ = 0;
        }
        return *this;
    }
    const_iterator operator++(int) noexcept {
        const_iterator before = *this;
        ++*this;
        return before;
    }
    const_iterator& operator--() noexcept {
        if (index_ == 0) {
            --chunk_;
            index_ = (*chunk_)->size();
        }
        --index_;
        return *this;
    }
    const_iterator operator--(int) noexcept {
        const_iterator before = *this;
        --*this;
        return before;
    }

    [[nodiscard]] friend bool operator==(const const_iterator&, const const_iterator&) = default;

private:
    friend class PersistentMap;
    const_iterator(const ChunkPtr* chunk, std::size_t index) noexcept : chunk_(chunk), index_(index) {}

    const ChunkPtr* chunk_ = nullptr; // the chunk's place in the spine; one past the last at the end
    std::size_t index_ = 0;           // entry in the chunk; 0 at the end
};

} // namespace pelto
