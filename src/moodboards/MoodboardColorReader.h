#pragma once

// The colours of one item picture, read from a thumbnail of at most 48 pixels on the longer side, for
// a moodboard's hue and tone filters and its colour order. A pure function: any thread, any number
// of times at once.

#include "core/model/MoodboardColors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace pelto::MoodboardColorReader {

inline constexpr int thumbnailSide = 48;

/// Nothing for bytes the codec cannot read, or a picture without a pixel of alpha 128 or more.
[[nodiscard]] std::optional<MoodboardColors> colors(std::span<const std::uint8_t> data);

using Results = std::vector<std::optional<MoodboardColors>>;

/// Reads `count` pictures on the global thread pool, as many at once as it has threads, each worker
/// taking the next picture and writing only its slot. `bytesOf(i)` is asked on a worker and its bytes
/// must stay alive until `done` ran; `done` runs once, on the worker that finished last, with one
/// slot per picture in their order.
void readAll(std::size_t count, std::function<std::span<const std::uint8_t>(std::size_t)> bytesOf,
             std::function<void(Results)> done);

} // namespace pelto::MoodboardColorReader
