#pragma once

// Reading PNG, JPEG, WebP, GIF (its first picture), TIFF (its first page), HEIF (HEIC and AVIF) and
// BMP files into bitmaps, and writing bitmaps as PNG, JPEG and WebP data.
//
// Image files come from documents, peers and imports, so nothing is decoded before its header has
// been read and its pixel count checked against `maxSourcePixels`: a small file that claims a huge
// image (a decompression bomb) is refused instead of exhausting memory.

#include "core/model/Geometry.h"
#include "render/image/Bitmap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::ImageCodec {

/// The most pixels (width × height as stored) an image may have to be decoded: 2^27, 134,217,728,
/// about a 16,384 × 8,192 image, or 512 MiB of decoded pixels.
inline constexpr std::uint64_t maxSourcePixels = std::uint64_t{1} << 27;

/// The image in `data` (PNG, JPEG, WebP, GIF, TIFF, HEIC, AVIF or BMP), upright by its orientation
/// (JPEG EXIF, TIFF tag, HEIF rotation and mirroring), shrunk so that its longer side is at most
/// `maxPixels` (never enlarged), as premultiplied argb32. JPEG and WebP are decoded at reduced size
/// where the library can. `opaque()` tells whether the file has no alpha.
/// Nothing for an unknown or damaged file (a JPEG too, once any of its rows would be made up rather
/// than decoded from its data: cut short, with or without an end marker after the cut, or with a
/// damaged segment, arithmetic-coded or not), an image past `maxSourcePixels`, a JPEG whose data are too
/// few for the blocks it claims, a TIFF whose tile or strip is stored in fewer bytes than its
/// compression can decode to its pixels (or, under a compression without such a bound, decodes to
/// more than 64 MiB), maxPixels < 1 or when memory runs out. A JPEG without its end marker or with
/// stray bytes between segments is read whole.
[[nodiscard]] BitmapPtr thumbnail(std::span<const std::uint8_t> data, int maxPixels);

/// The size of the image in `data` as `thumbnail` shows it whole (width and height swapped when its
/// orientation turns it by a quarter), read from the file's headers without decoding its pixels: PNG,
/// GIF, WebP and JPEG by the portable header probe (a JPEG whose frame header lies past the probe's
/// reach by the JPEG library), TIFF from its first directory, HEIC and AVIF from the primary item's
/// properties, BMP from its headers. Nothing for data in no format the codec reads, or whose headers
/// are damaged; a size does not promise that the pixels decode. The document's image records are
/// measured with this wherever the codec is linked in (`ImageAsset::setPixelSizeProbe`).
[[nodiscard]] std::optional<Size> pixelSize(std::span<const std::uint8_t> data);

/// The file name extensions, lower case and without the dot, of every format `thumbnail` reads: what
/// each dialog that picks pictures to place or fill with offers.
inline constexpr std::array<std::string_view, 12> fileExtensions{
    "png", "jpg", "jpeg", "webp", "gif", "tif", "tiff", "heic", "heif", "avif", "bmp", "dib"};
/// `fileExtensions` as a file dialog's name patterns: "*.png *.jpg … *.dib".
[[nodiscard]] std::string fileNamePatterns();

/// False for a JPEG that `thumbnail` refuses: one whose rows would be made up (cut short, a damaged
/// segment) or whose headers do not read. The file choosers say so with this reason instead of "not an
/// image". Other formats' decoders refuse damaged files outright, so any other data count as complete.
[[nodiscard]] bool isComplete(std::span<const std::uint8_t> data);

/// The size of a thumbnail of a `width` × `height` image at `maxPixels`: the image's own size when it
/// fits, else scaled to a longer side of maxPixels, each side rounded and at least 1.
struct Dimensions {
    int width = 0;
    int height = 0;
    bool operator==(const Dimensions&) const = default;
};
[[nodiscard]] Dimensions fitted(int width, int height, int maxPixels);

/// PNG data of an argb32 bitmap, with alpha (colours un-premultiplied). Nothing when encoding fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);

/// JPEG data of an argb32 bitmap at `quality` (0 to 1), 4:2:0 chroma. Alpha is dropped: transparent
/// parts come out as if over black, so draw onto an opaque background first. Nothing on failure.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeJPEG(const Bitmap& bitmap, double quality);

/// Lossy WebP data of an argb32 bitmap at `quality` (0 to 1), with alpha (colours un-premultiplied).
/// Nothing when encoding fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeWebP(const Bitmap& bitmap, double quality);

} // namespace pelto::ImageCodec
