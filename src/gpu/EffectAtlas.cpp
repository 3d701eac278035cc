#include "gpu/EffectAtlas.h"

#include <algorithm>

namespace pelto::GPU {

AtlasLayout packEffectAtlas(std::span<const std::pair<int, int>> sizes) {
    AtlasLayout layout;
    int widest = 0;
    for (const auto& [w, h] : sizes)
        widest = std::max(widest, w);
    layout.width = std::clamp(widest, minAtlasWidth, maxAtlasSide);
    const auto heightLimit =
        static_cast<int>(std::min<std::int64_t>(maxAtlasSide, maxAtlasPixels / layout.width));

    std::int64_t x = 0, y = 0, h = 0;
    layout.regions.reserve(sizes.size());
    for (const auto& [w, height] : sizes) {
        if (x + w > layout.width) {
            y += h;
            x = 0;
            h = 0;
        }
        if (w >= 0 && height >= 0 && w <= layout.width && y + height <= heightLimit) {
            layout.regions.push_back({float(x), float(y), float(w), float(height), false});
            x += w;
            h = std::max<std::int64_t>(h, height);
        } else {
            layout.regions.push_back({0, 0, 0, 0, true});
        }
    }
    layout.height = static_cast<int>(std::max<std::int64_t>(y + h, 1));
    return layout;
}

} // namespace pelto::GPU
