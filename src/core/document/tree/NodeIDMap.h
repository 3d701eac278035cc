#pragma once

// A map from `NodeID` to a small value in one flat table, for the walks over every layer that
// assembling or repairing a whole document makes. A node-based hash set of 100,000 ids costs an
// allocation per id and more than the walk that fills it; this one costs two arrays.
//
//     NodeIDMap<std::uint8_t> seen(doc.nodeCount());
//     if (seen.insert(id))      // true when `id` was not in the map
//         ...
//
// Open addressing with linear probing; entries are never removed. Values are value-initialised.

#include "base/HashMix.h"
#include "core/model/NodeID.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pelto {

template <class Value> class NodeIDMap {
public:
    /// A map with room for `expected` ids before it grows.
    explicit NodeIDMap(std::int64_t expected = 0) {
        rehash(capacityFor(expected > 0 ? std::size_t(expected) : 0));
    }

    /// The value of `id`, inserted value-initialised when missing.
    Value& operator[](NodeID id) { return values_[slotOf(id)]; }

    /// Inserts `id` with a value-initialised value; true when it was not there before.
    bool insert(NodeID id) {
        const std::size_t before = size_;
        (void)slotOf(id);
        return size_ != before;
    }

    /// The value of `id`, or null when it is not in the map.
    [[nodiscard]] const Value* find(NodeID id) const noexcept {
        for (std::size_t i = home(id);; i = (i + 1) & mask_) {
            if (!used_[i])
                return nullptr;
            if (keys_[i] == id.raw)
                return &values_[i];
        }
    }

    [[nodiscard]] Value* find(NodeID id) noexcept {
        return const_cast<Value*>(static_cast<const NodeIDMap&>(*this).find(id));
    }

    [[nodiscard]] bool contains(NodeID id) const noexcept { return find(id) != nullptr; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }

private:
    static std::size_t capacityFor(std::size_t count) {
        // At most half full, so that probes stay short.
        return std::bit_ceil(std::max<std::size_t>(16, count * 2));
    }

    [[nodiscard]] std::size_t home(NodeID id) const noexcept { return splitMix64(id.raw) & mask_; }

    std::size_t slotOf(NodeID id) {
        if ((size_ + 1) * 2 > keys_.size())
            rehash(keys_.size() * 2);
        std::size_t i = home(id);
        for (; used_[i]; i = (i + 1) & mask_)
            if (keys_[i] == id.raw)
                return i;
        used_[i] = 1;
        keys_[i] = id.raw;
        values_[i] = Value{};
        ++size_;
        return i;
    }

    void rehash(std::size_t capacity) {
        std::vector<std::uint64_t> keys(capacity);
        std::vector<Value> values(capacity);
        std::vector<std::uint8_t> used(capacity);
        keys.swap(keys_);
        values.swap(values_);
        used.swap(used_);
        mask_ = capacity - 1;
        size_ = 0;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (used[i])
                (*this)[NodeID(keys[i])] = std::move(values[i]);
    }

    std::vector<std::uint64_t> keys_;
    std::vector<Value> values_;
    std::vector<std::uint8_t> used_; // 1 where a key is stored
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

} // namespace pelto
