// GIF, TIFF and HEIF (HEIC and AVIF) through ImageCodec::thumbnail, on files the tests write with the
// formats' own libraries: sizes, colours, transparency, orientation, shrinking, and files that claim
// more pixels than the codec's limit or are cut short.

#include "render/image/ImageCodec.h"

#include <gif_lib.h>
#include <libheif/heif.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace {

using Bytes = std::vector<std::uint8_t>;
/// Straight (not premultiplied) RGBA of a pixel.
struct RGBA8 {
    int r = 0, g = 0, b = 0, a = 255;
};
using Pattern = std::function<RGBA8(int x, int y)>;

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

int appendGIF(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct GIFSpec {
    int screenWidth = 0, screenHeight = 0;
    int width = 0, height = 0;
    bool interlace = false;
    int transparent = -1;
    int frames = 1;
    /// Palette index per pixel of frame `f`.
    std::function<int(int f, int x, int y)> index;
};

/// A GIF with the palette black, red, green, blue.
Bytes gif(const GIFSpec& spec) {
    Bytes out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, appendGIF, &error);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(file, true);
    EXPECT_NE(EGifPutScreenDesc(file, spec.screenWidth, spec.screenHeight, 2, 0, map), GIF_ERROR);
    for (int f = 0; f < spec.frames; ++f) {
        if (spec.transparent >= 0) {
            GraphicsControlBlock control{};
            control.TransparentColor = spec.transparent;
            GifByteType block[4];
            const size_t length = EGifGCBToExtension(&control, block);
            EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, int(length), block);
        }
        EXPECT_NE(EGifPutImageDesc(file, 0, 0, spec.width, spec.height, spec.interlace, nullptr), GIF_ERROR);
        std::vector<int> rows;
        if (spec.interlace) {
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < spec.height; y += step)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < spec.height; ++y)
                rows.push_back(y);
        }
        for (const int y : rows) {
            std::vector<GifPixelType> line(std::size_t(spec.width));
            for (int x = 0; x < spec.width; ++x)
                line[std::size_t(x)] = GifPixelType(spec.index(f, x, y));
            EXPECT_NE(EGifPutLine(file, line.data(), spec.width), GIF_ERROR);
        }
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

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
        {"interlaced", {8, 10, 8, 10, true, -1, 1, [](int, int x, int y) { return y % 2 == 0 ? 2 : (x < 4 ? 1 : 3); }},
         // Row 1 is the last pass's first row: read without the passes it would be row 8's green.
         64, 8, 10, true, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"transparent red", {8, 6, 8, 6, false, 1, 1, halves}, 64, 8, 6, false, {0, 0, 0, 0}, {0, 0, 255, 255}},
        {"animation: the first frame only", {8, 6, 8, 6, false, -1, 3,
                                             [](int f, int, int) { return f == 0 ? 2 : 1; }},
         64, 8, 6, true, {0, 255, 0, 255}, {0, 255, 0, 255}},
        {"screen larger than the picture", {12, 6, 8, 6, false, -1, 1, halves}, 64, 12, 6, false,
         {255, 0, 0, 255}, {0, 0, 0, 0}},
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
        EXPECT_TRUE(near(left, c.left, 0)) << c.label << " left " << left.r << "," << left.g << "," << left.b << ","
                                           << left.a;
        EXPECT_TRUE(near(right, c.right, 0)) << c.label << " right " << right.r << "," << right.g << ","
                                             << right.b << "," << right.a;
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

// ---- TIFF

/// A file libtiff writes into memory.
struct TIFFOutput {
    Bytes data;
    toff_t at = 0;
};

tmsize_t tiffRead(thandle_t handle, void* into, tmsize_t length) {
    auto* out = static_cast<TIFFOutput*>(handle);
    const std::size_t n = out->at >= out->data.size()
                              ? 0
                              : std::min<std::size_t>(std::size_t(length), out->data.size() - std::size_t(out->at));
    std::memcpy(into, out->data.data() + out->at, n);
    out->at += n;
    return tmsize_t(n);
}

tmsize_t tiffWrite(thandle_t handle, void* from, tmsize_t length) {
    auto* out = static_cast<TIFFOutput*>(handle);
    if (out->data.size() < out->at + std::size_t(length))
        out->data.resize(out->at + std::size_t(length));
    std::memcpy(out->data.data() + out->at, from, std::size_t(length));
    out->at += std::size_t(length);
    return length;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* out = static_cast<TIFFOutput*>(handle);
    out->at = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? out->at : out->data.size()) + offset;
    return out->at;
}

int tiffClose(thandle_t) {
    return 0;
}

toff_t tiffSize(thandle_t handle) {
    return static_cast<TIFFOutput*>(handle)->data.size();
}

int tiffMap(thandle_t, void**, toff_t*) {
    return 0;
}

void tiffUnmap(thandle_t, void*, toff_t) {}

struct TIFFSpec {
    int width = 0, height = 0;
    bool alpha = false;
    int orientation = ORIENTATION_TOPLEFT;
    Pattern pattern;
    /// Written in the header instead of the real size (the pixel data still hold width × height).
    std::uint32_t claimedWidth = 0, claimedHeight = 0;
};

/// A strip TIFF of 8-bit RGB(A), unassociated alpha, written by libtiff.
Bytes tiff(const TIFFSpec& spec) {
    TIFFOutput file;
    TIFF* out = TIFFClientOpen("picture.tif", "wm", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                               tiffMap, tiffUnmap);
    const int channels = spec.alpha ? 4 : 3;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, spec.claimedWidth ? spec.claimedWidth : std::uint32_t(spec.width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, spec.claimedHeight ? spec.claimedHeight : std::uint32_t(spec.height));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ORIENTATION, spec.orientation);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, spec.height);
    if (spec.alpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    for (int y = 0; y < spec.height; ++y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < spec.width; ++x) {
            const RGBA8 c = spec.pattern(x, y);
            row.insert(row.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)});
            if (spec.alpha)
                row.push_back(std::uint8_t(c.a));
        }
        TIFFWriteScanline(out, row.data(), std::uint32_t(y), 0);
    }
    TIFFClose(out);
    return file.data;
}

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
        {"as stored", {4, 2, false, ORIENTATION_TOPLEFT, stored}, 4, 2, true,
         {{{0, 0}, {0, 255, 0, 255}}, {{3, 0}, {255, 0, 0, 255}}, {{0, 1}, {0, 0, 255, 255}}}},
        // Orientation 6: the stored picture is shown turned a quarter clockwise, so the stored top row
        // becomes the right column, its first pixel at the top.
        {"orientation 6", {4, 2, false, ORIENTATION_RIGHTTOP, stored}, 2, 4, true,
         {{{1, 0}, {0, 255, 0, 255}}, {{1, 3}, {255, 0, 0, 255}}, {{0, 0}, {0, 0, 255, 255}}}},
        {"orientation 3", {4, 2, false, ORIENTATION_BOTRIGHT, stored}, 4, 2, true,
         {{{3, 1}, {0, 255, 0, 255}}, {{0, 0}, {0, 0, 255, 255}}}},
        {"unassociated alpha", {4, 2, true, ORIENTATION_TOPLEFT, [](int x, int) {
                                    return x < 2 ? RGBA8{255, 0, 0, 128} : RGBA8{0, 0, 255, 0};
                                }},
         4, 2, false, {{{0, 0}, {255, 0, 0, 128}}, {{3, 1}, {0, 0, 0, 0}}}},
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
            EXPECT_TRUE(near(got, want, 2)) << c.label << " at " << at.first << "," << at.second << ": " << got.r
                                            << "," << got.g << "," << got.b << "," << got.a;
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

// ---- HEIF

heif_error appendHEIF(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<Bytes*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

/// A HEIC (HEVC) or AVIF (AV1) file encoded by libheif at high quality.
Bytes heifFile(heif_compression_format format, int width, int height, const Pattern& pattern, bool alpha,
               heif_orientation orientation = heif_orientation_normal) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, format, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA8 c = pattern(x, y);
            std::uint8_t* p = plane + std::ptrdiff_t(y) * stride + x * (alpha ? 4 : 3);
            p[0] = std::uint8_t(c.r);
            p[1] = std::uint8_t(c.g);
            p[2] = std::uint8_t(c.b);
            if (alpha)
                p[3] = std::uint8_t(c.a);
        }
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    const bool encoded = heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok;
    heif_encoding_options_free(options);
    Bytes out;
    heif_writer writer{1, appendHEIF};
    if (encoded)
        heif_context_write(context, &writer, &out);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

TEST(ImageDecoders, HEICAndAVIFDecodeUprightWithTheirAlpha) {
    // Red on the left half, blue on the right; with alpha the right half is clear.
    const Pattern halves = [](int x, int) { return x < 32 ? RGBA8{230, 20, 20, 255} : RGBA8{20, 20, 230, 0}; };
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
    Bytes brandOnly{0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
                    'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    EXPECT_FALSE(ImageCodec::thumbnail(brandOnly, 64));
}

} // namespace
} // namespace pelto
