#pragma once

// Turning stored pixels upright by their EXIF orientation (1 to 8).

#include "render/image/Bitmap.h"

namespace pelto {

/// The bitmap as displayed for `orientation`: 1 upright, 2 mirrored left to right, 3 turned half way,
/// 4 mirrored top to bottom, 5 mirrored along the main diagonal, 6 turned a quarter clockwise, 7
/// mirrored along the other diagonal, 8 turned a quarter counter-clockwise. Orientations 5 to 8 swap
/// width and height. Orientation 1 and values outside 1...8 give the bitmap itself; nothing when
/// memory runs out.
[[nodiscard]] BitmapPtr oriented(BitmapPtr bitmap, int orientation);

} // namespace pelto
