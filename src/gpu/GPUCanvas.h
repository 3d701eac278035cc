#pragma once

// The one entry through which page tiles are drawn on the compute device. A batch of tiles of one
// page goes in; each top-level layer of the page becomes one GPU frame (built by the scene builder
// and kept between batches under a version hash of everything it depends on), the miniatures the
// builds asked for are drawn into the atlas, and the renderer rasterises the frames into the tiles.
// Each tile answers with its outcome: drawn here, or left to the Cairo scene renderer for a named
// cause (outline mode, masks at the top level, layers the GPU path cannot express, device errors).
//
// The canvas also owns the GPU-side caches (frames, the scratch texture, the miniature atlas, the
// scene builder's path and leaf caches) and their purge, and registers decoded images with the
// renderer for the scene builder.
//
// Its owner (the application, a headless server, a test) makes it and drops it:
//
//     GPU::Made<GPUCanvas> made = GPUCanvas::create();      // the Vulkan device, else the CPU device
//     auto* canvas = std::get_if<std::unique_ptr<GPUCanvas>>(&made);
//     std::vector<TileOutcome> outcomes = canvas ? (*canvas)->render(doc, page, tiles, scale, colour,
//     options)
//                                                : std::vector<TileOutcome>(tiles.size(),
//                                                TileOutcome::noCanvas);
//     for (std::size_t i = 0; i < tiles.size(); ++i)
//         if (outcomes[i] != TileOutcome::drawn) drawWithCairo(tiles[i]);
//
// Batches may come from several threads; they share the frame cache and take turns on the scratch
// texture and the renderer.

#include "base/WorkerPool.h"
#include "gpu/ComputeDevice.h"
#include "gpu/MiniatureAtlas.h"
#include "gpu/Renderer.h"
#include "gpu/RendererTuning.h"
#include "gpu/SceneBuilder.h"

#include "core/document/tree/Document.h"
#include "core/model/Color.h"
#include "core/model/Geometry.h"
#include "core/model/NodeID.h"
#include "render/scene/RenderOptions.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

/// What became of one tile of a batch: drawn on the compute device, or to be drawn by the Cairo
/// scene renderer for the cause named.
enum class TileOutcome {
    drawn,
    /// There is no GPU canvas (for callers that answer for a missing one).
    noCanvas,
    /// Outline mode, a scale that is not a positive number, or a page that is not in the document.
    notForTheGPU,
    /// A mask at the top level of the page clips its later siblings, which frames cannot express.
    topLevelMask,
    /// A layer that meets the tile could not be built as a GPU frame.
    unsupportedLayer,
    /// The miniatures the frames sample could not be drawn.
    miniaturesFailed,
    /// The renderer could not prepare the tile whole (nesting beyond the kernel, too many images,
    /// images or buffers the device could not make).
    incomplete,
    /// The device reported an error for the work.
    deviceError,
};

/// The outcome's name, for logs and test messages.
[[nodiscard]] const char* describe(TileOutcome outcome);

class GPUCanvas final : public SceneHost {
public:
    /// One tile of a batch.
    struct Tile {
        /// The tile's area in page coordinates.
        Rect rect;
        /// Where the tile is drawn.
        std::shared_ptr<GPU::DeviceImage> texture;
        /// The part of the tile that changed since `previous` was drawn, in page coordinates.
        std::optional<Rect> dirty;
        /// The tile's last finished content, when the caller has it.
        std::shared_ptr<GPU::DeviceImage> previous;
    };

    struct MiniatureStatistics {
        /// Miniature jobs drawn.
        std::int64_t count = 0;
        /// Milliseconds of their flush.
        double millis = 0;
        bool operator==(const MiniatureStatistics&) const = default;
    };

    /// A canvas on the Vulkan device when there is one and on the CPU device otherwise, or why none
    /// could be made.
    [[nodiscard]] static GPU::Made<GPUCanvas>
    create(const GPU::RendererTuning& tuning = GPU::RendererTuning::process());
    /// A canvas drawing on `device`, or why none could be made.
    [[nodiscard]] static GPU::Made<GPUCanvas>
    create(std::shared_ptr<GPU::ComputeDevice> device,
           const GPU::RendererTuning& tuning = GPU::RendererTuning::process());

    /// A canvas drawing with `renderer`. Miniatures start off when its tuning says so; the tuning's
    /// `log` prints one line per batch.
    explicit GPUCanvas(std::unique_ptr<GPU::Renderer> renderer);
    ~GPUCanvas() override;
    GPUCanvas(const GPUCanvas&) = delete;
    GPUCanvas& operator=(const GPUCanvas&) = delete;

    /// The renderer's device, on which callers make their tile textures.
    [[nodiscard]] GPU::ComputeDevice& device() const;
    [[nodiscard]] GPU::Renderer& renderer() const { return *renderer_; }

    /// Whether the scene builder may draw small subtrees once into the miniature atlas.
    [[nodiscard]] bool useMiniatures() const { return useMiniatures_.load(); }
    /// Setting a different value purges every cache, since cached frames sample miniatures (or not).
    void setUseMiniatures(bool use);

    // Statistics of the last batch, for diagnostics.
    [[nodiscard]] std::optional<GPU::Timing> lastTiming() const;
    /// Milliseconds spent building frames.
    [[nodiscard]] double lastSceneMillis() const;
    [[nodiscard]] MiniatureStatistics lastMiniatures() const;
    /// Frames the scene builder built (not taken from the frame cache).
    [[nodiscard]] std::int64_t lastBuilt() const;
    /// The renderer's last command-buffer error.
    [[nodiscard]] std::optional<std::string> lastError() const;
    /// Width and height of the scratch texture, (0, 0) when there is none.
    [[nodiscard]] std::pair<int, int> scratchSize() const;

    /// Drops every GPU-side cache.
    void purge();

    /// Draws a batch of tiles of `page` at `scale` device pixels per page unit and answers, per tile
    /// in order, what became of it. `background` is the canvas colour, used unless the options ask
    /// for the page's own.
    std::vector<TileOutcome> render(const Document& doc, NodeID page, std::span<const Tile> tiles,
                                    double scale, const RGBA& background, const RenderOptions& options);
    /// One rectangle into one texture: a batch of one tile without a dirty rectangle or previous.
    TileOutcome render(const Document& doc, NodeID page, const Rect& rect, double scale,
                       const RGBA& background, const RenderOptions& options,
                       std::shared_ptr<GPU::DeviceImage> into);

    // SceneHost.
    /// The renderer's index of the asset with its filters; the image is decoded and adjusted only
    /// when the renderer first needs its pixels.
    [[nodiscard]] std::optional<std::int64_t> imageIndex(const ImageAssetPtr& asset,
                                                         const ImageFilters& filters) override;
    [[nodiscard]] bool hasMiniatures() const override { return true; }
    [[nodiscard]] std::mutex& miniatureLock() override;
    [[nodiscard]] std::optional<Cell> live(std::uint64_t key, std::int64_t epoch) override;
    [[nodiscard]] std::optional<Cell> reserve(int width, int height, std::int64_t epoch) override;
    [[nodiscard]] bool commit(std::uint64_t key, const Cell& cell, std::vector<GPU::Item> items) override;

    // The rules a batch is made of, open for tests.

    /// The detail level of a scale: none at 0.5 and above (full detail), else ceil(log2 scale) with
    /// everything below -11 taken as -12.
    [[nodiscard]] static std::optional<int> detailLevel(double scale);
    /// Whether `root` lies on the parent chain of `layer` (a layer is inside itself).
    [[nodiscard]] static bool isInside(NodeID layer, NodeID root, const Document& doc);
    /// The pixels of a batch that changed, in device pixels: the dirty rectangles grown by one
    /// pixel and cut to their tiles, united; none when a tile has no dirty rectangle or no previous
    /// content of its texture's size, or when redrawing the region would not pay (half the tiles'
    /// area or more, or a side longer than 8192).
    [[nodiscard]] static std::optional<Rect> changedPixels(std::span<const Tile> tiles, double scale);
    /// The textual form of image filters in image keys: equal filters give equal text.
    [[nodiscard]] static std::string describe(const ImageFilters& filters);

    /// The largest region or scratch side drawn by one render, in pixels.
    static constexpr int maxSide = 8192;
    /// Images a batch may use and still be drawn by one render.
    static constexpr std::size_t maxBatchImages = 64;

private:
    struct Built {
        std::shared_ptr<const GPU::Frame> frame;
        std::set<std::int64_t> images;
        /// Built now, not taken from the frame cache.
        bool fresh = false;
        /// Looked at in this batch.
        bool made = false;
    };
    struct Record {
        std::uint64_t version = 0;
        /// For a frame built only for part of the page (`SceneBuilder::areaBound`): that part and
        /// the scale; the frame serves only batches inside it at that scale.
        std::optional<Rect> area;
        double scale = 0;
        std::shared_ptr<const GPU::Frame> frame;
        std::vector<std::uint64_t> miniatures;
        std::set<std::int64_t> images;
    };
    /// A top-level layer's id and its detail level (99 for full detail).
    using FrameKey = std::pair<std::uint64_t, int>;
    enum class Way { scratch, region, tiles };

    /// The layer's frame for a batch whose tiles cover `area` (page space) at `scale`.
    Built frame(const NodeBox::Ptr& box, const Document& doc, const RenderOptions& options, double scale,
                const Rect& area, std::int64_t epoch);
    std::shared_ptr<GPU::DeviceImage> scratch(int width, int height);
    GPU::Renderer::Result drawTiles(std::span<const GPU::Frame> frames, std::span<const Tile> tiles,
                                    double scale, GPU::Float4 background);

    std::atomic<bool> useMiniatures_{true};
    std::unique_ptr<GPU::Renderer> renderer_;
    bool log_ = false;

    mutable std::mutex lock_; // frames_ and the statistics
    std::map<FrameKey, Record> frames_;
    std::unique_ptr<GPU::MiniatureAtlas> miniatures_;
    std::optional<GPU::Timing> lastTiming_;
    double lastSceneMillis_ = 0;
    MiniatureStatistics lastMiniatures_;
    std::int64_t lastBuilt_ = 0;

    mutable std::mutex batchLock_; // scratch_ and every render into it
    std::shared_ptr<GPU::DeviceImage> scratch_;

    // The atlas cells handed to builds and not yet committed, by their page image and corner: the
    // builder's cell carries only those, the atlas needs the page and generation back.
    std::mutex reservedLock_;
    std::map<std::tuple<std::int64_t, int, int>, GPU::MiniatureAtlas::Cell> reserved_;

    WorkerPool pool_;
};

} // namespace pelto
