#include "render/image/ImageCodec.h"
#include "render/image/ImageCodec_p.h"

#include "core/document/file/ImageHeader.h"
#include "core/document/tree/ImageAsset.h"
#include "render/image/Orientation.h"
#include "render/image/Resample.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace pelto::ImageCodec {

namespace detail {

bool allocate(Pixels& pixels, int width, int height) {
    pixels.width = width;
    pixels.height = height;
    pixels.stride = width * 4;
    pixels.data.reset(new (std::nothrow) std::uint8_t[std::size_t(pixels.stride) * std::size_t(height)]);
    return pixels.data != nullptr;
}

bool withinBound(std::uint64_t width, std::uint64_t height) {
    return width >= 1 && height >= 1 && width * height <= maxSourcePixels;
}

void premultiply(Pixels& pixels) {
    for (int y = 0; y < pixels.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels.data.get() + std::ptrdiff_t(y) * pixels.stride);
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t p = row[x], a = p >> 24;
            if (a == 255)
                continue;
            auto scale = [a](std::uint32_t c) {
                const std::uint32_t v = c * a + 128;
                return (v + (v >> 8)) >> 8;
            };
            row[x] = packARGB(a, scale((p >> 16) & 0xFF), scale((p >> 8) & 0xFF), scale(p & 0xFF));
        }
    }
}

BitmapPtr finish(const Pixels& pixels, int maxPixels, int orientation) {
    const Dimensions size = fitted(pixels.width, pixels.height, maxPixels);
    auto bitmap = shrunk(pixels.data.get(), pixels.width, pixels.height, pixels.stride, size.width,
                         size.height, pixels.opaque);
    return oriented(std::move(bitmap), orientation);
}

} // namespace detail

namespace {

using namespace detail;

constexpr bool littleEndian = std::endian::native == std::endian::little;

BitmapPtr decodePNG(std::span<const std::uint8_t> data, int maxPixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return nullptr;
    // From here the image must be freed on every path that does not finish reading.
    if (!withinBound(image.width, image.height) || image.width > INT32_MAX / 4) {
        png_image_free(&image);
        return nullptr;
    }
    Pixels pixels;
    pixels.opaque = (image.format & PNG_FORMAT_FLAG_ALPHA) == 0;
    image.format = littleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    if (!allocate(pixels, int(image.width), int(image.height))) {
        png_image_free(&image);
        return nullptr;
    }
    if (!png_image_finish_read(&image, nullptr, pixels.data.get(), pixels.stride, nullptr))
        return nullptr; // finish_read frees the image on failure too
    premultiply(pixels);
    return finish(pixels, maxPixels, 1);
}

struct TurboHandle {
    tjhandle handle;
    ~TurboHandle() {
        if (handle)
            tjDestroy(handle);
    }
};

BitmapPtr decodeWebP(std::span<const std::uint8_t> data, int maxPixels) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(data.data(), data.size(), &config.input) != VP8_STATUS_OK ||
        config.input.has_animation ||
        !withinBound(std::uint64_t(config.input.width), std::uint64_t(config.input.height)))
        return nullptr;
    const Dimensions size = fitted(config.input.width, config.input.height, maxPixels);
    auto bitmap = Bitmap::create(size.width, size.height, PixelFormat::argb32, !config.input.has_alpha);
    if (!bitmap)
        return nullptr;
    if (size.width != config.input.width || size.height != config.input.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width;
        config.options.scaled_height = size.height;
    }
    config.output.colorspace = littleEndian ? MODE_bgrA : MODE_Argb;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = bitmap->data();
    config.output.u.RGBA.stride = bitmap->stride();
    config.output.u.RGBA.size = bitmap->byteCount();
    const bool decoded = WebPDecode(data.data(), data.size(), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    if (!decoded)
        return nullptr;
    return bitmap;
}

// Un-premultiplied colour channels: (c * 255 + a / 2) / a, at most 255, for every alpha 1 to 254
// and channel value; alpha 0 and 255 never look here. Filled once, read-only afterwards.
const std::array<std::uint8_t, 256 * 256>& unpremultiplyTable() {
    static const auto table = [] {
        auto t = std::make_unique<std::array<std::uint8_t, 256 * 256>>();
        for (std::uint32_t a = 1; a < 256; ++a)
            for (std::uint32_t c = 0; c < 256; ++c)
                (*t)[a * 256 + c] = std::uint8_t(std::min<std::uint32_t>((c * 255 + a / 2) / a, 255));
        return t;
    }();
    return *table;
}

/// Writes row `y` of an argb32 bitmap as straight (un-premultiplied) R, G, B, A bytes.
void straightRow(const Bitmap& bitmap, int y, std::uint8_t* out) {
    const auto& un = unpremultiplyTable();
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(bitmap.data() + std::ptrdiff_t(y) * bitmap.stride());
    for (int x = 0; x < bitmap.width(); ++x, out += 4) {
        const std::uint32_t p = row[x], a = p >> 24;
        const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (a == 255) {
            out[0] = std::uint8_t(r), out[1] = std::uint8_t(g), out[2] = std::uint8_t(b), out[3] = 255;
        } else if (a == 0) {
            std::memset(out, 0, 4);
        } else {
            const std::uint8_t* scale = un.data() + a * 256;
            out[0] = scale[r], out[1] = scale[g], out[2] = scale[b], out[3] = std::uint8_t(a);
        }
    }
}

// Straight (un-premultiplied) copy of an argb32 bitmap's pixels, rows packed, in the byte order of
// the argb32 words (B, G, R, A on little-endian machines).
std::vector<std::uint8_t> straight(const Bitmap& bitmap) {
    std::vector<std::uint8_t> out(std::size_t(bitmap.width()) * std::size_t(bitmap.height()) * 4);
    std::vector<std::uint8_t> rgba(std::size_t(bitmap.width()) * 4);
    auto* words = reinterpret_cast<std::uint32_t*>(out.data());
    for (int y = 0; y < bitmap.height(); ++y) {
        straightRow(bitmap, y, rgba.data());
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint8_t* p = rgba.data() + x * 4;
            words[std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)] =
                packARGB(p[3], p[0], p[1], p[2]);
        }
    }
    return out;
}

// The state of one PNG write. libpng reports errors by longjmp, so everything that must be freed
// lives here, outside the frame that calls setjmp, and has no destructor that a jump could skip.
struct PNGWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t>* out = nullptr;
    std::uint8_t* row = nullptr;
    bool outOfMemory = false;
};

void appendPNGBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* write = static_cast<PNGWrite*>(png_get_io_ptr(png));
    try {
        write->out->insert(write->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        write->outOfMemory = true;
        png_error(png, "out of memory");
    }
}

void flushNothing(png_structp) {}

// libpng's own settings, as its simplified writer uses them for 8-bit sRGB with alpha: the sRGB
// chunk (perceptual), every row filter tried, zlib's default level. Returns false on a libpng error.
bool writePNG(PNGWrite& write, const Bitmap& bitmap) {
    if (setjmp(png_jmpbuf(write.png)))
        return false;
    png_set_write_fn(write.png, &write, appendPNGBytes, flushNothing);
    png_set_IHDR(write.png, write.info, png_uint_32(bitmap.width()), png_uint_32(bitmap.height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_set_sRGB(write.png, write.info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(write.png, write.info);
    for (int y = 0; y < bitmap.height(); ++y) {
        straightRow(bitmap, y, write.row);
        png_write_row(write.png, write.row);
    }
    png_write_end(write.png, write.info);
    return true;
}

/// A JPEG's size from its frame header as the JPEG library finds it, anywhere in the file, turned by
/// its EXIF orientation.
std::optional<Size> measureJPEG(std::span<const std::uint8_t> data) {
    if (data.size() > ULONG_MAX)
        return std::nullopt;
    TurboHandle tj{tjInitDecompress()};
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (!tj.handle ||
        tjDecompressHeader3(tj.handle, data.data(), static_cast<unsigned long>(data.size()), &width, &height,
                            &subsampling, &colorspace) != 0 ||
        width < 1 || height < 1)
        return std::nullopt;
    if (ImageHeader::orientation(data) >= 5)
        std::swap(width, height);
    return Size{double(width), double(height)};
}

// The document's image records sit below the codec and cannot call it: wherever the codec is linked
// in, and so wherever an image can be drawn, it hands them its own measure before `main` runs.
[[maybe_unused]] const bool measuresDocumentImages = (ImageAsset::setPixelSizeProbe(&pixelSize), true);

} // namespace

std::optional<Size> pixelSize(std::span<const std::uint8_t> data) {
    // The portable probe knows PNG, GIF and WebP whole, and JPEG within its first bytes; it gives the
    // sizes documents always had for them.
    if (std::optional<Size> size = ImageHeader::pixelSize(data))
        return size;
    if (data.size() < 12)
        return std::nullopt;
    if (data[0] == 0xFF && data[1] == 0xD8)
        return measureJPEG(data);
    if (isTIFF(data))
        return measureTIFF(data);
    if (isHEIF(data))
        return measureHEIF(data);
    if (isBMP(data))
        return measureBMP(data);
    return std::nullopt;
}

std::string fileNamePatterns() {
    std::string out;
    for (const std::string_view extension : fileExtensions) {
        if (!out.empty())
            out += ' ';
        out += "*.";
        out += extension;
    }
    return out;
}

Dimensions fitted(int width, int height, int maxPixels) {
    const int longest = std::max(width, height);
    if (longest <= maxPixels || longest < 1)
        return {width, height};
    const double scale = double(maxPixels) / double(longest);
    return {std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale)))};
}

BitmapPtr thumbnail(std::span<const std::uint8_t> data, int maxPixels) {
    if (maxPixels < 1 || data.size() < 12)
        return nullptr;
    if (data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
        return decodePNG(data, maxPixels);
    if (data[0] == 0xFF && data[1] == 0xD8)
        return decodeJPEG(data, maxPixels);
    if (std::memcmp(data.data(), "RIFF", 4) == 0 && std::memcmp(data.data() + 8, "WEBP", 4) == 0)
        return decodeWebP(data, maxPixels);
    if (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0)
        return decodeGIF(data, maxPixels);
    if (isTIFF(data))
        return decodeTIFF(data, maxPixels);
    if (isHEIF(data))
        return decodeHEIF(data, maxPixels);
    if (isBMP(data))
        return decodeBMP(data, maxPixels);
    return nullptr;
}

bool isComplete(std::span<const std::uint8_t> data) {
    if (data.size() < 12 || !(data[0] == 0xFF && data[1] == 0xD8))
        return true;
    // The smallest picture reads every scan to its end all the same.
    return decodeJPEG(data, 1) != nullptr;
}

std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap) {
    if (bitmap.format() != PixelFormat::argb32 || bitmap.width() < 1 || bitmap.height() < 1)
        return std::nullopt;
    // Each row is un-premultiplied into one buffer and handed straight to libpng, which filters and
    // compresses it; nothing holds a second copy of the image and nothing is encoded twice.
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> row;
    try {
        out.reserve(std::size_t(bitmap.width()) * std::size_t(bitmap.height()) / 2 + 1024);
        row.resize(std::size_t(bitmap.width()) * 4);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    PNGWrite write;
    write.out = &out;
    write.row = row.data();
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (write.png)
        write.info = png_create_info_struct(write.png);
    const bool written = write.info && writePNG(write, bitmap);
    png_destroy_write_struct(&write.png, &write.info);
    if (!written)
        return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> encodeJPEG(const Bitmap& bitmap, double quality) {
    if (bitmap.format() != PixelFormat::argb32 || std::isnan(quality))
        return std::nullopt;
    TurboHandle tj{tjInitCompress()};
    if (!tj.handle)
        return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
    const int status = tjCompress2(tj.handle, bitmap.data(), bitmap.width(), bitmap.stride(), bitmap.height(),
                                   littleEndian ? TJPF_BGRX : TJPF_XRGB, &buffer, &size, TJSAMP_420, q, 0);
    std::optional<std::vector<std::uint8_t>> out;
    if (status == 0 && buffer)
        out.emplace(buffer, buffer + size);
    tjFree(buffer);
    return out;
}

std::optional<std::vector<std::uint8_t>> encodeWebP(const Bitmap& bitmap, double quality) {
    if (bitmap.format() != PixelFormat::argb32 || std::isnan(quality))
        return std::nullopt;
    const auto pixels = straight(bitmap);
    const float q = std::clamp(float(quality * 100), 0.0f, 100.0f);
    std::uint8_t* buffer = nullptr;
    const int stride = bitmap.width() * 4;
    const std::size_t size =
        littleEndian ? WebPEncodeBGRA(pixels.data(), bitmap.width(), bitmap.height(), stride, q, &buffer) : 0;
    std::optional<std::vector<std::uint8_t>> out;
    if (size > 0 && buffer)
        out.emplace(buffer, buffer + size);
    WebPFree(buffer);
    return out;
}

} // namespace pelto::ImageCodec
