#include "gpu/CPUDevice.h"

#include "GPUTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace cpudevicetest {

using test::makeImage;
using test::readBack;
using test::RGBA8;

std::vector<std::uint8_t> solid(int w, int h, RGBA8 v) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 4; ++c)
            out.push_back(std::uint8_t(v[std::size_t(c)]));
    return out;
}

TEST(CPUDeviceTest, BuffersAndImagesStartEmptyAndRefuseImpossibleSizes) {
    CPUDevice device;
    const auto buffer = device.makeBuffer(64);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->size(), 64u);
    for (std::byte b : buffer->contents())
        EXPECT_EQ(b, std::byte{0});
    EXPECT_GE(device.makeBuffer(0)->size(), 1u);
    EXPECT_EQ(device.makeBuffer(CPUDevice::maxBufferBytes + 1), nullptr);

    // Buffers made from bytes hold exactly those bytes; none gives one zero byte.
    for (const std::vector<std::byte>& bytes :
         {std::vector<std::byte>{}, std::vector<std::byte>{std::byte{7}, std::byte{0}, std::byte{255}},
          std::vector<std::byte>(1000, std::byte{0x5a})}) {
        const auto from = device.makeBufferFrom(bytes);
        ASSERT_TRUE(from) << bytes.size();
        const std::span<std::byte> held = from->contents();
        EXPECT_EQ(std::vector<std::byte>(held.begin(), held.end()),
                  bytes.empty() ? std::vector<std::byte>{std::byte{0}} : bytes);
    }

    struct Case {
        std::string name;
        ImageDesc desc;
        bool made;
        int levels;
    };
    const std::vector<Case> cases = {
        {"plain", {5, 3, false}, true, 1},
        {"mipmapped", {5, 3, true}, true, 3},
        {"square mipmapped", {64, 64, true}, true, 7},
        {"one pixel", {1, 1, true}, true, 1},
        {"zero width", {0, 3, false}, false, 0},
        {"negative height", {3, -1, false}, false, 0},
        {"too wide", {CPUDevice::maxImageSide + 1, 1, false}, false, 0},
    };
    for (const Case& c : cases) {
        const auto image = device.makeImage(c.desc);
        EXPECT_EQ(image != nullptr, c.made) << c.name;
        if (image) {
            EXPECT_EQ(image->levels(), c.levels) << c.name;
            EXPECT_EQ(readBack(device, image).rgba,
                      std::vector<std::uint8_t>(std::size_t(c.desc.width * c.desc.height * 4), 0))
                << c.name;
        }
    }
}

TEST(CPUDeviceTest, CopiesMoveRegionsAndSkipWhatDoesNotFit) {
    CPUDevice device;
    std::vector<std::uint8_t> pattern;
    for (int i = 0; i < 4 * 4; ++i)
        pattern.insert(pattern.end(), {std::uint8_t(i), std::uint8_t(i * 2), 0, 255});
    const auto source = makeImage(device, 4, 4, pattern);
    struct Case {
        std::string name;
        ImageRegion region;
        int toX, toY;
        bool copied;
    };
    const std::vector<Case> cases = {
        {"inside", {1, 1, 2, 2}, 3, 0, true},
        {"source origin outside", {-1, 0, 2, 2}, 0, 0, false},
        {"reaches past the source", {3, 3, 2, 2}, 0, 0, false},
        {"reaches past the destination", {0, 0, 2, 2}, 5, 5, false},
        {"empty", {0, 0, 0, 2}, 0, 0, false},
    };
    for (const Case& c : cases) {
        const auto destination = device.makeImage({6, 6, false});
        const auto cb = device.makeCommandBuffer();
        cb->copyImage(source, c.region, destination, c.toX, c.toY);
        cb->commit();
        cb->waitUntilCompleted();
        EXPECT_EQ(cb->status(), CommandStatus::completed) << c.name;
        const test::Pixels out = readBack(device, destination);
        if (!c.copied) {
            EXPECT_EQ(out.rgba, std::vector<std::uint8_t>(6 * 6 * 4, 0)) << c.name;
            continue;
        }
        for (int y = 0; y < c.region.height; ++y)
            for (int x = 0; x < c.region.width; ++x) {
                const int i = (c.region.y + y) * 4 + c.region.x + x;
                EXPECT_EQ(out.at(c.toX + x, c.toY + y), (RGBA8{i, i * 2, 0, 255})) << c.name;
            }
        EXPECT_EQ(out.at(0, 0)[3], 0) << c.name;
    }

    // Buffer copies check the bytes as well as the region.
    const auto image = device.makeImage({2, 2, false});
    const auto bytes = device.makeBuffer(8);
    const auto cb = device.makeCommandBuffer();
    cb->copyBufferToImage(bytes, 0, 8, image, 0, {0, 0, 2, 2}); // needs 16 bytes
    cb->copyBufferToImage(bytes, 0, 8, image, 1, {0, 0, 1, 1}); // no such level
    cb->copyImageToBuffer(image, 0, {0, 0, 2, 2}, bytes, 4, 8);
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_EQ(cb->status(), CommandStatus::completed);
}

TEST(CPUDeviceTest, MipLevelsAverageTheLevelAbove) {
    CPUDevice device;
    const std::vector<std::uint8_t> twoByTwo = {255, 0, 0,   255, 0,   255, 0,   255,
                                                0,   0, 255, 255, 255, 255, 255, 255};
    const auto image = makeImage(device, 2, 2, twoByTwo, true);
    EXPECT_EQ(readBack(device, image, 1).at(0, 0), (RGBA8{128, 128, 128, 255}));

    // An odd size: 3 × 3 goes to 1 × 1, the average of all nine.
    std::vector<std::uint8_t> nine;
    for (int i = 0; i < 9; ++i)
        nine.insert(nine.end(), {std::uint8_t(i * 20), 0, 0, 255});
    const auto odd = makeImage(device, 3, 3, nine, true);
    ASSERT_EQ(odd->levels(), 2);
    EXPECT_EQ(readBack(device, odd, 1).at(0, 0), (RGBA8{80, 0, 0, 255}));
}

TEST(CPUDeviceTest, CommandsAndBuffersRunInOrder) {
    CPUDevice device;
    const auto a = device.makeImage({4, 4, false});
    const auto b = device.makeImage({4, 4, false});
    const auto red = test::upload(device, std::span<const std::uint8_t>(solid(4, 4, {255, 0, 0, 255})));
    const auto green = test::upload(device, std::span<const std::uint8_t>(solid(4, 4, {0, 255, 0, 255})));
    const auto readback = device.makeBuffer(64);

    const auto first = device.makeCommandBuffer();
    first->copyBufferToImage(red, 0, 16, a, 0, {0, 0, 4, 4});
    first->copyImage(a, {0, 0, 4, 4}, b, 0, 0);
    first->copyBufferToImage(green, 0, 16, a, 0, {0, 0, 4, 4});
    const auto second = device.makeCommandBuffer();
    second->copyImageToBuffer(b, 0, {0, 0, 4, 4}, readback, 0, 16);
    first->commit();
    second->commit();
    second->waitUntilCompleted();
    EXPECT_EQ(first->status(), CommandStatus::completed);
    EXPECT_EQ(std::to_integer<int>(readback->contents()[0]), 255);
    EXPECT_EQ(std::to_integer<int>(readback->contents()[1]), 0);
    EXPECT_EQ(readBack(device, a).at(2, 2), (RGBA8{0, 255, 0, 255}));
}

TEST(CPUDeviceTest, CompletionReportsStatusTimesAndInjectedFailures) {
    CPUDevice device;
    const auto never = device.makeCommandBuffer();
    never->waitUntilCompleted(); // never committed: returns at once
    EXPECT_EQ(never->status(), CommandStatus::recording);

    std::atomic<int> calls{0};
    std::atomic<bool> sawCompleted{false};
    const auto ok = device.makeCommandBuffer();
    ok->generateMipmaps(device.makeImage({8, 8, true}));
    ok->addCompletedHandler([&](const CommandBuffer& cb) {
        ++calls;
        sawCompleted = cb.status() == CommandStatus::completed;
    });
    ok->commit();
    ok->commit(); // a second commit does nothing
    ok->waitUntilCompleted();
    EXPECT_EQ(ok->status(), CommandStatus::completed);
    EXPECT_FALSE(ok->error());
    EXPECT_GT(ok->gpuStartTime(), 0);
    EXPECT_GE(ok->gpuEndTime(), ok->gpuStartTime());

    device.failNextCommandBuffer("Injected device failure.");
    const auto image = device.makeImage({2, 2, false});
    const auto bytes = test::upload(device, std::span<const std::uint8_t>(solid(2, 2, {9, 9, 9, 9})));
    const auto failing = device.makeCommandBuffer();
    failing->copyBufferToImage(bytes, 0, 8, image, 0, {0, 0, 2, 2});
    failing->addCompletedHandler([&](const CommandBuffer& cb) {
        ++calls;
        EXPECT_EQ(cb.status(), CommandStatus::failed);
    });
    failing->commit();
    failing->waitUntilCompleted();
    EXPECT_EQ(failing->status(), CommandStatus::failed);
    EXPECT_EQ(failing->error(), "Injected device failure.");
    EXPECT_EQ(readBack(device, image).at(0, 0), (RGBA8{0, 0, 0, 0})); // its commands did not run

    // Only the next one failed; a handler added after completion is called at once.
    const auto later = device.makeCommandBuffer();
    later->commit();
    later->waitUntilCompleted();
    EXPECT_EQ(later->status(), CommandStatus::completed);
    later->addCompletedHandler([&](const CommandBuffer&) { ++calls; });
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(sawCompleted);
}

TEST(CPUDeviceTest, CommandBuffersKeepTheirResourcesAlive) {
    CPUDevice device;
    std::shared_ptr<DeviceBuffer> readback = device.makeBuffer(16 * 16 * 4);
    const auto cb = device.makeCommandBuffer();
    {
        RasterBindings b; // built and dropped before the buffer runs
        const std::vector<GPUCmd> cmds = {test::solidFill(0, 0, {1, 1, 1, 1}, CmdFlag::fullTile)};
        const std::vector<std::uint32_t> start = {0, 1}, list = {0};
        b.cmds = test::upload(device, std::span<const GPUCmd>(cmds));
        b.tileStart = test::upload(device, std::span<const std::uint32_t>(start));
        b.tileList = test::upload(device, std::span<const std::uint32_t>(list));
        b.constants = {{16, 16, 1, 1}, {}, {1, 1, 0, 0}, {0, 0}};
        b.out = device.makeImage({16, 16, false});
        cb->raster(b);
        cb->copyImageToBuffer(b.out, 0, {0, 0, 16, 16}, readback, 0, 64);
    }
    cb->commit();
    cb->waitUntilCompleted();
    EXPECT_EQ(std::to_integer<int>(readback->contents()[4 * 17 + 3]), 255);
}

// A raster whose copies are written straight from its tiles leaves every destination as the raster
// followed by the same copies would; copies it cannot fold (reading pixels the tiles do not write,
// sharing a destination) still run as copies.
TEST(CPUDeviceTest, RasterCopiesEqualARasterFollowedByCopies) {
    CPUDevice device;
    const auto pattern = [](int w, int h, int seed) {
        std::vector<std::uint8_t> out;
        for (int i = 0; i < w * h; ++i)
            out.insert(out.end(), {std::uint8_t(i * 7 + seed), std::uint8_t(i * 3), std::uint8_t(seed), 200});
        return out;
    };
    const std::vector<Edge> edges = test::polygon({{1.5, 2.25}, {37.5, 9.75}, {12.25, 33.5}});
    const std::vector<GPUCmd> cmds = {test::solidFill(0, std::uint32_t(edges.size()), {0.2, 0.6, 0.9, 0.8}),
                                      test::solidFill(0, 0, {1, 0, 0, 0.25}, CmdFlag::fullTile)};
    struct Copy {
        ImageRegion region;
        int destination; // index into the destinations
        int toX, toY;
    };
    struct Case {
        std::string name;
        int drawnWidth, drawnHeight; // of the 40 × 36 target
        std::vector<Copy> copies;
        bool folded;
    };
    const std::vector<Case> cases = {
        {"quarters at odd places",
         40,
         36,
         {{{0, 0, 20, 18}, 0, 0, 0},
          {{20, 0, 20, 18}, 1, 3, 1},
          {{0, 18, 20, 18}, 2, 0, 0},
          {{20, 18, 20, 18}, 3, 4, 2}},
         true},
        {"one copy inside a tile", 40, 36, {{{17, 19, 5, 3}, 0, 2, 2}}, true},
        {"a copy that does not fit is skipped",
         40,
         36,
         {{{0, 0, 20, 18}, 0, 0, 0}, {{30, 30, 20, 18}, 1, 0, 0}, {{5, 5, 10, 10}, 2, 20, 20}},
         true},
        {"reaching past the drawn area",
         30,
         36,
         {{{10, 0, 24, 18}, 0, 0, 0}, {{0, 0, 8, 8}, 1, 0, 0}},
         false},
        {"two into one image, the later wins",
         40,
         36,
         {{{0, 0, 20, 18}, 0, 0, 0}, {{8, 8, 20, 18}, 0, 2, 2}},
         false},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint8_t>> seen[2];
        std::vector<std::uint8_t> target[2];
        for (int folded = 0; folded < 2; ++folded) {
            RasterBindings b;
            const std::vector<std::uint32_t> start = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18},
                                             list = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
            b.segs = test::upload(device, std::span<const Edge>(edges));
            b.cmds = test::upload(device, std::span<const GPUCmd>(cmds));
            b.tileStart = test::upload(device, std::span<const std::uint32_t>(start));
            b.tileList = test::upload(device, std::span<const std::uint32_t>(list));
            b.constants = {{std::uint32_t(c.drawnWidth), std::uint32_t(c.drawnHeight), 3, 3},
                           {0.1f, 0.1f, 0.1f, 0.5f},
                           {1, 1, 0, 0},
                           {0, 0}};
            b.out = makeImage(device, 40, 36, pattern(40, 36, 1));
            std::vector<std::shared_ptr<DeviceImage>> into;
            for (int i = 0; i < 4; ++i)
                into.push_back(makeImage(device, 24, 24, pattern(24, 24, 10 + i)));
            const auto cb = device.makeCommandBuffer();
            if (folded) {
                for (const Copy& k : c.copies)
                    b.copies.push_back({k.region, into[std::size_t(k.destination)], k.toX, k.toY});
                cb->raster(b);
            } else {
                cb->raster(b);
                for (const Copy& k : c.copies)
                    cb->copyImage(b.out, k.region, into[std::size_t(k.destination)], k.toX, k.toY);
            }
            cb->commit();
            cb->waitUntilCompleted();
            ASSERT_EQ(cb->status(), CommandStatus::completed) << c.name;
            for (const auto& image : into)
                seen[folded].push_back(readBack(device, image).rgba);
            target[folded] = readBack(device, b.out).rgba;
        }
        EXPECT_EQ(seen[1], seen[0]) << c.name;
        // Folded copies leave the scratch target undrawn; the others draw it first.
        EXPECT_EQ(target[1] == pattern(40, 36, 1), c.folded) << c.name;
    }
}

std::vector<int> blurAlpha(CPUDevice& device, const std::vector<std::uint8_t>& alpha, int w, int h,
                           float sigma, int dx, int dy, ImageRegion region) {
    std::vector<std::uint8_t> rgba;
    for (std::uint8_t a : alpha)
        rgba.insert(rgba.end(), {a, a, a, a});
    const auto source = makeImage(device, w, h, rgba);
    const auto destination = device.makeImage({w, h, false});
    BlurBindings b;
    b.constants.params = {sigma, float(dx), float(dy), 0};
    b.constants.region[0] = region.x;
    b.constants.region[1] = region.y;
    b.constants.region[2] = region.width;
    b.constants.region[3] = region.height;
    b.source = source;
    b.destination = destination;
    const auto cb = device.makeCommandBuffer();
    cb->blur(b);
    cb->commit();
    cb->waitUntilCompleted();
    const test::Pixels out = readBack(device, destination);
    std::vector<int> result;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.push_back(out.at(x, y)[3]);
    return result;
}

TEST(CPUDeviceTest, BlurSpreadsSymmetricallyAndLosesWeightAtTheRegionEdge) {
    CPUDevice device;
    std::vector<std::uint8_t> line(33, 0);
    line[16] = 255;
    const std::vector<int> centred = blurAlpha(device, line, 33, 1, 2, 1, 0, {0, 0, 33, 1});
    for (int d = 1; d < 16; ++d)
        EXPECT_EQ(centred[std::size_t(16 - d)], centred[std::size_t(16 + d)]) << d;
    EXPECT_NEAR(std::accumulate(centred.begin(), centred.end(), 0), 255, 7);
    EXPECT_EQ(centred[16 - 7], 0); // beyond ceil(3 sigma)
    EXPECT_GT(centred[16 - 6], 0);

    std::vector<std::uint8_t> edge(33, 0);
    edge[0] = 255;
    const std::vector<int> cut = blurAlpha(device, edge, 33, 1, 2, 1, 0, {0, 0, 33, 1});
    const int kept = std::accumulate(cut.begin(), cut.end(), 0);
    EXPECT_GT(kept, 255 * 0.45);
    EXPECT_LT(kept, 255 * 0.65);

    // Vertical passes walk columns; a tiny sigma copies; texels outside the region stay untouched.
    std::vector<std::uint8_t> column(5 * 9, 0);
    column[4 * 5 + 2] = 255;
    const std::vector<int> vertical = blurAlpha(device, column, 5, 9, 1, 0, 1, {0, 0, 5, 9});
    EXPECT_EQ(vertical[3 * 5 + 2], vertical[5 * 5 + 2]);
    EXPECT_GT(vertical[3 * 5 + 2], 0);
    EXPECT_EQ(vertical[4 * 5 + 1], 0);
    const std::vector<int> copied = blurAlpha(device, column, 5, 9, 0.04f, 0, 1, {0, 0, 5, 9});
    EXPECT_EQ(copied[4 * 5 + 2], 255);
    EXPECT_EQ(copied[3 * 5 + 2], 0);
    const std::vector<int> outside = blurAlpha(device, column, 5, 9, 1, 0, 1, {0, 0, 2, 9});
    EXPECT_EQ(outside[4 * 5 + 2], 0); // column 2 is outside the region: never written
}

} // namespace cpudevicetest
} // namespace pelto::GPU
