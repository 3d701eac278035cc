#include "ImageFixtures.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <cstring>
#include <stdexcept>

namespace pelto::fixtures {

namespace {

std::vector<std::uint8_t> samples(int width, int height, const Pattern& pattern, int channels) {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = pattern(x, y);
            const std::uint8_t values[4] = {c.r, c.g, c.b, c.a};
            out.insert(out.end(), values, values + channels);
        }
    return out;
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& pixels, int width, int height, int format,
                                   int subsampling, int quality) {
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int status =
        tjCompress2(handle, pixels.data(), width, 0, height, format, &buffer, &size, subsampling, quality, 0);
    std::vector<std::uint8_t> out;
    if (status == 0)
        out.assign(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(handle);
    if (out.empty())
        throw std::runtime_error("JPEG fixture failed");
    return out;
}

} // namespace

std::vector<std::uint8_t> jpeg(int width, int height, const Pattern& pattern, int quality) {
    return compress(samples(width, height, pattern, 3), width, height, TJPF_RGB, TJSAMP_444, quality);
}

std::vector<std::uint8_t> cmykJpeg(int width, int height, std::uint8_t c, std::uint8_t m, std::uint8_t y,
                                   std::uint8_t k) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {c, m, y, k});
    return compress(pixels, width, height, TJPF_CMYK, TJSAMP_444, 95);
}

std::vector<std::uint8_t> withOrientation(std::vector<std::uint8_t> jpeg, std::uint16_t orientation) {
    // Big-endian TIFF header, one directory of one SHORT entry, no next directory.
    const std::uint8_t tiff[] = {'M',
                                 'M',
                                 0,
                                 42,
                                 0,
                                 0,
                                 0,
                                 8,
                                 0,
                                 1,
                                 0x01,
                                 0x12,
                                 0,
                                 3,
                                 0,
                                 0,
                                 0,
                                 1,
                                 std::uint8_t(orientation >> 8),
                                 std::uint8_t(orientation),
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0};
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), std::begin(tiff), std::end(tiff));
    const std::size_t length = segment.size() - 2;
    segment[2] = std::uint8_t(length >> 8);
    segment[3] = std::uint8_t(length);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

std::vector<std::uint8_t> png(int width, int height, const Pattern& pattern, bool alpha) {
    const auto pixels = samples(width, height, pattern, alpha ? 4 : 3);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error("PNG fixture failed");
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> webp(int width, int height, const Pattern& pattern) {
    const auto pixels = samples(width, height, pattern, 4);
    std::uint8_t* output = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &output);
    std::vector<std::uint8_t> out(output, output + size);
    WebPFree(output);
    if (out.empty())
        throw std::runtime_error("WebP fixture failed");
    return out;
}

} // namespace pelto::fixtures
