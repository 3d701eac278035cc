#include "app/canvas/TileSurface.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <new>

namespace pelto {

namespace {

std::uint32_t channel(double v, double alpha) {
    const double c = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    return static_cast<std::uint32_t>(std::lround(c * alpha * 255.0));
}

} // namespace

TileSurface::TileSurface() : bytes_(new std::uint8_t[static_cast<std::size_t>(bytesPerRow) * side]) {}

TileSurface::~TileSurface() = default;

void TileSurface::fill(double r, double g, double b, double a) {
    fill(r, g, b, a, 0, 0, side, side);
}

void TileSurface::fill(double r, double g, double b, double a, int x0, int y0, int x1, int y1) {
    const double alpha = std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 0.0;
    const std::uint32_t pixel =
        channel(1.0, alpha) << 24 | channel(r, alpha) << 16 | channel(g, alpha) << 8 | channel(b, alpha);
    x0 = std::clamp(x0, 0, side);
    x1 = std::clamp(x1, x0, side);
    y0 = std::clamp(y0, 0, side);
    y1 = std::clamp(y1, y0, side);
    auto* words = reinterpret_cast<std::uint32_t*>(bytes_.get());
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = words + static_cast<std::size_t>(y) * side;
        std::fill(row + x0, row + x1, pixel);
    }
}

bool TileSurface::isOpaque() const {
    const auto* words = reinterpret_cast<const std::uint32_t*>(bytes_.get());
    constexpr std::size_t count = static_cast<std::size_t>(side) * side;
    // Rows at a time, without an early exit inside one, so the loop vectorises.
    constexpr std::size_t row = side;
    for (std::size_t start = 0; start < count; start += row) {
        std::uint32_t all = 0xff000000u;
        for (std::size_t i = start; i < start + row; ++i)
            all &= words[i];
        if ((all & 0xff000000u) != 0xff000000u)
            return false;
    }
    return true;
}

QImage TileSurface::image() const {
    return QImage(bytes_.get(), side, side, bytesPerRow, QImage::Format_ARGB32_Premultiplied);
}

QImage TileSurface::opaqueImage() const {
    return QImage(bytes_.get(), side, side, bytesPerRow, QImage::Format_RGB32);
}

std::shared_ptr<TileSurface> SurfacePool::take() {
    {
        const std::lock_guard guard(lock_);
        if (!free_.empty()) {
            std::shared_ptr<TileSurface> last = std::move(free_.back());
            free_.pop_back();
            ++last->reuses_;
            return last;
        }
    }
    try {
        return std::make_shared<TileSurface>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void SurfacePool::recycle(std::shared_ptr<TileSurface> surface, bool immediately) {
    if (!surface || !immediately) {
        return;
    }
    const std::lock_guard guard(lock_);
    if (free_.size() < keptAtMost) {
        free_.push_back(std::move(surface));
    }
}

std::size_t SurfacePool::freeCount() const {
    const std::lock_guard guard(lock_);
    return free_.size();
}

bool SurfacePool::holds(const TileSurface* surface) const {
    const std::lock_guard guard(lock_);
    return std::any_of(free_.begin(), free_.end(), [&](const auto& s) { return s.get() == surface; });
}

SurfacePool& SurfacePool::shared() {
    // Never destroyed: a tile job may still take or give back a surface while the process exits,
    // after the statics made later than the tile threads are gone.
    static auto* pool = new SurfacePool;
    return *pool;
}

} // namespace pelto
