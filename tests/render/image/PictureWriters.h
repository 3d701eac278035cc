#pragma once

// Picture files written in the tests with the formats' own libraries (giflib, libtiff, libheif), for
// the codec's and the moodboard folder's tests: nothing is checked in, every fixture is made here.
// Debian's libheif encodes HEIC through x265 and AVIF through aom. BMP, which has no library here, is
// laid out byte by byte, so that damaged files can be made as easily as sound ones.

#include <gif_lib.h>
#include <libheif/heif.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pelto::picturewriters {

using Bytes = std::vector<std::uint8_t>;
/// Straight (not premultiplied) RGBA of a pixel.
struct RGBA8 {
    int r = 0, g = 0, b = 0, a = 255;
};
using Pattern = std::function<RGBA8(int x, int y)>;

inline int appendGIF(GifFileType* gif, const GifByteType* data, int length) {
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
inline Bytes gif(const GIFSpec& spec) {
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

/// A file libtiff writes into memory.
struct TIFFOutput {
    Bytes data;
    toff_t at = 0;
};

inline tmsize_t tiffRead(thandle_t handle, void* into, tmsize_t length) {
    auto* out = static_cast<TIFFOutput*>(handle);
    const std::size_t n =
        out->at >= out->data.size()
            ? 0
            : std::min<std::size_t>(std::size_t(length), out->data.size() - std::size_t(out->at));
    std::memcpy(into, out->data.data() + out->at, n);
    out->at += n;
    return tmsize_t(n);
}

inline tmsize_t tiffWrite(thandle_t handle, void* from, tmsize_t length) {
    auto* out = static_cast<TIFFOutput*>(handle);
    if (out->data.size() < out->at + std::size_t(length))
        out->data.resize(out->at + std::size_t(length));
    std::memcpy(out->data.data() + out->at, from, std::size_t(length));
    out->at += std::size_t(length);
    return length;
}

inline toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* out = static_cast<TIFFOutput*>(handle);
    out->at = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? out->at : out->data.size()) + offset;
    return out->at;
}

inline int tiffClose(thandle_t) {
    return 0;
}

inline toff_t tiffSize(thandle_t handle) {
    return static_cast<TIFFOutput*>(handle)->data.size();
}

inline int tiffMap(thandle_t, void**, toff_t*) {
    return 0;
}

inline void tiffUnmap(thandle_t, void*, toff_t) {}

struct TIFFSpec {
    int width = 0, height = 0;
    bool alpha = false;
    int orientation = ORIENTATION_TOPLEFT;
    Pattern pattern;
    /// Written in the header instead of the real size (the pixel data still hold width × height).
    std::uint32_t claimedWidth = 0, claimedHeight = 0;
    /// JPEG is written as YCbCr from RGB, without alpha.
    std::uint16_t compression = COMPRESSION_NONE;
    /// Tiles of this size instead of strips.
    std::uint32_t tileWidth = 0, tileHeight = 0;
    /// Each channel in planes of its own instead of interleaved.
    bool separate = false;
    /// Rows in each strip; 0 for one strip of every row.
    std::uint32_t rowsPerStrip = 0;
};

/// The samples of one stored row of `spec`'s pixels from `x` on, `count` pixels wide, of every channel
/// or of channel `plane` alone; 0 past the picture's edge.
inline void appendTIFFSamples(Bytes& out, const TIFFSpec& spec, int x, int y, int count, int plane) {
    const int channels = spec.alpha ? 4 : 3;
    for (int i = x; i < x + count; ++i) {
        const RGBA8 c = i < spec.width && y < spec.height ? spec.pattern(i, y) : RGBA8{0, 0, 0, 0};
        const int values[4] = {c.r, c.g, c.b, c.a};
        for (int s = 0; s < channels; ++s)
            if (plane < 0 || s == plane)
                out.push_back(std::uint8_t(values[s]));
    }
}

inline TIFF* openTIFFOutput(TIFFOutput& file) {
    return TIFFClientOpen("picture.tif", "wm", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                          tiffMap, tiffUnmap);
}

/// A TIFF of 8-bit RGB(A), unassociated alpha, written by libtiff: in strips, or in tiles.
inline Bytes tiff(const TIFFSpec& spec) {
    TIFFOutput file;
    TIFF* out = openTIFFOutput(file);
    const int channels = spec.alpha ? 4 : 3;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, spec.claimedWidth ? spec.claimedWidth : std::uint32_t(spec.width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH,
                 spec.claimedHeight ? spec.claimedHeight : std::uint32_t(spec.height));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, spec.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ORIENTATION, spec.orientation);
    TIFFSetField(out, TIFFTAG_COMPRESSION, spec.compression);
    if (spec.compression == COMPRESSION_JPEG) {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(out, TIFFTAG_JPEGQUALITY, 95);
    } else {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    if (spec.alpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    const int planes = spec.separate ? channels : 1;
    if (spec.tileWidth > 0) {
        TIFFSetField(out, TIFFTAG_TILEWIDTH, spec.tileWidth);
        TIFFSetField(out, TIFFTAG_TILELENGTH, spec.tileHeight);
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < spec.height; y += int(spec.tileHeight))
                for (int x = 0; x < spec.width; x += int(spec.tileWidth)) {
                    Bytes tile;
                    for (int row = y; row < y + int(spec.tileHeight); ++row)
                        appendTIFFSamples(tile, spec, x, row, int(spec.tileWidth),
                                          spec.separate ? plane : -1);
                    EXPECT_GE(TIFFWriteTile(out, tile.data(), std::uint32_t(x), std::uint32_t(y), 0,
                                            std::uint16_t(plane)),
                              0);
                }
        TIFFClose(out);
        return file.data;
    }
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP,
                 spec.rowsPerStrip ? spec.rowsPerStrip : std::uint32_t(spec.height));
    for (int plane = 0; plane < planes; ++plane)
        for (int y = 0; y < spec.height; ++y) {
            Bytes row;
            appendTIFFSamples(row, spec, 0, y, spec.width, spec.separate ? plane : -1);
            // libtiff copies a whole row of the size the header claims.
            row.resize(std::max<std::size_t>(row.size(), std::size_t(TIFFScanlineSize(out))));
            TIFFWriteScanline(out, row.data(), std::uint32_t(y), std::uint16_t(plane));
        }
    TIFFClose(out);
    return file.data;
}

/// How a file of a few bytes claims a huge picture.
enum class TIFFClaim {
    oneTile,          ///< one tile as large as the picture, its data decoding to `stored` bytes of it
    stripOfEachPlane, ///< separate planes of one strip each, each decoding to `stored` bytes of its plane
};

/// An 8-bit RGB TIFF of `width` x `height` pixels whose data, under `compression`, decode to only the
/// first `stored` bytes (grey) of each block the header claims.
inline Bytes tiffClaiming(std::uint32_t width, std::uint32_t height, TIFFClaim claim,
                          std::uint16_t compression, std::size_t stored) {
    TIFFOutput file;
    TIFF* out = openTIFFOutput(file);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    const bool tiled = claim == TIFFClaim::oneTile;
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, tiled ? PLANARCONFIG_CONTIG : PLANARCONFIG_SEPARATE);
    if (tiled) {
        TIFFSetField(out, TIFFTAG_TILEWIDTH, width);
        TIFFSetField(out, TIFFTAG_TILELENGTH, height);
    } else {
        TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    }
    // A small buffer for the compressed bytes: by default libtiff reserves one of the claimed block's size.
    TIFFWriteBufferSetup(out, nullptr, 1 << 16);
    Bytes grey(stored, 0x80);
    for (std::uint32_t block = 0; block < (tiled ? 1u : 3u); ++block)
        EXPECT_GE(tiled ? TIFFWriteEncodedTile(out, block, grey.data(), tmsize_t(stored))
                        : TIFFWriteEncodedStrip(out, block, grey.data(), tmsize_t(stored)),
                  0);
    TIFFClose(out);
    return file.data;
}

inline heif_error appendHEIF(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<Bytes*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

/// A HEIC (HEVC) or AVIF (AV1) file encoded by libheif at high quality.
inline Bytes heifFile(heif_compression_format format, int width, int height, const Pattern& pattern,
                      bool alpha, heif_orientation orientation = heif_orientation_normal) {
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
    const bool encoded =
        heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok;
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

/// A BMP file with the fields as given, nothing checked: a 14-byte file header, an info header of
/// `headerSize` bytes (12 is the core header, whose fields are 16 bits), `masks` right after it,
/// the palette (three bytes an entry in a core file, else four) and then `pixels` as stored.
struct BMPSpec {
    std::uint32_t headerSize = 40;
    std::int32_t width = 0, height = 0;
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    /// Red, green, blue and alpha masks inside a V2 to V5 header.
    std::vector<std::uint32_t> headerMasks{};
    /// Masks after a 40-byte header (the bit-field compressions).
    std::vector<std::uint32_t> masks{};
    std::vector<RGBA8> palette{};
    Bytes pixels{};
    /// Where the file header says the pixels start; by default where they do.
    std::optional<std::uint32_t> pixelsAt{};
};

inline void putLE(Bytes& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

inline Bytes bmp(const BMPSpec& spec) {
    const bool core = spec.headerSize == 12;
    const std::size_t entry = core ? 3 : 4;
    Bytes out(14 + spec.headerSize + 4 * spec.masks.size() + entry * spec.palette.size());
    out[0] = 'B';
    out[1] = 'M';
    putLE(out, 2, std::uint32_t(out.size() + spec.pixels.size()), 4);
    putLE(out, 10, spec.pixelsAt.value_or(std::uint32_t(out.size())), 4);
    putLE(out, 14, spec.headerSize, 4);
    if (core) {
        putLE(out, 18, std::uint32_t(spec.width), 2);
        putLE(out, 20, std::uint32_t(spec.height), 2);
        putLE(out, 22, 1, 2);
        putLE(out, 24, std::uint32_t(spec.bitCount), 2);
    } else {
        putLE(out, 18, std::uint32_t(spec.width), 4);
        putLE(out, 22, std::uint32_t(spec.height), 4);
        putLE(out, 26, 1, 2);
        putLE(out, 28, std::uint32_t(spec.bitCount), 2);
        putLE(out, 30, spec.compression, 4);
        putLE(out, 34, std::uint32_t(spec.pixels.size()), 4);
        putLE(out, 46, spec.colorsUsed, 4);
        for (std::size_t i = 0; i < spec.headerMasks.size(); ++i)
            putLE(out, 54 + 4 * i, spec.headerMasks[i], 4);
    }
    std::size_t at = 14 + spec.headerSize;
    for (const std::uint32_t mask : spec.masks) {
        putLE(out, at, mask, 4);
        at += 4;
    }
    for (const RGBA8& c : spec.palette) {
        out[at] = std::uint8_t(c.b);
        out[at + 1] = std::uint8_t(c.g);
        out[at + 2] = std::uint8_t(c.r);
        at += entry;
    }
    out.insert(out.end(), spec.pixels.begin(), spec.pixels.end());
    return out;
}

/// Uncompressed rows of `pattern`, the bottom row first, each padded to four bytes: 24 bits as blue,
/// green, red; 32 bits with alpha in the fourth byte.
inline Bytes bmpRows(int width, int height, int bitCount, const Pattern& pattern) {
    Bytes out;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const RGBA8 c = pattern(x, y);
            out.insert(out.end(), {std::uint8_t(c.b), std::uint8_t(c.g), std::uint8_t(c.r)});
            if (bitCount == 32)
                out.push_back(std::uint8_t(c.a));
        }
        out.resize((out.size() + 3) / 4 * 4);
    }
    return out;
}

} // namespace pelto::picturewriters
