// GIF, TIFF and HEIF (HEIC and AVIF) through ImageCodec::thumbnail, on files the tests write with the
// formats' own libraries: sizes, colours, transparency, orientation, shrinking, and files that claim
// more pixels than the codec's limit or are cut short.

#include "render/image/ImageCodec.h"

#include "render/image/PictureWriters.h"
#include "render/image/ResidentPeak.h"

#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelto {
namespace {

using namespace picturewriters;
using picturewriters::Bytes; // not the model's Bytes, which another file of a batch may bring in

RGBA8 pixelOf(const Bitmap& bitmap, int x, int y) {
    const std::uint32_t p = bitmap.row32(y)[x];
    const int a = int(p >> 24);
    auto straight = [a](int c) { return a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a); };
    return {straight(int((p >> 16) & 0xFF)), straight(int((p >> 8) & 0xFF)), straight(int(p & 0xFF)), a};
}

bool near(const RGBA8& got, const RGBA8& want, int tolerance) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

// ---- GIF

TEST(ImageDecoders, GIFFirstPictureWithItsTransparency) {
    const auto halves = [](int, int x, int) { return x < 4 ? 1 : 3; };
    struct Case {
        const char* label;
        GIFSpec spec;
        int maxPixels;
        int width, height;
        bool opaque;
        RGBA8 left, right; // at (1, 1) and (width - 2, 1)
    };
    const Case cases[] = {
        {"plain", {8, 6, 8, 6, false, -1, 1, halves}, 64, 8, 6, true, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"interlaced",
         {8, 10, 8, 10, true, -1, 1, [](int, int x, int y) { return y % 2 == 0 ? 2 : (x < 4 ? 1 : 3); }},
         // Row 1 is the last pass's first row: read without the passes it would be row 8's green.
         64,
         8,
         10,
         true,
         {255, 0, 0, 255},
         {0, 0, 255, 255}},
        {"transparent red",
         {8, 6, 8, 6, false, 1, 1, halves},
         64,
         8,
         6,
         false,
         {0, 0, 0, 0},
         {0, 0, 255, 255}},
        {"animation: the first frame only",
         {8, 6, 8, 6, false, -1, 3, [](int f, int, int) { return f == 0 ? 2 : 1; }},
         64,
         8,
         6,
         true,
         {0, 255, 0, 255},
         {0, 255, 0, 255}},
        {"screen larger than the picture",
         {12, 6, 8, 6, false, -1, 1, halves},
         64,
         12,
         6,
         false,
         {255, 0, 0, 255},
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Bytes data = gif(c.spec);
        const BitmapPtr bitmap = ImageCodec::thumbnail(data, c.maxPixels);
        ASSERT_TRUE(bitmap) << c.label;
        EXPECT_EQ(bitmap->width(), c.width) << c.label;
        EXPECT_EQ(bitmap->height(), c.height) << c.label;
        EXPECT_EQ(bitmap->opaque(), c.opaque) << c.label;
        const RGBA8 left = pixelOf(*bitmap, 1, 1);
        const RGBA8 right = pixelOf(*bitmap, c.width - 2, 1);
        EXPECT_TRUE(near(left, c.left, 0))
            << c.label << " left " << left.r << "," << left.g << "," << left.b << "," << left.a;
        EXPECT_TRUE(near(right, c.right, 0))
            << c.label << " right " << right.r << "," << right.g << "," << right.b << "," << right.a;
    }
}

TEST(ImageDecoders, GIFShrinksAndRefusesWhatItCannotRead) {
    const Bytes data = gif({64, 48, 64, 48, false, -1, 1, [](int, int, int) { return 2; }});
    const BitmapPtr small = ImageCodec::thumbnail(data, 16);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 16);
    EXPECT_EQ(small->height(), 12);
    // A logical screen of 65535 × 65535 around a tiny picture: past the pixel limit, nothing decoded.
    const Bytes bomb = gif({65535, 65535, 2, 2, false, -1, 1, [](int, int, int) { return 1; }});
    EXPECT_FALSE(ImageCodec::thumbnail(bomb, 64));
    // Cut short inside the picture's data.
    const Bytes cut(data.begin(), data.begin() + std::ptrdiff_t(data.size() / 2));
    EXPECT_FALSE(ImageCodec::thumbnail(cut, 64));
}

std::string text(const RGBA8& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

/// What `work` says, run in a child process: what a picture costs there leaves the test's own memory
/// alone, and a bound set there ends with it.
std::string saidByAChild(const std::function<std::string()>& work) {
    int ends[2];
    if (::pipe(ends) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const std::string said = work();
        const ssize_t written = ::write(ends[1], said.data(), said.size());
        ::_exit(written == ssize_t(said.size()) ? 0 : 1);
    }
    ::close(ends[1]);
    std::string said;
    char buffer[256];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the child failed: " + said;
}

/// What `thumbnail(file, 64)` gives, run in a child process whose address space may grow by no more
/// than `headroom` bytes: "none", or its size, whether it is opaque and its first and last pixels.
std::string thumbnailWithin(const Bytes& file, std::size_t headroom) {
    return saidByAChild([&] {
        std::size_t pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + headroom;
        const rlimit bound{limit, limit};
        std::string said = "no limit";
        if (pages > 0 && ::setrlimit(RLIMIT_AS, &bound) == 0) {
            const BitmapPtr thumbnail = ImageCodec::thumbnail(file, 64);
            said = !thumbnail
                       ? "none"
                       : std::to_string(thumbnail->width()) + "x" + std::to_string(thumbnail->height()) +
                             (thumbnail->opaque() ? " opaque " : " clear ") +
                             text(pixelOf(*thumbnail, 0, 0)) + " " +
                             text(pixelOf(*thumbnail, thumbnail->width() - 1, thumbnail->height() - 1));
        }
        return said;
    });
}

// A file of a few bytes claims tens of millions of pixels and leaves nearly all of them clear: a BMP's
// runs, ends of row and end mark, a GIF's small first picture on a huge logical screen. Its thumbnail
// costs about the thumbnail's size, not the size it claims: each is made within 48 MiB more address
// space, where the claimed pixels alone would take 64 MiB and more. The first two BMPs and the first
// GIF are of the kinds the image fuzzer found decoded whole for a 64-pixel thumbnail; the third BMP
// covers every pixel, red on the left half and blue on the right.
TEST(ImageDecoders, AThumbnailOfAHugeMostlyClearPictureCostsAboutItsOwnSize) {
    const std::vector<RGBA8> palette{{255, 0, 0, 255}, {0, 0, 255, 255}};
    constexpr int wide = 50'331'654, covered = 8'388'608;
    Bytes halves;
    for (int row = 0; row < 2; ++row) {
        for (int index = 0; index < 2; ++index)
            for (int left = covered / 2; left > 0; left -= 255)
                halves.insert(halves.end(), {std::uint8_t(std::min(left, 255)), std::uint8_t(index)});
        halves.insert(halves.end(), {0, 0});
    }
    halves.insert(halves.end(), {0, 1});
    struct Case {
        const char* label;
        BMPSpec spec;
        const char* thumbnail;
    };
    const Case cases[] = {
        {"RLE4, 50,331,654 x 2, two runs and an end mark",
         {.width = wide,
          .height = 2,
          .bitCount = 4,
          .compression = 2,
          .palette = palette,
          .pixels = {255, 0x01, 0, 0, 255, 0x10, 0, 1}},
         "64x1 clear 0,0,0,0 0,0,0,0"},
        {"RLE4, 6 x 15,277,058, two rows and an end mark",
         {.width = 6,
          .height = 15'277'058,
          .bitCount = 4,
          .compression = 2,
          .palette = palette,
          .pixels = {6, 0x01, 0, 0, 6, 0x10, 0, 1}},
         "1x64 clear 0,0,0,0 0,0,0,0"},
        {"RLE8, 8,388,608 x 2, every pixel run",
         {.width = covered,
          .height = 2,
          .bitCount = 8,
          .compression = 1,
          .palette = palette,
          .pixels = halves},
         "64x1 opaque 255,0,0,255 0,0,255,255"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thumbnailWithin(bmp(c.spec), std::size_t{48} << 20), c.thumbnail) << c.label;
    struct GIFCase {
        const char* label;
        GIFSpec spec;
        const char* thumbnail;
    };
    const GIFCase gifs[] = {
        {"GIF, a red 4 x 2 picture on an 8,447 x 9,767 screen",
         {8447, 9767, 4, 2, false, -1, 1, [](int, int, int) { return 1; }},
         "55x64 clear 0,0,0,0 0,0,0,0"},
        {"GIF, a blue 2 x 2 picture on a 10,000 x 10,000 screen, interlaced",
         {10'000, 10'000, 2, 2, true, -1, 1, [](int, int, int) { return 3; }},
         "64x64 clear 0,0,0,0 0,0,0,0"},
    };
    for (const GIFCase& c : gifs)
        EXPECT_EQ(thumbnailWithin(gif(c.spec), std::size_t{48} << 20), c.thumbnail) << c.label;
}

/// How far the address space of a child process grew at its peak while it made `thumbnail(file, 64)`,
/// in MiB, after "made" or "none".
std::string peakGrowthOfThumbnail(const Bytes& file) {
    return saidByAChild([&] {
        const auto peak = [] {
            std::size_t kib = 0;
            if (FILE* status = std::fopen("/proc/self/status", "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, status))
                    if (std::sscanf(line, "VmPeak: %zu kB", &kib) == 1)
                        break;
                std::fclose(status);
            }
            return kib;
        };
        const std::size_t before = peak();
        const bool made = ImageCodec::thumbnail(file, 64) != nullptr;
        const std::string said = std::string(made ? "made" : "none") + ", grew " +
                                 std::to_string((peak() - before) / 1024) + " MiB";
        return said;
    });
}

/// A small progressive JPEG written by TurboJPEG, its frame header then made to claim `width` ×
/// `height` pixels.
Bytes progressiveJPEGClaiming(int width, int height) {
    std::vector<unsigned char> rgb(16 * 16 * 3, 0x80);
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(handle, rgb.data(), 16, 0, 16, TJPF_RGB, &buffer, &size, TJSAMP_420, 90,
                                   TJFLAG_PROGRESSIVE);
    Bytes out;
    if (status == 0)
        out.assign(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(handle);
    for (std::size_t at = 2; at + 9 <= out.size(); at += 2 + (std::size_t(out[at + 2]) << 8 | out[at + 3]))
        if (out[at] == 0xFF && out[at + 1] == 0xC2) {
            out[at + 5] = std::uint8_t(height >> 8), out[at + 6] = std::uint8_t(height);
            out[at + 7] = std::uint8_t(width >> 8), out[at + 8] = std::uint8_t(width);
            return out;
        }
    ADD_FAILURE() << "no progressive frame header in the JPEG fixture";
    return out;
}

// A file of a few hundred bytes whose headers claim as many pixels as the codec decodes costs about
// the size of its thumbnail too, not the buffers of the picture it claims: a progressive JPEG keeps
// every coefficient until its last scan (384 MiB for 16,384 x 8,192 pixels), and data that cannot give
// each block the bit its first coefficient takes are refused before that is reserved; a TIFF is read
// a row at a time into its thumbnail (the whole picture would take 64 MiB, its one compressed strip
// 48 MiB once decoded).
TEST(ImageDecoders, AThumbnailOfAFewBytesClaimingAHugePictureReservesNoBufferForIt) {
    const Bytes jpeg = progressiveJPEGClaiming(16384, 8192);
    ASSERT_LT(jpeg.size(), 2000u);
    const std::string said = peakGrowthOfThumbnail(jpeg);
    int grew = -1;
    ASSERT_EQ(std::sscanf(said.c_str(), "none, grew %d MiB", &grew), 1) << said;
    EXPECT_LT(grew, 48) << "a progressive JPEG of " << jpeg.size()
                        << " bytes claiming 16,384 x 8,192: " << said;

    const Pattern blue = [](int, int) { return RGBA8{20, 40, 200, 255}; };
    const Bytes tall =
        tiff({.width = 4096, .height = 4096, .pattern = blue, .compression = COMPRESSION_ADOBE_DEFLATE});
    ASSERT_LT(tall.size(), std::size_t{1} << 20);
    EXPECT_EQ(thumbnailWithin(tall, std::size_t{48} << 20), "64x64 opaque 20,40,200,255 20,40,200,255")
        << "a deflated TIFF of " << tall.size() << " bytes, 4,096 x 4,096";
}

// ---- TIFF

TEST(ImageDecoders, TIFFColoursAlphaAndOrientation) {
    // Stored 4 wide and 2 high: red on the top row but for a green first pixel, blue below.
    const Pattern stored = [](int x, int y) {
        if (y == 0)
            return x == 0 ? RGBA8{0, 255, 0, 255} : RGBA8{255, 0, 0, 255};
        return RGBA8{0, 0, 255, 255};
    };
    struct Case {
        const char* label;
        TIFFSpec spec;
        int width, height;
        bool opaque;
        std::vector<std::pair<std::pair<int, int>, RGBA8>> pixels;
    };
    const Case cases[] = {
        {"as stored",
         {4, 2, false, ORIENTATION_TOPLEFT, stored},
         4,
         2,
         true,
         {{{0, 0}, {0, 255, 0, 255}}, {{3, 0}, {255, 0, 0, 255}}, {{0, 1}, {0, 0, 255, 255}}}},
        // Orientation 6: the stored picture is shown turned a quarter clockwise, so the stored top row
        // becomes the right column, its first pixel at the top.
        {"orientation 6",
         {4, 2, false, ORIENTATION_RIGHTTOP, stored},
         2,
         4,
         true,
         {{{1, 0}, {0, 255, 0, 255}}, {{1, 3}, {255, 0, 0, 255}}, {{0, 0}, {0, 0, 255, 255}}}},
        {"orientation 3",
         {4, 2, false, ORIENTATION_BOTRIGHT, stored},
         4,
         2,
         true,
         {{{3, 1}, {0, 255, 0, 255}}, {{0, 0}, {0, 0, 255, 255}}}},
        {"unassociated alpha",
         {4, 2, true, ORIENTATION_TOPLEFT,
          [](int x, int) {
              return x < 2 ? RGBA8{255, 0, 0, 128} : RGBA8{0, 0, 255, 0};
          }},
         4,
         2,
         false,
         {{{0, 0}, {255, 0, 0, 128}}, {{3, 1}, {0, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        const Bytes data = tiff(c.spec);
        const BitmapPtr bitmap = ImageCodec::thumbnail(data, 64);
        ASSERT_TRUE(bitmap) << c.label;
        EXPECT_EQ(bitmap->width(), c.width) << c.label;
        EXPECT_EQ(bitmap->height(), c.height) << c.label;
        EXPECT_EQ(bitmap->opaque(), c.opaque) << c.label;
        for (const auto& [at, want] : c.pixels) {
            const RGBA8 got = pixelOf(*bitmap, at.first, at.second);
            EXPECT_TRUE(near(got, want, 2)) << c.label << " at " << at.first << "," << at.second << ": "
                                            << got.r << "," << got.g << "," << got.b << "," << got.a;
        }
    }
}

TEST(ImageDecoders, TIFFClaimingTooManyPixelsOrCutShortIsRefused) {
    const Pattern grey = [](int, int) { return RGBA8{128, 128, 128, 255}; };
    const Bytes bomb = tiff({4, 2, false, ORIENTATION_TOPLEFT, grey, 100000, 100000});
    EXPECT_FALSE(ImageCodec::thumbnail(bomb, 64));
    const Bytes good = tiff({32, 32, false, ORIENTATION_TOPLEFT, grey});
    ASSERT_TRUE(ImageCodec::thumbnail(good, 64));
    const Bytes cut(good.begin(), good.begin() + 40);
    EXPECT_FALSE(ImageCodec::thumbnail(cut, 64));
}

/// Red, green, blue and white quarters of a `width` x `height` picture, split at 45% across and 55%
/// down so that no split falls on a tile's edge; the white one half clear when `alpha`.
Pattern quarters(int width, int height, bool alpha = false) {
    return [=](int x, int y) {
        const bool right = x * 100 >= width * 45, below = y * 100 >= height * 55;
        if (!below)
            return right ? RGBA8{0, 255, 0, 255} : RGBA8{255, 0, 0, 255};
        return right ? RGBA8{255, 255, 255, alpha ? 128 : 255} : RGBA8{0, 0, 255, 255};
    };
}

/// The name of the quarter colour `c` is within 12 of, else its numbers.
std::string colourName(const RGBA8& c) {
    const std::pair<const char*, RGBA8> names[] = {{"red", {255, 0, 0, 255}},
                                                   {"green", {0, 255, 0, 255}},
                                                   {"blue", {0, 0, 255, 255}},
                                                   {"white", {255, 255, 255, 255}},
                                                   {"half-clear white", {255, 255, 255, 128}}};
    for (const auto& [name, colour] : names)
        if (near(c, colour, 12))
            return name;
    return text(c);
}

/// What `thumbnail(file, 64)` gives, made in a child process: "none", or its size, whether it is
/// opaque, and the colours at a fifth and four fifths across and down, top row first; then how far
/// the child's resident memory rose at its peak while it made it, in MiB (as `residentpeak::growthMiB`
/// measures it).
std::string quartersAndCost(const Bytes& file) {
    return saidByAChild([&] {
        BitmapPtr thumbnail;
        const long grew = residentpeak::growthMiB([&] { thumbnail = ImageCodec::thumbnail(file, 64); });
        std::string said = thumbnail ? std::to_string(thumbnail->width()) + "x" +
                                           std::to_string(thumbnail->height()) +
                                           (thumbnail->opaque() ? " opaque" : " clear")
                                     : "none";
        for (int j = 0; thumbnail && j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                said += ", " + colourName(pixelOf(*thumbnail, thumbnail->width() * (1 + 3 * i) / 5,
                                                  thumbnail->height() * (1 + 3 * j) / 5));
        said += "; grew " + std::to_string(grew) + " MiB";
        return said;
    });
}

// A tiled TIFF is read a tile at a time into its thumbnail, as a striped one is read a row at a time,
// so a thumbnail costs about its own size and one tile: each of these is made with less than 12 MiB
// more memory (20 MiB beside a tile of 2,048 x 2,048, which takes 12 MiB), where the whole picture
// (19 MiB of 2,560 x 1,920 pixels, 16 MiB of 2,048 x 2,048) would take more beside its tile. Tiles at the
// right and bottom edges hang over the picture; planes stored apart, and strips of them, are read a block at
// a time too.
TEST(ImageDecoders, ATiledTIFFIsReadATileAtATimeIntoItsThumbnail) {
    const Pattern big = quarters(2560, 1920), tile = quarters(2048, 2048);
    const auto tiles = [&](std::uint16_t compression) {
        return TIFFSpec{.width = 2560,
                        .height = 1920,
                        .pattern = big,
                        .compression = compression,
                        .tileWidth = 256,
                        .tileHeight = 256};
    };
    TIFFSpec planes = tiles(COMPRESSION_ADOBE_DEFLATE);
    planes.alpha = true, planes.separate = true, planes.pattern = quarters(2560, 1920, true);
    TIFFSpec turned = tiles(COMPRESSION_ADOBE_DEFLATE);
    turned.orientation = ORIENTATION_RIGHTTOP;
    TIFFSpec edges = tiles(COMPRESSION_LZW);
    edges.width = 2500, edges.height = 1900, edges.pattern = quarters(2500, 1900);
    struct Case {
        const char* label;
        TIFFSpec spec;
        const char* thumbnail;
        int boundMiB = 12;
    };
    const char* upright = "64x48 opaque, red, green, blue, white";
    const Case cases[] = {
        {"256 x 256 tiles, deflate", tiles(COMPRESSION_ADOBE_DEFLATE), upright},
        {"256 x 256 tiles, LZW", tiles(COMPRESSION_LZW), upright},
        {"256 x 256 tiles, uncompressed", tiles(COMPRESSION_NONE), upright},
        {"256 x 256 tiles, PackBits", tiles(COMPRESSION_PACKBITS), upright},
        {"256 x 256 tiles, JPEG", tiles(COMPRESSION_JPEG), upright},
        {"2,500 x 1,900 in 256 x 256 tiles, LZW", edges, "64x49 opaque, red, green, blue, white"},
        {"256 x 256 tiles, separate planes with alpha", planes,
         "64x48 clear, red, green, blue, half-clear white"},
        // Turned a quarter clockwise: the stored left column becomes the top row.
        {"256 x 256 tiles, orientation 6", turned, "48x64 opaque, blue, red, white, green"},
        {"strips of 16 rows in separate planes",
         {.width = 2560,
          .height = 1920,
          .pattern = big,
          .compression = COMPRESSION_ADOBE_DEFLATE,
          .separate = true,
          .rowsPerStrip = 16},
         upright},
        {"one 2,048 x 2,048 tile, deflate",
         {.width = 2048,
          .height = 2048,
          .pattern = tile,
          .compression = COMPRESSION_ADOBE_DEFLATE,
          .tileWidth = 2048,
          .tileHeight = 2048},
         "64x64 opaque, red, green, blue, white",
         20},
        {"one 2,048 x 2,048 tile, uncompressed",
         {.width = 2048, .height = 2048, .pattern = tile, .tileWidth = 2048, .tileHeight = 2048},
         "64x64 opaque, red, green, blue, white",
         20},
    };
    for (const Case& c : cases) {
        const std::string said = quartersAndCost(tiff(c.spec));
        const std::size_t cost = said.rfind("; grew ");
        ASSERT_NE(cost, std::string::npos) << c.label << ": " << said;
        EXPECT_EQ(said.substr(0, cost), c.thumbnail) << c.label;
        int grew = -1;
        EXPECT_EQ(std::sscanf(said.c_str() + cost, "; grew %d MiB", &grew), 1) << c.label << ": " << said;
        EXPECT_LT(grew, c.boundMiB) << c.label << ": " << said;
    }
}

// Data that cannot decode to the pixels they claim are refused before anything is reserved for them,
// with the same "no picture" as any damaged file: a tile's or a strip's stored bytes must cover its
// decoded size at the most its compression gives from a byte (uncompressed 1, PackBits 64, deflate
// 1,032, LZW 4,551), and a block under a compression without such a bound may take at most 64 MiB.
// Read whole, each of these would reserve 512 MiB for the picture and 384 MiB for its tile.
TEST(ImageDecoders, ATIFFWhoseBlocksCannotCoverTheirPixelsIsRefusedBeforeAnythingIsReserved) {
    struct Case {
        const char* label;
        TIFFClaim claim;
        std::uint16_t compression;
    };
    const Case cases[] = {
        {"one tile, deflate", TIFFClaim::oneTile, COMPRESSION_ADOBE_DEFLATE},
        {"one tile, LZW", TIFFClaim::oneTile, COMPRESSION_LZW},
        {"one tile, PackBits", TIFFClaim::oneTile, COMPRESSION_PACKBITS},
        {"one tile, uncompressed", TIFFClaim::oneTile, COMPRESSION_NONE},
        {"one tile, ZSTD", TIFFClaim::oneTile, COMPRESSION_ZSTD},
        {"a strip of each plane, deflate", TIFFClaim::stripOfEachPlane, COMPRESSION_ADOBE_DEFLATE},
    };
    for (const Case& c : cases) {
        const Bytes file = tiffClaiming(16384, 8192, c.claim, c.compression, 16 << 10);
        ASSERT_LT(file.size(), std::size_t{32} << 10) << c.label;
        const std::string said = peakGrowthOfThumbnail(file);
        int grew = -1;
        ASSERT_EQ(std::sscanf(said.c_str(), "none, grew %d MiB", &grew), 1) << c.label << ": " << said;
        EXPECT_LT(grew, 16) << c.label << ", " << file.size() << " bytes claiming 16,384 x 8,192: " << said;
    }
}

// ---- HEIF

TEST(ImageDecoders, HEICAndAVIFDecodeUprightWithTheirAlpha) {
    // Red on the left half, blue on the right; with alpha the right half is clear.
    const Pattern halves = [](int x, int) {
        return x < 32 ? RGBA8{230, 20, 20, 255} : RGBA8{20, 20, 230, 0};
    };
    struct Case {
        const char* label;
        heif_compression_format format;
        bool alpha;
        heif_orientation orientation;
        int width, height;
        std::pair<int, int> red;
    };
    const Case cases[] = {
        {"HEIC", heif_compression_HEVC, false, heif_orientation_normal, 64, 48, {8, 24}},
        {"AVIF", heif_compression_AV1, false, heif_orientation_normal, 64, 48, {8, 24}},
        {"HEIC with alpha", heif_compression_HEVC, true, heif_orientation_normal, 64, 48, {8, 24}},
        {"AVIF with alpha", heif_compression_AV1, true, heif_orientation_normal, 64, 48, {8, 24}},
        // Turned a quarter clockwise: the red left half lies on top.
        {"HEIC turned", heif_compression_HEVC, false, heif_orientation_rotate_90_cw, 48, 64, {24, 8}},
    };
    for (const Case& c : cases) {
        const Bytes data = heifFile(c.format, 64, 48, halves, c.alpha, c.orientation);
        ASSERT_FALSE(data.empty()) << c.label << ": libheif could not encode";
        const BitmapPtr bitmap = ImageCodec::thumbnail(data, 256);
        ASSERT_TRUE(bitmap) << c.label;
        EXPECT_EQ(bitmap->width(), c.width) << c.label;
        EXPECT_EQ(bitmap->height(), c.height) << c.label;
        EXPECT_EQ(bitmap->opaque(), !c.alpha) << c.label;
        const RGBA8 red = pixelOf(*bitmap, c.red.first, c.red.second);
        EXPECT_TRUE(near(red, {230, 20, 20, 255}, 24))
            << c.label << ": " << red.r << "," << red.g << "," << red.b << "," << red.a;
        const RGBA8 other = pixelOf(*bitmap, c.width - 1 - c.red.first, c.height - 1 - c.red.second);
        if (c.alpha)
            EXPECT_LE(other.a, 8) << c.label;
        else
            EXPECT_TRUE(near(other, {20, 20, 230, 255}, 24))
                << c.label << ": " << other.r << "," << other.g << "," << other.b;
    }
    // Shrunk like every other type.
    const BitmapPtr small = ImageCodec::thumbnail(heifFile(heif_compression_HEVC, 64, 48, halves, false), 32);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 32);
    EXPECT_EQ(small->height(), 24);
}

TEST(ImageDecoders, DamagedHEIFIsRefused) {
    const Pattern grey = [](int, int) { return RGBA8{128, 128, 128, 255}; };
    const Bytes good = heifFile(heif_compression_HEVC, 64, 48, grey, false);
    ASSERT_FALSE(good.empty());
    const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 3));
    EXPECT_FALSE(ImageCodec::thumbnail(cut, 64));
    // The brand alone does not make a file.
    Bytes brandOnly{0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                    0, 0, 0, 0,  'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    EXPECT_FALSE(ImageCodec::thumbnail(brandOnly, 64));
}

} // namespace
} // namespace pelto
