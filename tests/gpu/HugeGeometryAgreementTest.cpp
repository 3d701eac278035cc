// Frames far wider than any rasteriser's fixed-point range, at zooms from a millionth to 256: the
// Cairo renderer draws them as the GPU path does. A grid of billions of columns makes such frames.

#include "GPUTestSupport.h"
#include "SceneCorpus.h"
#include "gpu/CPUDevice.h"
#include "gpu/Renderer.h"
#include "render/scene/SceneRenderer.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace pelto::GPU::test {
namespace hugegeometryagreementtest {

constexpr int width = 64;
constexpr int rowPixels = 12;
const double widths[] = {1e2, 9e4, 1e6, 8e9, 1e10};
const RGBA colors[] = {
    {0.9, 0.1, 0.1, 1}, {0.1, 0.7, 0.2, 1}, {0.1, 0.2, 0.9, 1}, {0.9, 0.6, 0.1, 1}, {0.5, 0.1, 0.6, 1}};

// One row per width, each `rowPixels` tall at `zoom` with a gap of 4 pixels, centred on x = 0, filled
// and stroked 2 pixels wide; the stroke of a row is half outside.
scenetest::Scene gridPage(double zoom) {
    scenetest::Scene scene;
    const double unit = 1 / zoom;
    for (std::size_t i = 0; i < std::size(widths); ++i) {
        const Rect frame{{-widths[i] / 2, double(i) * (rowPixels + 4) * unit},
                         {widths[i], (rowPixels - 2) * unit}};
        scene.add(NodeKind::frame, frame, [&](Node& n) {
            n.fills = std::vector<pelto::Paint>{scenetest::solidPaint(colors[i])};
            n.strokes = std::vector<pelto::Paint>{scenetest::solidPaint({0, 0, 0, 1})};
            n.stroke.weight = 2 * unit;
        });
    }
    return scene;
}

TEST(HugeGeometryAgreement, FramesUpTo1e10WideDrawAlikeOnCairoAndTheGPUPath) {
    const int height = int(std::size(widths)) * (rowPixels + 4);
    const auto device = std::make_shared<CPUDevice>();
    for (const double zoom : {1e-6, 1e-3, 1.0, 100.0, 256.0}) {
        const scenetest::Scene scene = gridPage(zoom);
        // The middle of every row, and the right edges of the 9e4 and 1e6 wide frames.
        for (const double centre : {0.0, widths[1] / 2, widths[2] / 2}) {
            const double ox = centre - width / 2.0 / zoom;
            const AffineTransform view{zoom, 0, 0, zoom, -ox * zoom, 0};

            scenetest::Surface cpu(width, height);
            cpu.fill({1, 1, 1, 1});
            cairo_save(cpu.cr());
            cairo_scale(cpu.cr(), zoom, zoom);
            cairo_translate(cpu.cr(), -ox, 0);
            const Rect world{{ox, 0}, {width / zoom, height / zoom}};
            SceneRenderer::shared().renderPage(scene.doc, scene.page, cpu.cr(), world, zoom, RenderOptions());
            cairo_restore(cpu.cr());

            ImageHost host(*device);
            const PageFrames built = buildPage(scene.doc, scene.page, &host);
            ASSERT_TRUE(built.unsupported.empty());
            const std::unique_ptr<Renderer> renderer =
                std::get<std::unique_ptr<Renderer>>(Renderer::create(device));
            const Float4 white{1, 1, 1, 1};
            renderer->setBackground(white);
            const auto [texture, timing] =
                renderer->render(built.frames, view, width, height, nullptr, white);
            const std::vector<std::uint8_t> gpu = renderer->image(texture);
            ASSERT_EQ(gpu.size(), std::size_t(width) * height * 4);

            long total = 0;
            int strays = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const scenetest::Px c = cpu.at(x, y);
                    const std::uint8_t* g = &gpu[(std::size_t(y) * width + x) * 4];
                    const int d =
                        std::max({std::abs(c.r - g[0]), std::abs(c.g - g[1]), std::abs(c.b - g[2])});
                    total += d;
                    strays += d > 64;
                }
            std::ostringstream where;
            where << "zoom " << zoom << ", centre " << centre;
            // Edges covered by two rasterisers differ by a little; a missing frame moves whole rows.
            EXPECT_LE(double(total) / (width * height), 3.0) << where.str();
            EXPECT_LE(strays, width / 2) << where.str();
        }
    }
}

} // namespace hugegeometryagreementtest
} // namespace pelto::GPU::test
