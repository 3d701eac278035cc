// The codec's measure of a picture from its headers, and the document's image record that takes it:
// for every format the codec decodes, the size is the one the decoded picture has, upright.

#include "core/document/file/ImageHeader.h"
#include "core/document/tree/ImageAsset.h"
#include "render/image/ImageCodec.h"

#include "render/image/PictureWriters.h"

#include <gtest/gtest.h>

namespace pelto::imagemeasuretest {
namespace {

namespace pw = picturewriters;

/// A JPEG whose frame header lies past the portable probe's reach, behind a long comment.
pw::Bytes jpegWithLongComment() {
    const BitmapPtr picture = Bitmap::create(30, 12, PixelFormat::argb32, true);
    std::optional<std::vector<std::uint8_t>> jpeg = ImageCodec::encodeJPEG(*picture, 0.9);
    if (!jpeg)
        return {};
    pw::Bytes comments;
    while (comments.size() <= ImageHeader::examinedBytes) {
        const pw::Bytes segment{0xFF, 0xFE, 0xFF, 0xFF};
        comments.insert(comments.end(), segment.begin(), segment.end());
        comments.resize(comments.size() + 0xFFFF - 2, 'x');
    }
    jpeg->insert(jpeg->begin() + 2, comments.begin(), comments.end());
    return *jpeg;
}

TEST(ImageMeasure, EveryDecodedFormatIsMeasuredAsItIsShown) {
    const pw::Pattern red = [](int, int) { return pw::RGBA8{210, 40, 40, 255}; };
    struct Case {
        const char* name;
        pw::Bytes data;
        Size shown;
    };
    const Case cases[] = {
        {"BMP", pw::bmp({.width = 36, .height = 24, .pixels = pw::bmpRows(36, 24, 24, red)}), {36, 24}},
        {"BMP stored top-down",
         pw::bmp({.width = 36, .height = -24, .pixels = pw::bmpRows(36, 24, 24, red)}),
         {36, 24}},
        {"BMP with alpha",
         pw::bmp({.width = 9, .height = 5, .bitCount = 32, .pixels = pw::bmpRows(9, 5, 32, red)}),
         {9, 5}},
        {"TIFF", pw::tiff({20, 30, false, ORIENTATION_TOPLEFT, red}), {20, 30}},
        {"TIFF on its side", pw::tiff({20, 30, false, ORIENTATION_RIGHTTOP, red}), {30, 20}},
        {"HEIC", pw::heifFile(heif_compression_HEVC, 40, 24, red, false), {40, 24}},
        {"HEIC turned",
         pw::heifFile(heif_compression_HEVC, 40, 24, red, false, heif_orientation_rotate_90_cw),
         {24, 40}},
        {"AVIF", pw::heifFile(heif_compression_AV1, 28, 18, red, true), {28, 18}},
        {"JPEG with a long comment", jpegWithLongComment(), {30, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty()) << "no fixture";
        const std::optional<Size> measured = ImageCodec::pixelSize(c.data);
        ASSERT_TRUE(measured);
        EXPECT_EQ(*measured, c.shown);
        const BitmapPtr decoded = ImageCodec::thumbnail(c.data, 4096);
        ASSERT_TRUE(decoded);
        EXPECT_EQ((Size{double(decoded->width()), double(decoded->height())}), c.shown) << "as decoded";
        EXPECT_EQ(ImageAsset::make(c.data)->pixelSize(), c.shown) << "the document's record";
    }
}

TEST(ImageMeasure, WhatTheCodecDoesNotReadHasNoSize) {
    const pw::Pattern red = [](int, int) { return pw::RGBA8{210, 40, 40, 255}; };
    const pw::Bytes text{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', '!', '!'};
    pw::Bytes cutHeader = pw::tiff({20, 30, false, ORIENTATION_TOPLEFT, red});
    cutHeader.resize(10);
    for (const pw::Bytes& data : {text, cutHeader, pw::Bytes{}}) {
        EXPECT_EQ(ImageCodec::pixelSize(data), std::nullopt);
        EXPECT_EQ(ImageAsset::make(data)->pixelSize(), (Size{0, 0}));
    }
}

// A picture whose header claims more pixels than the codec decodes has the size it claims, whatever
// its format, so that whoever measures it before decoding can say it is too large rather than no
// picture; it still does not decode.
TEST(ImageMeasure, APicturePastThePixelBoundIsMeasuredAndNotDecoded) {
    const pw::Pattern red = [](int, int) { return pw::RGBA8{210, 40, 40, 255}; };
    struct Case {
        const char* name;
        pw::Bytes data;
        Size claimed;
    };
    const Case cases[] = {
        {"a BMP of 1,000,000 x 1,000,000",
         pw::bmp({.width = 1000000, .height = 1000000, .pixels = pw::bmpRows(2, 2, 24, red)}),
         {1e6, 1e6}},
        {"an RLE8 BMP of 65,536 x 4,096",
         pw::bmp({.width = 65536,
                  .height = 4096,
                  .bitCount = 8,
                  .compression = 1,
                  .palette = {{255, 0, 0, 255}},
                  .pixels = {4, 0, 0, 1}}),
         {65536, 4096}},
        {"a TIFF of 100,000 x 100,000",
         pw::tiff({4, 2, false, ORIENTATION_TOPLEFT, red, 100000, 100000}),
         {100000, 100000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageCodec::pixelSize(c.data), c.claimed);
        EXPECT_FALSE(ImageCodec::thumbnail(c.data, 64));
    }
}

} // namespace
} // namespace pelto::imagemeasuretest
