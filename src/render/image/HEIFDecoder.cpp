// The primary image of a HEIF file (HEVC-coded HEIC, or AV1-coded AVIF) through libheif, which applies
// the file's rotation and mirroring. The size the file declares is checked before decoding, and
// libheif's own size limit is set as well, so neither a declared nor a coded size past the codec's
// limit is decoded.

#include "render/image/ImageCodec_p.h"

#include <libheif/heif.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string_view>

namespace pelto::ImageCodec::detail {

namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

/// libheif refuses any side from this on (its own default, stated here so that it cannot grow
/// unnoticed); the pixel count is checked on its own.
constexpr int longestSide = 1 << 15;

void initialiseHEIF() {
    static std::once_flag once;
    // Left initialised for the life of the process: other threads may be decoding at exit.
    std::call_once(once, [] { (void)heif_init(nullptr); });
}

/// The primary image of the file, read from its boxes (nothing is decoded); `context` keeps it.
std::unique_ptr<heif_image_handle, HandleRelease>
primaryImage(std::span<const std::uint8_t> data, std::unique_ptr<heif_context, ContextFree>& context) {
    initialiseHEIF();
    context.reset(heif_context_alloc());
    if (!context)
        return nullptr;
    heif_context_set_maximum_image_size_limit(context.get(), longestSide);
    if (heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr).code !=
        heif_error_Ok)
        return nullptr;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return nullptr;
    return std::unique_ptr<heif_image_handle, HandleRelease>(handle);
}

} // namespace

bool isHEIF(std::span<const std::uint8_t> data) {
    if (data.size() < 12 || std::memcmp(data.data() + 4, "ftyp", 4) != 0)
        return false;
    static constexpr std::array<std::string_view, 10> brands{"heic", "heix", "hevc", "hevx", "heim",
                                                             "heis", "mif1", "msf1", "avif", "avis"};
    const std::string_view brand(reinterpret_cast<const char*>(data.data() + 8), 4);
    for (const std::string_view b : brands) {
        if (brand == b)
            return true;
    }
    return false;
}

std::optional<Size> measureHEIF(std::span<const std::uint8_t> data) {
    std::unique_ptr<heif_context, ContextFree> context;
    const std::unique_ptr<heif_image_handle, HandleRelease> handle = primaryImage(data, context);
    if (!handle)
        return std::nullopt;
    // The handle's size is the image's as shown: its rotation already swapped the two.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width < 1 || height < 1)
        return std::nullopt;
    return Size{double(width), double(height)};
}

BitmapPtr decodeHEIF(std::span<const std::uint8_t> data, int maxPixels) {
    std::unique_ptr<heif_context, ContextFree> context;
    const std::unique_ptr<heif_image_handle, HandleRelease> handle = primaryImage(data, context);
    if (!handle)
        return nullptr;
    const int declaredWidth = heif_image_handle_get_width(handle.get());
    const int declaredHeight = heif_image_handle_get_height(handle.get());
    if (declaredWidth < 1 || declaredHeight < 1 ||
        !withinBound(std::uint64_t(declaredWidth), std::uint64_t(declaredHeight)))
        return nullptr;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return nullptr;
    std::unique_ptr<heif_image, ImageRelease> image(rawImage);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr || width < 1 || height < 1 || stride < width * 4 ||
        !withinBound(std::uint64_t(width), std::uint64_t(height)) || width > INT32_MAX / 4)
        return nullptr;
    Pixels pixels;
    pixels.opaque = !alpha;
    if (!allocate(pixels, width, height))
        return nullptr;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = plane + std::ptrdiff_t(y) * stride;
        std::uint32_t* out = pixels.row(y);
        for (int x = 0; x < width; ++x, in += 4)
            out[x] = packARGB(in[3], in[0], in[1], in[2]);
    }
    if (!premultiplied)
        premultiply(pixels);
    return finish(pixels, maxPixels, 1);
}

} // namespace pelto::ImageCodec::detail
