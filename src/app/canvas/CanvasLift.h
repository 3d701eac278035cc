#pragma once

// The image of lifted layers that the canvas shows over its tiles while the layers move (LayerLift.h
// decides when a move is lifted). The image is rendered once, off the main thread; afterwards a move
// only changes where it is drawn, and the tiles draw the page without the lifted layers.

#include "app/canvas/LayerLift.h"
#include "app/canvas/TileRenderer.h"

#include <QImage>

#include <optional>
#include <span>
#include <vector>

namespace pelto {

struct CanvasLift {
    /// The lifted layers, in the order of the moving set.
    std::vector<NodeID> ids;
    /// Device pixels of `rect` at the scale it was rendered at; drawn stretched at other zooms.
    QImage image;
    /// The page rectangle the image covers (the layers' render bounds when it was rendered).
    Rect rect;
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

/// The layers `ids` of `document` at their places on the page, over transparency, into `width` ×
/// `height` device pixels covering page rectangle `area` at `scale` device pixels per unit (rows top
/// down, premultiplied BGRA). None when the sizes are not positive or no drawing context can be made.
/// Runs on any thread.
[[nodiscard]] std::optional<RegionPixels> renderLiftImage(const Document& document,
                                                          std::span<const NodeID> ids, const Rect& area,
                                                          int width, int height, double scale,
                                                          const RenderOptions& options);

} // namespace pelto
