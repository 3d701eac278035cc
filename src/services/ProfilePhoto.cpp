#include "services/ProfilePhoto.h"

#include "render/image/ImageCodec.h"
#include "services/ProfileFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

namespace fs = std::filesystem;

namespace pelto {

namespace {

// Premultiplied red, green, blue and alpha in 0...1.
using Pixel = std::array<double, 4>;

Pixel pixelAt(const Bitmap& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return {0, 0, 0, 0};
    const std::uint32_t p = image.pixel(x, y);
    return {double((p >> 16) & 0xFF) / 255.0, double((p >> 8) & 0xFF) / 255.0, double(p & 0xFF) / 255.0,
            double(p >> 24) / 255.0};
}

// The mean of the image over the source rectangle [x0, x1) × [y0, y1), each pixel weighted by the part
// of it that the rectangle covers; outside the image counts as transparent.
Pixel areaMean(const Bitmap& image, double x0, double y0, double x1, double y1) {
    Pixel sum{0, 0, 0, 0};
    // Only pixels of the image add anything, so the walk stays inside it however large the area is.
    const int top = int(std::max(0.0, std::floor(y0)));
    const int bottom = int(std::min(double(image.height()), std::ceil(y1)));
    const int left = int(std::max(0.0, std::floor(x0)));
    const int right = int(std::min(double(image.width()), std::ceil(x1)));
    for (int y = top; y < bottom; ++y) {
        const double cover = std::min(y1, y + 1.0) - std::max(y0, double(y));
        for (int x = left; x < right; ++x) {
            const double weight = cover * (std::min(x1, x + 1.0) - std::max(x0, double(x)));
            const Pixel p = pixelAt(image, x, y);
            for (int c = 0; c < 4; ++c)
                sum[c] += p[c] * weight;
        }
    }
    const double area = (x1 - x0) * (y1 - y0);
    for (double& c : sum)
        c /= area;
    return sum;
}

// Bilinear sample at a source point given in pixel-centre coordinates.
Pixel bilinear(const Bitmap& image, double x, double y) {
    const int left = int(std::floor(x));
    const int top = int(std::floor(y));
    const double fx = x - left;
    const double fy = y - top;
    Pixel out{0, 0, 0, 0};
    const Pixel corners[4] = {pixelAt(image, left, top), pixelAt(image, left + 1, top),
                              pixelAt(image, left, top + 1), pixelAt(image, left + 1, top + 1)};
    const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            out[c] += corners[i][c] * weights[i];
    return out;
}

std::uint32_t channel(double value) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

// The source square `crop` of `image` drawn into side × side opaque pixels over white: shrinking
// averages the area each new pixel covers, enlarging (a crop under 128 pixels) interpolates.
std::shared_ptr<Bitmap> renderSquare(const Bitmap& image, Rect crop) {
    auto square = Bitmap::create(ProfilePhoto::side, ProfilePhoto::side, PixelFormat::argb32, true);
    if (!square)
        return nullptr;
    const double step = crop.width() / ProfilePhoto::side;
    for (int v = 0; v < ProfilePhoto::side; ++v) {
        std::uint32_t* row = square->row32(v);
        for (int u = 0; u < ProfilePhoto::side; ++u) {
            const double sx = crop.minX() + u * step;
            const double sy = crop.minY() + v * step;
            const Pixel p = step >= 1 ? areaMean(image, sx, sy, sx + step, sy + step)
                                      : bilinear(image, sx + step / 2 - 0.5, sy + step / 2 - 0.5);
            const double white = 1 - p[3];
            row[u] = packARGB(255, channel(p[0] + white), channel(p[1] + white), channel(p[2] + white));
        }
    }
    return square;
}

} // namespace

BitmapPtr ProfilePhoto::load(std::string_view bytes) {
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return ImageCodec::thumbnail(data, largestLoadedSide);
}

BitmapPtr ProfilePhoto::loadFile(const fs::path& file) {
    const std::optional<std::string> bytes = ProfileFiles::read(file);
    if (!bytes)
        return nullptr;
    return load(*bytes);
}

Rect ProfilePhoto::cropRect(Size imageSize, double zoom, Point offset) {
    const double s = std::min(imageSize.width, imageSize.height) / std::max(zoom, 1.0);
    const double spareX = (imageSize.width - s) / 2;
    const double spareY = (imageSize.height - s) / 2;
    const double cx = std::clamp(offset.x, -1.0, 1.0);
    const double cy = std::clamp(offset.y, -1.0, 1.0);
    return {{spareX + spareX * cx, spareY + spareY * cy}, {s, s}};
}

std::optional<ProfilePhoto::Encoded> ProfilePhoto::encode(const Bitmap& square, std::size_t limit) {
    if (square.format() != PixelFormat::argb32 || square.width() != side || square.height() != side)
        return std::nullopt;
    for (int quality : qualities) {
        // A failed attempt moves on to the next quality, as one that comes out too large does.
        const auto jpeg = ImageCodec::encodeJPEG(square, quality / 100.0);
        if (jpeg && jpeg->size() <= limit)
            return Encoded{std::string(jpeg->begin(), jpeg->end()), quality};
    }
    return std::nullopt;
}

std::optional<std::string> ProfilePhoto::make(const BitmapPtr& image, Rect crop) {
    if (!image || image->format() != PixelFormat::argb32 || !(crop.width() > 0) ||
        !std::isfinite(crop.width()) || !std::isfinite(crop.minX()) || !std::isfinite(crop.minY()))
        return std::nullopt;
    const std::shared_ptr<Bitmap> square = renderSquare(*image, crop);
    if (!square)
        return std::nullopt;
    std::optional<Encoded> encoded = encode(*square);
    if (!encoded)
        return std::nullopt;
    return std::move(encoded->bytes);
}

bool ProfilePhoto::isValid(std::string_view bytes) {
    return !bytes.empty() && bytes.size() <= maxBytes && bytes.size() >= 2 &&
           static_cast<std::uint8_t>(bytes[0]) == 0xFF && static_cast<std::uint8_t>(bytes[1]) == 0xD8;
}

} // namespace pelto
