#include "gpu/CPUImage_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelto::GPU::cpu {

CPUBuffer::CPUBuffer(std::size_t bytes) : size_(std::max<std::size_t>(bytes, 1)) {
    data_ = std::make_unique<std::byte[]>(size_); // value-initialised: zeros
}

CPUBuffer::CPUBuffer(std::span<const std::byte> bytes) : size_(std::max<std::size_t>(bytes.size(), 1)) {
    data_ = std::make_unique_for_overwrite<std::byte[]>(size_);
    if (bytes.empty())
        data_[0] = std::byte{0};
    else
        std::memcpy(data_.get(), bytes.data(), bytes.size());
}

CPUImage::CPUImage(int width, int height, int levels) {
    levels_.resize(static_cast<std::size_t>(std::max(levels, 1)));
    int w = width, h = height;
    for (Level& level : levels_) {
        level.width = w;
        level.height = h;
        level.rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}

namespace {

int wrap(int i, int n) {
    const int m = i % n;
    return m < 0 ? m + n : m;
}

} // namespace

F4 CPUImage::bilinear(int level, float u, float v, Address address) const {
    const Level& l = levels_[static_cast<std::size_t>(level)];
    const float x = u * static_cast<float>(l.width) - 0.5f, y = v * static_cast<float>(l.height) - 0.5f;
    if (!std::isfinite(x) || !std::isfinite(y))
        return {};
    // Far outside the image a clamped sample takes the edge and a repeated one wraps; keep the
    // integer conversion in range either way.
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    int x0, y0;
    if (address == Address::repeat) {
        x0 = static_cast<int>(std::fmod(fx0, static_cast<float>(l.width)));
        y0 = static_cast<int>(std::fmod(fy0, static_cast<float>(l.height)));
    } else {
        x0 = static_cast<int>(std::clamp(fx0, -1.0f, static_cast<float>(l.width)));
        y0 = static_cast<int>(std::clamp(fy0, -1.0f, static_cast<float>(l.height)));
    }
    const auto tap = [&](int tx, int ty) {
        if (address == Address::repeat)
            return fetch(level, wrap(tx, l.width), wrap(ty, l.height));
        return fetch(level, std::clamp(tx, 0, l.width - 1), std::clamp(ty, 0, l.height - 1));
    };
    const F4 top = tap(x0, y0) * (1 - fx) + tap(x0 + 1, y0) * fx;
    const F4 bottom = tap(x0, y0 + 1) * (1 - fx) + tap(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

F4 CPUImage::trilinear(float lod, float u, float v, Address address) const {
    const int last = levels() - 1;
    if (!(lod > 0))
        return bilinear(0, u, v, address);
    if (lod >= static_cast<float>(last))
        return bilinear(last, u, v, address);
    const int l0 = static_cast<int>(std::floor(lod));
    const float f = lod - static_cast<float>(l0);
    const F4 a = bilinear(l0, u, v, address);
    if (f <= 0)
        return a;
    return a * (1 - f) + bilinear(l0 + 1, u, v, address) * f;
}

F4 CPUImage::sample(float u, float v, float dudx, float dvdx, float dudy, float dvdy, Address address,
                    float maxAnisotropy) const {
    const float w = static_cast<float>(width()), h = static_cast<float>(height());
    const float px = std::hypot(dudx * w, dvdx * h), py = std::hypot(dudy * w, dvdy * h);
    float major = std::max(px, py);
    const float minor = std::min(px, py);
    if (!std::isfinite(major))
        major = 0;
    // Probes along the longer axis of the footprint, each filtered at the shorter axis' level.
    float probes = 1;
    if (maxAnisotropy > 1 && major > 0)
        probes = minor > 0 ? std::min(std::ceil(major / minor), maxAnisotropy) : maxAnisotropy;
    const float lod = major > 0 ? std::log2(major / probes) : 0;
    if (probes <= 1)
        return trilinear(lod, u, v, address);
    const float au = px >= py ? dudx : dudy, av = px >= py ? dvdx : dvdy;
    const int n = static_cast<int>(probes);
    F4 sum;
    for (int i = 0; i < n; ++i) {
        const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) - 0.5f;
        sum = sum + trilinear(lod, u + au * t, v + av * t, address);
    }
    return sum * (1.0f / static_cast<float>(n));
}

void CPUImage::generateMipmaps() {
    for (std::size_t i = 1; i < levels_.size(); ++i) {
        const Level& src = levels_[i - 1];
        const Level& dst = levels_[i];
        const float sx = static_cast<float>(src.width) / static_cast<float>(dst.width);
        const float sy = static_cast<float>(src.height) / static_cast<float>(dst.height);
        for (int y = 0; y < dst.height; ++y) {
            for (int x = 0; x < dst.width; ++x) {
                // The texels of the source that the destination texel covers, averaged; for even
                // sizes exactly the 2 × 2 block below it.
                const float x0 = static_cast<float>(x) * sx, x1 = x0 + sx;
                const float y0 = static_cast<float>(y) * sy, y1 = y0 + sy;
                F4 sum;
                float weight = 0;
                for (int ty = static_cast<int>(std::floor(y0)); static_cast<float>(ty) < y1; ++ty) {
                    const float wy =
                        std::min(y1, static_cast<float>(ty + 1)) - std::max(y0, static_cast<float>(ty));
                    for (int tx = static_cast<int>(std::floor(x0)); static_cast<float>(tx) < x1; ++tx) {
                        const float wx =
                            std::min(x1, static_cast<float>(tx + 1)) - std::max(x0, static_cast<float>(tx));
                        sum = sum + fetch(static_cast<int>(i - 1), tx, ty) * (wx * wy);
                        weight += wx * wy;
                    }
                }
                store(x, y, weight > 0 ? sum * (1 / weight) : F4{}, static_cast<int>(i));
            }
        }
    }
}

} // namespace pelto::GPU::cpu
