#pragma once

// A block of pixels in Cairo's image-surface layouts, so the renderer can draw it without a copy:
// `argb32` is one native-endian 32-bit word per pixel, alpha in the top byte, colour premultiplied by
// alpha; `a8` is one alpha byte per pixel. Rows are `stride` bytes apart (a multiple of 4).
//
// A bitmap is filled by whoever makes it and then shared as `std::shared_ptr<const Bitmap>`: once
// shared, nobody writes it again, so any number of threads may read it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pelto {

enum class PixelFormat {
    argb32,
    a8,
};

/// A borrowed, writable view of pixels in one of the two layouts. Never stored: it does not own
/// the memory it points at.
struct PixelBuffer {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelFormat format = PixelFormat::argb32;
};

class Bitmap;
using BitmapPtr = std::shared_ptr<const Bitmap>;

class Bitmap {
public:
    /// The largest width or height: Cairo's own limit for image surfaces.
    static constexpr int maxSide = 32767;

    /// A zero-filled bitmap, or nothing when a side is outside 1...maxSide or the memory cannot be
    /// had. `opaque` records that the pixels' source has no alpha (every alpha is 255).
    [[nodiscard]] static std::shared_ptr<Bitmap>
    create(int width, int height, PixelFormat format = PixelFormat::argb32, bool opaque = false);

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    [[nodiscard]] int width() const noexcept { return width_; }
    [[nodiscard]] int height() const noexcept { return height_; }
    [[nodiscard]] int stride() const noexcept { return stride_; }
    [[nodiscard]] PixelFormat format() const noexcept { return format_; }
    /// True when the source of the pixels has no alpha channel (a JPEG, a PNG without transparency).
    [[nodiscard]] bool opaque() const noexcept { return opaque_; }
    /// Bytes per row × height: the cost of the bitmap in byte-bounded caches.
    [[nodiscard]] std::size_t byteCount() const noexcept {
        return static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_);
    }

    [[nodiscard]] const std::uint8_t* data() const noexcept { return pixels_.get(); }
    [[nodiscard]] std::uint8_t* data() noexcept { return pixels_.get(); }
    [[nodiscard]] PixelBuffer buffer() noexcept { return {data(), width_, height_, stride_, format_}; }

    /// Row `y` of an argb32 bitmap.
    [[nodiscard]] const std::uint32_t* row32(int y) const noexcept {
        return reinterpret_cast<const std::uint32_t*>(data() + static_cast<std::ptrdiff_t>(y) * stride_);
    }
    [[nodiscard]] std::uint32_t* row32(int y) noexcept {
        return reinterpret_cast<std::uint32_t*>(data() + static_cast<std::ptrdiff_t>(y) * stride_);
    }
    [[nodiscard]] std::uint32_t pixel(int x, int y) const noexcept { return row32(y)[x]; }

    /// A copy that can be written, with the same `opaque` flag; nothing when memory runs out.
    [[nodiscard]] std::shared_ptr<Bitmap> copy() const;

private:
    Bitmap(int width, int height, int stride, PixelFormat format, bool opaque,
           std::unique_ptr<std::uint8_t[]> pixels);

    int width_;
    int height_;
    int stride_;
    PixelFormat format_;
    bool opaque_;
    std::unique_ptr<std::uint8_t[]> pixels_;
};

/// The 32-bit argb32 word of a premultiplied pixel.
[[nodiscard]] constexpr std::uint32_t packARGB(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                               std::uint32_t b) noexcept {
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace pelto
