#pragma once

// The scene builder: one top-level layer of a page, with its whole subtree, turned into the flat
// list of GPU scene items the GPU renderer draws. The walk skips hidden and degenerate layers,
// folds a lone paint's opacity into the paint, merges nested rectangular clips into one, turns
// masks into clip scopes, replaces busy far-away subtrees by atlas miniatures, and serves unchanged
// leaves from a process-wide cache.
//
// A build never fails. What the GPU path cannot draw sets `unsupported`, and the caller then leaves
// the whole top-level layer to the CPU renderer:
//
//     SceneBuilder b(doc, options, &host);
//     b.node(doc.box(layer), parentTransform);
//     b.finish();
//     if (!b.unsupported) frames.push_back({bounds, std::move(b.items), id, version});
//
// Page space is the page's coordinates, except inside a miniature build, where it is the pixels of
// the miniature's atlas page.

#include "core/document/tree/Document.h"
#include "core/model/Node.h"
#include "gpu/GPUScene.h"
#include "render/geometry/ShapePath.h"
#include "render/scene/RenderOptions.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

/// What a build needs from the GPU canvas that drives it: image registration and the miniature
/// atlas. Either may answer "no" at any time; the builder then draws without it.
class SceneHost {
public:
    /// A place in a miniature atlas page: its top-left pixel and the image index of its page.
    struct Cell {
        int x = 0;
        int y = 0;
        std::int64_t imageIndex = 0;
    };

    virtual ~SceneHost() = default;

    /// The renderer's index of the image `asset` with `filters` applied; nothing when it cannot be
    /// registered (the paint then draws the grey placeholder).
    [[nodiscard]] virtual std::optional<std::int64_t> imageIndex(const ImageAssetPtr& asset,
                                                                 const ImageFilters& filters) = 0;

    /// Whether the host keeps miniatures at all.
    [[nodiscard]] virtual bool hasMiniatures() const { return false; }
    /// Held around `live`.
    [[nodiscard]] virtual std::mutex& miniatureLock();
    /// A valid cell already holding the miniature of `key`.
    [[nodiscard]] virtual std::optional<Cell> live(std::uint64_t, std::int64_t) { return std::nullopt; }
    /// A free cell of `width` × `height` pixels.
    [[nodiscard]] virtual std::optional<Cell> reserve(int, int, std::int64_t) { return std::nullopt; }
    /// Queues the drawing of `items` (atlas pixel space) into the cell; false when refused.
    [[nodiscard]] virtual bool commit(std::uint64_t, const Cell&, std::vector<GPU::Item>) { return false; }

private:
    std::mutex lock_;
};

/// The corner description of a layer's box, for fills and interior rectangles.
struct Corners {
    NodeKind kind = NodeKind::rectangle;
    CornerRadii radii;
    double smoothing = 0;
};

/// The GPU blend mode of a layer's or paint's blend mode; pass-through composites as normal.
[[nodiscard]] GPU::BlendMode gpuBlend(BlendMode mode);

/// Whether a paint draws anything: visible, opacity above 0, not a solid of colour alpha 0 or less.
[[nodiscard]] bool paintDraws(const Paint& paint);

/// The key of a converted layer path: the layer's serial, what path of it (`code`) and which entry
/// (`index`, for text outlines).
[[nodiscard]] std::uint64_t pathKey(std::uint64_t serial, std::uint64_t code, std::uint64_t index = 0);

/// The key of a childless layer's finished items. Everything its picture depends on goes in, the
/// replacement colour of moodboard frames included, since the layer's box does not change with it.
[[nodiscard]] std::uint64_t leafKey(std::uint64_t serial, const AffineTransform& layerToPage,
                                    std::optional<double> detailScale, const RenderOptions& options);

/// The key of a subtree's miniature.
[[nodiscard]] std::uint64_t miniatureKey(std::uint64_t stamp, std::uint64_t serial,
                                         const AffineTransform& layerToPage, double detailScale,
                                         const RenderOptions& options);

/// The scene builder's two caches: the GPU form of layer paths (an entry costs its path elements plus
/// one) and the finished items of childless layers (an entry costs its items plus one). Each is a
/// sharded two-generation cache, so a shard holds at most its capacity in its current generation
/// plus what its previous generation kept. The process keeps one pair that every canvas and thread
/// shares (`process()`, 256 shards of 15,625); a test may make a small pair and hand it to a builder.
class SceneCaches {
public:
    /// Per shard, in shard order: the cost its current generation holds.
    struct Load {
        std::int64_t shardCapacity = 0;
        std::vector<std::int64_t> shardCosts;
    };

    static constexpr std::int64_t defaultShardCapacity = 15625;
    static constexpr std::size_t defaultShardCount = 256;

    /// `shardCount` must be a power of two.
    explicit SceneCaches(std::int64_t shardCapacity = defaultShardCapacity,
                         std::size_t shardCount = defaultShardCount);
    ~SceneCaches();
    SceneCaches(const SceneCaches&) = delete;
    SceneCaches& operator=(const SceneCaches&) = delete;

    /// The pair every builder uses unless handed another.
    [[nodiscard]] static SceneCaches& process();

    /// Empties both caches.
    void purge();
    [[nodiscard]] Load pathLoad() const;
    [[nodiscard]] Load leafLoad() const;

private:
    friend class SceneBuilder;
    struct KeyHash;
    struct PathBox;
    struct LeafItems;
    struct Shards;
    std::unique_ptr<Shards> shards_;
};

/// Empties the process-wide path and leaf caches.
void purgeSceneCaches();

class SceneBuilder {
public:
    struct Open {
        enum class Kind { rectClip, other };
        Kind kind = Kind::other;
        Rect rect = Rect::null();
    };

    SceneBuilder(const Document& doc, RenderOptions options, SceneHost* host = nullptr);

    const Document& doc;
    RenderOptions options;
    SceneHost* host = nullptr;
    /// Where converted paths and finished leaves are kept; never null.
    SceneCaches* caches = &SceneCaches::process();
    std::vector<GPU::Item> items;
    bool unsupported = false;
    std::optional<double> detailScale;
    std::uint64_t serial = 0;
    bool allowMiniatures = false;
    double pageScale = 1;
    bool useLeafCache = true;
    std::int64_t epoch = 0;
    std::vector<std::uint64_t> miniatures;
    std::vector<Open> open;
    /// How many effects enclose the items being made. Past the raster kernel's effect levels the
    /// build cannot be drawn, and going on would cost twice per level: a shadow's silhouette holds
    /// the shadows of the layers inside it.
    int effectNesting = 0;

    /// Layout grids of at most this many columns or rows are built whole, for any area and scale.
    static constexpr std::int64_t wholeGridBands = 1024;
    /// Where the build will be drawn (page space) and the device pixels of a page unit there. Only
    /// what cannot be built whole reads them (layout grids of more than `wholeGridBands` columns or
    /// rows): such content is built for the part over `area` only, with bands closer than a pixel
    /// drawn as one, and sets `areaBound`; the items then serve only renders inside `area` at
    /// `areaScale`. Without an area such content marks the build unsupported.
    std::optional<Rect> area;
    double areaScale = 1;
    bool areaBound = false;

    /// The layer in `box` with its subtree; `parent` is the parent's page transform.
    void node(const NodeBox::Ptr& box, const AffineTransform& parent);
    void children(std::span<const NodeID> ids, const AffineTransform& parent);
    /// Ends a build: marks it unsupported when its scopes nest deeper than the raster kernel keeps,
    /// where content would escape a clip or a group would lose its opacity.
    void finish();

    /// A layer's fills over its cached outline.
    void fill(const ShapePath& shape, std::span<const Paint> paints, const Rect& rect,
              const AffineTransform& layerToPage, double alpha, const std::optional<Corners>& corners);
    /// A paint in GPU form, or nothing when the paint draws nothing. A pattern paint marks the build
    /// unsupported: the GPU path cannot draw it.
    [[nodiscard]] std::optional<GPU::Paint> gpuPaint(const Paint& paint, const Rect& rect, double alpha);
    [[nodiscard]] GPU::Paint image(const Paint& paint, const Rect& rect, double opacity);

    void stroke(const Node& node, const ShapePath& shape, const AffineTransform& layerToPage, double alpha);
    void caps(const Node& node, const GPU::Color& color, const AffineTransform& layerToPage);

    void backgroundBlur(const Effect& e, const ShapePath& shape, const AffineTransform& layerToPage);
    void glass(const Effect& e, const Node& node, const ShapePath& shape, const AffineTransform& layerToPage);
    [[nodiscard]] static std::optional<double> glassRadius(const Node& node);
    void dropShadow(const Effect& e, const NodeBox::Ptr& box, const Node& node, const ShapePath& shape,
                    const AffineTransform& layerToPage);
    void innerShadow(const Effect& e, const ShapePath& shape, const AffineTransform& layerToPage);

    void text(const Node& node, const AffineTransform& layerToPage, double alpha);
    void layoutGrids(const Node& node, const AffineTransform& layerToPage);

    /// A rectangle wholly inside the shape, in its coordinates.
    [[nodiscard]] static std::optional<Rect>
    interior(const ShapePath& shape, const std::optional<Corners>& corners, const Rect& rect);

    /// Which of a layer's paths a cached GPU path is. The values are part of the cache key: a path
    /// filled under the even-odd rule is kept under its slot's value plus one, so slots are even.
    enum class PathSlot : std::uint64_t {
        fill = 2,
        strokeCentre = 4,
        /// One per text run, numbered by the run.
        textRun = 8,
        strokeSides = 12,
        variableWidthStroke = 14,
        strokeSidesClip = 16,
        maskClip = 18,
        strokedOutline = 20,
    };

    /// The GPU form of one of the current layer's paths, converted once per layer serial; `index`
    /// numbers the paths of a slot that has several.
    [[nodiscard]] GPU::Path cachedPath(PathSlot slot, const pelto::Path& source,
                                       FillRule rule = FillRule::nonZero, std::uint64_t index = 0);
    [[nodiscard]] static FillRule fillRule(bool evenOdd) {
        return evenOdd ? FillRule::evenOdd : FillRule::nonZero;
    }

private:
    // The walk passes node, nodeBody, draw, content and children once per tree level, so what
    // needs large locals (items, copies of a layer) lives in functions off that path: the deepest
    // tree a document may hold must build on a small worker stack.
    void nodeBody(const NodeBox::Ptr& box, const AffineTransform& parent);
    /// A childless layer, through the leaf cache.
    void leaf(const NodeBox::Ptr& box, const AffineTransform& parent);
    void openLayer(const Node& node, const Rect& pageBounds);
    void closeLayer();
    [[nodiscard]] bool miniature(const NodeBox::Ptr& box, const Node& node,
                                 const AffineTransform& layerToPage, const Rect& pageBounds, double f);
    void draw(const NodeBox::Ptr& box, const Node& node, const AffineTransform& layerToPage,
              const Rect& pageBounds);
    void drawBlurred(const NodeBox::Ptr& box, const Node& node, const AffineTransform& layerToPage,
                     const Rect& pageBounds);
    void content(const NodeBox::Ptr& box, const Node& node, const AffineTransform& layerToPage, double alpha,
                 bool effects);
    /// The items `build` makes, built apart from those made so far, to go inside an effect.
    template <typename Build> std::vector<GPU::Item> isolated(const Build& build) {
        std::vector<GPU::Item> outer = std::exchange(items, {});
        std::vector<Open> outerOpen = std::exchange(open, {});
        ++effectNesting;
        build();
        --effectNesting;
        open = std::move(outerOpen);
        return std::exchange(items, std::move(outer));
    }
    /// A mask among a list of siblings, open from the mask to the end of the list.
    struct MaskScope {
        const NodeBox::Ptr* box = nullptr;
        bool soft = false;
        Rect bounds = Rect::null();
    };
    [[nodiscard]] MaskScope openMask(const NodeBox::Ptr& box, const AffineTransform& parent);
    void closeMask(const MaskScope& mask, const AffineTransform& parent);
    [[nodiscard]] bool childrenInside(const Node& node, const ShapePath& shape) const;
    void pushClip(const ShapePath& shape, const Node& node, const AffineTransform& layerToPage);
    void popClip();
    void appendSilhouette(const GPU::Path& path, const AffineTransform& layerToPage,
                          std::vector<GPU::Item>& into) const;
};

} // namespace pelto
