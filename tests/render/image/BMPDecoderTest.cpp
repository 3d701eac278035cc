// BMP through ImageCodec::thumbnail. Files ImageMagick writes (and a few laid out here for the forms it
// does not write) are decoded both by the codec and by ImageMagick, which converts each to PNG: the two
// pictures must agree. Hand-made files pin what ImageMagick cannot tell (pixels an RLE stream skips,
// an unused spare byte), and damaged or hostile files are refused without a read out of bounds.

#include "render/image/ImageCodec.h"

#include "render/export/ExportTestSupport.h"
#include "render/image/PictureWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pelto::bmptest {
namespace {

using namespace picturewriters;
using exporttest::ScratchFolder;
using picturewriters::Bytes; // not the model's Bytes, which another file of a batch may bring in

std::uint32_t u32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

RGBA8 pixelOf(const Bitmap& bitmap, int x, int y) {
    const std::uint32_t p = bitmap.row32(y)[x];
    const int a = int(p >> 24);
    auto straight = [a](int c) { return a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a); };
    return {straight(int((p >> 16) & 0xFF)), straight(int((p >> 8) & 0xFF)), straight(int(p & 0xFF)), a};
}

std::string text(const RGBA8& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

/// ImageMagick's convert, when it is the real one; the tests that compare with it skip without it.
std::optional<std::string> convertTool() {
    const std::optional<std::string> tool = exporttest::findTool("convert");
    if (!tool)
        return std::nullopt;
    const auto version = exporttest::runTool(*tool, {"-version"});
    if (!version || version->exitCode != 0 || version->output.find("ImageMagick") == std::string::npos)
        return std::nullopt;
    return tool;
}

// The BMP forms ImageMagick writes are picked with its own switches; those it only reads are made
// from its files (a top-down copy, a longer OS/2 header) or laid out here.

/// "rose:" is ImageMagick's built-in 70 × 46 photograph: even rows of 70 pixels need padding at 1, 4
/// and 24 bits. The alpha version fades from clear at the top left to opaque at the bottom right.
const std::vector<std::string> rose{"rose:"};
const std::vector<std::string> fadingRose{"rose:", "-alpha", "set",         "-channel",
                                          "A",     "-fx",    "(i+j)/(w+h)", "+channel"};

std::vector<std::string> with(std::vector<std::string> base, std::initializer_list<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

/// The same picture stored top-down: ImageMagick flipped it, the negative height turns it back.
Bytes topDown(Bytes file) {
    putLE(file, 22, std::uint32_t(-std::int32_t(u32(file, 22))), 4);
    const std::uint32_t at = u32(file, 10);
    const std::size_t rows = u32(file, 22) == 0 ? 0 : std::size_t(-std::int32_t(u32(file, 22)));
    const std::size_t rowBytes = (file.size() - at) / rows;
    std::vector<Bytes> flipped;
    for (std::size_t y = 0; y < rows; ++y)
        flipped.emplace_back(file.begin() + std::ptrdiff_t(at + y * rowBytes),
                             file.begin() + std::ptrdiff_t(at + (y + 1) * rowBytes));
    for (std::size_t y = 0; y < rows; ++y)
        std::copy(flipped[rows - 1 - y].begin(), flipped[rows - 1 - y].end(),
                  file.begin() + std::ptrdiff_t(at + y * rowBytes));
    return file;
}

/// A 40-byte header grown to OS/2 2.x's 64 bytes, the fields it adds left zero.
Bytes os2Header(Bytes file) {
    file.insert(file.begin() + 54, 24, 0);
    putLE(file, 14, 64, 4);
    putLE(file, 10, u32(file, 10) + 24, 4);
    putLE(file, 2, std::uint32_t(file.size()), 4);
    return file;
}

const std::vector<RGBA8> fourColours{
    {220, 40, 30, 255}, {30, 180, 60, 255}, {40, 60, 210, 255}, {250, 250, 240, 255}};

/// 7 × 3 at 4 bits, RLE4: runs of alternating indices, literal stretches of odd length (one ending
/// in half a byte, one padded to two bytes), an end of row and the end of the picture.
Bytes rle4() {
    return bmp({.width = 7,
                .height = 3,
                .bitCount = 4,
                .compression = 2,
                .colorsUsed = 4,
                .palette = fourColours,
                .pixels = {4, 0x12, 0,    3,    0x30, 0x10, 0, 0,          // 1 2 1 2 | 3 0 1
                           0, 5,    0x01, 0x23, 0x00, 0,    2, 0x12, 0, 0, // 0 1 2 3 0 | 1 2
                           7, 0x33, 0,    0,    0,    1}});                // 3 × 7
}

/// 5 × 4 at 16 bits, 5-6-5, with a 40-byte header and the masks after it; the rows are padded.
Bytes bitfields565() {
    Bytes pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const std::uint32_t word =
                std::uint32_t(x * 7) << 11 | std::uint32_t(y * 15 + x) << 5 | std::uint32_t(31 - x * 6);
            pixels.insert(pixels.end(), {std::uint8_t(word), std::uint8_t(word >> 8)});
        }
        pixels.insert(pixels.end(), {0, 0});
    }
    return bmp({.width = 5,
                .height = 4,
                .bitCount = 16,
                .compression = 3,
                .masks = {0xF800, 0x07E0, 0x001F},
                .pixels = pixels});
}

/// 6 × 2 at 2 bits (Windows CE's depth), two palette entries short of four.
Bytes twoBits() {
    return bmp({.width = 6,
                .height = 2,
                .bitCount = 2,
                .colorsUsed = 3,
                .palette = {fourColours[0], fourColours[1], fourColours[2]},
                .pixels = {0b00011000, 0b01100000, 0, 0, 0b10100101, 0b00000000, 0, 0}});
}

TEST(BMPDecoder, PicturesMatchWhatImageMagickReads) {
    const std::optional<std::string> convert = convertTool();
    if (!convert)
        GTEST_SKIP() << exporttest::missingTool("ImageMagick's convert");
    struct Case {
        const char* label;
        /// What convert makes the BMP from and the format prefix it writes; none for a file made here.
        std::vector<std::string> source;
        std::string format;
        std::function<Bytes()> made;
        std::function<Bytes(Bytes)> patch;
        /// The header size, depth and compression the file must have, so that it is the form named.
        std::uint32_t headerSize;
        int bitCount;
        std::uint32_t compression;
        /// Largest difference of a premultiplied channel: 1 where ImageMagick widens 5 and 6 bits by
        /// copying their high bits down. (4 bits it widens by a shift alone, 15 to 240, so 4-bit
        /// masks are checked by hand below.)
        int tolerance;
        /// Options of ImageMagick's reading.
        std::vector<std::string> reading{};
    };
    const Case cases[] = {
        {"1 bit", with(rose, {"-monochrome"}), "bmp3:", {}, {}, 40, 1, 0, 0},
        {"4 bits", with(rose, {"-colors", "16"}), "bmp3:", {}, {}, 40, 4, 0, 0},
        {"8 bits", with(rose, {"-colors", "200", "-compress", "None"}), "bmp3:", {}, {}, 40, 8, 0, 0},
        {"8 bits RLE8", with(rose, {"-colors", "200", "-compress", "RLE"}), "bmp3:", {}, {}, 40, 8, 1, 0},
        {"8 bits RLE8, V5 header",
         with(rose, {"-colors", "200", "-compress", "RLE"}),
         "bmp:",
         {},
         {},
         124,
         8,
         1,
         0},
        {"24 bits", rose, "bmp3:", {}, {}, 40, 24, 0, 0},
        {"24 bits, V4 header", with(rose, {"-intent", "Undefined"}), "bmp:", {}, {}, 108, 24, 0, 0},
        {"24 bits, V5 header", rose, "bmp:", {}, {}, 124, 24, 0, 0},
        {"24 bits, top-down", with(rose, {"-flip"}), "bmp3:", {}, topDown, 40, 24, 0, 0},
        {"24 bits, OS/2 2.x header", rose, "bmp3:", {}, os2Header, 64, 24, 0, 0},
        {"4 bits, core header", with(rose, {"-colors", "16"}), "bmp2:", {}, {}, 12, 4, 0, 0},
        {"8 bits, top-down",
         with(rose, {"-flip", "-colors", "200", "-compress", "None"}),
         "bmp3:",
         {},
         topDown,
         40,
         8,
         0,
         0},
        {"16 bits 5-6-5",
         with(rose, {"-type", "truecolor", "-define", "bmp:subtype=RGB565"}),
         "bmp:",
         {},
         {},
         124,
         16,
         3,
         1},
        {"16 bits 5-5-5",
         with(rose, {"-type", "truecolor", "-define", "bmp:subtype=RGB555"}),
         "bmp:",
         {},
         {},
         124,
         16,
         3,
         1},
        // ImageMagick writes every alpha bit of this form zero, which it reads as clear and the codec
        // as no alpha at all: the colours are compared.
        {"16 bits 1-5-5-5",
         with(fadingRose, {"-define", "bmp:subtype=ARGB1555"}),
         "bmp:",
         {},
         {},
         124,
         16,
         3,
         1,
         {"-alpha", "opaque"}},
        {"32 bits alpha, V5 header", fadingRose, "bmp:", {}, {}, 124, 32, 3, 0},
        {"32 bits alpha, V4 header",
         with(fadingRose, {"-intent", "Undefined"}),
         "bmp:",
         {},
         {},
         108,
         32,
         3,
         0},
        {"32 bits alpha in the spare byte",
         with(fadingRose, {"-define", "bmp3:alpha=true"}),
         "bmp3:",
         {},
         {},
         40,
         32,
         0,
         0},
        {"4 bits RLE4", {}, {}, rle4, {}, 40, 4, 2, 0},
        {"16 bits, masks after the header", {}, {}, bitfields565, {}, 40, 16, 3, 1},
    };
    ScratchFolder scratch;
    for (const Case& c : cases) {
        const std::string bmpPath = (scratch.path() / "picture.bmp").string();
        const std::string pngPath = (scratch.path() / "picture.png").string();
        Bytes file;
        if (c.made) {
            file = c.made();
        } else {
            std::vector<std::string> args = c.source;
            args.push_back(c.format + bmpPath);
            const auto made = exporttest::runTool(*convert, args);
            ASSERT_TRUE(made && made->exitCode == 0) << c.label << ": " << (made ? made->output : "");
            file = *scratch.read("picture.bmp");
        }
        if (c.patch)
            file = c.patch(std::move(file));
        scratch.write("picture.bmp", file);
        ASSERT_GE(file.size(), 34u) << c.label;
        ASSERT_EQ(u32(file, 14), c.headerSize) << c.label;
        ASSERT_EQ(int(file[c.headerSize == 12 ? 24 : 28]), c.bitCount) << c.label;
        if (c.headerSize != 12) {
            ASSERT_EQ(u32(file, 30), c.compression) << c.label;
        }

        // Without colour chunks the PNG is read as the sRGB it is; an OS/2 header's missing gamma
        // would otherwise stop the writer.
        std::vector<std::string> args{bmpPath};
        args.insert(args.end(), c.reading.begin(), c.reading.end());
        args.insert(args.end(), {"-define", "png:exclude-chunks=gAMA,cHRM,sRGB,iCCP", "png32:" + pngPath});
        const auto read = exporttest::runTool(*convert, args);
        ASSERT_TRUE(read && read->exitCode == 0) << c.label << ": " << (read ? read->output : "");
        const BitmapPtr theirs = ImageCodec::thumbnail(*scratch.read("picture.png"), 4096);
        const BitmapPtr ours = ImageCodec::thumbnail(file, 4096);
        ASSERT_TRUE(theirs) << c.label;
        ASSERT_TRUE(ours) << c.label;
        ASSERT_EQ(ours->width(), theirs->width()) << c.label;
        ASSERT_EQ(ours->height(), theirs->height()) << c.label;
        int worst = 0;
        std::string where;
        for (int y = 0; y < ours->height(); ++y) {
            for (int x = 0; x < ours->width(); ++x) {
                const std::uint32_t a = ours->row32(y)[x], b = theirs->row32(y)[x];
                for (int shift = 0; shift < 32; shift += 8) {
                    const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
                    if (d > worst) {
                        worst = d;
                        where = std::to_string(x) + "," + std::to_string(y) + ": ours " +
                                text(pixelOf(*ours, x, y)) + ", theirs " + text(pixelOf(*theirs, x, y));
                    }
                }
            }
        }
        EXPECT_LE(worst, c.tolerance) << c.label << " at " << where;
    }
}

TEST(BMPDecoder, HandMadeFilesGiveTheirPixels) {
    const RGBA8 red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{0, 0, 0, 0};
    const std::vector<RGBA8> redBlue{red, blue};
    struct Case {
        const char* label;
        Bytes file;
        int width, height;
        bool opaque;
        /// Every pixel, top row first.
        std::vector<RGBA8> pixels;
    };
    const Case cases[] = {
        // Bottom row: red, red, then a delta one right and one up to the last pixel of the middle row;
        // the top row is blue. What the delta steps over stays clear.
        {"RLE8 delta",
         bmp({.width = 4,
              .height = 3,
              .bitCount = 8,
              .compression = 1,
              .colorsUsed = 2,
              .palette = redBlue,
              .pixels = {2, 0, 0, 2, 1, 1, 1, 1, 0, 0, 4, 1, 0, 1}}),
         4,
         3,
         false,
         {blue, blue, blue, blue, clear, clear, clear, blue, red, red, clear, clear}},
        {"RLE8 ending early",
         bmp({.width = 2,
              .height = 2,
              .bitCount = 8,
              .compression = 1,
              .palette = redBlue,
              .pixels = {2, 1, 0, 1}}),
         2,
         2,
         false,
         {clear, clear, blue, blue}},
        // ImageMagick's encoder runs each row into its padding (to four bytes): that part is dropped.
        {"RLE8 run into the row's padding",
         bmp({.width = 3,
              .height = 1,
              .bitCount = 8,
              .compression = 1,
              .palette = redBlue,
              .pixels = {4, 1, 0, 1}}),
         3,
         1,
         true,
         {blue, blue, blue}},
        {"RLE4 stopping after its last row without an end mark",
         bmp({.width = 3,
              .height = 1,
              .bitCount = 4,
              .compression = 2,
              .palette = redBlue,
              .pixels = {3, 0x01, 0, 0}}),
         3,
         1,
         true,
         {red, blue, red}},
        {"1 bit top-down",
         bmp({.width = 3,
              .height = -2,
              .bitCount = 1,
              .palette = redBlue,
              .pixels = {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0}}),
         3,
         2,
         true,
         {blue, red, blue, red, blue, red}},
        {"2 bits",
         twoBits(),
         6,
         2,
         true,
         {fourColours[2], fourColours[2], fourColours[1], fourColours[1], fourColours[0], fourColours[0],
          fourColours[0], fourColours[1], fourColours[2], fourColours[0], fourColours[1], fourColours[2]}},
        {"core header, 24 bits",
         bmp({.headerSize = 12, .width = 2, .height = 1, .pixels = {0, 0, 255, 255, 0, 0, 0, 0}}),
         2,
         1,
         true,
         {red, blue}},
        {"16 bits without masks: 5-5-5",
         bmp({.width = 2, .height = 1, .bitCount = 16, .pixels = {0x00, 0x7C, 0x1F, 0x00}}),
         2,
         1,
         true,
         {red, blue}},
        // Writers that do not use the spare byte leave it zero: that is no alpha, not a clear picture.
        {"32 bits, spare byte zero",
         bmp({.width = 2, .height = 1, .bitCount = 32, .pixels = {0, 0, 255, 0, 255, 0, 0, 0}}),
         2,
         1,
         true,
         {red, blue}},
        {"32 bits, spare byte as alpha",
         bmp({.width = 2, .height = 1, .bitCount = 32, .pixels = {0, 0, 255, 128, 255, 0, 0, 0}}),
         2,
         1,
         false,
         {{255, 0, 0, 128}, clear}},
        // OS/2's longer header has fields of its own where Windows' V3 header keeps the alpha mask.
        {"32 bits, OS/2 2.x header",
         bmp({.headerSize = 64, .width = 1, .height = 1, .bitCount = 32, .pixels = {0, 0, 255, 128}}),
         1,
         1,
         false,
         {{255, 0, 0, 128}}},
        {"32 bits, alpha bit fields after the header",
         bmp({.width = 1,
              .height = 1,
              .bitCount = 32,
              .compression = 6,
              .masks = {0xFF000000, 0xFF0000, 0xFF00, 0xFF},
              .pixels = {0x40, 0, 0, 255}}),
         1,
         1,
         false,
         {{255, 0, 0, 64}}},
        {"16 bits 4-4-4-4, V5 header",
         bmp({.headerSize = 124,
              .width = 2,
              .height = 1,
              .bitCount = 16,
              .compression = 3,
              .headerMasks = {0x0F00, 0x00F0, 0x000F, 0xF000},
              .pixels = {0x0F, 0x80, 0x00, 0xFF}}),
         2,
         1,
         false,
         {{0, 0, 255, 136}, {255, 0, 0, 255}}},
        // A V5 header names an alpha mask whatever the depth; at 16 bits it lies outside the pixel.
        {"16 bits, V5 header with a 32-bit alpha mask",
         bmp({.headerSize = 124,
              .width = 1,
              .height = 1,
              .bitCount = 16,
              .compression = 3,
              .headerMasks = {0xF800, 0x07E0, 0x001F, 0xFF000000},
              .pixels = {0x1F, 0, 0, 0}}),
         1,
         1,
         true,
         {blue}},
    };
    for (const Case& c : cases) {
        const BitmapPtr bitmap = ImageCodec::thumbnail(c.file, 64);
        ASSERT_TRUE(bitmap) << c.label;
        ASSERT_EQ(bitmap->width(), c.width) << c.label;
        ASSERT_EQ(bitmap->height(), c.height) << c.label;
        EXPECT_EQ(bitmap->opaque(), c.opaque) << c.label;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const RGBA8 got = pixelOf(*bitmap, x, y), want = c.pixels[std::size_t(y * c.width + x)];
                EXPECT_TRUE(std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 &&
                            std::abs(got.b - want.b) <= 1 && got.a == want.a)
                    << c.label << " at " << x << "," << y << ": " << text(got) << ", wanted " << text(want);
            }
        }
    }
}

TEST(BMPDecoder, DamagedAndHostileFilesAreRefused) {
    const std::vector<RGBA8> redBlue{{255, 0, 0, 255}, {0, 0, 255, 255}};
    const Pattern grey = [](int, int) { return RGBA8{128, 128, 128, 255}; };
    const Bytes rgb = bmp({.width = 8, .height = 8, .pixels = bmpRows(8, 8, 24, grey)});
    const BMPSpec indexed{.width = 4,
                          .height = 2,
                          .bitCount = 8,
                          .colorsUsed = 2,
                          .palette = redBlue,
                          .pixels = {0, 1, 1, 0, 1, 0, 0, 1}};
    const BMPSpec rle{.width = 4,
                      .height = 2,
                      .bitCount = 8,
                      .compression = 1,
                      .colorsUsed = 2,
                      .palette = redBlue,
                      .pixels = {4, 1, 0, 0, 4, 0, 0, 1}};
    // The sound files the damaged ones are made from.
    ASSERT_TRUE(ImageCodec::thumbnail(rgb, 64));
    ASSERT_TRUE(ImageCodec::thumbnail(bmp(indexed), 64));
    ASSERT_TRUE(ImageCodec::thumbnail(bmp(rle), 64));

    const auto cut = [](Bytes file, std::size_t size) {
        file.resize(size);
        return file;
    };
    const auto change = [](BMPSpec spec, const std::function<void(BMPSpec&)>& edit) {
        edit(spec);
        return bmp(spec);
    };
    const auto rleWith = [&](Bytes pixels) {
        return change(rle, [&](BMPSpec& s) { s.pixels = std::move(pixels); });
    };
    struct Case {
        const char* label;
        Bytes file;
    };
    const Case cases[] = {
        {"cut in the info header", cut(rgb, 30)},
        {"cut in the palette", cut(bmp(indexed), 14 + 40 + 6)},
        {"cut in the last row", cut(rgb, rgb.size() - 13)},
        {"RLE cut before its end", rleWith({4, 1, 0, 0, 4})},
        {"RLE without an end and rows missing", rleWith({4, 1, 0, 0})},
        {"width and height past the pixel limit",
         change(indexed, [](BMPSpec& s) { s.width = s.height = 100000; })},
        {"RLE claiming past the pixel limit",
         change(rle, [](BMPSpec& s) { s.width = 65536, s.height = 4096; })},
        {"the lowest height", change(indexed, [](BMPSpec& s) { s.height = INT32_MIN; })},
        {"negative width", change(indexed, [](BMPSpec& s) { s.width = -4; })},
        {"zero width", change(indexed, [](BMPSpec& s) { s.width = 0; })},
        {"zero height", change(indexed, [](BMPSpec& s) { s.height = 0; })},
        {"a run past the row's padding", rleWith({5, 1, 0, 0, 4, 0, 0, 1})},
        {"a run past a narrow row's padding",
         bmp({.width = 3, .height = 1, .bitCount = 8, .compression = 1, .palette = redBlue, .pixels = {5, 1, 0, 1}})},
        {"a literal stretch past the row's padding", rleWith({0, 5, 1, 1, 1, 1, 1, 0, 0, 1})},
        {"a literal stretch cut short", rleWith({0, 4, 1, 1})},
        {"a delta past the row's padding", rleWith({2, 1, 0, 2, 3, 0})},
        {"a delta past the last row", rleWith({2, 1, 0, 2, 0, 2})},
        {"an index past the palette", change(indexed, [](BMPSpec& s) { s.pixels[5] = 2; })},
        {"an RLE index past the palette", rleWith({4, 1, 0, 0, 4, 9, 0, 1})},
        {"a palette cut off by the pixels' start",
         change(indexed, [](BMPSpec& s) { s.pixelsAt = 14 + 40 + 4; })},
        {"pixels said to start inside the header", change(indexed, [](BMPSpec& s) { s.pixelsAt = 20; })},
        {"pixels said to start past the end", change(indexed, [](BMPSpec& s) { s.pixelsAt = 4000; })},
        {"3 bits a pixel", change(indexed, [](BMPSpec& s) { s.bitCount = 3; })},
        {"64 bits a pixel", change(indexed, [](BMPSpec& s) { s.bitCount = 64; })},
        {"RLE8 at 4 bits", change(rle, [](BMPSpec& s) { s.bitCount = 4; })},
        {"embedded JPEG", change(indexed, [](BMPSpec& s) { s.compression = 4; })},
        {"header size between OS/2's and V4's", change(indexed, [](BMPSpec& s) { s.headerSize = 100; })},
        {"header size below the core header's", [&] {
             Bytes file = bmp(indexed);
             putLE(file, 14, 8, 4);
             return file;
         }()},
        {"colour mask with a gap", bmp({.width = 1,
                                        .height = 1,
                                        .bitCount = 16,
                                        .compression = 3,
                                        .masks = {0xF00F, 0x07E0, 0x001F},
                                        .pixels = {0, 0, 0, 0}})},
        {"colour mask wider than the pixel", bmp({.width = 1,
                                                  .height = 1,
                                                  .bitCount = 16,
                                                  .compression = 3,
                                                  .masks = {0x1F0000, 0x07E0, 0x001F},
                                                  .pixels = {0, 0, 0, 0}})},
        {"bit fields after a header that cuts them short", cut(bmp({.width = 1,
                                                                    .height = 1,
                                                                    .bitCount = 32,
                                                                    .compression = 3,
                                                                    .masks = {0xFF0000, 0xFF00, 0xFF}}),
                                                               14 + 40 + 8)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ImageCodec::thumbnail(c.file, 64)) << c.label;
}

} // namespace
} // namespace pelto::bmptest
