#pragma once

// The flattened edges of every item of the frames drawn at one zoom level, in one device buffer that
// the raster kernel reads directly (the segment buffer).
//
// The cache only grows: a frame whose version changed is flattened again into fresh space at the end
// of the buffer and its old edges stay, counted as garbage, until the owner replaces the whole
// cache. Edges already written are never moved or overwritten, so earlier GPU work that still reads
// them is undisturbed, and a buffer that must grow is a new buffer (the old one lives on in the
// command buffers that hold it). Items whose geometry is unchanged are found by an item key (path
// identity, transform, stroke geometry) and not flattened again, even when they moved to another
// frame.
//
// Not thread-safe: the renderer calls it under its render lock. `ensure` flattens frames in parallel
// internally.

#include "gpu/ComputeDevice.h"
#include "gpu/GPUFormats.h"
#include "gpu/GPUScene.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace pelto::GPU {

class GeometryCache {
public:
    /// Where one item's edges lie and what preparation needs to know about it.
    struct Entry {
        /// Index of the item's first edge record in the buffer.
        std::uint32_t segStart = 0;
        /// Number of its edge records (0 for items without edges).
        std::uint32_t segCount = 0;
        /// The item's page bounds; for an inverted clip the union of the page bounds of the items it
        /// governs (null when none).
        Rect bounds = Rect::null();
        /// Extra opacity: 1, or the covered fraction when a tiny complex item became its bounding box.
        float alpha = 1;
        /// A page-space rectangle wholly inside the item's fill or clip, or null.
        Rect interior = Rect::null();
        std::uint64_t itemKey = 0;
        /// The edges were found by item key instead of flattened for this entry.
        bool reused = false;

        bool operator==(const Entry&) const = default;
    };

    /// The last build of one frame.
    struct Cached {
        std::uint64_t version = 0;
        std::vector<Entry> items;
        /// Edge records this build added to the buffer.
        std::size_t edges = 0;
    };

    /// Edge records the buffer holds at creation (1,048,576 bytes).
    static constexpr std::size_t initialEdgeCapacity = 65'536;

    /// A cache for zoom level `level` (scale 2^level page-to-pixel) that makes its buffers on
    /// `device`, which must outlive it, the first one holding `initialEdges` records (at least one).
    /// `valid()` is false when the first buffer cannot be made.
    GeometryCache(int level, ComputeDevice& device, std::size_t initialEdges = initialEdgeCapacity);

    /// Makes every frame listed in `indices` ready: afterwards each has an up-to-date build and its
    /// edges lie in the buffer below `used()`. False, with the cache unchanged, when the buffer
    /// cannot grow or edge indices would outgrow 32 bits; the frames are then not ready.
    [[nodiscard]] bool ensure(std::span<const Frame> frames, std::span<const std::size_t> indices);

    /// The entries of the frame's last build, one per item in item order; null when `ensure` has not
    /// made the frame (at `index` in the same frame list) ready.
    [[nodiscard]] const std::vector<Entry>* items(const Frame& frame, std::size_t index) const;

    /// The key under which an item's edges are shared: 0 for items other than fill, stroke and
    /// pushClip and for paths without a key; otherwise a hash of the geometry (never 0). Paint and
    /// stroke alignment are left out: they do not change the edges.
    [[nodiscard]] static std::uint64_t itemKey(const Item& item);
    /// A frame's id, or its index with the top bit set when it has none.
    [[nodiscard]] static std::uint64_t frameKey(const Frame& frame, std::size_t index);

    [[nodiscard]] int level() const { return level_; }
    /// A number no other cache of the process has had: the entries of a frame of unchanged version
    /// stay where they are for the life of one cache, and only one.
    [[nodiscard]] std::uint64_t serial() const { return serial_; }
    [[nodiscard]] bool valid() const { return buffer_ != nullptr; }
    /// The segment buffer; replaced by a larger one when it grows.
    [[nodiscard]] const std::shared_ptr<DeviceBuffer>& buffer() const { return buffer_; }
    /// Edge records written.
    [[nodiscard]] std::size_t used() const { return used_; }
    /// Written edge records that belong to superseded builds.
    [[nodiscard]] std::size_t garbage() const { return garbage_; }
    /// The edge record at `index` (below `used()`).
    [[nodiscard]] Edge edge(std::size_t index) const;
    /// Copies the records [first, first + count) into `out`, cut to those below `used()`; returns how
    /// many were copied.
    std::size_t readEdges(std::size_t first, std::size_t count, Edge* out) const;

    /// The owner's use clock when the cache was last handed out.
    std::int64_t lastUse = 0;

private:
    struct Build {
        std::vector<Edge> edges;
        std::vector<Entry> entries;
    };
    [[nodiscard]] Build flatten(const Frame& frame) const;

    int level_;
    std::uint64_t serial_;
    ComputeDevice* device_;
    std::shared_ptr<DeviceBuffer> buffer_;
    std::size_t used_ = 0;
    std::size_t garbage_ = 0;
    std::unordered_map<std::uint64_t, Cached> entries_;
    std::unordered_map<std::uint64_t, Entry> itemEdges_;
};

} // namespace pelto::GPU
