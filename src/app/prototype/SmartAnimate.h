#pragma once

// Smart animate: the layers of two frames paired by their name paths, each pair one sprite that
// moves, turns, stretches and fades from its start place to its end place. A group that exists on
// both sides and whose content also does is split into its children; one with nothing in common
// below it moves as one picture. Layers found on one side only fade in or out.
//
// `build` renders the pictures and blocks until they are done, so it runs off the main thread, on
// a thread of its own: it never waits on the render cache's pool. The walks keep their own stacks,
// so a deeply nested frame builds on a worker's small stack.

#include "core/model/Geometry.h"
#include "core/model/NodeID.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {

class Document;

/// A position that interpolates: the middle of the layer, its turn, its scaled size and a mirror.
struct Placement {
    Point centre;
    double angle = 0;
    double width = 0;
    double height = 0;
    bool flipY = false;

    /// The placement of a layer box of `size` mapped by `transform`.
    [[nodiscard]] static Placement from(const AffineTransform& transform, Size size);
    /// Maps a layer box of `size` onto this placement.
    [[nodiscard]] AffineTransform transform(Size size) const;
    /// Between `a` and `b` at progress `p` (unclamped): the turn takes the short way round, sizes
    /// never go below 0, the mirror switches half way.
    [[nodiscard]] static Placement interpolate(const Placement& a, const Placement& b, double p);

    bool operator==(const Placement&) const = default;
};

struct Sprite {
    struct Place {
        AffineTransform transform; ///< from the layer into the frame
        Size size;
        double opacity = 1; ///< the layer's and its ancestors' below the frame
        bool operator==(const Place&) const = default;
    };

    QImage image;
    Rect imageRect;
    Size imageSize;
    std::optional<Place> src;
    std::optional<Place> dst;
    QImage dstImage;
    Rect dstImageRect;
    Size dstImageSize;
    std::int64_t depth = 0;
};

namespace SmartAnimate {

struct Entry {
    NodeID id;
    std::string path;
    std::int64_t depth = 0;
    bool alone = false; ///< drawn without its children, which take part on their own
    Sprite::Place place;
};

/// Draws `node` covering `rect` at `scale`, leaving out the layers of `hidden` with their subtrees.
using Renderer = std::function<QImage(const Document& doc, NodeID node, const Rect& rect, double scale,
                                      const std::set<NodeID>& hidden)>;

/// The scene renderer, as the render cache draws.
[[nodiscard]] Renderer sceneRenderer();

/// The name paths ("/List#0/Item#1") of the visible layers below a frame.
[[nodiscard]] std::map<std::string, NodeID> paths(const Document& doc, NodeID frame);
/// The entries of one side, given the other side's paths; the frame itself first.
[[nodiscard]] std::vector<Entry> entries(const Document& doc, NodeID frame,
                                         const std::map<std::string, NodeID>& other);
/// The area to render for an entry, in the layer's own coordinates.
[[nodiscard]] Rect imageRect(const Document& doc, const Entry& entry);
/// Whether two layers look the same: place, turn, scale and opacity aside.
[[nodiscard]] bool looksSame(const Document& a, NodeID first, const Document& b, NodeID second);

/// The sprites from `fromFrame` of `from` to `toFrame` of `to` at `scale`, in stacking order: the
/// frame pair, the leaving layers, then the remaining new layers. Nothing when the pictures would
/// pass `byteBudget`: the caller dissolves instead.
[[nodiscard]] std::optional<std::vector<Sprite>> build(const Document& from, NodeID fromFrame,
                                                       const Document& to, NodeID toFrame, double scale,
                                                       const Renderer& renderer, std::size_t byteBudget);

} // namespace SmartAnimate
} // namespace pelto
