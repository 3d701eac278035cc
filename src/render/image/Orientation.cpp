#include "render/image/Orientation.h"

namespace pelto {

BitmapPtr oriented(BitmapPtr bitmap, int orientation) {
    if (!bitmap || orientation < 2 || orientation > 8 || bitmap->format() != PixelFormat::argb32)
        return bitmap;
    const int w = bitmap->width(), h = bitmap->height();
    const bool swaps = orientation >= 5;
    auto result = Bitmap::create(swaps ? h : w, swaps ? w : h, PixelFormat::argb32, bitmap->opaque());
    if (!result)
        return nullptr;
    for (int y = 0; y < result->height(); ++y) {
        std::uint32_t* out = result->row32(y);
        for (int x = 0; x < result->width(); ++x) {
            // The stored pixel shown at (x, y).
            int sx = x, sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x, sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y, sy = x;
                break;
            case 6:
                sx = y, sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y, sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y, sy = x;
                break;
            default:
                break;
            }
            out[x] = bitmap->pixel(sx, sy);
        }
    }
    return result;
}

} // namespace pelto
