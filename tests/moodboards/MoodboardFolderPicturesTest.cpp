// A folder board's other picture types on a real temporary folder: GIF, TIFF (turned by its
// orientation), HEIC, AVIF and BMP files arrive as PNG (with transparency) or JPEG (without), upright
// and at most 2048 pixels on the longer side; a file that only looks like one of them is left out.
// TIFF files in tiles arrive too, and one whose few bytes claim far more pixels than they can decode
// to is left out at about the cost of its bytes.

#include "moodboards/MoodboardFolder.h"

#include "MoodboardFixtures.h"
#include "render/image/PictureWriters.h"
#include "render/image/ResidentPeak.h"

#include <gtest/gtest.h>

namespace moodboardstest {
using namespace pelto;
namespace pw = pelto::picturewriters;

TEST(MoodboardFolderPicturesTest, OtherPictureTypesArriveAsPNGOrJPEG) {
    TempFolder folder;
    const std::filesystem::path dir = folder.path() / "Board";
    const pw::Pattern redLeft = [](int x, int) {
        return x < 8 ? pw::RGBA8{220, 30, 30, 255} : pw::RGBA8{30, 30, 220, 255};
    };
    const pw::Pattern redTop = [](int, int y) {
        return y < 3 ? pw::RGBA8{220, 30, 30, 255} : pw::RGBA8{30, 30, 220, 255};
    };
    const pw::Pattern redTopClearBelow = [](int, int y) {
        return y < 3 ? pw::RGBA8{220, 30, 30, 255} : pw::RGBA8{0, 0, 0, 0};
    };
    struct Case {
        const char* file;
        Bytes data;
        bool png; // else JPEG
        int width, height;
        /// Where red shows in the upright picture.
        std::pair<int, int> red;
    };
    const Case cases[] = {
        {"clear.gif",
         pw::gif({16, 8, 16, 8, false, 0, 1, [](int, int x, int) { return x < 8 ? 1 : 0; }}),
         true,
         16,
         8,
         {2, 4}},
        {"solid.gif",
         pw::gif({16, 8, 16, 8, false, -1, 1, [](int, int x, int) { return x < 8 ? 1 : 3; }}),
         false,
         16,
         8,
         {2, 4}},
        // Stored 16 × 8 with red on the left, turned a quarter clockwise by its orientation: red on top.
        {"turned.tif", pw::tiff({16, 8, false, ORIENTATION_RIGHTTOP, redLeft}), false, 8, 16, {4, 2}},
        {"photo.heic", pw::heifFile(heif_compression_HEVC, 16, 8, redLeft, false), false, 16, 8, {2, 4}},
        {"cutout.avif", pw::heifFile(heif_compression_AV1, 16, 8, redLeft, true), true, 16, 8, {2, 4}},
        {"wide.tif", pw::tiff({3000, 10, false, ORIENTATION_TOPLEFT, redLeft}), false, 2048, 7, {2, 3}},
        // Stored bottom-up: red only on the top rows, so a picture read the wrong way up shows blue there.
        {"scan.bmp",
         pw::bmp({.width = 16, .height = 8, .pixels = pw::bmpRows(16, 8, 24, redTop)}),
         false,
         16,
         8,
         {8, 1}},
        {"cutout.bmp",
         pw::bmp(
             {.width = 16, .height = 8, .bitCount = 32, .pixels = pw::bmpRows(16, 8, 32, redTopClearBelow)}),
         true,
         16,
         8,
         {8, 1}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.data.empty()) << c.file;
        write(dir / c.file, c.data);
    }
    write(dir / "fake.heic", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0});
    const MoodboardLink link = MoodboardFolder::link(dir.string());
    for (const Case& c : cases) {
        const MoodboardResult<MoodboardBytes> read =
            MoodboardFolder::image(MoodboardFolder::fileURL((dir / c.file).string()), link);
        ASSERT_TRUE(std::holds_alternative<MoodboardBytes>(read)) << c.file;
        const MoodboardBytes& bytes = std::get<MoodboardBytes>(read);
        EXPECT_EQ(bytes[0] == 0x89, c.png) << c.file;
        EXPECT_EQ(bytes[0] == 0xFF, !c.png) << c.file;
        const BitmapPtr picture = ImageCodec::thumbnail(bytes, 4096);
        ASSERT_TRUE(picture) << c.file;
        EXPECT_EQ(picture->width(), c.width) << c.file;
        EXPECT_EQ(picture->height(), c.height) << c.file;
        const std::uint32_t p = picture->row32(c.red.second)[c.red.first];
        EXPECT_GT(int((p >> 16) & 0xFF), 150) << c.file << ": red";
        EXPECT_LT(int(p & 0xFF), 100) << c.file << ": not blue";
    }
    const MoodboardResult<MoodboardBytes> fake =
        MoodboardFolder::image(MoodboardFolder::fileURL((dir / "fake.heic").string()), link);
    EXPECT_TRUE(std::holds_alternative<MoodboardError>(fake));
}

TEST(MoodboardFolderPicturesTest, TiledTIFFsArriveAndFewBytesClaimingHugeOnesAreLeftOutAtTheirCost) {
    TempFolder folder;
    const std::filesystem::path dir = folder.path() / "Board";
    // Red on the left half, blue on the right.
    const auto tiles = [](int width, int height, std::uint32_t side, std::uint16_t compression) {
        return pw::tiff(
            {.width = width,
             .height = height,
             .pattern =
                 [width](int x, int) {
                     return x < width / 2 ? pw::RGBA8{220, 30, 30, 255} : pw::RGBA8{30, 30, 220, 255};
                 },
             .compression = compression,
             .tileWidth = side,
             .tileHeight = side});
    };
    struct Case {
        const char* file;
        Bytes data;
        /// The size it arrives at; 0 x 0 when it is left out.
        int width, height;
        /// When set, the most resident memory reading it may take, in MiB.
        long costBoundMiB = 0;
    };
    const Case cases[] = {
        {"tiles.tif", tiles(600, 400, 256, COMPRESSION_ADOBE_DEFLATE), 600, 400},
        {"tiles-lzw.tif", tiles(600, 400, 256, COMPRESSION_LZW), 600, 400},
        {"tiles-raw.tif", tiles(600, 400, 256, COMPRESSION_NONE), 600, 400},
        {"one-tile.tif", tiles(2048, 2048, 2048, COMPRESSION_ADOBE_DEFLATE), 2048, 2048},
        // Read whole, the strips of the planes took 384 MiB.
        {"claimed-tile.tif", pw::tiffClaiming(16384, 8192, pw::TIFFClaim::oneTile, COMPRESSION_LZW, 16 << 10),
         0, 0, 64},
        {"claimed-planes.tif",
         pw::tiffClaiming(16384, 8192, pw::TIFFClaim::stripOfEachPlane, COMPRESSION_LZW, 16 << 10), 0, 0, 64},
    };
    for (const Case& c : cases)
        write(dir / c.file, c.data);
    const MoodboardLink link = MoodboardFolder::link(dir.string());
    for (const Case& c : cases) {
        std::optional<MoodboardResult<MoodboardBytes>> read;
        const long grew = pelto::residentpeak::growthMiB(
            [&] { read = MoodboardFolder::image(MoodboardFolder::fileURL((dir / c.file).string()), link); });
        if (c.costBoundMiB > 0) {
            EXPECT_LT(grew, c.costBoundMiB) << c.file << ": MiB more resident memory at the peak";
        }
        if (c.width == 0) {
            ASSERT_TRUE(std::holds_alternative<MoodboardError>(*read)) << c.file;
            EXPECT_EQ(std::get<MoodboardError>(*read), MoodboardError::unreadable) << c.file;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<MoodboardBytes>(*read)) << c.file;
        const BitmapPtr picture = ImageCodec::thumbnail(std::get<MoodboardBytes>(*read), 4096);
        ASSERT_TRUE(picture) << c.file;
        EXPECT_EQ(picture->width(), c.width) << c.file;
        EXPECT_EQ(picture->height(), c.height) << c.file;
        const std::uint32_t p = picture->row32(c.height / 2)[c.width / 4];
        EXPECT_GT(int((p >> 16) & 0xFF), 150) << c.file << ": red";
        EXPECT_LT(int(p & 0xFF), 100) << c.file << ": not blue";
    }
}

} // namespace moodboardstest
