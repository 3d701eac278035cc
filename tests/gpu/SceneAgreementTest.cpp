// The GPU path against the CPU renderer on small pages, tile by tile. Every page goes through the
// scene builder and the renderer on the CPU device over the page's colour, which also draws effect
// atlases; pages without effects are drawn by one bare raster pass over nothing as well.

#include "GPUTestSupport.h"
#include "SceneCorpus.h"
#include "gpu/CPUDevice.h"
#include "gpu/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace pelto::GPU::test {
namespace sceneagreementtest {

constexpr int side = 64;

// The page drawn by the renderer over the page's colour, with images registered in the slots the
// host gave them. Backdrops lie over the page's colour on both paths.
Pixels throughRenderer(const std::shared_ptr<CPUDevice>& device, const PageFrames& built,
                       const ImageHost& host, const RGBA& page, bool needsEffects, const std::string& name) {
    const std::unique_ptr<Renderer> renderer = std::get<std::unique_ptr<Renderer>>(Renderer::create(device));
    for (std::size_t i = 0; i < host.images.size(); ++i)
        if (host.images[i]) {
            EXPECT_EQ(renderer->image("corpus image " + std::to_string(i), host.images[i]), std::int64_t(i))
                << name;
        }
    const Float4 colour{float(page.r * page.a), float(page.g * page.a), float(page.b * page.a),
                        float(page.a)};
    renderer->setBackground(colour);
    const auto [texture, timing] =
        renderer->render(built.frames, AffineTransform::identity(), side, side, nullptr, colour);
    EXPECT_EQ(timing.effects > 0, needsEffects) << name << ": effect atlas jobs";
    return {side, side, renderer->image(texture)};
}

void expectAgreement(const CorpusPage& page, const scenetest::Surface& cpu, const Pixels& gpu) {
    for (int ty = 0; ty < side; ty += tileSize)
        for (int tx = 0; tx < side; tx += tileSize) {
            long total = 0;
            int worst = 0, wx = 0, wy = 0;
            for (int y = ty; y < ty + tileSize; ++y)
                for (int x = tx; x < tx + tileSize; ++x) {
                    const scenetest::Px c = cpu.at(x, y);
                    const RGBA8 g = gpu.at(x, y);
                    const int d[4] = {std::abs(c.r - g[0]), std::abs(c.g - g[1]), std::abs(c.b - g[2]),
                                      std::abs(c.a - g[3])};
                    for (int v : d) {
                        total += v;
                        if (v > worst) {
                            worst = v;
                            wx = x;
                            wy = y;
                        }
                    }
                }
            const double mean = double(total) / (tileSize * tileSize * 4);
            std::ostringstream where;
            where << page.name << ", tile at " << tx << "," << ty << ": mean " << mean << ", worst at " << wx
                  << "," << wy << " cpu " << cpu.at(wx, wy) << " gpu " << describe(gpu.at(wx, wy));
            EXPECT_LE(mean, page.tolerance.meanPerChannel) << where.str();
            EXPECT_LE(worst, page.tolerance.worstPixel) << where.str();
        }
}

TEST(SceneAgreement, GPUPathMatchesTheCPURendererTileByTile) {
    const auto device = std::make_shared<CPUDevice>();
    for (const CorpusPage& page : sceneCorpus()) {
        scenetest::Scene scene;
        page.make(scene);
        ImageHost host(*device);
        const PageFrames built = buildPage(scene.doc, scene.page, &host);
        if (page.unsupported) {
            EXPECT_FALSE(built.unsupported.empty()) << page.name << ": handed to the CPU renderer";
            continue;
        }
        ASSERT_TRUE(built.unsupported.empty()) << page.name;
        if (!page.needsEffects) {
            // One bare raster pass over nothing.
            const SceneRender bare =
                renderScene(*device, built.frames, {}, side, side, {0, 0, 0, 0}, {}, host.images);
            EXPECT_TRUE(bare.prepared.jobs.empty()) << page.name << ": draws effects without their atlas";
            ASSERT_EQ(bare.pixels.rgba.size(), std::size_t(side * side * 4)) << page.name;
            scenetest::Surface cpu(side, side);
            scene.render(cpu);
            expectAgreement(page, cpu, bare.pixels);
        }
        // The renderer over the page's colour, as the canvas draws: blends meet an opaque backdrop,
        // and effects get their atlases.
        const RGBA background = scene.doc.find(scene.page)->background;
        const Pixels gpu = throughRenderer(device, built, host, background, page.needsEffects, page.name);
        ASSERT_EQ(gpu.rgba.size(), std::size_t(side * side * 4)) << page.name;
        scenetest::Surface cpu(side, side);
        cpu.fill(background);
        scene.render(cpu);
        expectAgreement(page, cpu, gpu);
    }
}

} // namespace sceneagreementtest
} // namespace pelto::GPU::test
