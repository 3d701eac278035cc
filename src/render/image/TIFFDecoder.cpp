// The first page of a TIFF through libtiff's RGBA reader, from memory. The pixel count is checked from
// the header before anything is allocated, libtiff's own allocations are capped, and its messages go
// nowhere (a damaged file is an ordinary "no picture", not a line on standard error).
//
// A thumbnail costs about its own size and one stored block, not the size the file claims: a
// compressed file of a few kilobytes can claim a hundred megabytes of pixels. A picture in strips of
// whole rows of interleaved samples is read a row at a time into its thumbnail's pixels. Any other
// layout (tiles, separate planes, colour subsampled over several rows) is read a tile or a strip at a
// time, and only once its stored bytes can give the block they claim under its compression: a tile of
// a few bytes that claims hundreds of megabytes of pixels is refused before anything is reserved.

#include "render/image/ImageCodec_p.h"
#include "render/image/Orientation.h"
#include "render/image/ThumbnailCanvas.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace pelto::ImageCodec::detail {

namespace {

struct TIFFInput {
    std::span<const std::uint8_t> data;
    toff_t at = 0;
};

tmsize_t readTIFFBytes(thandle_t handle, void* into, tmsize_t length) {
    auto* input = static_cast<TIFFInput*>(handle);
    if (length <= 0 || input->at >= input->data.size())
        return 0;
    const std::size_t n =
        std::min<std::size_t>(std::size_t(length), input->data.size() - std::size_t(input->at));
    std::memcpy(into, input->data.data() + input->at, n);
    input->at += n;
    return tmsize_t(n);
}

tmsize_t writeNoTIFFBytes(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t seekTIFF(thandle_t handle, toff_t offset, int whence) {
    auto* input = static_cast<TIFFInput*>(handle);
    const toff_t size = input->data.size();
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = input->at;
    else if (whence == SEEK_END)
        base = size;
    // Offsets are unsigned: a seek past the end is allowed and reads nothing, one that wraps is refused.
    if (offset > ~toff_t(0) - base)
        return toff_t(-1);
    input->at = base + offset;
    return input->at;
}

int closeTIFF(thandle_t) {
    return 0;
}

toff_t sizeOfTIFF(thandle_t handle) {
    return static_cast<TIFFInput*>(handle)->data.size();
}

int mapNoTIFF(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapNoTIFF(thandle_t, void*, toff_t) {}

int quietTIFF(TIFF*, void*, const char*, const char*, va_list) {
    return 1; // handled: nothing reaches the process-wide handlers
}

struct TIFFCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

/// The first directory of the TIFF in `input`, read from memory with libtiff's messages silenced.
std::unique_ptr<TIFF, TIFFCloser> openTIFF(TIFFInput& input) {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(maxSourcePixels) * 4);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietTIFF, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietTIFF, nullptr);
    // "m": never map the file; the bytes are already in memory.
    return std::unique_ptr<TIFF, TIFFCloser>(
        TIFFClientOpenExt("picture", "rm", &input, readTIFFBytes, writeNoTIFFBytes, seekTIFF, closeTIFF,
                          sizeOfTIFF, mapNoTIFF, unmapNoTIFF, options.get()));
}

} // namespace

bool isTIFF(std::span<const std::uint8_t> data) {
    if (data.size() < 8)
        return false;
    const bool little = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
    const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
    return little || big;
}

std::optional<Size> measureTIFF(std::span<const std::uint8_t> data) {
    TIFFInput input{data};
    const std::unique_ptr<TIFF, TIFFCloser> tiff = openTIFF(input);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return std::nullopt;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    (void)TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    // 5 to 8 lie on their side, as `decodeTIFF` turns them.
    if (orientation >= ORIENTATION_LEFTTOP && orientation <= ORIENTATION_LEFTBOT)
        std::swap(width, height);
    return Size{double(width), double(height)};
}

namespace {

/// libtiff's word (red in the low byte, alpha premultiplied) as an argb32 one.
std::uint32_t argbOf(std::uint32_t p) {
    return packARGB(TIFFGetA(p), TIFFGetR(p), TIFFGetG(p), TIFFGetB(p));
}

/// Whether the picture lies in strips of whole rows of interleaved samples that libtiff reads one at
/// a time: no tiles, no separate planes, no colour subsampled over several rows.
bool readsByRow(TIFF* tiff, const TIFFRGBAImage& image) {
    if (TIFFIsTiled(tiff) || !image.isContig || image.put.contig == nullptr)
        return false;
    std::uint16_t horizontal = 1, vertical = 1;
    if (image.photometric == PHOTOMETRIC_YCBCR)
        (void)TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
    return vertical == 1 && horizontal == 1;
}

/// The rows as stored, one at a time, drawn into a picture of the thumbnail's size.
BitmapPtr decodeRows(TIFF* tiff, TIFFRGBAImage& image, std::uint32_t width, std::uint32_t height,
                     int maxPixels) {
    const tmsize_t lineSize = TIFFScanlineSize(tiff);
    if (lineSize <= 0)
        return nullptr;
    std::vector<std::uint8_t> line;
    std::vector<std::uint32_t> words;
    try {
        line.resize(std::size_t(lineSize));
        words.resize(width);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ThumbnailCanvas target(int(width), int(height), fitted(int(width), int(height), maxPixels));
    if (!target.ready())
        return nullptr;
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0)
            return nullptr;
        image.put.contig(&image, words.data(), 0, y, width, 1, 0, 0, line.data());
        for (std::uint32_t x = 0; x < width; ++x)
            target.put(x, y, argbOf(words[x]));
    }
    return target.result(image.alpha == 0);
}

/// The most bytes one stored byte can decode to under `compression`; 0 where this reader knows no bound.
std::uint64_t expansionBound(std::uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // a run of 128 bytes in two
    case COMPRESSION_LZW:
        // A code of at least 9 bits stands for a string no longer than libtiff's table of 5,119 entries.
        return 4551;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return 1032; // deflate's own limit: a match of 258 bytes in two bits
    default:
        return 0;
    }
}

/// The most bytes one decoded block may take under a compression without a known bound (CCITT, JPEG,
/// ZSTD, LZMA, WebP and the rest): a 4,096 x 4,096 tile of 8-bit RGBA. A real tiled picture keeps its
/// tiles far smaller; 1-bit fax pages at the pixel bound stay below it.
constexpr std::uint64_t unboundedBlockBytes = std::uint64_t{64} << 20;
/// A few bytes of headers and end codes that a block's data hold beside what they decode to.
constexpr std::uint64_t blockOverhead = 1024;

/// How a picture that is not read by rows lies in blocks: tiles, or strips read whole.
struct BlockLayout {
    bool tiled = false;
    std::uint32_t width = 0, height = 0; ///< of one block as stored
    /// The planes read per block: 1 when samples are interleaved, else the colour channels and alpha.
    std::uint16_t planes = 1;
    std::uint16_t colourPlanes = 1;
    /// Rows put together: the vertical colour subsampling of interleaved YCbCr, else 1.
    std::uint16_t band = 1;
    std::uint64_t bytes = 0; ///< one plane of one decoded block
};

std::optional<BlockLayout> blockLayout(TIFF* tiff, const TIFFRGBAImage& image, std::uint32_t height) {
    BlockLayout layout;
    layout.tiled = TIFFIsTiled(tiff) != 0;
    if (layout.tiled) {
        if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.width) ||
            !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.height))
            return std::nullopt;
        layout.bytes = TIFFTileSize64(tiff);
    } else {
        std::uint32_t rows = 0;
        (void)TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        layout.width = image.width;
        layout.height = std::min(rows, height);
        layout.bytes = TIFFStripSize64(tiff);
    }
    if (!image.isContig) {
        const bool grey = image.photometric == PHOTOMETRIC_MINISWHITE ||
                          image.photometric == PHOTOMETRIC_MINISBLACK ||
                          image.photometric == PHOTOMETRIC_PALETTE;
        layout.colourPlanes = grey ? 1 : 3;
        layout.planes = std::uint16_t(layout.colourPlanes + (image.alpha != 0 ? 1 : 0));
    } else if (image.photometric == PHOTOMETRIC_YCBCR) {
        std::uint16_t horizontal = 1, vertical = 1;
        (void)TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
        layout.band = std::max<std::uint16_t>(vertical, 1);
    }
    // libtiff caps its own buffers so; these are ours.
    const bool put = image.isContig ? image.put.contig != nullptr : image.put.separate != nullptr;
    if (layout.width == 0 || layout.height == 0 || layout.bytes == 0 || !put ||
        layout.bytes > maxSourcePixels * 4 / layout.planes)
        return std::nullopt;
    return layout;
}

/// Whether every block the picture is read from can decode to what it claims: its stored bytes, at the
/// most its compression gives from a byte, cover its decoded size.
bool blocksCovered(TIFF* tiff, const BlockLayout& layout, std::uint32_t width, std::uint32_t height) {
    std::uint16_t compression = COMPRESSION_NONE;
    (void)TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const std::uint64_t bound = expansionBound(compression);
    if (bound == 0)
        return layout.bytes * layout.planes <= unboundedBlockBytes;
    for (std::uint32_t y = 0; y < height; y += layout.height)
        for (std::uint32_t x = 0; x < width; x += layout.width)
            for (std::uint16_t plane = 0; plane < layout.planes; ++plane) {
                const std::uint32_t block =
                    layout.tiled ? TIFFComputeTile(tiff, x, y, 0, plane) : TIFFComputeStrip(tiff, y, plane);
                // A strip's rows end with the picture's; a tile is stored whole.
                const std::uint64_t decoded =
                    layout.tiled ? layout.bytes : TIFFVStripSize64(tiff, std::min(layout.height, height - y));
                const std::uint64_t needed = decoded > blockOverhead ? (decoded - blockOverhead) / bound : 0;
                if (TIFFGetStrileByteCount(tiff, block) < needed)
                    return false;
            }
    return true;
}

/// One block: each plane decoded into its share of `planes`.
bool readBlock(TIFF* tiff, const BlockLayout& layout, std::uint32_t x, std::uint32_t y,
               std::uint8_t* planes) {
    for (std::uint16_t plane = 0; plane < layout.planes; ++plane) {
        std::uint8_t* into = planes + std::size_t(plane) * std::size_t(layout.bytes);
        const tmsize_t read = layout.tiled ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, plane),
                                                                 into, tmsize_t(layout.bytes))
                                           : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y, plane),
                                                                  into, tmsize_t(layout.bytes));
        if (read < 0)
            return false;
    }
    return true;
}

/// The `columns` x `rows` pixels of a decoded block at (x, y), a band of rows at a time, into `target`.
void putBlock(TIFF* tiff, TIFFRGBAImage& image, const BlockLayout& layout, std::uint8_t* planes,
              std::uint32_t x, std::uint32_t y, std::uint32_t columns, std::uint32_t rows,
              std::uint32_t* words, ThumbnailCanvas& target) {
    const tmsize_t bandBytes =
        layout.tiled ? TIFFVTileSize(tiff, layout.band) : TIFFVStripSize(tiff, layout.band);
    const std::int32_t skipped = std::int32_t(layout.width - columns);
    std::uint8_t* p[4];
    for (int plane = 0; plane < 4; ++plane)
        p[plane] = planes + std::size_t(std::min<int>(plane, layout.planes - 1)) * std::size_t(layout.bytes);
    if (layout.colourPlanes == 1)
        p[1] = p[2] = p[0];
    for (std::uint32_t row = 0; row < rows; row += layout.band) {
        const std::uint32_t height = std::min<std::uint32_t>(layout.band, rows - row);
        const std::size_t at = std::size_t(row / layout.band) * std::size_t(bandBytes);
        if (image.isContig)
            image.put.contig(&image, words, x, y + row, columns, height, skipped, 0, p[0] + at);
        else
            image.put.separate(&image, words, x, y + row, columns, height, skipped, 0, p[0] + at, p[1] + at,
                               p[2] + at, layout.planes > layout.colourPlanes ? p[3] + at : nullptr);
        for (std::uint32_t j = 0; j < height; ++j)
            for (std::uint32_t i = 0; i < columns; ++i)
                target.put(x + i, y + row + j, argbOf(words[std::size_t(j) * columns + i]));
    }
}

/// The picture a tile or a strip at a time, each drawn into a picture of the thumbnail's size.
BitmapPtr decodeBlocks(TIFF* tiff, TIFFRGBAImage& image, std::uint32_t width, std::uint32_t height,
                       int maxPixels) {
    const std::optional<BlockLayout> layout = blockLayout(tiff, image, height);
    if (!layout || !blocksCovered(tiff, *layout, width, height))
        return nullptr;
    std::vector<std::uint8_t> planes;
    std::vector<std::uint32_t> words;
    try {
        planes.resize(std::size_t(layout->bytes) * layout->planes);
        words.resize(std::size_t(std::min(layout->width, width)) * layout->band);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    ThumbnailCanvas target(int(width), int(height), fitted(int(width), int(height), maxPixels));
    if (!target.ready())
        return nullptr;
    for (std::uint32_t y = 0; y < height; y += layout->height)
        for (std::uint32_t x = 0; x < width; x += layout->width) {
            if (!readBlock(tiff, *layout, x, y, planes.data()))
                return nullptr;
            putBlock(tiff, image, *layout, planes.data(), x, y, std::min(layout->width, width - x),
                     std::min(layout->height, height - y), words.data(), target);
        }
    return target.result(image.alpha == 0);
}

} // namespace

BitmapPtr decodeTIFF(std::span<const std::uint8_t> data, int maxPixels) {
    TIFFInput input{data};
    const std::unique_ptr<TIFF, TIFFCloser> tiff = openTIFF(input);
    if (!tiff)
        return nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || !withinBound(width, height) ||
        width > INT32_MAX / 4)
        return nullptr;
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), message))
        return nullptr;
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tiff.get(), 1, message))
        return nullptr;
    // Read the rows as stored and turn them upright ourselves: libtiff only flips, it cannot turn
    // a picture whose orientation says it lies on its side.
    const int orientation = image.orientation >= 1 && image.orientation <= 8 ? image.orientation : 1;
    image.req_orientation = image.orientation;
    BitmapPtr stored = readsByRow(tiff.get(), image)
                           ? decodeRows(tiff.get(), image, width, height, maxPixels)
                           : decodeBlocks(tiff.get(), image, width, height, maxPixels);
    TIFFRGBAImageEnd(&image);
    return stored ? oriented(std::move(stored), orientation) : nullptr;
}

} // namespace pelto::ImageCodec::detail
