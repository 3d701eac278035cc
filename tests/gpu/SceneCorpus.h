#pragma once

// Small pages for comparing the GPU path with the CPU renderer, and the build of a page's frames
// through the scene builder with a host that keeps the registered images for the CPU device.

#include "gpu/ComputeDevice.h"
#include "gpu/GPUFormats.h"
#include "gpu/SceneBuilder.h"
#include "render/scene/SceneFixtures.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelto::GPU::test {

/// How far the two renderers may part on one 16 × 16 tile, in 1/255 steps of a channel.
struct Tolerance {
    /// Edges are covered by exact area on the GPU path and by Cairo's sampling on the CPU path, and
    /// images are filtered differently; a pixel on an edge may differ by this much.
    int worstPixel = 48;
    double meanPerChannel = 2.0;
};

struct CorpusPage {
    std::string name;
    std::function<void(scenetest::Scene&)> make;
    /// The top-level layers the builder must hand to the CPU renderer.
    bool unsupported = false;
    /// The page needs the effect atlas (blurred shadows, layer and background blurs, glass), so it
    /// is drawn by the renderer rather than by a bare raster pass.
    bool needsEffects = false;
    Tolerance tolerance = {};
};

/// Pages of 64 × 64 points: fills under both rules, strokes, every gradient kind, images, clips,
/// masks, groups with opacity and every blend mode, shadows, blurs, text.
std::vector<CorpusPage> sceneCorpus();

/// Registers images as device images in the slot of their index.
class ImageHost final : public SceneHost {
public:
    explicit ImageHost(ComputeDevice& device) : device_(device) {}
    std::optional<std::int64_t> imageIndex(const ImageAssetPtr& asset, const ImageFilters& filters) override;

    std::array<std::shared_ptr<DeviceImage>, maxImages> images{};

private:
    ComputeDevice& device_;
    std::map<std::string, std::int64_t> indices_;
};

struct PageFrames {
    std::vector<Frame> frames;
    /// Top-level layers marked unsupported, in page order.
    std::vector<NodeID> unsupported;
};

/// One frame per top-level layer of the page.
PageFrames buildPage(const Document& doc, NodeID page, SceneHost* host, const RenderOptions& options = {});

} // namespace pelto::GPU::test
