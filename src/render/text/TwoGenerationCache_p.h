#pragma once

// Internal to the text code: a cache of two generations bounded by a total cost, the least that the
// font library needs until the render caches' own GenCache exists. It behaves as GenCache does:
// nothing is tracked per entry; an entry survives while it is used at least once per generation,
// and a rotation drops the whole old generation at once (released outside the lock).

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace pelto::text_detail {

template <typename Key, typename Value, typename Hash = std::hash<Key>> class TwoGenerationCache {
public:
    explicit TwoGenerationCache(std::size_t capacity) : capacity_(capacity) {}

    [[nodiscard]] std::optional<Value> get(const Key& key) {
        Map dropped;
        std::optional<Value> found;
        {
            std::lock_guard lock(mutex_);
            if (auto it = cur_.find(key); it != cur_.end())
                return it->second.first;
            auto node = old_.extract(key);
            if (node.empty())
                return std::nullopt;
            found = node.mapped().first;
            dropped = insert(key, std::move(node.mapped().first), node.mapped().second);
        }
        return found;
    }

    void set(const Key& key, Value value, std::size_t cost) {
        Map dropped;
        typename Map::node_type replaced;
        {
            std::lock_guard lock(mutex_);
            if (auto it = cur_.find(key); it != cur_.end())
                curCost_ -= it->second.second;
            replaced = old_.extract(key);
            dropped = insert(key, std::move(value), cost);
        }
    }

    void removeAll() {
        Map cur, old;
        std::lock_guard lock(mutex_);
        cur.swap(cur_);
        old.swap(old_);
        curCost_ = 0;
    }

private:
    using Map = std::unordered_map<Key, std::pair<Value, std::size_t>, Hash>;

    // Called with the lock held; returns the generation to release once unlocked.
    Map insert(const Key& key, Value value, std::size_t cost) {
        Map dropped;
        if (curCost_ + cost > capacity_ && !cur_.empty()) {
            dropped.swap(old_);
            old_.swap(cur_);
            curCost_ = 0;
        }
        cur_.insert_or_assign(key, std::pair{std::move(value), cost});
        curCost_ += cost;
        return dropped;
    }

    std::mutex mutex_;
    Map cur_;
    Map old_;
    std::size_t curCost_ = 0;
    std::size_t capacity_;
};

} // namespace pelto::text_detail
