// The first page of a TIFF through libtiff's RGBA reader, from memory. The pixel count is checked from
// the header before anything is allocated, libtiff's own allocations are capped, and its messages go
// nowhere (a damaged file is an ordinary "no picture", not a line on standard error).

#include "render/image/ImageCodec_p.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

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
    Pixels pixels;
    pixels.opaque = image.alpha == 0;
    if (!allocate(pixels, int(width), int(height))) {
        TIFFRGBAImageEnd(&image);
        return nullptr;
    }
    const bool read = TIFFRGBAImageGet(&image, pixels.row(0), width, height) != 0;
    TIFFRGBAImageEnd(&image);
    if (!read)
        return nullptr;
    // libtiff's words are red in the low byte and alpha premultiplied; ours are argb32.
    for (int y = 0; y < pixels.height; ++y) {
        std::uint32_t* row = pixels.row(y);
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t p = row[x];
            row[x] = packARGB(TIFFGetA(p), TIFFGetR(p), TIFFGetG(p), TIFFGetB(p));
        }
    }
    return finish(pixels, maxPixels, orientation);
}

} // namespace pelto::ImageCodec::detail
