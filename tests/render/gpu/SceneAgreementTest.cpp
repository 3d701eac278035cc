// The GPU path (scene builder, preparation, CPU device) against the CPU renderer on small pages,
// tile by tile.

#include "GpuTestSupport.h"
#include "SceneCorpus.h"
#include "render/gpu/CpuDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace pelto::GPU::test {
namespace {

constexpr int side = 64;
// Edges are covered by exact area on the GPU path and by Cairo's sampling on the CPU path, and
// images are filtered differently; a pixel on an edge may differ by this much.
constexpr int worstPixel = 48;
constexpr double meanPerChannel = 2.0;

TEST(SceneAgreement, GpuPathMatchesTheCpuRendererTileByTile) {
    CpuDevice device;
    for (const CorpusPage& page : sceneCorpus()) {
        scenetest::Scene scene;
        page.make(scene);
        ImageHost host(device);
        const PageFrames built = buildPage(scene.doc, scene.page, &host);
        if (page.unsupported) {
            EXPECT_FALSE(built.unsupported.empty()) << page.name << ": handed to the CPU renderer";
            continue;
        }
        ASSERT_TRUE(built.unsupported.empty()) << page.name;
        const SceneRender gpu =
            renderScene(device, built.frames, {}, side, side, {0, 0, 0, 0}, {}, host.images);
        ASSERT_EQ(gpu.pixels.width, side) << page.name;
        if (page.withoutReference) {
            EXPECT_FALSE(built.frames.empty()) << page.name;
            continue;
        }
        if (page.needsEffects) {
            // Their pixels come from the effect atlas; the items must at least ask for it.
            EXPECT_FALSE(gpu.prepared.jobs.empty()) << page.name;
            continue;
        }
        scenetest::Surface cpu(side, side);
        scene.render(cpu);
        for (int ty = 0; ty < side; ty += tileSize)
            for (int tx = 0; tx < side; tx += tileSize) {
                long total = 0;
                int worst = 0, wx = 0, wy = 0;
                for (int y = ty; y < ty + tileSize; ++y)
                    for (int x = tx; x < tx + tileSize; ++x) {
                        const scenetest::Px c = cpu.at(x, y);
                        const RGBA8 g = gpu.pixels.at(x, y);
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
                where << page.name << ", tile at " << tx << "," << ty << ": worst at " << wx << "," << wy
                      << " cpu " << cpu.at(wx, wy) << " gpu " << describe(gpu.pixels.at(wx, wy));
                EXPECT_LE(mean, meanPerChannel) << where.str();
                EXPECT_LE(worst, worstPixel) << where.str();
            }
    }
}

} // namespace
} // namespace pelto::GPU::test
