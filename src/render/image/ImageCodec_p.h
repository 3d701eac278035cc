#pragma once

// Internal to the image codec: the decoded-pixel buffer the decoders share, and the decoders that live
// in files of their own (one per library or format). Not for use outside src/render/image.

#include "render/image/Bitmap.h"
#include "render/image/ImageCodec.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace pelto::ImageCodec::detail {

/// Decoded pixels before shrinking: premultiplied argb32 words, rows `stride` bytes apart.
struct Pixels {
    std::unique_ptr<std::uint8_t[]> data;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool opaque = false;

    [[nodiscard]] std::uint32_t* row(int y) {
        return reinterpret_cast<std::uint32_t*>(data.get() + std::ptrdiff_t(y) * stride);
    }
};

/// Sizes the buffer; false when memory runs out.
bool allocate(Pixels& pixels, int width, int height);
/// Whether a `width` × `height` image may be decoded: both at least 1, at most `maxSourcePixels`.
[[nodiscard]] bool withinBound(std::uint64_t width, std::uint64_t height);
/// Premultiplies straight-alpha argb32 words in place.
void premultiply(Pixels& pixels);
/// Shrinks to `maxPixels` and turns upright by the EXIF `orientation` (1 to 8).
[[nodiscard]] BitmapPtr finish(const Pixels& pixels, int maxPixels, int orientation);

/// A JPEG, refused when any of its rows would be made up rather than decoded from its data; upright
/// by its EXIF orientation.
[[nodiscard]] BitmapPtr decodeJPEG(std::span<const std::uint8_t> data, int maxPixels);
/// The first picture of a GIF.
[[nodiscard]] BitmapPtr decodeGIF(std::span<const std::uint8_t> data, int maxPixels);
/// "II*\0", "MM\0*" or BigTIFF's "II+\0", "MM\0+".
[[nodiscard]] bool isTIFF(std::span<const std::uint8_t> data);
/// The first page of a TIFF, upright by its orientation tag.
[[nodiscard]] BitmapPtr decodeTIFF(std::span<const std::uint8_t> data, int maxPixels);
/// The size of a TIFF's first page from its directory, turned by its orientation tag.
[[nodiscard]] std::optional<Size> measureTIFF(std::span<const std::uint8_t> data);
/// "BM" and room for the headers' first field.
[[nodiscard]] bool isBMP(std::span<const std::uint8_t> data);
/// A Windows or OS/2 bitmap: palette, bit-field and 24-bit pixels, uncompressed or RLE.
[[nodiscard]] BitmapPtr decodeBMP(std::span<const std::uint8_t> data, int maxPixels);
/// The size of a BMP whose headers `decodeBMP` takes, a picture past the pixel bound included.
[[nodiscard]] std::optional<Size> measureBMP(std::span<const std::uint8_t> data);
/// An ISO media file whose brand is HEIF's or AVIF's.
[[nodiscard]] bool isHEIF(std::span<const std::uint8_t> data);
/// The primary image of a HEIF file (HEIC or AVIF), with its rotation and mirroring applied.
[[nodiscard]] BitmapPtr decodeHEIF(std::span<const std::uint8_t> data, int maxPixels);
/// The size of a HEIF file's primary image with its rotation applied, from the file's boxes.
[[nodiscard]] std::optional<Size> measureHEIF(std::span<const std::uint8_t> data);

} // namespace pelto::ImageCodec::detail
