#include "render/effects/LiquidGlass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace pelto {
namespace liquidglasstest {

using LiquidGlass::Params;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// An opaque argb32 bitmap whose pixel (x, y) has the colour `color(x, y)` (bytes).
std::shared_ptr<Bitmap> picture(int w, int h, const std::function<Rgb(int, int)>& color,
                                PixelFormat format = PixelFormat::argb32) {
    auto b = Bitmap::create(w, h, format);
    if (format == PixelFormat::argb32)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb c = color(x, y);
                b->row32(y)[x] = packARGB(255, std::uint32_t(c.r), std::uint32_t(c.g), std::uint32_t(c.b));
            }
    return b;
}

std::shared_ptr<Bitmap> uniform(int w, int h, Rgb c) {
    return picture(w, h, [c](int, int) { return c; });
}

// A mask of `w` × `h` bytes: `inside` within the rectangle [x0, x1) × [y0, y1), 0 elsewhere.
std::vector<std::uint8_t> boxMask(int w, int h, int x0, int y0, int x1, int y1, std::uint8_t inside = 255) {
    std::vector<std::uint8_t> m(static_cast<std::size_t>(w * h), 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            m[static_cast<std::size_t>(y * w + x)] = inside;
    return m;
}

// Glass that only frosts and saturates: no light, no bending, no tint.
Params plain(GlassStyle style = GlassStyle::regular, double depth = 1) {
    Params p;
    p.depth = depth;
    p.style = style;
    p.tint = {0, 0, 0, 0};
    return p;
}

struct Out {
    int a, r, g, b;
};
Out at(const BitmapPtr& image, int x, int y) {
    const std::uint32_t p = image->pixel(x, y);
    return {int(p >> 24), int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
}

TEST(LiquidGlass, RefusesInputsThatDoNotFit) {
    const auto good = uniform(10, 10, {1, 2, 3});
    const auto mask = boxMask(10, 10, 0, 0, 10, 10);
    struct Case {
        const char* name;
        std::shared_ptr<Bitmap> backdrop, frosted;
        std::vector<std::uint8_t> mask;
        int width, height;
    };
    const Case cases[] = {
        {"narrower than 3", uniform(2, 10, {}), uniform(2, 10, {}), boxMask(2, 10, 0, 0, 2, 10), 2, 10},
        {"lower than 3", uniform(10, 2, {}), uniform(10, 2, {}), boxMask(10, 2, 0, 0, 10, 2), 10, 2},
        {"mask one byte short", good, good, std::vector<std::uint8_t>(99, 255), 10, 10},
        {"backdrop of another size", uniform(11, 10, {}), good, mask, 10, 10},
        {"frosted of another size", good, uniform(10, 9, {}), mask, 10, 10},
        {"backdrop without colour", picture(10, 10, {}, PixelFormat::a8), good, mask, 10, 10},
        {"wider than 16384", uniform(16385, 3, {}), uniform(16385, 3, {}), boxMask(16385, 3, 0, 0, 1, 1),
         16385, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiquidGlass::render(*c.backdrop, *c.frosted, c.mask, c.width, c.height, plain()), nullptr)
            << c.name;
    EXPECT_NE(LiquidGlass::render(*good, *good, mask, 10, 10, plain()), nullptr) << "the inputs that fit";
}

TEST(LiquidGlass, InsideThePaneShowsTheFrostedBackdropSaturatedAndLifted) {
    // Frosted (51, 102, 153) = (0.2, 0.4, 0.6), luma 0.363. Regular: saturation 1.25 gives
    // (0.15925, 0.40925, 0.65925), then v + 0.05·(1 − v). Clear: saturation 1.15 gives
    // (0.17555, 0.40555, 0.63555), then 0.88·v.
    struct Case {
        GlassStyle style;
        Rgb expected;
    };
    const Case cases[] = {{GlassStyle::regular, {51, 112, 172}}, {GlassStyle::clear, {39, 91, 143}}};
    const auto sharp = uniform(40, 40, {250, 0, 0});
    const auto frosted = uniform(40, 40, {51, 102, 153});
    const auto mask = boxMask(40, 40, 0, 0, 40, 40);
    for (const Case& c : cases) {
        const BitmapPtr out = LiquidGlass::render(*sharp, *frosted, mask, 40, 40, plain(c.style, 4));
        ASSERT_NE(out, nullptr);
        const Out p = at(out, 20, 20);
        EXPECT_EQ(p.a, 255) << toString(c.style);
        EXPECT_NEAR(p.r, c.expected.r, 1) << toString(c.style);
        EXPECT_NEAR(p.g, c.expected.g, 1) << toString(c.style);
        EXPECT_NEAR(p.b, c.expected.b, 1) << toString(c.style);
        // At the bitmap's border the height field falls off: the sharp (red) backdrop shows.
        EXPECT_GT(at(out, 0, 20).r, p.r + 40) << toString(c.style) << ": the rim";
    }
}

TEST(LiquidGlass, AlphaIsTheMaskAndColourIsPremultipliedByIt) {
    const auto grey = uniform(20, 20, {200, 200, 200});
    Params p = plain(GlassStyle::clear);
    struct Case {
        const char* name;
        std::uint8_t coverage;
        int alpha, colour;
    };
    // Clear glass over grey 200 keeps 0.88 of it: 176 at full coverage.
    const Case cases[] = {{"outside", 0, 0, 0}, {"half covered", 128, 128, 88}, {"covered", 255, 255, 176}};
    for (const Case& c : cases) {
        const BitmapPtr out =
            LiquidGlass::render(*grey, *grey, boxMask(20, 20, 0, 0, 20, 20, c.coverage), 20, 20, p);
        ASSERT_NE(out, nullptr) << c.name;
        const Out px = at(out, 10, 10);
        EXPECT_EQ(px.a, c.alpha) << c.name;
        EXPECT_NEAR(px.r, c.colour, 1) << c.name;
        EXPECT_NEAR(px.b, c.colour, 1) << c.name;
    }
}

TEST(LiquidGlass, TheTintIsLaidOverByItsAlpha) {
    const auto black = uniform(20, 20, {0, 0, 0});
    const auto mask = boxMask(20, 20, 0, 0, 20, 20);
    struct Case {
        const char* name;
        RGBA tint;
        Rgb expected;
    };
    // Clear glass over black is black; the tint goes over it with its alpha.
    const Case cases[] = {{"opaque red", {1, 0, 0, 1}, {255, 0, 0}},
                          {"half blue", {0, 0, 1, 0.5}, {0, 0, 128}},
                          {"transparent", {1, 1, 1, 0}, {0, 0, 0}}};
    for (const Case& c : cases) {
        Params p = plain(GlassStyle::clear);
        p.tint = c.tint;
        const Out px = at(LiquidGlass::render(*black, *black, mask, 20, 20, p), 10, 10);
        EXPECT_NEAR(px.r, c.expected.r, 1) << c.name;
        EXPECT_NEAR(px.g, c.expected.g, 1) << c.name;
        EXPECT_NEAR(px.b, c.expected.b, 1) << c.name;
    }
}

// The position a channel was sampled at, read back from an output pixel of regular glass without
// light or tint over a backdrop whose three channels all hold `ramp(x)` = 100 + 50·(x − 10): undo the
// lift (v·0.95 + 0.05) and the coverage, then the saturation about the luma, which it keeps.
struct SamplePositions {
    double red, green, blue;
};
SamplePositions samplePositions(const Out& px, int coverage) {
    double v[3] = {double(px.r), double(px.g), double(px.b)};
    for (double& c : v)
        c = (c / coverage - 0.05) / 0.95;
    const double Y = 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2];
    for (double& c : v)
        c = Y + (c - Y) / 1.25;
    auto position = [](double value) { return (value * 255 - 100) / 50 + 10; };
    return {position(v[0]), position(v[1]), position(v[2])};
}

TEST(LiquidGlass, DispersionBendsRedFurtherAndBlueLessThanGreen) {
    // A depth of 1 leaves the height field sharp, so it is the mask itself. Column 10 is partly
    // covered (100): there the edge weight is 1 and the normal points left, out of the pane, so each
    // channel is read from D = refraction × depth pixels further right, times its factor.
    const int W = 20, H = 5;
    std::vector<std::uint8_t> mask = boxMask(W, H, 11, 0, W, H);
    for (int y = 0; y < H; ++y)
        mask[static_cast<std::size_t>(y * W + 10)] = 100;
    const auto ramp = picture(W, H, [](int x, int) {
        const int v = std::clamp(100 + 50 * (x - 10), 0, 255);
        return Rgb{v, v, v};
    });
    struct Case {
        double dispersion;
        double redFactor, blueFactor;
    };
    const Case cases[] = {{0, 1, 1}, {0.5, 1.3, 0.7}, {1, 1.6, 0.4}};
    for (const Case& c : cases) {
        Params p = plain();
        p.refraction = 1;
        p.dispersion = c.dispersion;
        const BitmapPtr out = LiquidGlass::render(*ramp, *ramp, mask, W, H, p);
        ASSERT_NE(out, nullptr);
        const SamplePositions s = samplePositions(at(out, 10, 2), 100);
        EXPECT_NEAR(s.green, 11, 0.05) << "dispersion " << c.dispersion;
        EXPECT_NEAR(s.red, 10 + c.redFactor, 0.05) << "dispersion " << c.dispersion;
        EXPECT_NEAR(s.blue, 10 + c.blueFactor, 0.05) << "dispersion " << c.dispersion;
    }
}

TEST(LiquidGlass, WithoutRefractionTheRimShowsTheBackdropWhereItLies) {
    const int W = 20, H = 5;
    std::vector<std::uint8_t> mask = boxMask(W, H, 11, 0, W, H);
    for (int y = 0; y < H; ++y)
        mask[static_cast<std::size_t>(y * W + 10)] = 100;
    const auto ramp = picture(W, H, [](int x, int) {
        const int v = std::clamp(100 + 50 * (x - 10), 0, 255);
        return Rgb{v, v, v};
    });
    Params p = plain();
    p.dispersion = 1;
    const SamplePositions s =
        samplePositions(at(LiquidGlass::render(*ramp, *ramp, mask, W, H, p), 10, 2), 100);
    EXPECT_NEAR(s.red, 10, 0.05);
    EXPECT_NEAR(s.green, 10, 0.05);
    EXPECT_NEAR(s.blue, 10, 0.05);
}

TEST(LiquidGlass, TheEdgesFacingTheLightAreBrighter) {
    // A pane in the middle of a grey backdrop; the light angle turns from +x towards +y (down).
    const int W = 60, H = 60;
    const auto grey = uniform(W, H, {100, 100, 100});
    const auto mask = boxMask(W, H, 15, 15, 45, 45);
    struct Case {
        const char* name;
        double angle;
        int litX, litY, darkX, darkY; ///< a pixel on the lit edge and one on the opposite edge
    };
    const Case cases[] = {
        {"light from the right", 0, 44, 30, 15, 30},
        {"light from below", 90, 30, 44, 30, 15},
        {"light from the left", 180, 15, 30, 44, 30},
        {"light from above", -90, 30, 15, 30, 44},
    };
    for (const Case& c : cases) {
        Params p = plain(GlassStyle::regular, 8);
        p.intensity = 1;
        p.angle = c.angle;
        p.rimWidth = 3;
        const BitmapPtr out = LiquidGlass::render(*grey, *grey, mask, W, H, p);
        ASSERT_NE(out, nullptr);
        EXPECT_GT(at(out, c.litX, c.litY).g, at(out, c.darkX, c.darkY).g + 20) << c.name;
    }
}

TEST(LiquidGlass, SettingsThatAreNotNumbersStillGiveAPane) {
    const auto grey = uniform(12, 12, {100, 100, 100});
    const auto mask = boxMask(12, 12, 2, 2, 10, 10);
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    Params p;
    p.depth = inf;
    p.refraction = nan;
    p.dispersion = inf;
    p.angle = nan;
    p.intensity = 7;
    p.tint = {nan, 2, -1, nan};
    p.rimWidth = nan;
    const BitmapPtr out = LiquidGlass::render(*grey, *grey, mask, 12, 12, p);
    ASSERT_NE(out, nullptr);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const Out px = at(out, x, y);
            EXPECT_EQ(px.a, mask[static_cast<std::size_t>(y * 12 + x)]) << x << ", " << y;
            EXPECT_LE(std::max({px.r, px.g, px.b}), px.a) << x << ", " << y << ": premultiplied";
        }
}

} // namespace liquidglasstest
} // namespace pelto
