#pragma once

// The colours of one item picture, read from a thumbnail of at most 48 pixels on the longer side, for
// a moodboard's hue and tone filters and its colour order. A pure function: any thread, any number
// of times at once.

#include "core/model/MoodboardColors.h"

#include <cstdint>
#include <optional>
#include <span>

namespace pelto::MoodboardColorReader {

inline constexpr int thumbnailSide = 48;

/// Nothing for bytes the codec cannot read, or a picture without a pixel of alpha 128 or more.
[[nodiscard]] std::optional<MoodboardColors> colors(std::span<const std::uint8_t> data);

} // namespace pelto::MoodboardColorReader
