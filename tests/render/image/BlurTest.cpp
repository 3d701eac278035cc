#include "render/image/Blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace pelto {
namespace blurtest {

using Blur::Edges;

TEST(Blur, KernelSizes) {
    struct Case {
        double sigma;
        int kernel;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{0.3, 0},
                          {0.31, 0},
                          {0.5, 0},
                          {0.62, 3},
                          {1, 3},
                          {2, 5},
                          {10, 21},
                          {-4, 0},
                          {nan, 0},
                          {inf, Blur::maxKernel},
                          {1e12, Blur::maxKernel}};
    for (const auto& c : cases)
        EXPECT_EQ(Blur::kernelSize(c.sigma), c.kernel) << "sigma " << c.sigma;
}

// A plain 2D box average, with the edge rule applied pixel by pixel: the reference the sliding
// sums must match exactly.
std::vector<std::uint8_t> referenceBox(const std::vector<std::uint8_t>& src, int width, int height,
                                       int channels, int kernel, Edges edges) {
    std::vector<std::uint8_t> dst(src.size());
    const int r = kernel / 2;
    const long area = long(kernel) * kernel;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                long sum = 0;
                for (int v = y - r; v <= y + r; ++v)
                    for (int u = x - r; u <= x + r; ++u) {
                        int su = u, sv = v;
                        if (edges == Edges::extend) {
                            su = std::clamp(u, 0, width - 1);
                            sv = std::clamp(v, 0, height - 1);
                        } else if (u < 0 || v < 0 || u >= width || v >= height)
                            continue;
                        sum += src[(std::size_t(sv) * width + su) * channels + c];
                    }
                dst[(std::size_t(y) * width + x) * channels + c] = std::uint8_t((sum + area / 2) / area);
            }
    return dst;
}

std::vector<std::uint8_t> randomPremultiplied(int width, int height, int channels, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * channels);
    for (std::size_t i = 0; i < pixels.size(); i += channels) {
        const auto alpha = std::uint8_t(random() % 256);
        if (channels == 1) {
            pixels[i] = alpha;
            continue;
        }
        // Native-endian words: the alpha byte is the top byte of the word.
        const std::uint32_t word = std::uint32_t(alpha) << 24 | (random() % (alpha + 1u)) << 16 |
                                   (random() % (alpha + 1u)) << 8 | (random() % (alpha + 1u));
        std::memcpy(&pixels[i], &word, 4);
    }
    return pixels;
}

TEST(Blur, ThreeBoxPassesMatchAPlainBoxAverage) {
    struct Case {
        const char* name;
        int width, height;
        PixelFormat format;
        double sigma;
        Edges edges;
    };
    const Case cases[] = {
        {"argb small kernel, transparent", 13, 9, PixelFormat::argb32, 1, Edges::transparent},
        {"argb small kernel, extend", 13, 9, PixelFormat::argb32, 1, Edges::extend},
        {"argb kernel wider than the image, transparent", 5, 4, PixelFormat::argb32, 6, Edges::transparent},
        {"argb kernel wider than the image, extend", 5, 4, PixelFormat::argb32, 6, Edges::extend},
        {"a8, transparent", 11, 7, PixelFormat::a8, 2, Edges::transparent},
        {"a8, extend", 11, 7, PixelFormat::a8, 2, Edges::extend},
        {"one pixel", 1, 1, PixelFormat::argb32, 3, Edges::transparent},
    };
    for (const auto& c : cases) {
        const int channels = c.format == PixelFormat::argb32 ? 4 : 1;
        const auto source = randomPremultiplied(c.width, c.height, channels, 7);
        auto expected = source;
        const int kernel = Blur::kernelSize(c.sigma);
        for (int i = 0; i < 3; ++i)
            expected = referenceBox(expected, c.width, c.height, channels, kernel, c.edges);

        auto bitmap = Bitmap::create(c.width, c.height, c.format);
        for (int y = 0; y < c.height; ++y)
            std::memcpy(bitmap->data() + std::ptrdiff_t(y) * bitmap->stride(),
                        &source[std::size_t(y) * c.width * channels], std::size_t(c.width) * channels);
        Blur::apply(bitmap->buffer(), c.sigma, c.edges);
        bool same = true;
        for (int y = 0; y < c.height; ++y)
            same = same && std::memcmp(bitmap->data() + std::ptrdiff_t(y) * bitmap->stride(),
                                       &expected[std::size_t(y) * c.width * channels],
                                       std::size_t(c.width) * channels) == 0;
        EXPECT_TRUE(same) << c.name;
    }
}

TEST(Blur, SmallSigmasLeaveThePixelsAlone) {
    const auto source = randomPremultiplied(8, 8, 4, 3);
    for (double sigma : {0.0, 0.3, 0.31, 0.5, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        auto bitmap = Bitmap::create(8, 8);
        std::memcpy(bitmap->data(), source.data(), source.size());
        Blur::apply(bitmap->buffer(), sigma, Edges::transparent);
        EXPECT_EQ(std::memcmp(bitmap->data(), source.data(), source.size()), 0) << "sigma " << sigma;
    }
}

TEST(Blur, OpaqueImageFadesAtItsBordersOnlyWithoutExtend) {
    struct Case {
        Edges edges;
        bool cornerOpaque;
    };
    for (const auto& c : {Case{Edges::transparent, false}, Case{Edges::extend, true}}) {
        auto bitmap = Bitmap::create(40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                bitmap->row32(y)[x] = packARGB(255, 200, x * 6, 40);
        Blur::apply(bitmap->buffer(), 4, c.edges);
        EXPECT_EQ(bitmap->pixel(0, 0) >> 24 == 255, c.cornerOpaque) << int(c.edges);
        EXPECT_EQ(bitmap->pixel(20, 15) >> 24, 255u) << int(c.edges);
    }
}

TEST(Blur, KeepsColourWithinAlpha) {
    auto bitmap = Bitmap::create(50, 50);
    const auto source = randomPremultiplied(50, 50, 4, 11);
    std::memcpy(bitmap->data(), source.data(), source.size());
    Blur::apply(bitmap->buffer(), 5, Edges::transparent);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const std::uint32_t p = bitmap->pixel(x, y), a = p >> 24;
            ASSERT_TRUE(((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a)
                << x << "," << y;
        }
}

// The spread of a blurred point is close to the Gaussian's. Rounding the box up to an odd width
// widens it by up to a sixth (sigma 3: a box of 7, spread 3.46).
TEST(Blur, SpreadOfABlurredPointIsNearSigma) {
    for (double sigma : {3.0, 10.0}) {
        const int size = 161, centre = 80;
        auto bitmap = Bitmap::create(size, 1, PixelFormat::a8);
        // A vertical line of full alpha in a one-row image, extended vertically, blurs horizontally only.
        bitmap->data()[centre] = 255;
        Blur::apply(bitmap->buffer(), sigma, Edges::extend);
        double total = 0, moment = 0;
        for (int x = 0; x < size; ++x) {
            total += bitmap->data()[x];
            moment += bitmap->data()[x] * double(x - centre) * (x - centre);
        }
        EXPECT_NEAR(std::sqrt(moment / total), sigma, sigma * 0.2) << "sigma " << sigma;
    }
}

std::shared_ptr<Bitmap> opaqueStripes(int width, int height) {
    auto bitmap = Bitmap::create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->row32(y)[x] =
                ((x / 3 + y / 5) % 2) ? packARGB(255, 250, 10, 30) : packARGB(255, 5, 90, 240);
    return bitmap;
}

BitmapPtr uniform(const Bitmap& image, double sigma) {
    auto copy = image.copy();
    Blur::apply(copy->buffer(), sigma, Edges::extend);
    return copy;
}

TEST(Blur, ProgressiveHoldsStartSigmaBeforeTheStartAndEndSigmaPastTheEnd) {
    const auto image = opaqueStripes(64, 20);
    const auto start = uniform(*image, 1), end = uniform(*image, 6);
    const auto result = Blur::progressive(*image, {20, 10}, {40, 10}, 1, 6, Edges::extend);
    ASSERT_TRUE(result);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 19; ++x)
            ASSERT_EQ(result->pixel(x, y), start->pixel(x, y)) << x << "," << y;
        for (int x = 40; x < 64; ++x)
            ASSERT_EQ(result->pixel(x, y), end->pixel(x, y)) << x << "," << y;
    }
    // Halfway, the pixels differ from both ends.
    int differing = 0;
    for (int y = 0; y < 20; ++y)
        differing += result->pixel(30, y) != start->pixel(30, y) && result->pixel(30, y) != end->pixel(30, y);
    EXPECT_GT(differing, 0);
}

TEST(Blur, ProgressiveWithCoincidentPointsIsTheEndBlur) {
    const auto image = opaqueStripes(30, 30);
    const auto result = Blur::progressive(*image, {15, 15}, {15, 15}, 0, 4, Edges::extend);
    ASSERT_TRUE(result);
    const auto end = uniform(*image, 4);
    EXPECT_EQ(std::memcmp(result->data(), end->data(), end->byteCount()), 0);
}

TEST(Blur, ProgressiveRefusesOversizedAndAlphaOnlyImages) {
    EXPECT_FALSE(Blur::progressive(*Bitmap::create(16385, 1), {0, 0}, {10, 0}, 1, 2, Edges::extend));
    EXPECT_FALSE(Blur::progressive(*Bitmap::create(1, 16385), {0, 0}, {10, 0}, 1, 2, Edges::extend));
    EXPECT_FALSE(
        Blur::progressive(*Bitmap::create(8, 8, PixelFormat::a8), {0, 0}, {10, 0}, 1, 2, Edges::extend));
    EXPECT_TRUE(Blur::progressive(*Bitmap::create(16384, 1), {0, 0}, {10, 0}, 1, 2, Edges::extend));
}

} // namespace blurtest
} // namespace pelto
