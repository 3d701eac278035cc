#pragma once

// The pixel size of a PNG, GIF, WebP or JPEG image read from its header bytes alone, without an
// image decoder. The bytes come from document files and peers, so every read is bounds-checked and
// a damaged header gives a size of zeros or nothing, never a read past the data.

#include "core/model/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pelto::ImageHeader {

/// Only this many leading bytes are examined.
inline constexpr std::size_t examinedBytes = 0x40000;

/// Width and height in pixels; for a JPEG whose EXIF orientation turns the image by a quarter
/// (5 to 8) the two are swapped, giving the size as displayed. Nothing when the format is not
/// recognised or a JPEG has no frame header within the examined bytes.
[[nodiscard]] std::optional<Size> pixelSize(std::span<const std::uint8_t> data);

/// The EXIF orientation (1 to 8) of a JPEG: how its stored pixels must be turned and mirrored to
/// stand upright. 1 (upright already) for every other format, a JPEG without the tag, or a value
/// outside 1...8.
[[nodiscard]] int orientation(std::span<const std::uint8_t> data);

} // namespace pelto::ImageHeader
