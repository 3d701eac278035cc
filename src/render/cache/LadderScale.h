#pragma once

// The scale ladder of cached bitmaps. A bitmap cached for one drawing scale serves every scale up to
// the next rung, so zooming a little reuses it; rungs are half an octave apart (powers of √2), which
// keeps a cached bitmap at most √2 times as large as needed and never smaller.

#include <cstdint>

namespace pelto {

struct LadderStep {
    /// The rung number, 2·log2(scale); enters cache keys as the level.
    std::int64_t index = 0;
    /// The scale the cached bitmap is made at: 2^(index / 2).
    double scale = 1;

    bool operator==(const LadderStep&) const = default;
};

/// The lowest rung at or above `scale`. Scales that are powers of √2 map to themselves; a scale that
/// is not a finite number above 0 gives rung 0 at scale 1.
[[nodiscard]] LadderStep ladderScale(double scale) noexcept;

} // namespace pelto
