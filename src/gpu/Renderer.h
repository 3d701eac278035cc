#pragma once

// The renderer that draws GPU frames on a compute device: one object per process, shared by every
// document. It owns the geometry caches of the recently used zoom levels and the image table, and
// draws lists of frames into one or more target images in one command buffer: geometry, command
// preparation, effect atlases, image textures and the raster pass, then copies between images.
// Every render and every change of the caches or the image table holds the render lock, so renders
// from different threads never overlap.
//
//     GPU::Made<GPU::Renderer> made = GPU::Renderer::create(device);
//     auto* renderer = std::get_if<std::unique_ptr<GPU::Renderer>>(&made);   // else the reason
//     const Renderer::Target target{view, tile};
//     const Renderer::Result result = renderer->render(frames, std::span(&target, 1), {});
//     if (!result.results[0]) drawOnTheProcessor(tile);

#include "gpu/ComputeDevice.h"
#include "gpu/EffectAtlas.h"
#include "gpu/GPUScene.h"
#include "gpu/GeometryCache.h"
#include "gpu/ImageTextures.h"
#include "gpu/Prepared.h"
#include "gpu/RendererTuning.h"

#include "base/Error.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelto {
class WorkerPool;
}

namespace pelto::GPU {

/// What a render cost and did. Times in milliseconds.
struct Timing {
    /// Choosing and filling geometry caches.
    double cache = 0;
    /// Preparation, effect atlases and encoding.
    double cpu = 0;
    /// Between the device's start and end of the work, when the render waited; else 0.
    double gpu = 0;
    /// From taking the lock to after commit or completion.
    double total = 0;
    /// Commands prepared, all targets.
    std::int64_t cmds = 0;
    /// Edges held by the last target's geometry cache.
    std::int64_t segs = 0;
    /// Tile-list entries, all targets.
    std::int64_t tileEntries = 0;
    bool complete = true;
    /// Effect jobs, all targets.
    std::int64_t effects = 0;
    /// Effect jobs of the targets' own passes drawn and blurred by this render (the others were
    /// found in the kept effect atlas).
    std::int64_t effectsDrawn = 0;
};

class Renderer {
public:
    /// A copy of level 0 between images. Without a size, as much as both images hold.
    struct Copy {
        std::shared_ptr<DeviceImage> source;
        int x = 0;
        int y = 0;
        std::shared_ptr<DeviceImage> into;
        int toX = 0;
        int toY = 0;
        std::optional<int> width;
        std::optional<int> height;
    };

    /// One render destination. `view` maps page to device with a scale and a translation only.
    struct Target {
        AffineTransform view;
        std::shared_ptr<DeviceImage> texture;
        /// None for the texture's size; a larger value is cut to the texture.
        std::optional<int> width;
        std::optional<int> height;
        /// Copies out of the texture once its pass has drawn it (each with the texture as its
        /// source). With any, the texture is a scratch whose pixels are undefined afterwards: the
        /// device may write what the copies read straight into their destinations.
        std::span<const Copy> copies = {};
    };

    struct Result {
        Timing timing;
        /// Per target: its pass was encoded completely and, when the render waited, ran without error.
        std::vector<bool> results;
        /// The render waited and the device reported an error (see `lastError`); every result is false.
        bool deviceFailed = false;
    };

    /// The premultiplied colour a target starts from when the render is given none.
    static constexpr Float4 defaultBackground{0.96f, 0.96f, 0.96f, 1.0f};
    /// Geometry caches held at once.
    static constexpr std::size_t maxCaches = 3;

    /// A renderer on `device`, or why there is none (no device, or one that cannot make images).
    [[nodiscard]] static Made<Renderer> create(std::shared_ptr<ComputeDevice> device,
                                               RendererTuning tuning = RendererTuning::process());
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// How one render runs, besides what it draws and where.
    struct Settings {
        /// The colour every target starts from; none for the renderer's background.
        std::optional<Float4> background = std::nullopt;
        /// Copies that run before any drawing.
        std::span<const Copy> before = {};
        /// Copies that run after all targets.
        std::span<const Copy> after = {};
        /// Throwaway geometry caches instead of the renderer's (for one-off renders).
        bool transient = false;
        /// Return after the device finished. Without, the targets must not be read before the work
        /// completes.
        bool wait = true;
    };

    /// Renders `frames` into every target in order in one command buffer.
    Result render(std::span<const Frame> frames, std::span<const Target> targets, const Settings& settings);

    /// One target of width × height (each at least 1), made when `texture` is null; waits.
    std::pair<std::shared_ptr<DeviceImage>, Timing> render(std::span<const Frame> frames,
                                                           const AffineTransform& view, int width, int height,
                                                           std::shared_ptr<DeviceImage> texture,
                                                           std::optional<Float4> background);

    /// An image of at least 1 × 1 without mipmaps, or null when the device cannot make it.
    [[nodiscard]] std::shared_ptr<DeviceImage> scratchTexture(int width, int height);

    /// Level 0 of `image` read back as premultiplied RGBA bytes, row after row (4 × width a row);
    /// empty when it cannot be read.
    [[nodiscard]] std::vector<std::uint8_t> image(const std::shared_ptr<DeviceImage>& image);

    /// The error the last failed command buffer reported, cleared by a successful waiting render.
    [[nodiscard]] std::optional<std::string> lastError() const;

    [[nodiscard]] Float4 background() const;
    void setBackground(Float4 background);
    [[nodiscard]] ComputeDevice& device() const { return *device_; }
    [[nodiscard]] const RendererTuning& tuning() const { return tuning_; }

    /// Forgets every geometry cache.
    void dropCaches();
    /// The zoom levels whose geometry caches are held, ascending.
    [[nodiscard]] std::vector<int> cachedLevels() const;

    // The image table.
    /// The index of `key`; a new entry with `size` and `make` when the key is unknown (a known key
    /// keeps its first size and maker).
    std::int64_t image(const std::string& key, Size size, ImageMaker make);
    /// Registers a ready image under `key`, replacing the entry of a known key.
    std::int64_t image(const std::string& key, std::shared_ptr<DeviceImage> texture);
    /// Replaces the table by one entry per image and forgets every key.
    void setImages(std::vector<std::shared_ptr<const ImagePixels>> images);
    /// Forgets the made textures, makers and keys of every entry without a ready image.
    void dropImages();
    /// Bytes of the made image textures.
    [[nodiscard]] std::int64_t imageBytes() const;
    /// The buckets (longest-side lengths) of the textures made for image `index`, ascending.
    [[nodiscard]] std::vector<int> imageBuckets(std::int64_t index) const;

private:
    Renderer(std::shared_ptr<ComputeDevice> device, RendererTuning tuning);

    /// Where one pass draws: a width × height area of `image` from its pixel (originX, originY),
    /// seen through `view` and started from `background`.
    struct PassArea {
        AffineTransform view;
        int width = 0;
        int height = 0;
        std::shared_ptr<DeviceImage> image;
        int originX = 0;
        int originY = 0;
        Float4 background;
        /// The target's copies (see Target), for its own pass.
        std::span<const Copy> copies = {};
    };
    /// Where a pass stands among passes: the target's own pass at depth 0, the passes that draw
    /// the content of its effects deeper.
    struct PassDepth {
        int nesting = 0;
        /// What a pass drawing an effect's backdrop starts from.
        Float4 backdropBackground;
        /// The target's own pass, which counts its work in the timing and answers for the target.
        [[nodiscard]] bool topLevel() const { return nesting == 0; }
        [[nodiscard]] PassDepth inner() const { return {nesting + 1, backdropBackground}; }
    };

    /// Where the item lists of effect jobs (the shapes a shadow or a blur is made from) are flattened
    /// during one render. The cache outlives the render, so shapes drawn again are found by item key
    /// instead of flattened again; each job's list is a frame of its own, told apart from the others
    /// of the render by `next` and from those of earlier renders by `round`.
    struct EffectGeometry {
        GeometryCache& cache;
        std::uint64_t round = 0;
        std::uint64_t next = 0;
        /// Edge records the render's effect frames refer to (shared ones counted for each frame).
        std::size_t live = 0;
        /// Whether the last pass encoded ran its raster over its whole area.
        bool rastered = false;
        /// Whether the render may draw its jobs into the kept effect atlas and reuse what earlier
        /// renders drew there (one-off renders keep nothing).
        bool keep = false;
    };
    /// The images of an effect atlas.
    enum class AtlasSlot { content, scratch, blurred, backdrop, scratch2, count };
    /// The geometry caches of one zoom level: the frames', and the effect jobs' (see EffectGeometry).
    struct LevelCaches {
        std::unique_ptr<GeometryCache> frames;
        std::unique_ptr<GeometryCache> effects;
        /// Edge records the effect frames of the last render at this level referred to.
        std::size_t effectLive = 0;
    };

    LevelCaches& cache(int level);
    bool encodePass(CommandBuffer& cb, std::span<const Frame> frames, GeometryCache& cache,
                    EffectGeometry& effectGeometry, const PassArea& area, const PassDepth& depth,
                    Timing& timing);
    EffectAtlas effectAtlas(CommandBuffer& cb, std::span<const EffectJob> jobs, const AffineTransform& view,
                            EffectGeometry& geometry, const PassDepth& depth, Timing& timing);
    /// The atlas of a pass whose jobs all went into the kept effect atlas: found there from earlier
    /// passes and frames, or drawn there now. None when a job cannot be kept (it reads the backdrop,
    /// paints an image, or finds no place), and the pass then draws all its jobs afresh.
    std::optional<EffectAtlas> keptEffectAtlas(CommandBuffer& cb, std::span<const EffectJob> jobs,
                                               const AffineTransform& view, EffectGeometry& geometry,
                                               const PassDepth& depth, Timing& timing);
    /// Draws `items` through `m` into region `r` of `into`, started from `over`. False when the region
    /// could not be drawn: the image then still holds older pixels there.
    bool drawJob(CommandBuffer& cb, const std::vector<Item>& items, const AffineTransform& m,
                 const AtlasRegion& r, const std::shared_ptr<DeviceImage>& into, Float4 over,
                 EffectGeometry& geometry, const PassDepth& depth, Timing& timing);
    /// A target pass's preparation kept from render to render (see retainedPass).
    struct RetainedPass;
    /// The preparation of `frames` for a target's own pass over `area`: the one kept from an earlier
    /// render of the same frames (identities, versions and bounds), geometry cache, view and size,
    /// else prepared now and kept in place of any other for that view and size. Null when a frame has
    /// no identity, whose version then does not tell its content.
    RetainedPass* retainedPass(std::span<const Frame> frames, const GeometryCache& cache,
                               const PassArea& area, const PrepareTuning& tuning);
    /// The raster of `prepared` with `cmds` (its commands, which this completes with atlas regions
    /// and image slots); `retained` lends its kept kernel buffers.
    bool encodeRaster(CommandBuffer& cb, const Prepared& prepared, std::vector<GPUCmd>& cmds,
                      const RetainedPass* retained, const GeometryCache& cache, const PassArea& area,
                      const EffectAtlas& effects, bool& rastered);
    /// An atlas image of at least `desc`'s size for `slot` of a pass at `nesting`. Images up to a
    /// size are kept and handed out again to later passes, uncleared: every command that reads an
    /// atlas reads only its job's region, which the job's passes and blurs write whole first (a job
    /// whose region could not be drawn is marked missing and not shown). Passes at one nesting run
    /// one after another, so one image per slot and nesting suffices.
    std::shared_ptr<DeviceImage> atlasImage(int nesting, AtlasSlot slot, const ImageDesc& desc);
    void encodeCopies(CommandBuffer& cb, std::span<const Copy> copies);
    /// A kernel input buffer holding `bytes` bytes of `data` (at least 16 bytes, zeros after the
    /// data): a buffer of the same size from the last render that no command buffer holds any more,
    /// overwritten, or else a new one. Warm frames of an unchanged view ask for the same sizes, so
    /// they make no new buffers.
    std::shared_ptr<DeviceBuffer> buffer(const void* data, std::size_t bytes);
    /// `cmds`: the prepared commands as completed for the raster.
    void logStatistics(const Prepared& prepared, std::span<const GPUCmd> cmds, int tilesX, int tilesY) const;

    std::shared_ptr<ComputeDevice> device_;
    RendererTuning tuning_;
    // Preparation's parallel steps run here, made at the first render that needs it, instead of on
    // threads started for every step of every pass.
    std::unique_ptr<WorkerPool> preparePool_;
    // The kernel input buffers handed out by this render, and those of the last render not yet
    // handed out again (see `buffer`).
    std::vector<std::shared_ptr<DeviceBuffer>> renderBuffers_;
    std::vector<std::shared_ptr<DeviceBuffer>> spareBuffers_;
    std::shared_ptr<DeviceImage> dummy_;
    std::map<int, LevelCaches> caches_;
    // Most recently used first.
    std::vector<std::unique_ptr<RetainedPass>> retained_;
    std::int64_t renders_ = 0;
    std::uint64_t effectRounds_ = 0;
    std::array<std::array<std::shared_ptr<DeviceImage>, std::size_t(AtlasSlot::count)>, maxEffectNesting + 1>
        atlasImages_;
    mutable std::mutex lock_;
    // Shared with the completion handlers of renders that did not wait, which may outlive nothing
    // else of the renderer.
    struct ErrorBox;
    std::shared_ptr<ErrorBox> errors_;
    // The effect atlas kept across passes and renders (see keptEffectAtlas).
    struct KeptEffects;
    std::unique_ptr<KeptEffects> kept_;
    Float4 background_ = defaultBackground;
    ImageTable images_;
    std::int64_t imageEpoch_ = 0;
};

} // namespace pelto::GPU
