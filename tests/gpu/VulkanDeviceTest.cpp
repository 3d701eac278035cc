#include "gpu/VulkanDevice.h"
#include "gpu/CPUDevice.h"
#include "gpu/DeviceChecks_p.h"

#include "GPUTestSupport.h"
#include "VulkanTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The Vulkan device runs with the validation layers on (synchronization validation included) and
// every test fails on any message they report. Pixels are measured against the CPU device, which is
// the reference: the same command lists must draw the same tiles.

namespace pelto::GPU {
namespace vulkandevicetest {

using test::makeImage;
using test::Pixels;
using test::RawPass;
using test::readBack;
using test::RGBA8;

class VulkanDeviceTest : public test::VulkanTest {};

using test::compareTiles;

std::vector<std::uint8_t> pattern(int w, int h, int seed) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = (x * 37 + y * 11 + seed * 53) % 256;
            // Premultiplied: no channel above alpha.
            out.insert(out.end(), {std::uint8_t((x * 29 + seed) % (a + 1)), std::uint8_t((y * 17) % (a + 1)),
                                   std::uint8_t((x + y) * 7 % (a + 1)), std::uint8_t(a)});
        }
    return out;
}

GPUCmd command(CmdKind kind, std::uint32_t flags = 0) {
    GPUCmd cmd;
    cmd.kind = std::uint32_t(kind);
    cmd.flags = flags;
    return cmd;
}

GPUCmd gradient(std::uint32_t paint, std::uint32_t stopCount, Float4 m0, Float4 m1) {
    GPUCmd cmd = test::solidFill(0, 4, {}, 0);
    cmd.paint = paint;
    cmd.stopStart = 0;
    cmd.stopCount = stopCount;
    cmd.m0 = m0;
    cmd.m1 = m1;
    return cmd;
}

std::uint32_t blend(std::uint32_t mode) {
    return mode << CmdFlag::blendShift;
}

// A raster pass built for one device (its images belong to that device).
struct PassCase {
    std::string name;
    std::function<RawPass(ComputeDevice&)> build;
    int tolerance = 1;
};

std::vector<PassCase> passCases() {
    const std::vector<Edge> star = test::polygon({{20, 2}, {30, 38}, {2, 14}, {38, 14}, {10, 38}});
    const std::vector<Edge> square = test::polygon({{4.3, 3.7}, {27.6, 5.1}, {26.2, 29.9}, {3.1, 28.4}});
    const std::vector<GPUStop> stops = {
        {{1, 0, 0, 1}, {0, 0, 0, 0}}, {{0, 1, 0, 0.5f}, {0.4f, 0, 0, 0}}, {{0, 0, 1, 1}, {1, 0, 0, 0}}};
    std::vector<PassCase> cases;
    cases.push_back({"non-zero star over a background", [=](ComputeDevice&) {
                         RawPass p;
                         p.width = 40;
                         p.height = 40;
                         p.segs = star;
                         p.cmds = {test::solidFill(0, 5, {0.2f, 0.6f, 0.9f, 0.8f})};
                         p.background = {0.1f, 0.1f, 0.1f, 0.5f};
                         return p;
                     }});
    cases.push_back({"even-odd star, scaled view", [=](ComputeDevice&) {
                         RawPass p;
                         p.width = 45;
                         p.height = 33;
                         p.segs = star;
                         p.cmds = {test::solidFill(0, 5, {1, 0.5f, 0, 1}, CmdFlag::evenOdd)};
                         p.view = {1.1f, 0.8f, 1.5f, -0.25f};
                         return p;
                     }});
    for (const auto& [name, paint] :
         std::vector<std::pair<std::string, std::uint32_t>>{{"linear", PaintCode::linear},
                                                            {"radial", PaintCode::radial},
                                                            {"angular", PaintCode::angular},
                                                            {"diamond", PaintCode::diamond}})
        cases.push_back(
            {name + " gradient", [=, paint = paint](ComputeDevice&) {
                 RawPass p;
                 p.width = 32;
                 p.height = 32;
                 p.segs = square;
                 p.stops = stops;
                 p.cmds = {gradient(paint, 3, {0.04f, 0.01f, -0.02f, 0.05f}, {-0.6f, -0.5f, 0, 0})};
                 return p;
             }});
    cases.push_back({"clips, inverted clips and nesting beyond three levels", [=](ComputeDevice&) {
                         RawPass p;
                         p.width = 40;
                         p.height = 40;
                         p.segs = star;
                         const auto more = test::polygon({{0, 0}, {25, 0}, {25, 40}, {0, 40}});
                         p.segs.insert(p.segs.end(), more.begin(), more.end());
                         GPUCmd clip = test::solidFill(0, 5, {}, 0);
                         clip.kind = std::uint32_t(CmdKind::pushClip);
                         GPUCmd inverted = test::solidFill(5, 4, {}, CmdFlag::invert);
                         inverted.kind = std::uint32_t(CmdKind::pushClip);
                         const GPUCmd full = test::solidFill(0, 0, {0.3f, 0.9f, 0.3f, 1}, CmdFlag::fullTile);
                         p.cmds = {clip,
                                   inverted,
                                   clip,
                                   clip,
                                   full,
                                   command(CmdKind::popClip),
                                   command(CmdKind::popClip),
                                   full,
                                   command(CmdKind::popClip),
                                   command(CmdKind::popClip),
                                   test::solidFill(0, 0, {0, 0, 1, 0.25f}, CmdFlag::fullTile)};
                         return p;
                     }});
    for (std::uint32_t mode = 0; mode <= 17; ++mode)
        cases.push_back({"layer with blend mode " + std::to_string(mode), [=](ComputeDevice&) {
                             RawPass p;
                             p.width = 32;
                             p.height = 16;
                             p.segs = square;
                             p.stops = stops;
                             GPUCmd layer = command(CmdKind::pushLayer, blend(mode));
                             layer.alpha = 0.8f;
                             p.cmds = {
                                 gradient(PaintCode::linear, 3, {0.03f, 0, 0, 0}, {0, 0, 0, 0}), layer,
                                 test::solidFill(0, 4, {0.9f, 0.4f, 0.7f, 0.6f}),
                                 gradient(PaintCode::radial, 3, {0.05f, 0, 0, 0.05f}, {-0.8f, -0.4f, 0, 0}),
                                 command(CmdKind::popLayer)};
                             return p;
                         }});
    for (const auto& [name, flags] :
         std::vector<std::pair<std::string, std::uint32_t>>{{"alpha", 0}, {"luminance", CmdFlag::luminance}})
        cases.push_back({name + " mask", [=, flags = flags](ComputeDevice&) {
                             RawPass p;
                             p.width = 40;
                             p.height = 40;
                             p.segs = star;
                             p.stops = stops;
                             p.cmds = {command(CmdKind::pushMask, flags),
                                       gradient(PaintCode::linear, 3, {0.025f, 0, 0, 0}, {0, 0, 0, 0}),
                                       command(CmdKind::endMask),
                                       test::solidFill(0, 0, {1, 1, 0, 1}, CmdFlag::fullTile),
                                       command(CmdKind::popClip)};
                             p.cmds[1].flags |= CmdFlag::fullTile;
                             return p;
                         }});
    cases.push_back({"shadow of a rounded box", [=](ComputeDevice&) {
                         RawPass p;
                         p.width = 48;
                         p.height = 48;
                         GPUCmd shadow = command(CmdKind::shadow);
                         shadow.c0 = {0, 0, 0, 0.7f};
                         shadow.m0 = {10, 12, 36, 30};
                         shadow.m1 = {6, 4};
                         p.cmds = {shadow};
                         return p;
                     }});
    cases.push_back({"banded edges", [=](ComputeDevice&) {
                         RawPass p;
                         p.width = 40;
                         p.height = 40;
                         p.segs = star;
                         // Strips 0–9 of the target, each listing every edge of the star; the command's
                         // first band is band 2, addressed from strip 2 on.
                         for (int strip = 0; strip < 10; ++strip)
                             p.bands.push_back({0, 5});
                         p.segIndex = {0, 1, 2, 3, 4};
                         GPUCmd fill = test::solidFill(0, 2, {0.5f, 0.2f, 0.8f, 1}, CmdFlag::banded);
                         p.cmds = {fill};
                         return p;
                     }});
    cases.push_back({"effects over atlas regions", [=](ComputeDevice& d) {
                         RawPass p;
                         p.width = 32;
                         p.height = 32;
                         p.content = makeImage(d, 24, 24, pattern(24, 24, 1));
                         p.blurred = makeImage(d, 24, 24, pattern(24, 24, 2));
                         p.backdrop = makeImage(d, 24, 24, pattern(24, 24, 3));
                         for (std::uint32_t mode = 0; mode < 4; ++mode) {
                             GPUCmd e =
                                 command(CmdKind::effect, mode << CmdFlag::effectShift | blend(mode * 3));
                             e.m0 = {float(mode * 3), 2, 1.6f, -2.4f};
                             e.m1 = {2, 3, 18, 17};
                             e.stopStart = mode == 3 ? Atlas::backdrop : Atlas::blurred;
                             e.stopCount = Atlas::content;
                             e.c0 = {0.2f, 0.3f, 0.9f, 0.7f};
                             e.alpha = 0.9f;
                             p.cmds.push_back(e);
                         }
                         return p;
                     }});
    cases.push_back({"glass", [=](ComputeDevice& d) {
                         RawPass p;
                         p.width = 48;
                         p.height = 40;
                         std::vector<std::uint8_t> opaque(40 * 36 * 4, 255);
                         p.content = makeImage(d, 40, 36, opaque);
                         p.blurred = makeImage(d, 40, 36, pattern(40, 36, 4));
                         p.backdrop = makeImage(d, 40, 36, pattern(40, 36, 5));
                         p.stops = {{{0.9f, 0.95f, 1, 0.2f}, {3, 2, 34, 30}},
                                    {{8, 10, 12, 0.5f}, {0.6f, -0.8f, 0.9f, 0}}};
                         GPUCmd g = command(CmdKind::effect, EffectMode::glass << CmdFlag::effectShift);
                         g.m0 = {4, 2, 0, 0};
                         g.m1 = {0, 0, 40, 36};
                         g.segStart = 0;
                         g.c0 = {1.5f, 0, 0, 0};
                         p.cmds = {g};
                         return p;
                     }});
    for (const auto& [name, flags] :
         std::vector<std::pair<std::string, std::uint32_t>>{{"clamped", 0}, {"tiled", CmdFlag::tiled}})
        cases.push_back({name + " image, magnified, rotated and minified",
                         [=, flags = flags](ComputeDevice& d) {
                             RawPass p;
                             p.width = 48;
                             p.height = 32;
                             p.images[3] = makeImage(d, 32, 32, pattern(32, 32, 6), true);
                             p.images[7] = makeImage(d, 4, 4, pattern(4, 4, 7), true);
                             GPUCmd big = test::solidFill(0, 0, {}, CmdFlag::fullTile | flags);
                             big.paint = PaintCode::image;
                             big.stopStart = 7;
                             big.m0 = {0.05f, 0.02f, -0.02f, 0.05f};
                             big.m1 = {0.1f, -0.2f, 0, 0};
                             GPUCmd small = big;
                             small.stopStart = 3;
                             small.m0 = {0.3f, 0.05f, 0.02f, 0.9f};
                             small.alpha = 0.7f;
                             p.cmds = {big, small};
                             return p;
                         },
                         3});
    return cases;
}

TEST_F(VulkanDeviceTest, RasterPassesDrawWhatTheCPUDeviceDraws) {
    VULKAN_DEVICE(gpu, 8)
    CPUDevice cpu({{8}, 2, gpu->maxAnisotropy()});
    for (const PassCase& c : passCases()) {
        const Pixels expected = test::run(cpu, c.build(cpu));
        const Pixels actual = test::run(*gpu, c.build(*gpu));
        EXPECT_EQ(compareTiles(expected, actual, c.tolerance), "") << c.name;
    }
}

TEST_F(VulkanDeviceTest, EveryKernelSpanDrawsTheSamePixels) {
    const std::vector<PassCase> cases = passCases();
    for (int span : {1, 2, 4, 16}) {
        VULKAN_DEVICE(gpu, span)
        EXPECT_EQ(gpu->kernelConfig().span, span);
        CPUDevice cpu({{span}, 2, gpu->maxAnisotropy()});
        for (const PassCase& c : cases) {
            if (c.name.find("blend mode") != std::string::npos && c.name != "layer with blend mode 12")
                continue; // the blend formulas do not depend on the span
            const Pixels expected = test::run(cpu, c.build(cpu));
            const Pixels actual = test::run(*gpu, c.build(*gpu));
            EXPECT_EQ(compareTiles(expected, actual, c.tolerance), "") << c.name << ", span " << span;
        }
    }
}

TEST_F(VulkanDeviceTest, OutputIsOffsetAndCutToTheTarget) {
    VULKAN_DEVICE(gpu, 8)
    CPUDevice cpu;
    // A 20 × 20 pass written at (5, 3) of a 24 × 24 target: pixels past the target are dropped.
    const auto render = [](ComputeDevice& d) {
        const std::vector<GPUCmd> cmds = {test::solidFill(0, 0, {0.4f, 0.8f, 0.2f, 1}, CmdFlag::fullTile)};
        const std::vector<std::uint32_t> start = {0, 1, 2, 3, 4}, list = {0, 0, 0, 0};
        RasterBindings b;
        b.cmds = test::upload(d, std::span<const GPUCmd>(cmds));
        b.tileStart = test::upload(d, std::span<const std::uint32_t>(start));
        b.tileList = test::upload(d, std::span<const std::uint32_t>(list));
        b.constants = {{20, 20, 2, 2}, {0, 0, 0.5f, 0.5f}, {1, 1, 0, 0}, {5, 3}};
        b.out = d.makeImage({24, 24, false});
        const auto cb = d.makeCommandBuffer();
        cb->raster(b);
        cb->commit();
        cb->waitUntilCompleted();
        return readBack(d, b.out);
    };
    const Pixels expected = render(cpu);
    EXPECT_EQ(expected.at(5, 3), (RGBA8{102, 204, 51, 255}));
    EXPECT_EQ(compareTiles(expected, render(*gpu), 1), "");
}

// Copies, mip generation and blurs, each run on both devices and read back.
TEST_F(VulkanDeviceTest, CopiesMipsAndBlursMatchTheCPUDevice) {
    VULKAN_DEVICE(gpu, 8)
    CPUDevice cpu;
    struct Case {
        std::string name;
        std::function<std::shared_ptr<DeviceImage>(ComputeDevice&)> run;
        int level = 0;
        int tolerance = 0;
    };
    const auto submit = [](ComputeDevice& d, const std::function<void(CommandBuffer&)>& record) {
        const auto cb = d.makeCommandBuffer();
        record(*cb);
        cb->commit();
        cb->waitUntilCompleted();
        EXPECT_EQ(cb->status(), CommandStatus::completed);
    };
    const auto copy = [&](ImageRegion region, int toX, int toY, bool ontoItself) {
        return [=](ComputeDevice& d) {
            auto source = makeImage(d, 9, 7, pattern(9, 7, 1));
            auto destination = ontoItself ? source : makeImage(d, 12, 10, pattern(12, 10, 2));
            submit(d, [&](CommandBuffer& cb) { cb.copyImage(source, region, destination, toX, toY); });
            return destination;
        };
    };
    const auto bytes = [&](std::size_t offset, std::size_t bytesPerRow, ImageRegion region,
                           std::size_t size) {
        return [=](ComputeDevice& d) {
            std::vector<std::uint8_t> data(size);
            for (std::size_t i = 0; i < size; ++i)
                data[i] = std::uint8_t(i * 7 + 3);
            auto buffer = test::upload(d, std::span<const std::uint8_t>(data));
            auto image = d.makeImage({8, 8, true});
            auto back = d.makeBuffer(size);
            submit(d, [&](CommandBuffer& cb) {
                cb.copyBufferToImage(buffer, offset, bytesPerRow, image, 0, region);
                cb.copyBufferToImage(buffer, offset, bytesPerRow, image, 1, {1, 1, 2, 2});
                // Read the region back shifted by one row into another layout.
                cb.copyImageToBuffer(image, 0, region, back, offset + bytesPerRow, bytesPerRow);
            });
            // The returned image shows what came back through the buffer as well.
            auto shown = d.makeImage({8, 8, false});
            submit(d, [&](CommandBuffer& cb) { cb.copyBufferToImage(back, 0, 32, shown, 0, {0, 0, 8, 8}); });
            return shown;
        };
    };
    const auto blurred = [&](float sigma, int dx, int dy, ImageRegion region) {
        return [=](ComputeDevice& d) {
            auto source = makeImage(d, 20, 12, pattern(20, 12, 3));
            auto destination = d.makeImage({20, 12, false});
            BlurBindings b;
            b.constants.params = {sigma, float(dx), float(dy), 0};
            b.constants.region[0] = region.x;
            b.constants.region[1] = region.y;
            b.constants.region[2] = region.width;
            b.constants.region[3] = region.height;
            b.source = source;
            b.destination = destination;
            submit(d, [&](CommandBuffer& cb) { cb.blur(b); });
            return destination;
        };
    };
    const auto mips = [&](int w, int h) {
        return [=](ComputeDevice& d) { return makeImage(d, w, h, pattern(w, h, 4), true); };
    };
    const std::vector<Case> cases = {
        {"copy inside", copy({1, 2, 5, 4}, 6, 5, false)},
        {"copy reaching past the destination", copy({0, 0, 5, 5}, 8, 8, false)},
        {"copy from outside the source", copy({-1, 0, 3, 3}, 0, 0, false)},
        {"copy onto itself, overlapping", copy({0, 0, 6, 5}, 2, 1, true)},
        {"aligned buffer rows", bytes(0, 32, {1, 1, 6, 5}, 400)},
        {"unaligned buffer rows", bytes(3, 29, {0, 2, 7, 4}, 400)},
        {"buffer too short for the rows", bytes(0, 32, {0, 0, 8, 8}, 200)},
        {"mip chain of a power of two, level 1", mips(16, 16), 1, 1},
        {"mip chain of a power of two, last level", mips(16, 16), 4, 2},
        {"mip chain of a wide image", mips(32, 8), 2, 2},
        // Odd sides: each texel averages the parts of the texels above it that it covers.
        {"mip chain of odd sides, level 1", mips(13, 7), 1, 1},
        {"mip chain of odd sides, level 2", mips(13, 7), 2, 1},
        {"mip chain of odd sides, last level", mips(13, 7), 3, 1},
        {"horizontal blur", blurred(2.5f, 1, 0, {0, 0, 20, 12})},
        {"vertical blur of a region", blurred(1.2f, 0, 1, {3, 2, 11, 7})},
        {"tiny sigma copies", blurred(0.01f, 1, 0, {2, 2, 5, 5})},
        {"wide sigma", blurred(40, 1, 0, {0, 0, 20, 12})},
        {"region past the image", blurred(1, 1, 0, {15, 8, 10, 10})},
    };
    for (const Case& c : cases) {
        const Pixels expected = readBack(cpu, c.run(cpu), c.level);
        const Pixels actual = readBack(*gpu, c.run(*gpu), c.level);
        EXPECT_EQ(compareTiles(expected, actual, c.tolerance), "") << c.name;
    }
}

TEST_F(VulkanDeviceTest, ResourcesStartEmptyAndImpossibleSizesAreRefused) {
    VULKAN_DEVICE(gpu, 8)
    const auto buffer = gpu->makeBuffer(100);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->size(), 100u);
    EXPECT_EQ(std::count(buffer->contents().begin(), buffer->contents().end(), std::byte{0}), 100);
    EXPECT_GE(gpu->makeBuffer(0)->size(), 1u);
    EXPECT_GE(gpu->maxAnisotropy(), 1.0f);
    const std::vector<std::byte> bytes{std::byte{1}, std::byte{2}, std::byte{3}};
    const auto from = gpu->makeBufferFrom(bytes);
    ASSERT_TRUE(from);
    EXPECT_EQ(std::vector<std::byte>(from->contents().begin(), from->contents().end()), bytes);

    struct Case {
        std::string name;
        ImageDesc desc;
        bool made;
        int levels;
    };
    const std::vector<Case> cases = {
        {"plain", {5, 3, false}, true, 1},
        {"mipmapped", {5, 3, true}, true, 3},
        {"one pixel", {1, 1, true}, true, 1},
        {"zero width", {0, 3, false}, false, 0},
        {"negative height", {3, -1, false}, false, 0},
        {"beyond any device", {1 << 30, 1, false}, false, 0},
    };
    for (const Case& c : cases) {
        const auto image = gpu->makeImage(c.desc);
        EXPECT_EQ(image != nullptr, c.made) << c.name;
        if (!image)
            continue;
        EXPECT_EQ(image->levels(), c.levels) << c.name;
        for (int level = 0; level < image->levels(); ++level) {
            const Pixels p = readBack(*gpu, image, level);
            EXPECT_EQ(std::count(p.rgba.begin(), p.rgba.end(), 0), std::ptrdiff_t(p.rgba.size()))
                << c.name << " level " << level;
        }
    }
}

TEST_F(VulkanDeviceTest, CommandBuffersRunInOrderAndReportCompletion) {
    VULKAN_DEVICE(gpu, 8)
    const auto never = gpu->makeCommandBuffer();
    never->waitUntilCompleted();
    EXPECT_EQ(never->status(), CommandStatus::recording);
    EXPECT_EQ(never->gpuStartTime(), 0);

    // Two buffers committed back to back: the second reads what the first wrote last, and an image
    // read by the first may be overwritten by the second.
    const auto a = gpu->makeImage({4, 4, false});
    const auto b = gpu->makeImage({4, 4, false});
    std::vector<std::uint8_t> red, green;
    for (int i = 0; i < 16; ++i) {
        red.insert(red.end(), {255, 0, 0, 255});
        green.insert(green.end(), {0, 255, 0, 255});
    }
    const auto readback = gpu->makeBuffer(64);
    std::atomic<int> calls{0};
    std::atomic<bool> sawCompleted{false};
    const auto first = gpu->makeCommandBuffer();
    first->copyBufferToImage(test::upload(*gpu, std::span<const std::uint8_t>(red)), 0, 16, a, 0,
                             {0, 0, 4, 4});
    first->copyImage(a, {0, 0, 4, 4}, b, 0, 0);
    first->copyBufferToImage(test::upload(*gpu, std::span<const std::uint8_t>(green)), 0, 16, a, 0,
                             {0, 0, 4, 4});
    first->addCompletedHandler([&](const CommandBuffer& cb) {
        ++calls;
        sawCompleted = cb.status() == CommandStatus::completed;
    });
    const auto second = gpu->makeCommandBuffer();
    second->copyImageToBuffer(b, 0, {0, 0, 4, 4}, readback, 0, 16);
    second->copyImage(a, {0, 0, 4, 4}, b, 0, 0);
    const double committed = monotonicSeconds();
    first->commit();
    first->commit(); // a second commit does nothing
    second->commit();
    second->waitUntilCompleted();
    first->waitUntilCompleted();
    EXPECT_EQ(first->status(), CommandStatus::completed);
    EXPECT_EQ(second->status(), CommandStatus::completed);
    EXPECT_FALSE(second->error());
    EXPECT_TRUE(sawCompleted);
    EXPECT_EQ(calls, 1);
    EXPECT_GT(first->gpuStartTime(), 0);
    EXPECT_GE(first->gpuEndTime(), first->gpuStartTime());
    // The device's times lie between the commit and the host seeing the work done.
    EXPECT_GE(first->gpuStartTime(), committed);
    EXPECT_LE(second->gpuEndTime(), monotonicSeconds());
    EXPECT_EQ(std::to_integer<int>(readback->contents()[0]), 255);
    EXPECT_EQ(std::to_integer<int>(readback->contents()[1]), 0);
    EXPECT_EQ(readBack(*gpu, b).at(3, 3), (RGBA8{0, 255, 0, 255}));
    second->addCompletedHandler([&](const CommandBuffer&) { ++calls; }); // finished: called at once
    EXPECT_EQ(calls, 2);
}

TEST_F(VulkanDeviceTest, CommandBuffersKeepTheirResourcesAlive) {
    VULKAN_DEVICE(gpu, 8)
    // Resources dropped right after recording stay alive until the work is done.
    const auto out = gpu->makeBuffer(16 * 16 * 4);
    const auto cb = gpu->makeCommandBuffer();
    {
        RasterBindings r;
        const std::vector<GPUCmd> cmds = {test::solidFill(0, 0, {1, 1, 1, 1}, CmdFlag::fullTile)};
        const std::vector<std::uint32_t> start = {0, 1}, list = {0};
        r.cmds = test::upload(*gpu, std::span<const GPUCmd>(cmds));
        r.tileStart = test::upload(*gpu, std::span<const std::uint32_t>(start));
        r.tileList = test::upload(*gpu, std::span<const std::uint32_t>(list));
        r.constants = {{16, 16, 1, 1}, {}, {1, 1, 0, 0}, {0, 0}};
        r.out = gpu->makeImage({16, 16, false});
        cb->raster(r);
        cb->copyImageToBuffer(r.out, 0, {0, 0, 16, 16}, out, 0, 64);
    }
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_EQ(std::to_integer<int>(out->contents()[4 * 17 + 3]), 255);
}

TEST_F(VulkanDeviceTest, UnboundAndForeignResourcesReadAsEmpty) {
    VULKAN_DEVICE(gpu, 8)
    CPUDevice cpu;
    // Only the tile lists and the target are bound: commands read as zero records (fills of nothing),
    // and a CPU image given to the Vulkan device counts as unbound.
    const auto render = [&](ComputeDevice& d, std::shared_ptr<DeviceImage> foreign) {
        const std::vector<std::uint32_t> start = {0, 2}, list = {0, 1};
        RasterBindings b;
        b.tileStart = test::upload(d, std::span<const std::uint32_t>(start));
        b.tileList = test::upload(d, std::span<const std::uint32_t>(list));
        b.constants = {{16, 16, 1, 1}, {0.25f, 0, 0, 0.5f}, {1, 1, 0, 0}, {0, 0}};
        b.out = d.makeImage({16, 16, false});
        b.images[0] = std::move(foreign);
        const auto cb = d.makeCommandBuffer();
        cb->raster(b);
        cb->commit();
        cb->waitUntilCompleted();
        return readBack(d, b.out);
    };
    const Pixels expected = render(cpu, nullptr);
    EXPECT_EQ(expected.at(0, 0), (RGBA8{64, 0, 0, 128}));
    EXPECT_EQ(compareTiles(expected, render(*gpu, cpu.makeImage({2, 2, false})), 0), "");
}

// The loader is opened at run time: a machine whose loader finds no driver gets no device, with the
// reason, and nothing counts as broken. Run in a child process, whose loader sees no driver files.
TEST(VulkanDeviceWithoutDriverTest, NoDriverMeansNoDeviceWithAReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("VK_ICD_FILENAMES", "/nonexistent/driver.json", 1);
            setenv("VK_DRIVER_FILES", "/nonexistent/driver.json", 1);
            auto result = VulkanDevice::create({{8}, false});
            const auto* why = std::get_if<VulkanDevice::Unavailable>(&result);
            std::fprintf(stderr, "%s\n", why ? why->reason.c_str() : "a device was made");
            std::_Exit(why && why->noDevice ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "No Vulkan (driver|device) was found");
}

// The device list the renderer's default is chosen from: empty without a driver, and naming a device
// whenever one can be made.
TEST(VulkanDeviceWithoutDriverTest, DeviceTypesAreEmptyWithoutADriverAndListTheDeviceOtherwise) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("VK_ICD_FILENAMES", "/nonexistent/driver.json", 1);
            setenv("VK_DRIVER_FILES", "/nonexistent/driver.json", 1);
            std::_Exit(VulkanDevice::deviceTypes().empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const bool made = std::holds_alternative<std::unique_ptr<VulkanDevice>>(VulkanDevice::create({{8}, false}));
    EXPECT_EQ(!VulkanDevice::deviceTypes().empty(), made);
}

} // namespace vulkandevicetest
} // namespace pelto::GPU
