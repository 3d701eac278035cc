// The small pages of the scene corpus, built by the scene builder and drawn by the renderer on the
// Vulkan device and on the CPU device: effect atlases, blurs, image textures and the raster pass
// must give the same tiles on both.

#include "GPUTestSupport.h"
#include "SceneCorpus.h"
#include "VulkanTestSupport.h"
#include "gpu/CPUDevice.h"
#include "gpu/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace pelto::GPU::test {
namespace vulkancorpustest {

constexpr int side = 64;
// Kernel arithmetic may round differently in the last bit, which moves a channel by one step.
constexpr int tolerance = 1;
// Image mips are made by the device's own filter and sampled through them: a little more.
constexpr int imageTolerance = 3;

struct Drawn {
    Pixels pixels;
    bool hasImages = false;
};

// The page drawn by a fresh renderer on `device`, its images registered in the slots the builder
// gave them; empty pixels when the render failed.
Drawn draw(const std::shared_ptr<ComputeDevice>& device, const CorpusPage& page) {
    scenetest::Scene scene;
    page.make(scene);
    ImageHost host(*device);
    const PageFrames built = buildPage(scene.doc, scene.page, &host);
    const std::unique_ptr<Renderer> renderer = std::get<std::unique_ptr<Renderer>>(Renderer::create(device));
    Drawn out;
    for (std::size_t slot = 0; slot < host.images.size() && host.images[slot]; ++slot) {
        out.hasImages = true;
        // A fresh table hands out indices in order, so each image keeps the builder's index.
        EXPECT_EQ(renderer->image("image " + std::to_string(slot), host.images[slot]), std::int64_t(slot))
            << page.name;
    }
    const auto [texture, timing] =
        renderer->render(built.frames, AffineTransform::identity(), side, side, nullptr, Float4{0, 0, 0, 0});
    EXPECT_FALSE(renderer->lastError()) << page.name << ": " << renderer->lastError().value_or("");
    const std::vector<std::uint8_t> bytes = renderer->image(texture);
    if (bytes.size() == std::size_t(side) * side * 4)
        out.pixels = {side, side, bytes};
    return out;
}

class VulkanCorpusTest : public VulkanTest {};

TEST_F(VulkanCorpusTest, EveryPageDrawsTheSameTilesAsOnTheCPUDevice) {
    VULKAN_DEVICE(gpu, 8)
    const auto cpu = std::make_shared<CPUDevice>(CPUDevice::Options{{8}, 2, gpu->maxAnisotropy()});
    for (const CorpusPage& page : sceneCorpus()) {
        if (page.unsupported)
            continue; // drawn by the CPU renderer instead
        const Drawn expected = draw(cpu, page);
        const Drawn actual = draw(gpu, page);
        ASSERT_EQ(expected.pixels.width, side) << page.name;
        ASSERT_EQ(actual.pixels.width, side) << page.name;
        // Agreement means little on an empty page: every page draws something on the clear target.
        EXPECT_TRUE(std::any_of(actual.pixels.rgba.begin(), actual.pixels.rgba.end(), [](std::uint8_t v) {
            return v != 0;
        })) << page.name;
        EXPECT_EQ(
            compareTiles(expected.pixels, actual.pixels, expected.hasImages ? imageTolerance : tolerance), "")
            << page.name;
    }
}

} // namespace vulkancorpustest
} // namespace pelto::GPU::test
