// The first page of a TIFF through libtiff's RGBA reader, from memory. The pixel count is checked from
// the header before anything is allocated, libtiff's own allocations are capped, and its messages go
// nowhere (a damaged file is an ordinary "no picture", not a line on standard error).
//
// A picture stored in strips of whole rows is read a row at a time into its thumbnail's pixels, so that
// a thumbnail costs about its own size and a row, not the size the file claims: a compressed file of a
// few kilobytes can claim a hundred megabytes of pixels. Other layouts (tiles, separate planes,
// subsampled colour) are read whole.

#include "render/image/ImageCodec_p.h"
#include "render/image/Orientation.h"
#include "render/image/ThumbnailCanvas.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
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

/// The whole picture at once, then shrunk.
BitmapPtr decodeWhole(TIFFRGBAImage& image, std::uint32_t width, std::uint32_t height, int maxPixels) {
    Pixels pixels;
    pixels.opaque = image.alpha == 0;
    if (!allocate(pixels, int(width), int(height)) ||
        TIFFRGBAImageGet(&image, pixels.row(0), width, height) == 0)
        return nullptr;
    for (int y = 0; y < pixels.height; ++y) {
        std::uint32_t* row = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x)
            row[x] = argbOf(row[x]);
    }
    return finish(pixels, maxPixels, 1);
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
    BitmapPtr stored = readsByRow(tiff.get(), image) ? decodeRows(tiff.get(), image, width, height, maxPixels)
                                                     : decodeWhole(image, width, height, maxPixels);
    TIFFRGBAImageEnd(&image);
    return stored ? oriented(std::move(stored), orientation) : nullptr;
}

} // namespace pelto::ImageCodec::detail
