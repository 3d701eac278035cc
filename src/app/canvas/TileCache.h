#pragma once

// The tiles of the canvas: the visible part of the page plus a prefetch ring, drawn in 512-pixel
// squares at zoom × device pixel ratio (the front generation), the previous front kept underneath
// until the new one covers the view (the back), and a low-resolution cover of the whole content (the
// base), so panning and zooming never show an empty canvas.
//
// All state lives on the main thread. Jobs get a copy of the scene and return their surfaces by a
// queued call that does nothing once the cache is gone. Every road that draws off the main thread
// (a tile job, a GPU batch, a refresh) hands its results to the one accept path: a result is taken
// only while it is the tile's latest drawing, the very tile it was drawn for (not one dropped and
// made again under its key) at the version the job started with, so an edit always wins over an
// older job.
//
// The canvas writes the snapshot fields (`setScene`, `viewport`, `viewSize`, `backingScale`) and
// then calls `layout`, `regenerate`, `invalidate`, `invalidateAll`, `refresh` or `trim`.

#include "app/canvas/JobOwner.h"
#include "app/canvas/TileGeometry.h"
#include "app/canvas/TileRenderer.h"

#include "editor/Viewport.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelto {

class EditorClock;
class MemoryPressureWatch;
class PressureFile;

struct Tile {
    TileKey key;
    std::shared_ptr<TileSurface> surface;
    /// Which tile this is: taken from the cache's counter when the tile is made and never given to
    /// another, so a tile dropped and made again under the same key is a new one to a job still out.
    std::uint64_t made = 0;
    /// Raised whenever what the tile should show changes; a job drawing an older one is refused.
    int version = 0;
    /// A result was applied at least once.
    bool rendered = false;
    /// Waiting in `pending` or `basePending`.
    bool queued = false;
    /// The last applied result had no content.
    bool empty = false;
    /// The shown surface reflects the latest content.
    bool current = false;
    /// Every pixel of the surface is opaque: what is drawn under the tile never shows.
    bool opaque = false;
};

struct TileGeneration {
    static constexpr int tilePixels = TileSurface::side;
    TileGeneration(int id, double scale) : id(id), scale(scale), span(tilePixels / scale) {}
    int id;
    double scale;
    double span;
    std::unordered_map<TileKey, Tile, TileKeyHash> tiles;
};

class TileCache final : public QObject {
    Q_OBJECT
public:
    static constexpr int ringKeys = 256;
    static constexpr int layoutKeys = 600;
    static constexpr int scanKeys = 4000;
    static constexpr int syncTiles = 48;
    static constexpr int gpuBatch = 48;
    static constexpr int baseGrowthKeys = 100;
    static constexpr double quietAfterEdit = 0.25;
    static constexpr double leanSeconds = 60;

    struct PendingEntry {
        int gen;
        TileKey key;
    };
    struct Mismatch {
        TileKey key;
        /// −1 for a visible tile that is missing and will not be drawn, else the differing pixels.
        int differing;
        bool operator==(const Mismatch&) const = default;
    };
    struct Coverage {
        double sharp;
        double shown;
    };

    /// A cache drawing with `renderer` on `executor`'s threads, timed by `clock` (which must outlive it);
    /// `workers` is the number of Cairo jobs in flight at most.
    TileCache(std::shared_ptr<TileRenderer> renderer, TileExecutor& executor, EditorClock& clock,
              int workers = defaultTileWorkers(), QObject* parent = nullptr);
    ~TileCache() override;

    // The process-wide renderer switch; jobs read it when they run.
    static std::atomic<bool> useGPU;

    // Snapshot fields, written by the canvas before it calls in.
    void setScene(Document document, std::optional<NodeID> page);
    void setOptions(const RenderOptions& options) { options_ = options; }
    [[nodiscard]] const RenderOptions& options() const { return options_; }
    void setBackground(RGBA background) { background_ = background; }
    Viewport viewport;
    Size viewSize{0, 0};
    double backingScale = 2;

    void layout();
    void regenerate();
    void invalidate(const std::vector<Rect>& rects);
    void invalidateAll();
    void trim();
    /// Trims on the main thread whenever `file` reports memory pressure, in place of the watch the
    /// cache starts on the kernel's pressure file; a null or unusable file means no watch.
    void watchMemoryPressure(std::unique_ptr<PressureFile> file);
    /// The kernel (or a test's file) reports memory pressure to this cache.
    [[nodiscard]] bool watchesMemoryPressure() const { return memoryWatch_ != nullptr; }
    void pump();
    /// Redraws the tiles under `rects` off the main thread and swaps them in together, for a scene
    /// that changed there without an edit (a settled drag, a shader's time): every front tile but
    /// those waiting in the queue, whose drawings still out are refused.
    void refresh(const std::vector<Rect>& rects, std::function<void()> done);
    /// Regions drawn in one piece are at most this many pixels on a side.
    static constexpr int maxRegionPixels = 8192;
    /// Draws a page rectangle on the GPU in order with the GPU batches (it waits for the batch in
    /// progress), blocking; none when the GPU renderer is off, the region has fewer than 1 or more
    /// than `maxRegionPixels` pixels on a side, or the GPU does not draw it. Main thread only.
    [[nodiscard]] std::optional<RegionPixels> renderRegionInOrder(const Document& doc, NodeID page,
                                                                  const Rect& rect, double scale,
                                                                  RGBA background,
                                                                  const RenderOptions& options);

    // Checks.
    /// No visible tile of the front waits in the queue or is being drawn, and no edit's redraw or
    /// refresh is out: what the view shows is complete. Prefetch of tiles outside the view may go on.
    [[nodiscard]] bool isIdle() const;
    [[nodiscard]] std::string debugSummary() const;
    [[nodiscard]] Coverage coverage() const;
    [[nodiscard]] std::vector<Mismatch> verify();

    // State, read by the canvas's paint and by tests.
    [[nodiscard]] const TileGeneration* front() const { return front_.get(); }
    [[nodiscard]] const TileGeneration* back() const { return back_.get(); }
    [[nodiscard]] const TileGeneration* base() const { return base_.get(); }
    [[nodiscard]] const std::vector<PendingEntry>& pending() const { return pending_; }
    [[nodiscard]] const std::vector<TileKey>& basePending() const { return basePending_; }
    [[nodiscard]] int inFlight() const { return inFlight_; }
    [[nodiscard]] int aheadInFlight() const { return aheadInFlight_; }
    /// The front tiles a job or a refresh is drawing now: not queued, and drawn once it is back.
    [[nodiscard]] std::vector<TileKey> heldTiles() const;
    [[nodiscard]] int tilesRendered() const { return tilesRendered_; }
    [[nodiscard]] int lastSyncTiles() const { return lastSyncTiles_; }
    [[nodiscard]] double lastSyncMillis() const { return lastSyncMillis_; }
    [[nodiscard]] const std::optional<NodeID>& page() const { return page_; }
    [[nodiscard]] RGBA background() const { return background_; }
    [[nodiscard]] Rect visibleRect() const;
    /// Where a tile shows, in view points: snapped to device pixels when the generation's scale is
    /// the display's.
    [[nodiscard]] Rect frameOf(TileKey key, const TileGeneration& gen) const;

    /// Called after anything the view shows changed (a result applied, a generation dropped).
    std::function<void()> onChanged;

private:
    /// What a job draws for: one tile as it was when the job was handed out.
    struct Job {
        TileKey key;
        std::uint64_t made;
        int version;
    };
    struct JobList {
        TileGeneration* gen;
        std::vector<Job> jobs;
        bool ahead;
    };
    /// Jobs sent off together, as they come back with their results.
    struct Handout {
        int gen;
        std::vector<Job> jobs;
        /// Prefetch, which leaves the cache idle.
        bool ahead;
    };
    using Draw = std::function<std::vector<std::shared_ptr<TileSurface>>()>;

    std::optional<JobList> nextBatch(int n, bool allowAhead);
    void pumpGPU();
    void schedulePump(double delay);
    void ensureBase();
    void addBaseTiles(TileGeneration& gen, const KeyRange& range);
    void dropBase();
    void invalidateBase(const std::vector<Rect>& rects);
    void dropTile(TileGeneration& gen, TileKey key);
    /// Makes the tile of `key` in `gen`, a new one never seen by a job, or finds it; true when made.
    std::pair<Tile&, bool> makeTile(TileGeneration& gen, TileKey key);
    /// Holds `out`'s tiles, runs `draw` on `lane` and hands its results to `takeBack` on the main
    /// thread, then calls `done` (when given) and pumps. Every road that draws off the main thread.
    void send(TileExecutor::Lane lane, Handout out, Draw draw, std::function<void()> done = {});
    /// The one accept path: releases `out`'s tiles and applies each result that is still its tile's
    /// latest drawing, recycling the others.
    void takeBack(const Handout& out, std::vector<std::shared_ptr<TileSurface>> results);
    /// A job's result for `key` of generation `gen` is back.
    void release(int gen, TileKey key);
    /// Drops the generation's tiles whose rectangle does not meet `keep` (page coordinates).
    void dropTilesOutside(TileGeneration& gen, const Rect& keep);
    void apply(std::shared_ptr<TileSurface> surface, Tile& tile);
    void dropBackdropIfCovered();
    TileGeneration* generation(int id);
    std::shared_ptr<const TileScene> sceneCopy() const;
    std::vector<std::shared_ptr<TileSurface>>
    drawNow(const TileGeneration& gen, const std::vector<TileKey>& keys,
            const std::vector<std::optional<PreviousTile>>& previous);
    void changed();

    std::shared_ptr<TileRenderer> renderer_;
    TileExecutor& executor_;
    EditorClock& clock_;
    int maxWorkers_;

    std::unique_ptr<TileGeneration> front_;
    std::unique_ptr<TileGeneration> back_;
    std::unique_ptr<TileGeneration> base_;
    std::optional<NodeID> basePage_;
    Rect baseCover_ = Rect::null();
    std::vector<TileKey> basePending_;
    bool baseUnchecked_ = true;
    double leanUntil_ = 0;
    double lastEdit_ = EditorClockPast;
    bool pumpScheduled_ = false;
    int aheadInFlight_ = 0;
    int nextGenID_ = 1;
    std::uint64_t nextTile_ = 1;
    int inFlight_ = 0;
    std::vector<PendingEntry> pending_;
    struct Held {
        int gen;
        TileKey key;
    };
    // The tiles handed to jobs, one entry a job, until its result is back.
    std::vector<Held> held_;
    Document document_;
    std::optional<NodeID> page_;
    RenderOptions options_;
    RGBA background_{0.96, 0.96, 0.96, 1};
    int lastSyncTiles_ = 0;
    double lastSyncMillis_ = 0;
    int tilesRendered_ = 0;
    // Its end drops the jobs still queued for this cache.
    JobOwner jobs_;
    // Last, so that its thread is joined before anything it could reach is destroyed.
    std::unique_ptr<MemoryPressureWatch> memoryWatch_;

    static constexpr double EditorClockPast = -1e300;
};

} // namespace pelto
