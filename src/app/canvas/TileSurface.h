#pragma once

// The picture of one canvas tile and the process-wide pool that hands them out.
//
// A surface is 512 × 512 premultiplied ARGB32 pixels in native byte order (blue, green, red, alpha
// in memory on little-endian machines), 2048 bytes a row: the layout Cairo draws into and a QImage
// shows, so a tile is drawn and shown from the same bytes without a copy.
//
// Making a surface costs a 1 MiB allocation, so drawn-but-never-shown surfaces go back to the pool
// for the next job; a surface that was shown is simply released (the view may still hold its image
// until the next paint).

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QImage;

namespace pelto {

class TileSurface {
public:
    static constexpr int side = 512;
    static constexpr int bytesPerRow = side * 4;

    TileSurface();
    ~TileSurface();
    TileSurface(const TileSurface&) = delete;
    TileSurface& operator=(const TileSurface&) = delete;

    [[nodiscard]] std::uint8_t* bytes() { return bytes_.get(); }
    [[nodiscard]] const std::uint8_t* bytes() const { return bytes_.get(); }
    /// Every pixel set to the premultiplied colour (components 0…1, clamped; non-numbers count as 0).
    void fill(double r, double g, double b, double a);
    /// The same for the pixels of columns [x0, x1) and rows [y0, y1) alone (cut to the surface).
    void fill(double r, double g, double b, double a, int x0, int y0, int x1, int y1);
    /// Every pixel has full alpha.
    [[nodiscard]] bool isOpaque() const;
    /// A QImage over the surface's own bytes (no copy); valid while the surface lives.
    [[nodiscard]] QImage image() const;
    /// The same bytes read as opaque pixels, for a surface whose every pixel is opaque: the same
    /// picture, which a painter copies instead of blending.
    [[nodiscard]] QImage opaqueImage() const;
    /// How many times the pool handed this surface out again: a picture kept for it holds its
    /// pixels only while the count is the one seen when the picture was taken.
    [[nodiscard]] std::uint64_t reuses() const { return reuses_; }

private:
    friend class SurfacePool;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::uint64_t reuses_ = 0;
};

class SurfacePool {
public:
    static constexpr std::size_t keptAtMost = 96;

    /// The last returned surface, else a new one; none only when memory runs out.
    [[nodiscard]] std::shared_ptr<TileSurface> take();
    /// With `immediately`, keeps the surface for reuse while fewer than 96 are kept; otherwise lets
    /// it go (it is freed when its last holder lets go).
    void recycle(std::shared_ptr<TileSurface> surface, bool immediately);
    [[nodiscard]] std::size_t freeCount() const;
    /// True when `surface` is among the kept ones.
    [[nodiscard]] bool holds(const TileSurface* surface) const;

    /// The one pool of the process, shared by every canvas.
    [[nodiscard]] static SurfacePool& shared();

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<TileSurface>> free_;
};

} // namespace pelto
