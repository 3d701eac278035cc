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

namespace {
// New shelves are this many pixels high at least and a multiple of it, so that jobs of nearly equal
// heights share them.
constexpr int shelfStep = 8;
} // namespace

ShelfAllocator::ShelfAllocator(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {}

int ShelfAllocator::bottom() const {
    return shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height;
}

std::optional<std::pair<int, int>> ShelfAllocator::allocate(int w, int h) {
    if (w <= 0 || h <= 0 || w > width_ || h > height_)
        return std::nullopt;
    // The lowest-waste shelf with a gap: the smallest height that holds h.
    Shelf* best = nullptr;
    std::size_t bestAt = 0;
    int bestX = 0;
    for (Shelf& shelf : shelves_) {
        if (shelf.height < h || (!shelf.taken.empty() && shelf.height > 2 * h))
            continue;
        if (best && shelf.height >= best->height)
            continue;
        int x = 0;
        std::size_t at = 0;
        for (; at < shelf.taken.size(); ++at) {
            if (shelf.taken[at].x - x >= w)
                break;
            x = shelf.taken[at].x + shelf.taken[at].width;
        }
        if (width_ - x < w && at == shelf.taken.size())
            continue;
        best = &shelf;
        bestAt = at;
        bestX = x;
    }
    if (!best) {
        const int y = bottom();
        const int height = std::min(height_ - y, (h + shelfStep - 1) / shelfStep * shelfStep);
        if (height < h)
            return std::nullopt;
        shelves_.push_back({y, height, {}});
        best = &shelves_.back();
        bestAt = 0;
        bestX = 0;
    }
    best->taken.insert(best->taken.begin() + std::ptrdiff_t(bestAt), Span{bestX, w});
    return std::pair{bestX, best->y};
}

void ShelfAllocator::release(int x, int y, int w) {
    for (Shelf& shelf : shelves_) {
        if (shelf.y != y)
            continue;
        const auto span = std::find_if(shelf.taken.begin(), shelf.taken.end(),
                                       [&](const Span& s) { return s.x == x && s.width == w; });
        if (span != shelf.taken.end())
            shelf.taken.erase(span);
        break;
    }
    while (!shelves_.empty() && shelves_.back().taken.empty())
        shelves_.pop_back();
}

} // namespace pelto::GPU
