#pragma once

// The raster and blur kernels of the CPU device: the same per-thread steps as the GPU kernels, run
// tile by tile (raster) or row by row (blur) on the device's worker pool.

#include "gpu/CPUImage_p.h"
#include "gpu/GPUFormats.h"

#include <array>

namespace pelto::GPU::cpu {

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
};

/// Runs every thread of tile (tx, ty): 16 rows of 16 / span threads of `span` pixels each.
void rasterTile(const RasterContext& context, int tx, int ty);

struct BlurContext {
    BlurConstants constants;
    const CPUImage* source = nullptr;
    CPUImage* destination = nullptr;
};

/// Runs the blur threads of row `y` of the region.
void blurRow(const BlurContext& context, int y);

} // namespace pelto::GPU::cpu
