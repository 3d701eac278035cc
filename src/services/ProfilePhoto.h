#pragma once

// The rules for profile photos, the user's own and other people's: how a picked picture is read, which
// square of it the cropper shows, how that square becomes the small JPEG that is stored and sent, and
// which bytes count as a photo at all.
//
// A stored photo is 128 × 128 pixels and at most 32,768 bytes. To fit the byte limit the encoder
// lowers the JPEG quality step by step (80, 70, ... 30); it never lowers the pixel size. Everything
// here is free of state and safe on any thread.

#include "core/model/Geometry.h"
#include "render/image/Bitmap.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelto::ProfilePhoto {

inline constexpr int side = 128;
inline constexpr std::size_t maxBytes = 32768;
/// The largest side of a picture handed to the cropper.
inline constexpr int largestLoadedSide = 2048;
/// The JPEG qualities tried, in order, in percent.
inline constexpr int qualities[] = {80, 70, 60, 50, 40, 30};

/// Reads a JPEG, PNG or WebP file or bytes for cropping: turned upright by its EXIF orientation and
/// made no larger than 2048 pixels on its largest side, as premultiplied argb32. Nothing for bytes of
/// another kind, damaged ones, or a picture that claims more pixels than the image codec decodes.
[[nodiscard]] BitmapPtr loadFile(const std::filesystem::path& file);
[[nodiscard]] BitmapPtr load(std::string_view bytes);

/// The square of an image of `imageSize` that the cropper shows at `zoom` (below 1 counts as 1) and
/// `offset` (each axis in -1...1; 0 centres, -1 puts the square against the left or top edge). Image
/// units, origin at the top left, y downwards.
[[nodiscard]] Rect cropRect(Size imageSize, double zoom, Point offset);

/// `crop` of `image` drawn into 128 × 128 pixels over white (transparent parts turn white) and
/// encoded as a JPEG of at most 32,768 bytes; nothing when no quality fits, there is no image or the
/// crop is empty.
[[nodiscard]] std::optional<std::string> make(const BitmapPtr& image, Rect crop);

struct Encoded {
    std::string bytes;
    int quality = 0; // percent, one of `qualities`
};
/// Encodes a 128 × 128 argb32 bitmap, its alpha ignored, at the first quality of `qualities` whose
/// JPEG holds at most `limit` bytes. Nothing for a bitmap of another size or format.
[[nodiscard]] std::optional<Encoded> encode(const Bitmap& square, std::size_t limit = maxBytes);

/// Whether `bytes` may be used as a profile photo: 1 to 32,768 bytes beginning with the JPEG
/// start-of-image marker FF D8.
[[nodiscard]] bool isValid(std::string_view bytes);

} // namespace pelto::ProfilePhoto
