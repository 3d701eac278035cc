#pragma once

#include "core/model/Color.h"

#include <cstdint>

namespace pelto {

/// The look of a moodboard frame: sizes in points and colours, shared by the moodboard editor, the
/// canvas and the renderer.
struct MoodboardLook {
    MoodboardLook() = delete;

    /// Current look version (compare `MoodboardSource::lookVersion`).
    static constexpr std::int64_t version = 1;
    static constexpr double width = 1600;
    static constexpr double itemHeight = 240;
    static constexpr double gap = 16;
    static constexpr double padding = 32;
    /// Height of a new frame without images: padding on both sides of one item row.
    static constexpr double emptyHeight = 2 * padding + itemHeight;
    static constexpr double cornerRadius = 8;
    /// The frame's fill in the light appearance, #F2F2F2.
    static constexpr RGBA background{242.0 / 255, 242.0 / 255, 242.0 / 255, 1};
    /// What the canvas and renderer draw instead of that fill in the dark appearance, #2A2A2A.
    static constexpr RGBA darkBackground{42.0 / 255, 42.0 / 255, 42.0 / 255, 1};
};

} // namespace pelto
