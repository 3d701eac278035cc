// The GPU canvas on the Vulkan device, for batches whose pixel work is too large for the CPU device
// to draw in a test: what a batch draws against what its tiles draw alone.

#include "GPUTestSupport.h"
#include "VulkanTestSupport.h"
#include "gpu/GPUCanvas.h"
#include "render/scene/SceneFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pelto::GPU::test {
namespace vulkancanvastest {

using scenetest::Scene;
using scenetest::solidPaint;

class VulkanCanvasTest : public VulkanTest {};

struct Canvas {
    std::shared_ptr<VulkanDevice> device;
    GPUCanvas canvas;

    explicit Canvas(std::shared_ptr<VulkanDevice> made)
        : device(std::move(made)),
          canvas(std::get<std::unique_ptr<Renderer>>(Renderer::create(device, RendererTuning{}))) {}

    std::shared_ptr<DeviceImage> texture(int side) { return device->makeImage({side, side, false}); }
};

// Effects that do not fit the effect atlas of a batch must not vanish: the batch draws what each of
// its tiles draws alone. Nine groups share one shadow place; over two tiles of 128 each shadow job is
// 1062 pixels wide (one a shelf, and nine shelves of 934 do not fit the 8192 rows of the atlas), over
// one tile 934 (two a shelf, five shelves fit). The groups' content lets three tenths of what lies
// under it through, so a lost shadow shows.
TEST_F(VulkanCanvasTest, ABatchDrawsTheEffectsItsTilesDrawAlone) {
    VULKAN_DEVICE(gpu, 8)
    const RGBA plum{0.5, 0.2, 0.6, 1};
    const RGBA canvasColour{0.2, 0.2, 0.2, 1};
    Scene s;
    for (int i = 0; i < 9; ++i) {
        const NodeID group = s.add(NodeKind::group, {{-300, 0}, {600, 256}}, [](Node& n) {
            n.effects = std::vector<pelto::Effect>{pelto::Effect::dropShadow({0, 0, 0, 0.2}, {400, 0}, 2, 0)};
        });
        s.add(group, NodeKind::ellipse, {{0, 0}, {600, 256}},
              [&](Node& n) { n.fills = std::vector<pelto::Paint>{solidPaint(plum, 0.7)}; });
    }
    Canvas batch(gpu);
    std::vector<GPUCanvas::Tile> tiles;
    for (int x = 0; x < 2; ++x)
        tiles.push_back({{{128.0 * x, 0}, {128, 128}}, batch.texture(128), std::nullopt, nullptr});
    const std::vector<TileOutcome> outcomes = batch.canvas.render(s.doc, s.page, tiles, 1, canvasColour, {});
    Canvas alone(gpu);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const auto texture = alone.texture(128);
        ASSERT_EQ(alone.canvas.render(s.doc, s.page, tiles[i].rect, 1, canvasColour, {}, texture),
                  TileOutcome::drawn);
        if (outcomes[i] != TileOutcome::drawn)
            continue; // left to the Cairo renderer, which draws every shadow
        EXPECT_LE(readBack(*gpu, tiles[i].texture).maxDifference(readBack(*gpu, texture)), 1) << "tile " << i;
    }
}

} // namespace vulkancanvastest
} // namespace pelto::GPU::test
