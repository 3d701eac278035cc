#pragma once

// What the tile cache draws with and where its jobs run. The cache decides which tiles to draw and
// when; a `TileRenderer` draws them (the Cairo scene renderer, the GPU canvas, or a recording
// stand-in in tests) and a `TileExecutor` runs the jobs off the main thread.

#include "app/canvas/TileSurface.h"

#include "core/document/tree/Document.h"
#include "core/model/Color.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"
#include "render/scene/RenderOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pelto {

/// A copy of everything a job draws from: jobs never read the cache.
struct TileScene {
    Document document;
    NodeID page;
    RenderOptions options;
    RGBA background;
};

/// A region drawn in one piece: `width` × `height` premultiplied ARGB32 pixels (BGRA in memory),
/// 4 × `width` bytes a row. Not pooled: regions come in any size.
struct RegionPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

/// For an edit drawn at once on the GPU: the part of a tile that changed and what the tile shows now.
struct PreviousTile {
    Rect changed;
    std::shared_ptr<TileSurface> surface;
};

class TileExecutor;

/// Entry `i` of an edit's previous tiles, or none when there is none for it.
[[nodiscard]] inline const PreviousTile* previousAt(std::span<const std::optional<PreviousTile>> previous,
                                                    std::size_t i) {
    return i < previous.size() && previous[i] ? &*previous[i] : nullptr;
}

class TileRenderer {
public:
    virtual ~TileRenderer() = default;
    /// One tile drawn with the Cairo scene renderer into a pooled surface; none for an empty tile
    /// (nothing under it), a missing page or no memory. Called on any thread.
    [[nodiscard]] virtual std::shared_ptr<TileSurface> renderTile(const TileScene& scene, const Rect& rect,
                                                                  double scale) = 0;
    /// The same tile after an edit that changed only `previous.changed` of it, where `previous.surface`
    /// shows the tile as it was before: the Cairo renderer draws that part alone over a copy of it, so
    /// that the redraw costs what changed rather than what the tile shows. By default the whole tile.
    /// Called on any thread.
    [[nodiscard]] virtual std::shared_ptr<TileSurface>
    redrawTile(const TileScene& scene, const Rect& rect, double scale, const PreviousTile& previous) {
        (void)previous;
        return renderTile(scene, rect, scale);
    }
    /// `redrawTile` when `previous` is given, else `renderTile`.
    [[nodiscard]] std::shared_ptr<TileSurface> drawTile(const TileScene& scene, const Rect& rect,
                                                        double scale, const PreviousTile* previous) {
        return previous ? redrawTile(scene, rect, scale, *previous) : renderTile(scene, rect, scale);
    }
    /// The tiles of one edit, drawn at once with the help of `executor`'s `parallelFor`: one result per
    /// rectangle, each as `redrawTile` (where `previous` has an entry) or `renderTile` gives it. By
    /// default one tile a job. Called on the main thread.
    [[nodiscard]] virtual std::vector<std::shared_ptr<TileSurface>>
    redrawTiles(const TileScene& scene, std::span<const Rect> rects, double scale,
                std::span<const std::optional<PreviousTile>> previous, TileExecutor& executor);
    /// Tiles drawn on the GPU canvas, one result per rectangle (none for an empty tile); tiles the GPU
    /// declines are drawn with Cairo into the same surface. `previous`, when given, has one optional
    /// entry per rectangle. Called on any thread.
    [[nodiscard]] virtual std::vector<std::shared_ptr<TileSurface>>
    renderGPU(const TileScene& scene, std::span<const Rect> rects, double scale,
              std::span<const std::optional<PreviousTile>> previous) = 0;
    /// The page rectangle (rect.minX, rect.minY, width / scale, height / scale) drawn on the GPU
    /// canvas into `width` × `height` pixels; none without a GPU canvas or when it declines (the
    /// caller then draws the region another way). Called on the GPU lane.
    [[nodiscard]] virtual std::optional<RegionPixels> renderRegion(const TileScene& scene, const Rect& rect,
                                                                   int width, int height, double scale);
};

/// Runs jobs: the "pelto.tiles" lane concurrently, the "pelto.gpu-tiles" lane one job at a time.
class TileExecutor {
public:
    enum class Lane { tiles, gpu };
    virtual ~TileExecutor() = default;
    virtual void post(Lane lane, std::function<void()> job) = 0;
    /// Runs body(0) … body(count − 1), perhaps concurrently, and returns when all have run.
    virtual void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body) = 0;
    /// Runs `job` on `lane`, after the jobs posted there before it when the lane is serial, and
    /// returns once it has run. Never call it from a job of that lane.
    virtual void runAndWait(Lane lane, std::function<void()> job);
};

/// The process's executor: "pelto.tiles", max(usable processors − 1, 2) named threads, and "pelto.gpu-tiles",
/// one named thread. It lives until the process ends and stops, dropping its queued jobs, when the
/// application object is destroyed (or at exit without one); jobs posted after that are dropped.
[[nodiscard]] TileExecutor& threadExecutor();
/// The number of "pelto.tiles" workers: max(processors this process may run on − 1, 2).
[[nodiscard]] int defaultTileWorkers();

/// The renderer of the application: the Cairo scene renderer and, when `gpu` is given, that GPU
/// canvas (declined tiles fall back to Cairo).
class GPUCanvas;
[[nodiscard]] std::unique_ptr<TileRenderer> makeSceneTileRenderer(std::shared_ptr<GPUCanvas> gpu);
/// The renderer of the application's windows: as above, with the GPU canvas made by `makeGPU` (by
/// default `GPUCanvas::create`: the Vulkan device, else the CPU device) the first time a tile is drawn
/// on the GPU, so a window that draws with Cairo never loads a Vulkan driver. Without a canvas
/// (none could be made) every tile is drawn with Cairo.
[[nodiscard]] std::unique_ptr<TileRenderer>
makeApplicationTileRenderer(std::function<std::shared_ptr<GPUCanvas>()> makeGPU = {});

/// The Cairo drawing of one tile rectangle into `surface`: background, then the page, in device
/// pixels. Shared by every renderer so that a declined GPU tile and a Cairo tile are the same picture.
void drawTileWithCairo(TileSurface& surface, const TileScene& scene, const Rect& rect, double scale);
/// The same for the pixels of columns [x0, x1) and rows [y0, y1) of the tile alone; the others keep
/// what the surface held.
void drawTilePartWithCairo(TileSurface& surface, const TileScene& scene, const Rect& rect, double scale,
                           int x0, int y0, int x1, int y1);

/// The render bounds of each direct child of the page, in child order; empty for a missing page.
[[nodiscard]] std::vector<Rect> contentBounds(const Document& document, NodeID page);
/// Whether the render bounds of some direct child of `page` pass `test`, asking only the children
/// that the page's index finds at `area`: the index's bounds are render bounds cut to the workable
/// plane, so `area` is grown by a margin far above the rounding and keeps every child a test of
/// bounds meeting or holding `area` could accept. None when the list has no index (shorter than the
/// index takes, or never stamped): the caller then walks the whole list.
[[nodiscard]] std::optional<bool> anyIndexedChild(const Document& document, const Node& page,
                                                  const Rect& area,
                                                  const std::function<bool(const Rect&)>& test);

} // namespace pelto
