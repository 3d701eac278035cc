#pragma once

// The rules for profile photos, the user's own and other people's: how a picked picture is read, which
// square of it the cropper shows, how that square becomes the small JPEG that is stored and sent, and
// which bytes count as a photo at all.
//
// A stored photo is 128 × 128 pixels and at most 32,768 bytes. To fit the byte limit the encoder
// lowers the JPEG quality step by step (80, 70, ... 30); it never lowers the pixel size. Everything
// here is free of state and safe on any thread.

#include "core/model/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto {

/// A decoded picture: 8-bit RGBA with straight (not premultiplied) alpha, rows top to bottom.
struct ProfileImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    bool operator==(const ProfileImage&) const = default;
};

namespace ProfilePhoto {

inline constexpr int side = 128;
inline constexpr std::size_t maxBytes = 32768;
/// The largest side of a picture handed to the cropper.
inline constexpr int largestLoadedSide = 2048;
/// The JPEG qualities tried, in order.
inline constexpr int qualities[] = {80, 70, 60, 50, 40, 30};

/// Reads a JPEG or PNG file or bytes for cropping: turned upright by its EXIF orientation and made
/// no larger than 2048 pixels on its largest side. Nothing for bytes of another kind or damaged ones.
[[nodiscard]] std::optional<ProfileImage> loadFile(const std::filesystem::path& file);
[[nodiscard]] std::optional<ProfileImage> load(std::string_view bytes);

/// The square of an image of `imageSize` that the cropper shows at `zoom` (below 1 counts as 1) and
/// `offset` (each axis in -1...1; 0 centres, -1 puts the square against the left or top edge). Image
/// units, origin at the top left, y downwards.
[[nodiscard]] Rect cropRect(Size imageSize, double zoom, Point offset);

/// `crop` of `image` drawn into 128 × 128 pixels over white (transparent parts turn white) and
/// encoded as a JPEG of at most 32,768 bytes; nothing when no quality fits or the image is empty.
[[nodiscard]] std::optional<std::string> make(const ProfileImage& image, Rect crop);

struct Encoded {
    std::string bytes;
    int quality = 0;
};
/// Encodes 128 × 128 RGB pixels at the first quality of `qualities` whose JPEG holds at most
/// `limit` bytes.
[[nodiscard]] std::optional<Encoded> encode(const std::vector<std::uint8_t>& rgb,
                                            std::size_t limit = maxBytes);

/// Whether `bytes` may be used as a profile photo: 1 to 32,768 bytes beginning with the JPEG
/// start-of-image marker FF D8.
[[nodiscard]] bool isValid(std::string_view bytes);

} // namespace ProfilePhoto
} // namespace pelto
