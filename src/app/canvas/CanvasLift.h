#pragma once

// The image of lifted layers that the canvas shows over its tiles while the layers move (LayerLift.h
// decides when a move is lifted). The image is rendered once, off the main thread; afterwards a move
// only changes where it is drawn, and the tiles draw the page without the lifted layers.

#include "app/canvas/LayerLift.h"
#include "app/canvas/TileRenderer.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace pelto {

struct CanvasLift {
    /// The lifted layers, in the order of the moving set.
    std::vector<NodeID> ids;
    /// Device pixels of `rect` at `scale`; drawn stretched at other zooms.
    QImage image;
    /// The page rectangle the image covers (the layers' render bounds when it was rendered; for a
    /// live lift grown to whole device pixels of the view).
    Rect rect;
    /// Device pixels per page unit the image was drawn at.
    double scale = 1;
    /// The image is the page under the layers, drawn again whenever the document, the zoom or the
    /// covered rectangle changes: the layers show a backdrop, which a still image would freeze.
    bool live = false;
    /// For a live lift: what the image shows, to tell when it is stale.
    struct Drawn {
        std::int64_t revision = 0;
        double zoom = 0;
        Rect rect;
        bool operator==(const Drawn&) const = default;
    };
    std::optional<Drawn> drawn;
    /// The image shows a peer's drag, whose reports arrive in steps and are smoothed by gliding.
    bool remote = false;
    LayerLift::RemoteGlide glide;
    /// Where the image's top-left corner belongs now, in page coordinates.
    Point origin;

    /// A glide of a peer's lift toward `origin`: from the page point shown when it began.
    struct Slide {
        Point from;
        double start = 0;
        double duration = 0;
    };
    std::optional<Slide> slide;

    /// The page point the image's top-left is drawn at, at media time `now`: linear along a running
    /// glide, else `origin`.
    [[nodiscard]] Point shownAt(double now) const;
    [[nodiscard]] bool sliding(double now) const { return slide && now < slide->start + slide->duration; }
};

/// One child of an auto-layout frame lifted into its own image while a sibling is dragged.
struct CanvasFlowPiece {
    QImage image;
    /// Page rectangles: where a running glide started and where it ends.
    Rect from;
    Rect to;
    double start = 0;
    /// 0: shown at `to` at once.
    double duration = 0;
    /// A dragged child: drawn above its siblings with an accent border and a floating shadow.
    bool mover = false;
    /// A mover's shadow, cast by the image's own coverage: `pad` of the image's pixels larger on
    /// every side than `image`, drawn under it. Fades out with the border.
    QImage shadow;
    int shadowPad = 0;
    /// When the border began to fade out (the lift ended); none while lifted.
    std::optional<double> fading;

    /// Glides and fades last this long, on the shared glide curve.
    static constexpr double settleDuration = 0.2;
    [[nodiscard]] Rect at(double now) const;
    [[nodiscard]] bool moving(double now) const {
        return (duration > 0 && now < start + duration) || (fading && now < *fading + settleDuration);
    }
    /// The border's width, 1 point fading to 0 once the lift ended.
    [[nodiscard]] double borderWidth(double now) const;
};

/// The children of an auto-layout frame lifted one by one while some of them are dragged: the movers
/// follow the pointer, their siblings glide into the slots the layout gives them.
struct CanvasFlowLift {
    NodeID container;
    /// In child order.
    std::vector<NodeID> children;
    std::set<NodeID> movers;
    std::map<NodeID, CanvasFlowPiece> pieces;
    /// Per mover, its render bounds relative to the movers' bounds when the lift began.
    std::map<NodeID, Rect> offsets;
};

/// An ended flow lift whose pieces glide home; the tiles draw its children again once they are in.
struct CanvasFlowSettling {
    std::set<NodeID> hidden;
    std::vector<CanvasFlowPiece> pieces;
};

/// The shadow `image` (`scale` device pixels a point) casts as a floating piece: black at the floating
/// elevation's key opacity, blurred by its radius and moved down by its offset, on an image grown by
/// `pad` pixels on every side. Null when the image is empty or too large to blur.
[[nodiscard]] QImage floatingShadowOf(const QImage& image, double scale, int& pad);

/// An image that adopts `pixels`' bytes without copying them.
[[nodiscard]] QImage liftImageOf(RegionPixels&& pixels);

/// The layers `ids` of `document` at their places on the page, over transparency, into `width` ×
/// `height` device pixels covering page rectangle `area` at `scale` device pixels per unit (rows top
/// down, premultiplied BGRA). None when the sizes are not positive or no drawing context can be made.
/// Runs on any thread.
[[nodiscard]] std::optional<RegionPixels> renderLiftImage(const Document& document,
                                                          std::span<const NodeID> ids, const Rect& area,
                                                          int width, int height, double scale,
                                                          const RenderOptions& options);

} // namespace pelto
