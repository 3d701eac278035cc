// The first picture of a GIF through giflib, record by record: later frames of an animation are never
// read, so a file of many frames costs no more than its first, and it is drawn at the thumbnail's size.

#include "render/image/ImageCodec_p.h"
#include "render/image/ThumbnailCanvas.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pelto::ImageCodec::detail {

namespace {

struct GIFInput {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
};

int readGIFBytes(GifFileType* gif, GifByteType* into, int length) {
    auto* input = static_cast<GIFInput*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(std::size_t(std::max(length, 0)), input->data.size() - input->at);
    std::memcpy(into, input->data.data() + input->at, n);
    input->at += n;
    return int(n);
}

struct GIFCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

/// Reads extensions up to the first image descriptor; the transparent index of its graphic control
/// block, or -1. False on a damaged file or one without any image.
bool toFirstImage(GifFileType* gif, int& transparent) {
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(gif) != GIF_ERROR;
        if (type == TERMINATE_RECORD_TYPE)
            return false;
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) != GIF_ERROR)
                transparent = control.TransparentColor;
        }
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return false;
        }
    }
}

} // namespace

BitmapPtr decodeGIF(std::span<const std::uint8_t> data, int maxPixels) {
    GIFInput input{data};
    int error = 0;
    std::unique_ptr<GifFileType, GIFCloser> gif(DGifOpen(&input, readGIFBytes, &error));
    if (!gif)
        return nullptr;
    int transparent = -1;
    if (!toFirstImage(gif.get(), transparent))
        return nullptr;
    const GifImageDesc& image = gif->Image;
    const ColorMapObject* colours = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
    if (colours == nullptr || image.Width < 1 || image.Height < 1 || image.Left < 0 || image.Top < 0)
        return nullptr;
    // The canvas is the logical screen, grown to hold the first picture where a file claims less.
    const std::uint64_t width = std::max<std::uint64_t>(
        std::uint64_t(std::max(gif->SWidth, 0)), std::uint64_t(image.Left) + std::uint64_t(image.Width));
    const std::uint64_t height = std::max<std::uint64_t>(
        std::uint64_t(std::max(gif->SHeight, 0)), std::uint64_t(image.Top) + std::uint64_t(image.Height));
    if (!withinBound(width, height) || width > INT32_MAX / 4)
        return nullptr;
    // A small first picture on a huge logical screen leaves the rest clear: the canvas is held at the
    // thumbnail's size, so that it costs about that, not the pixels the screen claims.
    ThumbnailCanvas canvas(int(width), int(height), fitted(int(width), int(height), maxPixels));
    if (!canvas.ready())
        return nullptr;
    const bool opaque = transparent < 0 && image.Left == 0 && image.Top == 0 &&
                        std::uint64_t(image.Width) == width && std::uint64_t(image.Height) == height;

    // Interlaced pictures arrive in four passes of rows.
    std::vector<int> rows;
    rows.reserve(std::size_t(image.Height));
    if (image.Interlace) {
        constexpr int start[] = {0, 4, 2, 1};
        constexpr int step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < image.Height; y += step[pass])
                rows.push_back(y);
    } else {
        for (int y = 0; y < image.Height; ++y)
            rows.push_back(y);
    }
    std::vector<GifPixelType> line(std::size_t(image.Width));
    for (const int y : rows) {
        if (DGifGetLine(gif.get(), line.data(), image.Width) == GIF_ERROR)
            return nullptr;
        for (int x = 0; x < image.Width; ++x) {
            const int index = line[std::size_t(x)];
            // An index past the palette is drawn clear rather than read from beyond it.
            if (index == transparent || index >= colours->ColorCount)
                continue;
            const GifColorType c = colours->Colors[index];
            canvas.put(std::uint64_t(image.Left + x), std::uint64_t(image.Top + y),
                       packARGB(255, c.Red, c.Green, c.Blue));
        }
    }
    return canvas.result(opaque);
}

} // namespace pelto::ImageCodec::detail
