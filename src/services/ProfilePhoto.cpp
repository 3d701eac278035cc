#include "services/ProfilePhoto.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace pelto {

namespace {

// Decoding stops here: a picture this large is a mistake or an attack, not a profile photo.
constexpr std::int64_t maxDecodedPixels = 100'000'000;

struct JpegHandle {
    tjhandle handle;
    explicit JpegHandle(tjhandle h) : handle(h) {}
    ~JpegHandle() {
        if (handle)
            tjDestroy(handle);
    }
    JpegHandle(const JpegHandle&) = delete;
    JpegHandle& operator=(const JpegHandle&) = delete;
};

std::uint16_t readU16(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                     : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t readU32(const std::uint8_t* p, bool bigEndian) {
    return bigEndian
               ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
               : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// The orientation tag (1 to 8) of the TIFF block of an Exif segment; 1 when absent or damaged.
int tiffOrientation(const std::uint8_t* tiff, std::size_t size) {
    if (size < 8 || !((tiff[0] == 'I' && tiff[1] == 'I') || (tiff[0] == 'M' && tiff[1] == 'M')))
        return 1;
    const bool bigEndian = tiff[0] == 'M';
    if (readU16(tiff + 2, bigEndian) != 42)
        return 1;
    const std::uint32_t ifd = readU32(tiff + 4, bigEndian);
    if (ifd > size - 2)
        return 1;
    const std::uint16_t count = readU16(tiff + ifd, bigEndian);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        if (entry + 12 > size)
            return 1;
        if (readU16(tiff + entry, bigEndian) == 0x0112 && readU16(tiff + entry + 2, bigEndian) == 3) {
            const int value = readU16(tiff + entry + 8, bigEndian);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// The EXIF orientation of JPEG bytes, read from the first APP1 "Exif" segment before the image data.
int jpegOrientation(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && data[at] == 0xFF) {
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const std::size_t length = readU16(data + at + 2, true);
        if (length < 2 || at + 2 + length > bytes.size())
            break;
        const std::uint8_t* segment = data + at + 4;
        const std::size_t segmentSize = length - 2;
        if (marker == 0xE1 && segmentSize > 6 && std::equal(segment, segment + 6, "Exif\0\0"))
            return tiffOrientation(segment + 6, segmentSize - 6);
        at += 2 + length;
    }
    return 1;
}

// `image` turned upright from EXIF `orientation`.
ProfileImage orient(const ProfileImage& image, int orientation) {
    if (orientation <= 1 || orientation > 8)
        return image;
    const int w = image.width;
    const int h = image.height;
    const bool swaps = orientation >= 5;
    ProfileImage out{swaps ? h : w, swaps ? w : h, {}};
    out.rgba.resize(image.rgba.size());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = x;
            int sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x, sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y, sy = x;
                break;
            case 6:
                sx = y, sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y, sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y, sy = x;
                break;
            default:
                break;
            }
            std::copy_n(&image.rgba[(std::size_t(sy) * w + sx) * 4], 4,
                        &out.rgba[(std::size_t(y) * out.width + x) * 4]);
        }
    }
    return out;
}

std::optional<ProfileImage> decodeJpeg(std::string_view bytes) {
    JpegHandle decoder(tjInitDecompress());
    if (!decoder.handle)
        return std::nullopt;
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder.handle, data, size, &width, &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0)
        return std::nullopt;
    // Let the decoder scale a large picture down by itself, keeping it at least as large as the
    // cropper wants.
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    int scaledWidth = width;
    int scaledHeight = height;
    for (int i = 0; factors && i < count; ++i) {
        const int w = TJSCALED(width, factors[i]);
        const int h = TJSCALED(height, factors[i]);
        if (factors[i].num < factors[i].denom && std::max(w, h) >= ProfilePhoto::largestLoadedSide &&
            std::max(w, h) < std::max(scaledWidth, scaledHeight))
            scaledWidth = w, scaledHeight = h;
    }
    if (std::int64_t(scaledWidth) * scaledHeight > maxDecodedPixels)
        return std::nullopt;
    ProfileImage image{scaledWidth, scaledHeight, {}};
    image.rgba.resize(std::size_t(scaledWidth) * scaledHeight * 4);
    if (tjDecompress2(decoder.handle, data, size, image.rgba.data(), scaledWidth, 0, scaledHeight, TJPF_RGBA,
                      TJFLAG_ACCURATEDCT) != 0)
        return std::nullopt;
    return orient(image, jpegOrientation(bytes));
}

std::optional<ProfileImage> decodePng(std::string_view bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return std::nullopt;
    if (png.width == 0 || png.height == 0 || std::int64_t(png.width) * png.height > maxDecodedPixels) {
        png_image_free(&png);
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    ProfileImage image{int(png.width), int(png.height), {}};
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

// Premultiplied RGBA in 0...1.
using Pixel = std::array<double, 4>;

Pixel premultiplied(const ProfileImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return {0, 0, 0, 0};
    const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
    const double alpha = p[3] / 255.0;
    return {p[0] / 255.0 * alpha, p[1] / 255.0 * alpha, p[2] / 255.0 * alpha, alpha};
}

// The mean of the image over the source rectangle [x0, x1) × [y0, y1), each pixel weighted by the part
// of it that the rectangle covers; outside the image counts as transparent.
Pixel areaMean(const ProfileImage& image, double x0, double y0, double x1, double y1) {
    Pixel sum{0, 0, 0, 0};
    // Only pixels of the image add anything, so the walk stays inside it however large the area is.
    const int top = int(std::max(0.0, std::floor(y0)));
    const int bottom = int(std::min(double(image.height), std::ceil(y1)));
    const int left = int(std::max(0.0, std::floor(x0)));
    const int right = int(std::min(double(image.width), std::ceil(x1)));
    for (int y = top; y < bottom; ++y) {
        const double cover = std::min(y1, y + 1.0) - std::max(y0, double(y));
        for (int x = left; x < right; ++x) {
            const double weight = cover * (std::min(x1, x + 1.0) - std::max(x0, double(x)));
            const Pixel p = premultiplied(image, x, y);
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
Pixel bilinear(const ProfileImage& image, double x, double y) {
    const int left = int(std::floor(x));
    const int top = int(std::floor(y));
    const double fx = x - left;
    const double fy = y - top;
    Pixel out{0, 0, 0, 0};
    const Pixel corners[4] = {premultiplied(image, left, top), premultiplied(image, left + 1, top),
                              premultiplied(image, left, top + 1), premultiplied(image, left + 1, top + 1)};
    const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            out[c] += corners[i][c] * weights[i];
    return out;
}

std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

// `size` × `size` RGB pixels of the source square [x, x + extent) × [y, y + extent) drawn over white.
std::vector<std::uint8_t> renderSquare(const ProfileImage& image, double x, double y, double extent,
                                       int size) {
    std::vector<std::uint8_t> rgb(std::size_t(size) * size * 3);
    const double step = extent / size;
    for (int v = 0; v < size; ++v) {
        for (int u = 0; u < size; ++u) {
            const double sx = x + u * step;
            const double sy = y + v * step;
            const Pixel p = step >= 1 ? areaMean(image, sx, sy, sx + step, sy + step)
                                      : bilinear(image, sx + step / 2 - 0.5, sy + step / 2 - 0.5);
            std::uint8_t* out = &rgb[(std::size_t(v) * size + u) * 3];
            for (int c = 0; c < 3; ++c)
                out[c] = channel(p[c] + (1 - p[3]));
        }
    }
    return rgb;
}

// `image` made no larger than `limit` on its largest side, averaging the pixels each new one covers.
ProfileImage shrunk(const ProfileImage& image, int limit) {
    const int largest = std::max(image.width, image.height);
    if (largest <= limit)
        return image;
    const double scale = double(limit) / largest;
    ProfileImage out{std::max(1, int(std::lround(image.width * scale))),
                     std::max(1, int(std::lround(image.height * scale))),
                     {}};
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    const double stepX = double(image.width) / out.width;
    const double stepY = double(image.height) / out.height;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const Pixel p = areaMean(image, x * stepX, y * stepY, (x + 1) * stepX, (y + 1) * stepY);
            std::uint8_t* o = &out.rgba[(std::size_t(y) * out.width + x) * 4];
            for (int c = 0; c < 3; ++c)
                o[c] = p[3] > 0 ? channel(p[c] / p[3]) : 0;
            o[3] = channel(p[3]);
        }
    }
    return out;
}

} // namespace

std::optional<ProfileImage> ProfilePhoto::load(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::optional<ProfileImage> image;
    if (bytes.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        image = decodeJpeg(bytes);
    else if (bytes.size() >= 8 && png_sig_cmp(data, 0, 8) == 0)
        image = decodePng(bytes);
    if (!image)
        return std::nullopt;
    return shrunk(*image, largestLoadedSide);
}

std::optional<ProfileImage> ProfilePhoto::loadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    return load(std::string_view(bytes));
}

Rect ProfilePhoto::cropRect(Size imageSize, double zoom, Point offset) {
    const double s = std::min(imageSize.width, imageSize.height) / std::max(zoom, 1.0);
    const double spareX = (imageSize.width - s) / 2;
    const double spareY = (imageSize.height - s) / 2;
    const double cx = std::clamp(offset.x, -1.0, 1.0);
    const double cy = std::clamp(offset.y, -1.0, 1.0);
    return {{spareX + spareX * cx, spareY + spareY * cy}, {s, s}};
}

std::optional<ProfilePhoto::Encoded> ProfilePhoto::encode(const std::vector<std::uint8_t>& rgb,
                                                          std::size_t limit) {
    if (rgb.size() != std::size_t(side) * side * 3)
        return std::nullopt;
    JpegHandle encoder(tjInitCompress());
    if (!encoder.handle)
        return std::nullopt;
    for (int quality : qualities) {
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        const int status = tjCompress2(encoder.handle, rgb.data(), side, 0, side, TJPF_RGB, &buffer, &size,
                                       TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
        std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(buffer, tjFree);
        if (status == 0 && size <= limit)
            return Encoded{std::string(reinterpret_cast<const char*>(buffer), size), quality};
    }
    return std::nullopt;
}

std::optional<std::string> ProfilePhoto::make(const ProfileImage& image, Rect crop) {
    if (image.width <= 0 || image.height <= 0 || !(crop.width() > 0) || !std::isfinite(crop.width()) ||
        !std::isfinite(crop.minX()) || !std::isfinite(crop.minY()))
        return std::nullopt;
    const std::vector<std::uint8_t> rgb = renderSquare(image, crop.minX(), crop.minY(), crop.width(), side);
    std::optional<Encoded> encoded = encode(rgb);
    if (!encoded)
        return std::nullopt;
    return std::move(encoded->bytes);
}

bool ProfilePhoto::isValid(std::string_view bytes) {
    return !bytes.empty() && bytes.size() <= maxBytes && bytes.size() >= 2 &&
           static_cast<std::uint8_t>(bytes[0]) == 0xFF && static_cast<std::uint8_t>(bytes[1]) == 0xD8;
}

} // namespace pelto
