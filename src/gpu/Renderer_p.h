#pragma once

// What the renderer's files share of its inner workings: the error box that completion handlers
// report to, and the effect atlas kept from render to render.

#include "gpu/Renderer.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace pelto::GPU {

struct Renderer::ErrorBox {
    std::mutex lock;
    std::optional<std::string> error;
    // The renders whose command buffers have not finished (under `lock`), and whether one failed
    // since the kept effect atlas last looked (the regions that buffer wrote hold no trustworthy
    // pixels).
    std::set<std::uint64_t> running;
    std::atomic<bool> failedSince{false};

    /// The earliest render still to finish; every render before it has finished.
    std::uint64_t firstRunning() {
        std::lock_guard g(lock);
        return running.empty() ? std::numeric_limits<std::uint64_t>::max() : *running.begin();
    }
};

// Effect jobs drawn and blurred into images kept from render to render, so that a job met again
// with the same content, effect and placement is read where it was drawn instead of drawn again.
//
// The pixels of a job's region depend on its items, its effect's shape (its kind, blur and offset,
// not a shadow's colour: see atlasShape), the view's scale and the view's offset from the region's
// corner (a sub-pixel shift moves every edge), and on the region's size: those are its key. Items
// are matched by content only: the same list, or the same place in a frame of the same identity and
// version (such frames hold equal items), or else equal by value, so a rebuilt but unchanged list
// still matches and an edited one never does; the entry holds its list, which is never changed in
// place.
//
// A region is written only while free: given back when its entry is evicted, which happens only to
// entries that no render still to finish reads (every render up to the last that used it has
// finished), so never to one the current render uses. An entry whose drawing failed stays,
// unfindable, until then too. An entry drawn by a render still to finish is found only by that same
// render, whose commands run in order: a device may finish command buffers out of order.
struct Renderer::KeptEffects {
    struct Key {
        Effect effect;
        double scale = 1;
        double a = 1, d = 1, tx = 0, ty = 0;
        int width = 0, height = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        std::shared_ptr<const std::vector<Item>> items;
        /// The job's place in its frame (see EffectJob); frame 0 has no identity to go by.
        std::uint64_t frameID = 0, frameVersion = 0;
        std::size_t itemIndex = 0;
        int x = 0, y = 0;
        /// The last render that used it, and the one that drew it.
        std::uint64_t round = 0;
        std::uint64_t drawn = 0;
        bool findable = true;
    };

    std::shared_ptr<DeviceImage> content, blurred, scratch;
    std::optional<ShelfAllocator> places;
    std::unordered_multimap<std::size_t, std::unique_ptr<Entry>> entries;

    static std::size_t hash(const Key& k, std::size_t items) {
        std::size_t h = std::hash<std::size_t>{}(k.effect.value.index());
        const auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
        for (const double v : {k.scale, k.a, k.d, k.tx, k.ty})
            mix(std::hash<double>{}(v));
        mix(std::hash<int>{}(k.width));
        mix(std::hash<int>{}(k.height));
        mix(items);
        return h;
    }

    static bool sameItems(const Entry& e, const EffectJob& job) {
        if (e.items == job.items)
            return true;
        if (job.frameID != 0 && e.frameID == job.frameID && e.frameVersion == job.frameVersion &&
            e.itemIndex == job.itemIndex)
            return true;
        return *e.items == *job.items;
    }

    Entry* find(const Key& key, const EffectJob& job, std::uint64_t round, std::uint64_t firstRunning) {
        const auto [from, to] = entries.equal_range(hash(key, job.items->size()));
        for (auto it = from; it != to; ++it) {
            Entry& e = *it->second;
            if (e.findable && (e.drawn < firstRunning || e.drawn == round) && e.key == key &&
                sameItems(e, job)) {
                // The job's own list from now on: the next frame built from the same scene hands the
                // same pointer again.
                e.items = job.items;
                e.frameID = job.frameID;
                e.frameVersion = job.frameVersion;
                e.itemIndex = job.itemIndex;
                return &e;
            }
        }
        return nullptr;
    }

    void forget(Entry* entry) {
        const auto [from, to] = entries.equal_range(hash(entry->key, entry->items->size()));
        for (auto it = from; it != to; ++it)
            if (it->second.get() == entry) {
                places->release(entry->x, entry->y, entry->key.width);
                entries.erase(it);
                return;
            }
    }

    /// A free place of w × h; evicts, least recently used first, entries last used before the first
    /// render still to finish until one fits.
    std::optional<std::pair<int, int>> place(int w, int h, std::uint64_t firstRunning) {
        for (;;) {
            if (const auto p = places->allocate(w, h))
                return p;
            Entry* oldest = nullptr;
            for (auto& [hash, e] : entries)
                if (e->round < firstRunning && (!oldest || e->round < oldest->round))
                    oldest = e.get();
            if (!oldest)
                return std::nullopt;
            forget(oldest);
        }
    }

    /// Forgets every entry and frees every place. The images stay: the command buffers that read them
    /// hold them, and new regions are drawn whole before they are read.
    void clear() {
        entries.clear();
        if (places)
            places.emplace(places->width(), places->height());
    }
};

} // namespace pelto::GPU
