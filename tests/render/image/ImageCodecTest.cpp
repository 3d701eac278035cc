#include "ImageFixtures.h"

#include "base/CRC32.h"
#include "core/document/file/ImageHeader.h"
#include "render/image/ImageCodec.h"

#include <png.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdlib>

namespace pelto {
namespace imagecodectest {

using fixtures::Colour;

std::uint32_t channel(std::uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

enum Quadrant { topLeft, topRight, bottomLeft, bottomRight };

// Four quadrants of clearly different colours.
Colour colourOf(Quadrant q) {
    constexpr Colour colours[] = {{230, 20, 20}, {20, 220, 20}, {20, 20, 230}, {240, 240, 20}};
    return colours[q];
}

Quadrant quadrantAt(int x, int y, int width, int height) {
    const bool right = x >= width / 2, bottom = y >= height / 2;
    return Quadrant((bottom ? 2 : 0) + (right ? 1 : 0));
}

TEST(ImageCodec, EveryExifOrientationComesOutUpright) {
    // Written from the EXIF definition of each value (which side of the picture the stored first row
    // and first column show), not from the decoder's mapping: the stored quadrant each displayed
    // quadrant (top left, top right, bottom left, bottom right) must show.
    struct Case {
        int orientation;
        std::array<Quadrant, 4> shown;
    };
    const Case cases[] = {
        {1, {topLeft, topRight, bottomLeft, bottomRight}}, // row 0 at the top, column 0 left
        {2, {topRight, topLeft, bottomRight, bottomLeft}}, // row 0 at the top, column 0 right
        {3, {bottomRight, bottomLeft, topRight, topLeft}}, // row 0 at the bottom, column 0 right
        {4, {bottomLeft, bottomRight, topLeft, topRight}}, // row 0 at the bottom, column 0 left
        {5, {topLeft, bottomLeft, topRight, bottomRight}}, // row 0 on the left, column 0 at the top
        {6, {bottomLeft, topLeft, bottomRight, topRight}}, // row 0 on the right, column 0 at the top
        {7, {bottomRight, topRight, bottomLeft, topLeft}}, // row 0 on the right, column 0 at the bottom
        {8, {topRight, bottomRight, topLeft, bottomLeft}}, // row 0 on the left, column 0 at the bottom
    };
    const int width = 48, height = 32; // as displayed
    for (const Case& c : cases) {
        const bool swaps = c.orientation >= 5;
        const int storedWidth = swaps ? height : width, storedHeight = swaps ? width : height;
        const auto file = fixtures::withOrientation(
            fixtures::jpeg(
                storedWidth, storedHeight,
                [&](int x, int y) { return colourOf(quadrantAt(x, y, storedWidth, storedHeight)); }),
            std::uint16_t(c.orientation));
        EXPECT_EQ(ImageHeader::orientation(file), c.orientation);
        const auto bitmap = ImageCodec::thumbnail(file, 1000);
        ASSERT_TRUE(bitmap) << "orientation " << c.orientation;
        ASSERT_EQ(bitmap->width(), width) << "orientation " << c.orientation;
        ASSERT_EQ(bitmap->height(), height) << "orientation " << c.orientation;
        for (const auto& [x, y] : {std::pair{8, 8}, {40, 8}, {8, 24}, {40, 24}}) {
            const Colour want = colourOf(c.shown[quadrantAt(x, y, width, height)]);
            const std::uint32_t got = bitmap->pixel(x, y);
            EXPECT_NEAR(double(channel(got, 16)), want.r, 12)
                << "orientation " << c.orientation << " at " << x << "," << y;
            EXPECT_NEAR(double(channel(got, 8)), want.g, 12)
                << "orientation " << c.orientation << " at " << x << "," << y;
            EXPECT_NEAR(double(channel(got, 0)), want.b, 12)
                << "orientation " << c.orientation << " at " << x << "," << y;
        }
    }
}

TEST(ImageCodec, OrientationIsReadFromJpegOnly) {
    const auto gray = [](int, int) { return Colour{128, 128, 128}; };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        int orientation;
    };
    const Case cases[] = {
        {"jpeg without exif", fixtures::jpeg(8, 8, gray), 1},
        {"orientation past 8", fixtures::withOrientation(fixtures::jpeg(8, 8, gray), 9), 1},
        {"orientation 0", fixtures::withOrientation(fixtures::jpeg(8, 8, gray), 0), 1},
        {"png", fixtures::png(8, 8, gray, false), 1},
        {"no image at all", {1, 2, 3}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageHeader::orientation(c.data), c.orientation) << c.name;
}

TEST(ImageCodec, DecodesEachFormatPremultipliedWithItsAlphaInformation) {
    const auto halfRed = [](int, int) { return Colour{255, 0, 0, 128}; };
    const auto teal = [](int, int) { return Colour{0, 128, 128}; };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        bool opaque;
        std::uint32_t pixel;
        int tolerance;
    };
    const Case cases[] = {
        {"png with alpha", fixtures::png(10, 6, halfRed, true), false, packARGB(128, 128, 0, 0), 0},
        {"png without alpha", fixtures::png(10, 6, teal, false), true, packARGB(255, 0, 128, 128), 0},
        {"webp with alpha", fixtures::webp(10, 6, halfRed), false, packARGB(128, 128, 0, 0), 0},
        {"jpeg", fixtures::jpeg(10, 6, teal), true, packARGB(255, 0, 128, 128), 3},
        {"cmyk jpeg (inverted: 255 is no ink)", fixtures::cmykJpeg(10, 6, 0, 255, 255, 255), true,
         packARGB(255, 0, 255, 255), 3},
    };
    for (const auto& c : cases) {
        const auto bitmap = ImageCodec::thumbnail(c.data, 100);
        ASSERT_TRUE(bitmap) << c.name;
        EXPECT_EQ(bitmap->width(), 10) << c.name;
        EXPECT_EQ(bitmap->height(), 6) << c.name;
        EXPECT_EQ(bitmap->opaque(), c.opaque) << c.name;
        for (int shift : {24, 16, 8, 0})
            EXPECT_NEAR(double(channel(bitmap->pixel(5, 3), shift)), double(channel(c.pixel, shift)),
                        c.tolerance)
                << c.name << " channel at bit " << shift;
    }
}

TEST(ImageCodec, ShrinksToTheLongerSideWithoutEnlarging) {
    const auto stripes = [](int x, int) { return Colour{std::uint8_t(x % 2 ? 255 : 0), 0, 0}; };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        int maxPixels;
        int width, height;
    };
    const Case cases[] = {
        {"png halved", fixtures::png(200, 100, stripes, false), 100, 100, 50},
        {"png not enlarged", fixtures::png(200, 100, stripes, false), 500, 200, 100},
        {"jpeg scaled in the decoder and shrunk", fixtures::jpeg(400, 300, stripes), 90, 90, 68},
        {"webp scaled in the decoder", fixtures::webp(300, 400, stripes), 100, 75, 100},
        {"a thin image keeps one pixel", fixtures::png(1000, 2, stripes, false), 100, 100, 1},
    };
    for (const auto& c : cases) {
        const auto bitmap = ImageCodec::thumbnail(c.data, c.maxPixels);
        ASSERT_TRUE(bitmap) << c.name;
        EXPECT_EQ(bitmap->width(), c.width) << c.name;
        EXPECT_EQ(bitmap->height(), c.height) << c.name;
    }
    // Averaging: red and black columns halved give even red.
    const auto halved = ImageCodec::thumbnail(fixtures::png(200, 100, stripes, false), 100);
    EXPECT_NEAR(double(channel(halved->pixel(30, 20), 16)), 128, 1);
}

// Rewrites the size in a file's header, as a hostile file would claim it.
std::vector<std::uint8_t> claimingSize(std::vector<std::uint8_t> file, std::uint32_t width,
                                       std::uint32_t height) {
    if (file[0] == 0x89) { // PNG: IHDR data at 16, its CRC over type and data at 29
        for (int i = 0; i < 4; ++i) {
            file[16 + i] = std::uint8_t(width >> (24 - 8 * i));
            file[20 + i] = std::uint8_t(height >> (24 - 8 * i));
        }
        const std::uint32_t crc = CRC32::checksum(std::span(file).subspan(12, 17));
        for (int i = 0; i < 4; ++i)
            file[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
        return file;
    }
    for (std::size_t at = 2; at + 9 < file.size(); ++at) // JPEG: the baseline frame header
        if (file[at] == 0xFF && file[at + 1] == 0xC0) {
            file[at + 5] = std::uint8_t(height >> 8), file[at + 6] = std::uint8_t(height);
            file[at + 7] = std::uint8_t(width >> 8), file[at + 8] = std::uint8_t(width);
            break;
        }
    return file;
}

TEST(ImageCodec, RefusesDamagedFilesAndImagesPastThePixelBound) {
    const auto gray = [](int, int) { return Colour{90, 90, 90}; };
    const auto png = fixtures::png(16, 16, gray, false);
    const auto jpeg = fixtures::jpeg(16, 16, gray);
    const auto photo = fixtures::jpeg(240, 160, [](int x, int y) {
        return Colour{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x * y % 256)};
    });
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {"png claiming 20000 x 20000", claimingSize(png, 20000, 20000)},
        {"jpeg claiming 30000 x 30000", claimingSize(jpeg, 30000, 30000)},
        {"jpeg claiming 65535 x 3000", claimingSize(jpeg, 65535, 3000)},
        {"png cut short", std::vector<std::uint8_t>(png.begin(), png.begin() + 40)},
        {"jpeg header only", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20)},
        {"jpeg cut in half", std::vector<std::uint8_t>(photo.begin(), photo.begin() + photo.size() / 2)},
        {"not an image", std::vector<std::uint8_t>(100, 7)},
        {"empty", {}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ImageCodec::thumbnail(c.data, 64)) << c.name;
    EXPECT_FALSE(ImageCodec::thumbnail(png, 0)) << "no pixels wanted";
    // The rewritten headers are still read: only the claimed size makes them fail.
    EXPECT_TRUE(ImageCodec::thumbnail(claimingSize(png, 16, 16), 64));
    EXPECT_TRUE(ImageCodec::thumbnail(photo, 64)) << "the whole photo";
    EXPECT_TRUE(ImageCodec::thumbnail(std::vector<std::uint8_t>(photo.begin(), photo.end() - 2), 64))
        << "the photo without its end marker, which some writers leave out";
}

TEST(ImageCodec, PNGIsWhatLibpngsSimplifiedWriterWritesForTheStraightPixels) {
    // Every alpha against every channel value once (alpha down the rows, the value across), so each
    // un-premultiplied value the encoder can produce is checked, plus an odd size and a single pixel.
    const auto grid = Bitmap::create(256, 256);
    for (int y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x)
            grid->row32(y)[x] = std::uint32_t(y) << 24 | x << 16 | (255 - x) << 8 | x / 2;
    const auto odd = Bitmap::create(37, 5);
    for (int y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 37; ++x)
            odd->row32(y)[x] = (x * 7u + std::uint32_t(y) * 50u) % 256u * 0x01010101u;
    const auto dot = Bitmap::create(1, 1);
    dot->row32(0)[0] = 0x80402010u;

    for (const auto& bitmap : {grid, odd, dot}) {
        // The reference: straight pixels by the formula, written by libpng's simplified writer.
        std::vector<std::uint32_t> straight;
        for (int y = 0; y < bitmap->height(); ++y)
            for (int x = 0; x < bitmap->width(); ++x) {
                const std::uint32_t p = bitmap->row32(y)[x], a = p >> 24;
                const auto un = [a](std::uint32_t c) {
                    return std::min<std::uint32_t>((c * 255 + a / 2) / a, 255);
                };
                straight.push_back(a == 0     ? 0
                                   : a == 255 ? p
                                              : a << 24 | un(p >> 16 & 0xFF) << 16 | un(p >> 8 & 0xFF) << 8 |
                                                    un(p & 0xFF));
            }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = png_uint_32(bitmap->width());
        image.height = png_uint_32(bitmap->height());
        image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
        png_alloc_size_t size = 0;
        ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr));
        std::vector<std::uint8_t> expected(size);
        ASSERT_TRUE(
            png_image_write_to_memory(&image, expected.data(), &size, 0, straight.data(), 0, nullptr));
        expected.resize(size);

        const auto png = ImageCodec::encodePNG(*bitmap);
        ASSERT_TRUE(png);
        EXPECT_EQ(*png, expected) << bitmap->width() << " x " << bitmap->height();
    }
}

TEST(ImageCodec, EncodedDataReadsBack) {
    const auto halfRed = [](int, int) { return Colour{255, 0, 0, 128}; };
    const auto bitmap = ImageCodec::thumbnail(fixtures::png(20, 10, halfRed, true), 100);
    const auto png = ImageCodec::encodePNG(*bitmap);
    ASSERT_TRUE(png);
    const auto again = ImageCodec::thumbnail(*png, 100);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pixel(3, 3), bitmap->pixel(3, 3));
    EXPECT_FALSE(again->opaque());

    const auto teal = ImageCodec::thumbnail(fixtures::png(
                                                20, 10,
                                                [](int, int) {
                                                    return Colour{0, 128, 128};
                                                },
                                                false),
                                            100);
    const auto jpeg = ImageCodec::encodeJPEG(*teal, 0.9);
    ASSERT_TRUE(jpeg);
    const auto decoded = ImageCodec::thumbnail(*jpeg, 100);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->opaque());
    EXPECT_NEAR(double(channel(decoded->pixel(5, 5), 8)), 128, 3);

    // WebP keeps the alpha channel: the half-transparent red stays half transparent.
    const auto webp = ImageCodec::encodeWebP(*bitmap, 0.92);
    ASSERT_TRUE(webp);
    const auto fromWebP = ImageCodec::thumbnail(*webp, 100);
    ASSERT_TRUE(fromWebP);
    EXPECT_FALSE(fromWebP->opaque());
    EXPECT_NEAR(double(channel(fromWebP->pixel(3, 3), 24)), 128, 2);
    EXPECT_NEAR(double(channel(fromWebP->pixel(3, 3), 16)), 128, 6);
    EXPECT_NEAR(double(channel(fromWebP->pixel(3, 3), 8)), 0, 6);
}

} // namespace imagecodectest
} // namespace pelto
