#pragma once

// Internal to the image codec: a picture drawn pixel by pixel as a decoder reads it, held at the size of
// its thumbnail instead of the size the file claims. A file of a few bytes can claim tens of millions of
// pixels and leave nearly all of them clear (a BMP's run-length skips, a GIF's small first picture on
// a huge logical screen); drawn here, its thumbnail costs about the thumbnail's size.

#include "render/image/ImageCodec_p.h"

#include <cstdint>
#include <vector>

namespace pelto::ImageCodec::detail {

class ThumbnailCanvas {
public:
    /// A clear `width` × `height` picture whose thumbnail is `size` (as `fitted` gives it).
    ThumbnailCanvas(int width, int height, Dimensions size);

    /// False when memory ran out.
    [[nodiscard]] bool ready() const { return ready_; }

    /// The premultiplied argb32 word `colour` at (x, y), top row first. Held whole when the thumbnail
    /// is the picture's own size; else added to the sums of the one to four thumbnail pixels it falls
    /// in, weighted by the share of each it covers (area averaging, as `shrunk` does). A pixel never
    /// put stays clear and costs nothing.
    void put(std::uint64_t x, std::uint64_t y, std::uint32_t colour);

    /// The thumbnail; nothing when memory runs out.
    [[nodiscard]] BitmapPtr result(bool opaque);

private:
    /// The thumbnail pixels a picture pixel falls in along one axis: `first`, and `first + 1` when it
    /// straddles their edge, each with the share of the thumbnail pixel it covers.
    struct Spread {
        int first = 0;
        float weight[2] = {0.0f, 0.0f};
    };
    static Spread spread(std::uint64_t at, int source, int output);

    Dimensions source_;
    Dimensions size_;
    bool whole_;
    bool ready_ = false;
    Pixels pixels_;
    std::vector<float> sums_;
    std::uint64_t rowY_ = ~std::uint64_t{0};
    Spread down_;
};

} // namespace pelto::ImageCodec::detail
