// Frames drawn end to end: geometry cache, command preparation and the CPU device's raster kernel.

#include "gpu/CPUDevice.h"

#include "GPUTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace pelto::GPU {
namespace gpurendertest {

using test::renderScene;
using test::RGBA8;

const Float4 white{1, 1, 1, 1};
const Color red{1, 0, 0, 1};
const Color blue{0, 0, 1, 1};

int byte(double v) {
    return int(std::floor(v * 255 + 0.5));
}

Frame frame(std::vector<Item> items, std::uint64_t id = 0) {
    return {Rect::infinite(), std::move(items), id, 1};
}

Path star(Point c, double r) {
    Path p;
    for (int i = 0; i < 5; ++i) {
        const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        const Point q{c.x + r * std::cos(a), c.y + r * std::sin(a)};
        i == 0 ? p.move(q) : p.line(q);
    }
    p.close();
    return p;
}

TEST(GPURenderTest, ShapesDrawThroughTheWholePipeline) {
    CPUDevice device;
    Path evenOdd = star({60, 20}, 18);
    evenOdd.evenOdd = true;
    Path ring = Path::rect({{84, 4}, {32, 32}});
    ring.append(Path::rect({{92, 12}, {16, 16}}));
    ring.evenOdd = true;
    const std::vector<Frame> frames = {
        frame({Item::fill(star({20, 20}, 18), Paint::solid(red), {}),
               Item::fill(evenOdd, Paint::solid(red), {}), Item::fill(ring, Paint::solid(blue), {})}),
        frame({Item::pushClip(Path::ellipse({{0, 40}, {40, 40}}), {}, false),
               Item::fill(Path::rect({{0, 40}, {40, 40}}), Paint::linear({0, 0}, {40, 0}, red, blue), {}),
               Item::popClip(),
               Item::stroke(Path::rect({{50, 50}, {20, 20}}), {4}, Paint::solid({0, 0, 0, 1}), {})}),
    };
    const test::SceneRender r = renderScene(device, frames, {}, 120, 90, white);
    ASSERT_TRUE(r.prepared.complete);
    struct Probe {
        std::string name;
        int x, y;
        RGBA8 expected;
    };
    const std::vector<Probe> probes = {
        {"non-zero star centre", 20, 21, {255, 0, 0, 255}},
        {"even-odd star centre", 60, 21, {255, 255, 255, 255}},
        {"even-odd star point", 60, 5, {255, 0, 0, 255}},
        {"ring", 86, 20, {0, 0, 255, 255}},
        {"ring hole", 100, 20, {255, 255, 255, 255}},
        // The gradient runs over x 0…40: t at a pixel centre is (x + 0.5) / 40.
        {"gradient start inside the clip", 1, 60, {byte(1 - 1.5 / 40), 0, byte(1.5 / 40), 255}},
        {"gradient middle", 20, 60, {byte(1 - 20.5 / 40), 0, byte(20.5 / 40), 255}},
        {"clipped corner", 2, 42, {255, 255, 255, 255}},
        {"stroke", 50, 60, {0, 0, 0, 255}},
        {"inside the stroke", 60, 60, {255, 255, 255, 255}},
    };
    for (const Probe& p : probes) {
        const RGBA8 got = r.pixels.at(p.x, p.y);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[std::size_t(c)], p.expected[std::size_t(c)], 1)
                << p.name << ": " << test::describe(got);
    }
}

TEST(GPURenderTest, ZoomedViewsFlattenAtTheirLevel) {
    CPUDevice device;
    const std::vector<Frame> frames = {
        frame({Item::fill(Path::ellipse({{0, 0}, {20, 20}}), Paint::solid(red), {})})};
    const test::SceneRender r = renderScene(device, frames, {4, 0, 0, 4, 10, 10}, 100, 100, {0, 0, 0, 0});
    // The circle is 40 pixels in radius around (50, 50).
    const auto alphaAt = [&](double angle, double radius) {
        const int x = int(std::floor(50 + radius * std::cos(angle))),
                  y = int(std::floor(50 + radius * std::sin(angle)));
        return r.pixels.at(x, y)[3];
    };
    for (int i = 0; i < 16; ++i) {
        const double a = i * std::numbers::pi / 8;
        EXPECT_EQ(alphaAt(a, 38), 255) << i;
        EXPECT_EQ(alphaAt(a, 42), 0) << i;
    }
}

TEST(GPURenderTest, ImagesAreBoundByIndex) {
    CPUDevice device;
    std::array<std::shared_ptr<DeviceImage>, maxImages> images{};
    // Opaque green; 4 × 4, so that the probed pixel samples texels inside the image only.
    std::vector<std::uint8_t> green;
    for (int i = 0; i < 16; ++i)
        green.insert(green.end(), {0, 255, 0, 255});
    images[3] = test::makeImage(device, 4, 4, green);
    const std::vector<Frame> frames = {frame({Item::fill(
        Path::rect({{0, 0}, {16, 16}}), Paint::image(3, {16, 0, 0, 16, 0, 0}, false, 0.5f), {})})};
    const test::SceneRender r = renderScene(device, frames, {}, 16, 16, {0, 0, 0, 0}, {}, images);
    EXPECT_EQ(r.pixels.at(8, 8), (RGBA8{0, 128, 0, 128}));
}

// A scene of every kind of item that binning treats differently, placed at random.
std::vector<Frame> randomScene(std::mt19937& rng) {
    std::uniform_real_distribution<double> pos(-10, 110), size(4, 60), unit(0, 1);
    const auto rect = [&] { return Rect{{pos(rng), pos(rng)}, {size(rng), size(rng)}}; };
    const auto color = [&](float alpha) {
        return Color{float(unit(rng)), float(unit(rng)), float(unit(rng)), alpha};
    };
    const auto shape = [&]() -> Path {
        switch (int(unit(rng) * 5)) {
        case 0:
            return Path::rect(rect());
        case 1:
            return Path::roundedRect(rect(), 6);
        case 2:
            return Path::ellipse(rect());
        case 3: {
            Path p = star({pos(rng), pos(rng)}, size(rng));
            p.evenOdd = unit(rng) < 0.5;
            return p;
        }
        default: {
            Path p; // many edges: banded
            const Point c{pos(rng), pos(rng)};
            for (int i = 0; i < 40; ++i) {
                const double a = 2 * std::numbers::pi * i / 40, r = (i % 2 ? 0.6 : 1) * size(rng);
                const Point q{c.x + r * std::cos(a), c.y + r * std::sin(a)};
                i == 0 ? p.move(q) : p.line(q);
            }
            p.close();
            return p;
        }
        }
    };
    const auto fill = [&] {
        const double pick = unit(rng);
        Paint paint = pick < 0.5
                          ? Paint::solid(color(pick < 0.3 ? 1 : 0.7f))
                          : Paint::linear({pos(rng), pos(rng)}, {pos(rng), pos(rng)}, color(1), color(0.5f));
        return Item::fill(shape(), paint, {});
    };
    std::vector<Frame> frames;
    for (int f = 0; f < 4; ++f) {
        std::vector<Item> items;
        items.push_back(
            Item::fill(Path::rect({{0, 0}, {120, 120}}), Paint::solid(color(1)), {})); // opaque cut
        for (int i = 0; i < 6; ++i) {
            const double pick = unit(rng);
            if (pick < 0.2) {
                items.push_back(
                    Item::pushClip(unit(rng) < 0.5 ? Path::rect(rect()) : shape(), {}, unit(rng) < 0.3));
                items.push_back(fill());
                items.push_back(Item::fill(Path::rect({{-20, -20}, {200, 200}}), Paint::solid(color(1)), {}));
                items.push_back(Item::popClip());
            } else if (pick < 0.35) {
                const BlendMode mode = allBlendModes()[std::size_t(unit(rng) * 18)];
                items.push_back(Item::pushLayer(float(0.3 + 0.7 * unit(rng)), mode, rect()));
                items.push_back(fill());
                items.push_back(Item::fill(Path::rect({{0, 0}, {120, 120}}), Paint::solid(color(1)), {}));
                items.push_back(Item::popLayer());
            } else if (pick < 0.45) {
                items.push_back(
                    Item::pushMask(unit(rng) < 0.5 ? MaskKind::alpha : MaskKind::luminance, rect()));
                items.push_back(fill());
                items.push_back(Item::endMask());
                items.push_back(fill());
                items.push_back(Item::popClip());
            } else if (pick < 0.55) {
                items.push_back(
                    Item::stroke(shape(), {1 + 6 * unit(rng), LineJoin::round}, Paint::solid(color(1)), {}));
            } else if (pick < 0.6) {
                items.push_back(Item::shadow(rect(), 5, 1 + 4 * unit(rng), color(0.8f)));
            } else {
                items.push_back(fill());
            }
        }
        frames.push_back(frame(std::move(items), std::uint64_t(f + 1)));
    }
    return frames;
}

TEST(GPURenderTest, BandingElisionAndInteriorSplitDoNotChangePixels) {
    std::mt19937 rng(20240611);
    CPUDevice device;
    for (int scene = 0; scene < 6; ++scene) {
        const std::vector<Frame> frames = randomScene(rng);
        const AffineTransform view{1.5, 0, 0, 1.5, -7.25, 3.5};
        PrepareTuning plain;
        plain.banding = false;
        plain.elision = false;
        plain.interiorSplit = false;
        const test::SceneRender reference =
            renderScene(device, frames, view, 150, 130, {0.9f, 0.9f, 0.9f, 1}, plain);
        ASSERT_TRUE(reference.prepared.overflowTiles.empty());
        for (int bits = 1; bits < 8; ++bits) {
            PrepareTuning tuning;
            tuning.banding = bits & 1;
            tuning.elision = bits & 2;
            tuning.interiorSplit = bits & 4;
            tuning.bandMinEdges = bits == 1 ? 0 : 6;
            tuning.processors = std::size_t(1 + bits % 3);
            const test::SceneRender r =
                renderScene(device, frames, view, 150, 130, {0.9f, 0.9f, 0.9f, 1}, tuning);
            // Full-tile coverage is exactly 1 where the summed edge areas may miss it by a rounding.
            EXPECT_LE(r.pixels.maxDifference(reference.pixels), tuning.interiorSplit ? 1 : 0)
                << "scene " << scene << ", banding " << tuning.banding << ", elision " << tuning.elision
                << ", interior split " << tuning.interiorSplit;
            if (tuning.banding) {
                EXPECT_FALSE(r.prepared.bands.empty()) << "scene " << scene;
            }
        }
    }
}

} // namespace gpurendertest
} // namespace pelto::GPU
