#pragma once

// A cost-bounded cache of two generations, shared by every render thread of the process.
//
// Entries go into the current generation. When a store would take its total cost past the capacity
// (and the current generation holds something), the current generation becomes the old one, the
// previous old one is dropped whole, and a new empty generation starts. A lookup that finds its key
// only in the old generation moves the entry back into the current one. So an entry lives as long as
// it is used at least once per generation, with no per-entry bookkeeping; the memory held is at most
// about twice the capacity plus one oversized entry.
//
// Every operation holds the cache's lock throughout its map work. Values leave the cache as copies
// (use a shared pointer for anything large), and whatever an operation drops - a replaced value, a
// whole generation - is destroyed only after the lock is released, so freeing never blocks other
// threads.

#include "base/Lock.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace pelto {

template <class Key, class Value, class Hash = std::hash<Key>> class GenCache {
public:
    /// `capacity` is in the cache's own cost unit: entries, or bytes for bitmap caches.
    explicit GenCache(std::int64_t capacity) : capacity_(capacity) {}

    GenCache(const GenCache&) = delete;
    GenCache& operator=(const GenCache&) = delete;

    /// The cached value of `key`, or nothing.
    [[nodiscard]] std::optional<Value> get(const Key& key) {
        Generation setAside;
        std::unique_lock guard(lock_);
        if (auto found = cur_.find(key); found != cur_.end())
            return found->second.value;
        auto node = old_.extract(key);
        if (node.empty())
            return std::nullopt;
        std::optional<Value> value = node.mapped().value;
        const std::int64_t cost = node.mapped().cost;
        setAside = insert(key, std::move(node.mapped().value), cost);
        guard.unlock();
        return value;
    }

    /// Stores `value` under `key`, replacing any value the key had in either generation.
    void set(const Key& key, Value value, std::int64_t cost) {
        Generation setAside;
        std::optional<Entry> replaced;
        {
            std::lock_guard guard(lock_);
            if (auto found = cur_.find(key); found != cur_.end()) {
                curCost_ -= found->second.cost;
                replaced = std::move(found->second);
                cur_.erase(found);
            }
            if (auto node = old_.extract(key); !node.empty())
                replaced = std::move(node.mapped());
            setAside = insert(key, std::move(value), cost);
        }
    }

    /// Empties both generations.
    void removeAll() {
        Generation formerCur, formerOld;
        std::lock_guard guard(lock_);
        formerCur.swap(cur_);
        formerOld.swap(old_);
        curCost_ = 0;
        // The guard is declared last, so it unlocks before the former generations are destroyed.
    }

    /// The sum of the costs of the current generation's entries.
    [[nodiscard]] std::int64_t curCost() {
        std::lock_guard guard(lock_);
        return curCost_;
    }

    [[nodiscard]] std::int64_t capacity() const noexcept { return capacity_; }

private:
    struct Entry {
        Value value;
        std::int64_t cost = 0;
    };
    using Generation = std::unordered_map<Key, Entry, Hash>;

    // With the lock held. Returns the generation dropped by a rotation (empty when none), for the
    // caller to destroy after unlocking.
    Generation insert(const Key& key, Value value, std::int64_t cost) {
        Generation dropped;
        if (curCost_ + cost > capacity_ && !cur_.empty()) {
            dropped.swap(old_);
            old_.swap(cur_);
            curCost_ = 0;
        }
        cur_.insert_or_assign(key, Entry{std::move(value), cost});
        curCost_ += cost;
        return dropped;
    }

    Generation cur_;
    Generation old_;
    std::int64_t curCost_ = 0;
    Lock lock_;
    const std::int64_t capacity_;
};

} // namespace pelto
