#include "render/image/ThumbnailCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace pelto::ImageCodec::detail {

ThumbnailCanvas::ThumbnailCanvas(int width, int height, Dimensions size)
    : source_{width, height}, size_(size), whole_(size == source_) {
    if (size.width < 1 || size.height < 1 || size.width > width || size.height > height)
        return;
    if (whole_) {
        ready_ = allocate(pixels_, size.width, size.height);
        if (ready_)
            std::memset(pixels_.data.get(), 0, std::size_t(pixels_.stride) * std::size_t(size.height));
        return;
    }
    try {
        sums_.assign(std::size_t(size.width) * std::size_t(size.height) * 4, 0.0f);
        ready_ = true;
    } catch (const std::bad_alloc&) {
        ready_ = false;
    }
}

ThumbnailCanvas::Spread ThumbnailCanvas::spread(std::uint64_t at, int source, int output) {
    const double scale = double(source) / double(output);
    Spread s;
    s.first = int(std::min<std::uint64_t>(at * std::uint64_t(output) / std::uint64_t(source),
                                          std::uint64_t(output - 1)));
    const double covered = std::min(double(at + 1), (s.first + 1) * scale) - double(at);
    s.weight[0] = float(covered / scale);
    if (covered < 1.0 && s.first + 1 < output)
        s.weight[1] = float((1.0 - covered) / scale);
    return s;
}

void ThumbnailCanvas::put(std::uint64_t x, std::uint64_t y, std::uint32_t colour) {
    if (whole_) {
        pixels_.row(int(y))[x] = colour;
        return;
    }
    if (y != rowY_) {
        rowY_ = y;
        down_ = spread(y, source_.height, size_.height);
    }
    const Spread across = spread(x, source_.width, size_.width);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const float weight = down_.weight[j] * across.weight[i];
            if (weight == 0.0f)
                continue;
            float* sum =
                sums_.data() +
                (std::size_t(down_.first + j) * std::size_t(size_.width) + std::size_t(across.first + i)) * 4;
            for (int c = 0; c < 4; ++c)
                sum[c] += weight * float((colour >> (8 * c)) & 0xFF);
        }
}

BitmapPtr ThumbnailCanvas::result(bool opaque) {
    pixels_.opaque = opaque;
    if (whole_)
        return finish(pixels_, std::max(size_.width, size_.height), 1);
    auto bitmap = Bitmap::create(size_.width, size_.height, PixelFormat::argb32, opaque);
    if (!bitmap)
        return nullptr;
    for (int y = 0; y < size_.height; ++y)
        for (int x = 0; x < size_.width; ++x) {
            const float* sum =
                sums_.data() + (std::size_t(y) * std::size_t(size_.width) + std::size_t(x)) * 4;
            std::uint32_t bytes[4];
            for (int c = 0; c < 4; ++c)
                bytes[c] = std::uint32_t(std::clamp(std::lround(sum[c]), 0L, 255L));
            // Rounding must not leave a colour above its alpha.
            for (int c = 0; c < 3; ++c)
                bytes[c] = std::min(bytes[c], bytes[3]);
            bitmap->row32(y)[x] = packARGB(bytes[3], bytes[2], bytes[1], bytes[0]);
        }
    return bitmap;
}

} // namespace pelto::ImageCodec::detail
