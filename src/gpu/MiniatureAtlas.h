#pragma once

// Pages of miniatures: subtrees that cover only a few device pixels are drawn once, at their
// on-screen size, into a cell of a large atlas page and then drawn as one image command sampling
// that cell. Cells are handed out by shelf packing; a key (from the subtree's content and drawing
// parameters) names the cell of each miniature; new cells are drawn in batches by `flush()` before
// the tiles that sample them. When the pages are full, whole pages are emptied, least recently used
// first, but never one that a batch still in flight (an open epoch) has used.
//
// One batch of the canvas:
//     const auto epoch = atlas.begin();
//     ... build frames: live / reserve / commit ...
//     if (!atlas.flush().ok) drawTheBatchOnTheProcessor();
//     ... draw tiles ...
//     atlas.end(epoch);

#include "gpu/ComputeDevice.h"
#include "gpu/GPUScene.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

namespace pelto::GPU {

class Renderer;

class MiniatureAtlas {
public:
    struct Cell {
        /// Index of the page.
        int page = 0;
        /// The page's generation when the cell was made; the cell is valid while they agree.
        std::int64_t generation = 0;
        /// Atlas pixels; x and y are the top-left corner inside the gutter.
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        /// The renderer's image index of the page.
        std::int64_t image = 0;

        bool operator==(const Cell&) const = default;
    };

    struct FlushResult {
        bool ok = true;
        std::int64_t count = 0;
        double millis = 0;
    };

    static constexpr int pageSide = 4096;
    static constexpr int maxPages = 4;
    /// Free pixels around every cell, so that filtering never reaches a neighbour.
    static constexpr int gutter = 2;
    /// Shelf heights are multiples of this.
    static constexpr int shelfStep = 8;
    /// Jobs drawn by one render at most.
    static constexpr std::size_t batchJobs = 250;

    explicit MiniatureAtlas(Renderer& renderer);
    ~MiniatureAtlas();
    MiniatureAtlas(const MiniatureAtlas&) = delete;
    MiniatureAtlas& operator=(const MiniatureAtlas&) = delete;

    /// Opens a batch and returns its epoch.
    std::int64_t begin();
    /// Closes the batch of `epoch`; an epoch never begun changes nothing.
    void end(std::int64_t epoch);

    /// The lock a caller of `live` must hold.
    [[nodiscard]] std::mutex& lock() { return lock_; }
    /// The key's cell while it is valid (its page marked used in `epoch`); forgets a stale one.
    /// The caller holds `lock()`.
    [[nodiscard]] std::optional<Cell> live(std::uint64_t key, std::int64_t epoch);
    /// Whether every key still has a valid cell; marks their pages used in `epoch`.
    [[nodiscard]] bool valid(std::span<const std::uint64_t> keys, std::int64_t epoch);
    /// A new cell of width × height atlas pixels, or none when there is no room.
    [[nodiscard]] std::optional<Cell> reserve(int width, int height, std::int64_t epoch);
    /// Records the key's cell and queues its drawing; false when the cell went stale or the key was
    /// refused after a failed drawing.
    bool commit(std::uint64_t key, const Cell& cell, std::vector<Item> items);
    /// Draws every queued job (without waiting for the device).
    FlushResult flush();
    /// Empties every page and forgets the refused keys.
    void purge();

    [[nodiscard]] std::size_t pageCount() const;
    [[nodiscard]] std::size_t pendingCount() const;
    [[nodiscard]] std::shared_ptr<DeviceImage> pageTexture(int page) const;

private:
    struct Shelf {
        int y = 0;
        int h = 0;
        int x = 0;
    };
    struct Page {
        std::shared_ptr<DeviceImage> texture;
        std::int64_t image = 0;
        std::int64_t generation = 0;
        std::int64_t lastUse = 0;
        std::vector<Shelf> shelves;
        int top = 0;
    };
    struct Job {
        int page = 0;
        ImageRegion rect;
        std::vector<Item> items;
        std::uint64_t key = 0;
    };
    struct Place {
        int page;
        int x;
        int y;
    };

    std::optional<Place> allocate(int width, int height, std::int64_t epoch);
    std::optional<Place> allocateIn(std::size_t page, int width, int shelf, std::int64_t epoch);
    void empty(std::size_t page);

    Renderer& renderer_;
    std::vector<Page> pages_;
    std::unordered_map<std::uint64_t, Cell> cells_;
    std::set<std::uint64_t> refused_;
    std::vector<Job> pending_;
    std::int64_t epoch_ = 0;
    std::map<std::int64_t, std::int64_t> active_;
    mutable std::mutex lock_;
    std::mutex flushLock_;
    std::shared_ptr<DeviceImage> scratch_;
};

} // namespace pelto::GPU
