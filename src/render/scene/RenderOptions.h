#pragma once

// What one render of the scene renderer draws: the few switches its callers set (the canvas tiles,
// thumbnails, the prototype player, the exporter) and the fill replacement that keeps the CPU and
// the GPU renderers agreeing on what a layer shows. A plain value, copied into every pass and
// sub-pass and never changed by the renderer.

#include "core/model/Color.h"
#include "base/Cow.h"
#include "core/model/NodeID.h"
#include "core/model/Paint.h"

#include <optional>
#include <set>
#include <vector>

namespace pelto {

struct Node;

struct RenderOptions {
    /// Draw only thin outlines of layers.
    bool outlineMode = false;
    /// Draw the layout grids of frame-like layers; also part of the key of cached subtree images.
    bool showLayoutGrids = true;
    /// Layers left out with everything under them. While not empty, no cached subtree image is used.
    std::set<NodeID> hidden;
    /// In device pixels: a layer whose bounds' longer side is drawn shorter than this is skipped
    /// with its subtree.
    double minFeatureSize = 0.25;
    /// The picture is drawn during interaction: images are sampled with the fast filter.
    bool interactive = false;
    /// The page render fills the rendered rectangle with the page's background colour first.
    bool drawsBackground = false;
    /// What backdrop effects put under the page content; the page's own background when absent.
    std::optional<RGBA> canvasBackground;
    /// Replaces the fill of moodboard frames that still follow the appearance.
    std::optional<RGBA> moodboardBackground;
    /// Animation time in seconds handed to procedural shader fills.
    double time = 0;

    /// The fill paints the renderers draw for `node` in place of its `fills`: its own fills, except
    /// for a moodboard frame whose fill still follows the appearance while `moodboardBackground` is
    /// set, which gets one solid paint of that colour. Shares the layer's storage when unchanged.
    [[nodiscard]] Cow<std::vector<Paint>> fills(const Node& node) const;

    bool operator==(const RenderOptions&) const = default;
};

} // namespace pelto
