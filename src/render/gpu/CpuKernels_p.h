#pragma once

// The raster and blur kernels of the CPU device: the same per-thread steps as the GPU kernels, run
// tile by tile (raster) or row by row (blur) on the device's worker pool.

#include "render/gpu/CpuImage_p.h"
#include "render/gpu/GpuFormats.h"

#include <array>

namespace pelto::GPU::cpu {

/// Everything one raster dispatch reads, with unbound resources as null (they read as empty).
struct RasterContext {
    const CpuBuffer* segs = nullptr;
    const CpuBuffer* cmds = nullptr;
    const CpuBuffer* tileStart = nullptr;
    const CpuBuffer* tileList = nullptr;
    const CpuBuffer* stops = nullptr;
    const CpuBuffer* segIndex = nullptr;
    const CpuBuffer* bands = nullptr;
    RasterConstants constants;
    CpuImage* out = nullptr;
    std::array<const CpuImage*, 3> atlases{}; // content, blurred, backdrop
    std::array<const CpuImage*, maxImages> images{};
    int span = 8;
    float maxAnisotropy = 16;
};

/// Runs every thread of tile (tx, ty): 16 rows of 16 / span threads of `span` pixels each.
void rasterTile(const RasterContext& context, int tx, int ty);

struct BlurContext {
    BlurConstants constants;
    const CpuImage* source = nullptr;
    CpuImage* destination = nullptr;
};

/// Runs the blur threads of row `y` of the region.
void blurRow(const BlurContext& context, int y);

} // namespace pelto::GPU::cpu
