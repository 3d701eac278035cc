#pragma once

// The raster and blur kernels of the CPU device: the same per-thread steps as the GPU kernels, run
// tile by tile (raster) or row by row (blur) on the device's worker pool.

#include "gpu/CPUImage_p.h"
#include "gpu/GPUFormats.h"

#include <array>
#include <cstdint>
#include <span>

namespace pelto::GPU::cpu {

/// A copy out of a raster's target written straight from the tiles: the pixels of `region` (in the
/// target's pixels) go to (toX, toY) of `into`.
struct FoldedCopy {
    CPUImage* into = nullptr;
    ImageRegion region;
    int toX = 0;
    int toY = 0;
};

/// Everything one raster dispatch reads, with unbound resources as null (they read as empty).
struct RasterContext {
    const CPUBuffer* segs = nullptr;
    const CPUBuffer* cmds = nullptr;
    const CPUBuffer* tileStart = nullptr;
    const CPUBuffer* tileList = nullptr;
    const CPUBuffer* stops = nullptr;
    const CPUBuffer* segIndex = nullptr;
    const CPUBuffer* bands = nullptr;
    RasterConstants constants;
    CPUImage* out = nullptr;
    std::array<const CPUImage*, 3> atlases{}; // content, blurred, backdrop
    std::array<const CPUImage*, maxImages> images{};
    int span = 8;
    float maxAnisotropy = 16;
    /// When the dispatch's copies are folded into it: the copies, and per tile (row by row) the
    /// copies that read its pixels, as the entries foldStart[tile] … foldStart[tile + 1] − 1 of
    /// foldList. The tiles then write only there and leave `out` as it is.
    std::span<const FoldedCopy> folded;
    std::span<const std::uint32_t> foldStart;
    std::span<const std::uint32_t> foldList;
};

/// Runs every thread of tiles `from` … `to` − 1 of tile row `ty`, tile by tile: 16 rows of
/// 16 / span threads of `span` pixels each.
void rasterRow(const RasterContext& context, int ty, int from, int to);

struct BlurContext {
    BlurConstants constants;
    const CPUImage* source = nullptr;
    CPUImage* destination = nullptr;
};

/// Runs the blur threads of row `y` of the region.
void blurRow(const BlurContext& context, int y);

} // namespace pelto::GPU::cpu
