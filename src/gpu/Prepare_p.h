#pragma once

// Internals of command preparation shared by its item walk (Prepare.cpp) and its banding and
// binning (TileBinning.cpp). Not part of the module's interface.

#include "gpu/GPUFormats.h"
#include "gpu/GeometryCache.h"
#include "gpu/Prepared.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pelto::GPU::detail {

/// The inclusive tile columns and rows a command reaches.
struct TileBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = -1;
    int y1 = -1;

    bool operator==(const TileBox&) const = default;
};

/// Binning class of a command: 0 drawn, 1 a clip that covers its tiles, 2 another push, 3 pop clip,
/// 4 pop layer, 5 an opaque full-tile solid fill.
[[nodiscard]] int binningClass(const GPUCmd& cmd);

/// `body(i)` for every i in [0, n), on `pool` when there is one, else on threads started for the
/// call (`parallelFor`); returns when every call has returned.
void spread(WorkerPool* pool, std::size_t n, const std::function<void(std::size_t)>& body);

/// Sets up banding for the commands that qualify, filling `segIndex` and `bands` and rewriting the
/// commands' edge addressing.
void band(std::vector<GPUCmd>& cmds, std::span<const TileBox> boxes, const GeometryCache& cache,
          const AffineTransform& view, std::int64_t bandMinEdges, std::size_t processors, WorkerPool* pool,
          std::vector<std::uint32_t>& segIndex, std::vector<Band>& bands);

/// The per-tile lists, and the tiles whose lists nest deeper than the kernel's stacks.
void bin(std::span<const GPUCmd> cmds, std::span<const TileBox> boxes, int tilesX, int tilesY,
         std::size_t processors, WorkerPool* pool, bool elision, std::vector<std::uint32_t>& tileStart,
         std::vector<std::uint32_t>& tileList, std::vector<std::uint32_t>& overflowTiles);

} // namespace pelto::GPU::detail
