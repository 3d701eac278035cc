#pragma once

// Decoded and adjusted images of image paints, shared by every render thread.
//
// Each image is decoded at a few fixed levels of detail - a longer side of 64, 128, 256, ... pixels,
// or full size once the next level would reach the image's own size - so that every request is served
// by a bitmap at most about twice as large as needed. Requests of 256 pixels or fewer of a larger
// image decode its small stored preview instead of the file, making and storing the preview first
// when the image has none. When several threads ask for the same image at the same level at once,
// one decodes and the others wait for its result.

#include "core/model/Paint.h"
#include "render/cache/GenCache.h"
#include "render/image/Bitmap.h"
#include "render/image/ImageSource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::ImageStore {

/// The image `hash` names (the asset's hash) decoded for drawing at `pixels` device pixels on its
/// longer side: upright, premultiplied argb32, from the cache when there. Nothing when the asset has
/// no pixel size or its data cannot be decoded.
[[nodiscard]] BitmapPtr image(std::string_view hash, ImageSource& asset, double pixels);

/// The level an image with a longer side of `longest` pixels is decoded at for a request of `pixels`:
/// 0 for full size, else the longer side of the decoded bitmap.
[[nodiscard]] std::int64_t level(std::int64_t longest, double pixels);

/// `image` with an image paint's adjustments (see ImageAdjustments.h). Neutral filters give `image`
/// itself; otherwise the result is cached under `key` (the asset hash), the image's width and the
/// seven values. When the adjustment cannot be made, `image` itself.
[[nodiscard]] BitmapPtr adjusted(BitmapPtr image, std::string_view key, const ImageFilters& filters);

/// The cache key of an adjusted image: key, "|", width, "|", then exposure, contrast, saturation,
/// temperature, tint and highlights each followed by "|", then shadows.
[[nodiscard]] std::string adjustedKey(std::string_view key, int width, const ImageFilters& filters);

/// The asset's stored preview, made from its data and stored with it when it has none: JPEG at
/// quality 0.9 for an image without alpha, PNG otherwise, at most 256 pixels on the longer side.
/// Nothing when the data cannot be decoded or encoded.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> preview(ImageSource& asset);

/// Decoded images (384 MiB per generation) and adjusted images (192 MiB per generation), each entry
/// costing its bytes. The renderer's purge empties both.
[[nodiscard]] GenCache<std::string, BitmapPtr>& cache();
[[nodiscard]] GenCache<std::string, BitmapPtr>& filtered();

} // namespace pelto::ImageStore
