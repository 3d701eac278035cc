#include "render/image/Bitmap.h"

#include <cstring>
#include <new>

namespace pelto {

Bitmap::Bitmap(int width, int height, int stride, PixelFormat format, bool opaque,
               std::unique_ptr<std::uint8_t[]> pixels)
    : width_(width), height_(height), stride_(stride), format_(format), opaque_(opaque),
      pixels_(std::move(pixels)) {}

std::shared_ptr<Bitmap> Bitmap::create(int width, int height, PixelFormat format, bool opaque) {
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return nullptr;
    // Cairo's stride rule: rows padded to a multiple of 4 bytes.
    const int stride = format == PixelFormat::argb32 ? width * 4 : (width + 3) & ~3;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[bytes]());
    if (!pixels)
        return nullptr;
    return std::shared_ptr<Bitmap>(new (std::nothrow)
                                       Bitmap(width, height, stride, format, opaque, std::move(pixels)));
}

std::shared_ptr<Bitmap> Bitmap::copy() const {
    auto result = create(width_, height_, format_, opaque_);
    if (result)
        std::memcpy(result->data(), data(), byteCount());
    return result;
}

} // namespace pelto
