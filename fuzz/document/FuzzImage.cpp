// libFuzzer harness: any bytes as an image file (PNG, JPEG, WebP, GIF, BMP, TIFF or HEIF), read for its
// header as the document does and decoded into a thumbnail as the renderer does.

#include "core/document/file/ImageHeader.h"
#include "render/image/ImageCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)pelto::ImageHeader::pixelSize(bytes);
    (void)pelto::ImageCodec::thumbnail(bytes, 64);
    return 0;
}
