#pragma once

// What every compute-device backend checks of its callers the same way: a kernel span it can build,
// copy regions inside their image, rows of bytes inside their buffer, and the clock its command
// buffers report times on. Internal to the backends.

#include "gpu/ComputeDevice.h"

#include <chrono>
#include <cstddef>

namespace pelto::GPU {

/// `span` when the kernels can be built with it, the default of 8 otherwise.
[[nodiscard]] inline int validSpan(int span) {
    return span == 1 || span == 2 || span == 4 || span == 8 || span == 16 ? span : 8;
}

/// Whether `r` is a non-empty region inside an image of `width` × `height`.
[[nodiscard]] inline bool regionInside(const ImageRegion& r, int width, int height) {
    return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x <= width - r.width &&
           r.y <= height - r.height;
}

/// Whether rows of `bytesPerRow` from `offset` hold the 4-byte texels of region `r` inside `size`
/// bytes, worked out without overflowing.
[[nodiscard]] inline bool bytesInside(std::size_t size, std::size_t offset, std::size_t bytesPerRow,
                                      const ImageRegion& r) {
    const std::size_t row = std::size_t(r.width) * 4;
    if (bytesPerRow < row || offset > size)
        return false;
    const std::size_t rows = std::size_t(r.height) - 1;
    if (rows > 0 && bytesPerRow > (size - offset) / rows)
        return false;
    return offset + rows * bytesPerRow + row <= size;
}

/// Seconds of the monotonic clock that command buffers' start and end times are given in.
[[nodiscard]] inline double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace pelto::GPU
