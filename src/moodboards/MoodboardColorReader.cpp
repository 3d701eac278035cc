#include "moodboards/MoodboardColorReader.h"

#include "render/image/Bitmap.h"
#include "render/image/ImageCodec.h"

#include <algorithm>
#include <vector>

namespace pelto::MoodboardColorReader {

std::optional<MoodboardColors> colors(std::span<const std::uint8_t> data) {
    const BitmapPtr thumbnail = ImageCodec::thumbnail(data, thumbnailSide);
    if (!thumbnail || thumbnail->width() < 1 || thumbnail->height() < 1 ||
        thumbnail->format() != PixelFormat::argb32)
        return std::nullopt;
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(thumbnail->width()) * thumbnail->height() * 4);
    for (int y = 0; y < thumbnail->height(); ++y) {
        for (int x = 0; x < thumbnail->width(); ++x) {
            // Premultiplied ARGB in a native-endian word; colours are un-premultiplied for the analysis.
            const std::uint32_t p = thumbnail->pixel(x, y);
            const auto a = static_cast<std::uint32_t>(p >> 24);
            std::uint32_t c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
            if (a >= 1 && a <= 254)
                for (std::uint32_t& v : c)
                    v = std::min<std::uint32_t>(255, v * 255 / a);
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                                     static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(a)});
        }
    }
    return MoodboardColors::analyze(rgba);
}

} // namespace pelto::MoodboardColorReader
