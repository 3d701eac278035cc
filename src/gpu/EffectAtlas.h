#pragma once

// The shared atlas textures into which the effects of one raster pass are drawn and blurred before
// the pass composites them: content, blurred and backdrop images of one size, with each effect job
// at the same place in all three. Jobs share the atlas by shelf packing.

#include "gpu/ComputeDevice.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pelto::GPU {

/// Where one job lies in the atlases, in atlas pixels; `missing` when it got no place.
struct AtlasRegion {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool missing = false;

    bool operator==(const AtlasRegion&) const = default;
};

/// The size of the atlases and the place of every job, in job order.
struct AtlasLayout {
    int width = 1;
    int height = 1;
    std::vector<AtlasRegion> regions;

    bool operator==(const AtlasLayout&) const = default;
};

struct EffectAtlas {
    std::shared_ptr<DeviceImage> content;
    std::shared_ptr<DeviceImage> blurred;
    std::shared_ptr<DeviceImage> backdrop;
    std::vector<AtlasRegion> regions;
};

/// The narrowest and widest atlas, and the tallest.
inline constexpr int minAtlasWidth = 2048;
inline constexpr int maxAtlasSide = 16384;
/// Pixels one atlas image may hold at most. A pass makes up to five images of the atlas size, so
/// without this cap one very wide blur beside a few tall ones could ask for gigabytes.
inline constexpr std::int64_t maxAtlasPixels = std::int64_t{4096} * 4096;
/// Effects inside effects are drawn down to this nesting; deeper ones are not drawn.
inline constexpr int maxEffectNesting = 2;

/// Shelf packing of job regions of the given integral sizes (width, height in pixels), in order.
/// Each job goes at the cursor of the current shelf, or on a new shelf below when the rest of the row
/// is too narrow; a job wider than the atlas or reaching below its height limit is missing and takes
/// no space.
[[nodiscard]] AtlasLayout packEffectAtlas(std::span<const std::pair<int, int>> sizes);

/// Places for rectangles in a width × height area that are taken and given back in any order, for
/// atlas regions kept from one frame to the next. Rectangles go on horizontal shelves; a shelf takes
/// rectangles of its own height down to half of it (an empty shelf any up to its height), each in
/// the first gap along it wide enough; a new shelf opens below the lowest. Given-back places become
/// gaps again, and empty shelves at the bottom are closed, so the area below them opens again.
class ShelfAllocator {
public:
    ShelfAllocator(int width, int height);

    /// The top-left corner of a free w × h place, now taken; none when no shelf has one and no new
    /// shelf fits. Rectangles with a side of 0 or less, or larger than the area, get none.
    [[nodiscard]] std::optional<std::pair<int, int>> allocate(int w, int h);
    /// Gives back the place at (x, y) of width w, as `allocate` returned it; unknown places are ignored.
    void release(int x, int y, int w);

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    /// How far down the shelves reach.
    [[nodiscard]] int bottom() const;

private:
    struct Span {
        int x = 0;
        int width = 0;
    };
    struct Shelf {
        int y = 0;
        int height = 0;
        /// Taken places, ascending by x.
        std::vector<Span> taken;
    };
    int width_;
    int height_;
    /// Ascending by y, each starting where the one before ends.
    std::vector<Shelf> shelves_;
};

} // namespace pelto::GPU
