#pragma once

// One render of the scene renderer: the walk over the layer tree in paint order, and every drawing
// step of it. A `Pass` is a value; copies share the context, its drawing state and the stop flag,
// and a sub-pass (a bitmap mask, a subtree image, a blurred layer, a backdrop) is a new pass over an
// offscreen context of its own.
//
// Coordinates: page and layer spaces have x to the right and y downwards; a layer's box runs from
// (0, 0) to its size. `scale` arguments are device pixels per unit of the space named. The walk
// takes boxes rather than layer values so that caches can key on their serials.
//
// Offscreens are ARGB32 image surfaces (premultiplied, native-endian 32-bit words), whose rows run
// from the top, like the device spaces of Cairo: an offscreen of a region is set up with a scale and
// a translation only, and its image is drawn back into the region without any flip.
//
// A pass belongs to one thread. Nothing here reports errors: what cannot be drawn is left out.

#include "core/document/tree/Document.h"
#include "core/model/Effect.h"
#include "core/model/Geometry.h"
#include "core/model/Node.h"
#include "core/model/NodeID.h"
#include "core/model/Paint.h"
#include "render/effects/EffectCacheKeys.h"
#include "render/effects/EffectCaches.h"
#include "render/geometry/ShapePath.h"
#include "render/path/Path.h"
#include "render/scene/Canvas.h"
#include "render/scene/RenderOptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>

typedef struct _cairo cairo_t;

namespace pelto {

/// The largest side of a bitmap mask (a silhouette, a mask layer's coverage), in device pixels.
inline constexpr double maxMaskSide = 4096;

/// Shared by a pass and all its copies: once set, every sibling loop of the pass ends before its next
/// layer and the strokes of the containers being finished are skipped.
struct StopFlag {
    bool value = false;
};

/// Shared by a pass and every sub-pass it starts: how many layers were drawn again as the source of
/// a shadow. A layer that shows only through its children casts the shadow of everything it draws,
/// its children's shadows included, so each level of nested shadowed layers doubles the drawing and
/// adds a sub-pass to the stack. Shadows inside a shadow's source (a shadow of a shadow) are left out
/// more than `maxNesting` sources deep and once `limit` layers were drawn again, which keeps the work
/// of a render in proportion to its layers times their depth.
struct ShadowWork {
    static constexpr int maxNesting = 4;
    static constexpr std::int64_t limit = 20'000;
    std::int64_t redrawn = 0;
};

struct Pass {
    /// The document drawn; nothing changes it during the pass, and it outlives the pass.
    const Document& doc;
    /// The effect caches the renderer was handed; they outlive the pass.
    EffectCaches& caches;
    RenderOptions options;
    /// The context drawn into (borrowed from the caller or the offscreen of a sub-pass).
    cairo_t* ctx = nullptr;
    /// The drawing state kept beside `ctx`: alpha, blend mode, layers and masks. Save and restore
    /// through it, never with cairo_save directly, so the two stacks stay in step.
    std::shared_ptr<Canvas> canvas;
    /// The context's transformation when the pass started: root space (page coordinates for page and
    /// list renders) to device pixels. Shadows and backdrops convert page lengths through it.
    AffineTransform rootCTM;
    /// Cached subtree images may be used (only on contexts whose pixels can be read).
    bool allowThumbnails = false;
    /// The walk stops for good when it reaches this layer, before drawing it.
    std::optional<NodeID> stopAt;
    std::shared_ptr<StopFlag> stopped;
    /// Layers whose background-blur backdrop this pass or an enclosing one is rendering.
    std::set<NodeID> backdropChain;
    std::shared_ptr<ShadowWork> shadowWork;
    /// How many shadow sources enclose this pass (0 in the pass a renderer starts).
    int shadowNesting = 0;

    /// The common set-up of every pass and sub-pass on `ctx`: interpolation by the `interactive`
    /// option, glyph rendering without hinting, `rootCTM` from the context, thumbnails only where
    /// the pixels can be read, no stop layer, a fresh stop flag, an empty backdrop chain and a fresh
    /// count of shadow work.
    [[nodiscard]] static Pass start(const Document& doc, EffectCaches& caches, const RenderOptions& options,
                                    cairo_t* ctx);

    // ---- The walk (Pass.cpp)

    /// Draws the layers back to front; `cull` is in the coordinates of their parent. A visible mask
    /// layer (outside outline mode) is not drawn but masks every later layer of the list.
    void drawChildren(std::span<const NodeID> ids, const Rect& cull, double scale) const;
    /// The children of `parent`, as above; a long list visits only the children its index names for
    /// `cull` (ChildIndex.h), which are all the walk would draw.
    void drawChildren(const Node& parent, const Rect& cull, double scale) const;
    /// One step of the walk over a list: stops (false) at the stop layer or once stopped, opens a
    /// mask's clip (counted in `saves`, which the list closes at its end) or draws the layer.
    [[nodiscard]] bool drawChild(NodeID id, const Rect& cull, double scale, int& saves) const;
    /// Culls, composites and draws one layer with its subtree.
    void drawNode(const NodeBox& box, const Rect& cull, double scale) const;
    /// Lets only what the rendered mask layer covers (its alpha, or its luminance for a luminance
    /// mask) through until the matching restore; true when the mask could be made, which opens one
    /// level of the canvas's saves.
    [[nodiscard]] bool clipToBitmapMask(const NodeBox& box, double scale) const;

    // ---- Layer content (PassContent.cpp)

    /// Whether `drawContent` draws the layer's backdrop blurs, glass and drop shadows.
    enum class OwnEffects { skip, draw };
    [[nodiscard]] static OwnEffects ownEffectsIf(bool draw) {
        return draw ? OwnEffects::draw : OwnEffects::skip;
    }

    /// How `drawContent` draws one layer.
    struct Content {
        /// Multiplies the paints drawn directly (a layer's opacity when no transparency layer has it).
        double alpha = 1;
        /// The visible part of the layer, in its local coordinates.
        Rect localCull;
        /// Device pixels per local unit.
        double localScale = 1;
        OwnEffects effects = OwnEffects::skip;
    };

    /// What the layer itself shows, in its local coordinates: backdrops and drop shadows, fills or
    /// text, shader fills and inner shadows, children, layout grids, strokes.
    void drawContent(const NodeBox& box, const Node& node, const Content& content) const;
    void drawText(const Node& node, double alpha, double localScale) const;
    void drawShader(const Effect& effect, const Node& node, const ShapePath& shape, const Rect& localCull,
                    double localScale) const;
    void drawLayoutGrids(const Node& node, double scale) const;
    /// Outline mode: a one-device-pixel outline of the layer's shape or text.
    void drawOutline(const NodeBox& box, const Node& node, double scale) const;

    // ---- Paints and strokes (PassPaint.cpp, PassStroke.cpp)

    /// Fills the current clip with `paint`; `rect` is its reference box. May change the canvas's
    /// alpha and transformation: callers save and restore around it.
    void paint(const Paint& paint, const Rect& rect, double alpha, double localScale) const;
    void drawImage(const Paint& paint, const Rect& rect, double alpha, double localScale) const;
    /// Fills an area with each visible paint in order: `path` under `rule`, or `frame` itself when
    /// `path` is null. `frame` is the paints' reference box. With `blend` each paint is drawn in its
    /// own blend mode, else in the current one.
    void fillWithPaints(std::span<const Paint> paints, const Path* path, FillRule rule, const Rect& frame,
                        double alpha, double localScale, bool blend) const;
    /// Every stroke paint of the layer along the shape.
    void stroke(const Node& node, const ShapePath& shape, double alpha, double localScale) const;
    void strokeSides(const Node& node, const EdgeInsets4& widths, double alpha, double localScale) const;
    /// The arrowheads at the open ends of a line or vector path, in one solid colour.
    void drawCaps(const Node& node, const RGBA& color) const;

    // ---- Cached subtree images (PassThumbnail.cpp)

    /// Draws the layer from a cached image of its subtree; false when it cannot, and the walk then
    /// draws it directly. `local` is the layer's local bounds.
    [[nodiscard]] bool drawThumbnail(const NodeBox& box, const Node& node, const Rect& local,
                                     double localScale) const;

    // ---- Shadows and layer blur (PassShadow.cpp)

    /// One visible drop shadow with some colour alpha, behind the layer's fills.
    void dropShadow(const Effect& effect, const NodeBox& box, const Node& node, const ShapePath& shape,
                    const Rect& localCull, double localScale) const;
    /// The blurred mask of a silhouette path at a zoom step, from the shadow caches or made; nothing
    /// when the blur is small enough to be left to a plain shadow.
    [[nodiscard]] std::optional<ShadowMask> shadowMask(std::uint64_t serial, const Path& path, double radius,
                                                       double spread, double localScale) const;
    /// The whole layer drawn through its layer blur.
    void drawBlurred(const NodeBox& box, const Node& node, const Effect& blur, const Rect& localCull,
                     double localScale) const;

    // ---- Backdrop effects (PassBackdrop.cpp)

    void backgroundBlur(const Effect& effect, const NodeBox& box, const ShapePath& shape) const;
    void liquidGlass(const Effect& effect, const NodeBox& box, const ShapePath& shape) const;

    // ---- Drawing state, kept in step with the context

    void save() const { canvas->save(); }
    void restore() const { canvas->restore(); }
    [[nodiscard]] bool isStopped() const { return stopped && stopped->value; }
};

/// A paint that draws something: visible, opacity above 0, and not a solid whose colour alpha is 0
/// or less.
[[nodiscard]] bool isVisiblePaint(const Paint& paint);

} // namespace pelto
