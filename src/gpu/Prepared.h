#pragma once

// Command preparation: the frames of a scene turned into the buffers the raster kernel reads for one
// target of width × height device pixels — command records, gradient stops, effect jobs for the
// effect atlas, banded edge indices and the per-tile command lists.
//
// The flattened edges of every visible frame must already be in the geometry cache of the target's
// zoom level (`GeometryCache::ensure`). Preparation touches no device object except reading that
// cache's edge buffer for banding; it runs on the calling thread and spreads its three heavy steps
// (the item walk, banding and binning) over the processor cores.
//
//     if (cache.ensure(frames, visible)) {
//         GPU::Prepared p = GPU::prepare(frames, cache, view, width, height);
//         if (!p.overflowTiles.empty()) { /* let the CPU renderer draw those tiles */ }
//     }

#include "gpu/GPUFormats.h"
#include "gpu/GPUScene.h"
#include "gpu/GeometryCache.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pelto {
class WorkerPool;
}

namespace pelto::GPU {

/// One effect to be drawn into the effect atlas before the raster pass.
struct EffectJob {
    /// Device pixels of the target, integral edges.
    Rect region = Rect::null();
    Effect effect;
    /// The effect's content.
    std::shared_ptr<const std::vector<Item>> items;
    /// What lies under the effect, for background blur and glass; empty otherwise.
    std::vector<Item> backdrop;
    /// The absolute x scale of the view.
    double scale = 1;
    /// Where the effect lies: its frame's identity and version and its index among the frame's items.
    /// Jobs with equal place hold equal items when the identity is not 0.
    std::uint64_t frameID = 0;
    std::uint64_t frameVersion = 0;
    std::size_t itemIndex = 0;
};

struct Prepared {
    std::vector<GPUCmd> cmds;
    std::vector<GPUStop> stops;
    /// tilesX × tilesY + 1 offsets into `tileList`; the last is its length.
    std::vector<std::uint32_t> tileStart;
    /// Command indices, ascending within each tile.
    std::vector<std::uint32_t> tileList;
    std::vector<EffectJob> jobs;
    std::vector<std::uint32_t> segIndex;
    std::vector<Band> bands;
    /// Tiles whose command list opens more clip levels or groups than the kernel keeps. The kernel
    /// would let content escape a clip or lose a group's opacity there, so these tiles must be drawn
    /// by other means.
    std::vector<std::uint32_t> overflowTiles;
    /// False when a visible frame had no cache build (it was left out), a value outgrew the 32-bit
    /// fields of the records (the item was left out), or an effect's region reached 2^24 pixels (the
    /// effect was left out).
    bool complete = true;
};

struct PrepareTuning {
    /// Band the edges of commands with many edges into 4-row strips.
    bool banding = true;
    /// Commands with more edges than this are banded.
    std::int64_t bandMinEdges = 6;
    /// Processors to spread over; 0 for the usable processor count.
    std::size_t processors = 0;
    /// Threads to run the parallel steps on; none for threads started by each step.
    WorkerPool* pool = nullptr;
    /// Let full-tile clips drop out of tile lists and opaque full-tile fills cut what lies under
    /// them. Off only to check that both ways give the same pixels.
    bool elision = true;
    /// Write fills and clips over the tiles inside their interior as full-tile commands that read no
    /// edges. Off only to check that both ways give the same pixels.
    bool interiorSplit = true;
};

/// The kernel buffers for drawing `frames` into a target of `width` × `height` pixels. `view` maps
/// page to device and must be a scale and a translation (b = c = 0).
[[nodiscard]] Prepared prepare(std::span<const Frame> frames, const GeometryCache& cache,
                               const AffineTransform& view, int width, int height,
                               const PrepareTuning& tuning = {});

} // namespace pelto::GPU
