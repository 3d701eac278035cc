#pragma once

// A fixed power-of-two array of `GenCache` shards chosen by key hash, for the caches that parallel
// tile renders hit hardest: two threads contend only when their keys fall in the same shard. The
// shard list never changes after construction, so choosing a shard takes no lock, and each
// operation locks exactly one shard.

#include "render/cache/GenCache.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pelto {

template <class Key, class Value, class Hash = std::hash<Key>> class ShardedCache {
public:
    /// `capacity` is the total; each of the `shardCount` shards (a power of two) gets capacity /
    /// shardCount, rounded down.
    ShardedCache(std::int64_t capacity, std::size_t shardCount) : mask_(shardCount - 1) {
        if (shardCount == 0 || !std::has_single_bit(shardCount))
            throw std::invalid_argument("A sharded cache needs a power-of-two number of shards.");
        shards_.reserve(shardCount);
        for (std::size_t i = 0; i < shardCount; ++i)
            shards_.push_back(std::make_unique<GenCache<Key, Value, Hash>>(
                capacity / static_cast<std::int64_t>(shardCount)));
    }

    [[nodiscard]] std::optional<Value> get(const Key& key) { return shardOf(key).get(key); }

    void set(const Key& key, Value value, std::int64_t cost) {
        shardOf(key).set(key, std::move(value), cost);
    }

    /// Empties every shard, one at a time: two shard locks are never held at once.
    void removeAll() {
        for (auto& shard : shards_)
            shard->removeAll();
    }

    /// The shard a key goes to. The low bits of a hash are often poor (pointers, counters that step by
    /// 16), so the shard is taken from the bits above the lowest four.
    [[nodiscard]] std::size_t shardIndex(const Key& key) const { return (Hash{}(key) >> 4) & mask_; }

    [[nodiscard]] GenCache<Key, Value, Hash>& shard(std::size_t index) { return *shards_.at(index); }
    [[nodiscard]] std::size_t shardCount() const noexcept { return shards_.size(); }

private:
    GenCache<Key, Value, Hash>& shardOf(const Key& key) { return *shards_[shardIndex(key)]; }

    std::vector<std::unique_ptr<GenCache<Key, Value, Hash>>> shards_;
    std::size_t mask_;
};

} // namespace pelto
