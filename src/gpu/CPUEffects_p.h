#pragma once

// The atlas reads of the CPU raster kernel's effect commands (CPURaster.cpp) and the liquid glass
// they composite.

#include "gpu/CPUBlend_p.h"
#include "gpu/CPUImage_p.h"
#include "gpu/CPUKernels_p.h"
#include "gpu/CPUPaints_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pelto::GPU::cpu {

struct EffectRegion {
    const RasterContext& c;
    int x;
    int y;
    int w;
    int h;

    // The texel at region-local q of atlas s (0 content, 1 blurred, else backdrop); transparent
    // outside the region.
    [[nodiscard]] F4 read(std::uint32_t s, int qx, int qy) const {
        if (qx < 0 || qy < 0 || qx >= w || qy >= h)
            return {};
        const CPUImage* atlas = c.atlases[std::min<std::uint32_t>(s, 2)];
        return atlas ? atlas->fetch(0, x + qx, y + qy) : F4{};
    }

    // A bilinear read at region-local point p, texel centres at .5, clamped to the region.
    [[nodiscard]] F4 readBilinear(std::uint32_t s, Float2 p) const {
        if (w <= 0 || h <= 0)
            return {};
        const float fx = p.x - 0.5f, fy = p.y - 0.5f;
        const float x0f = std::floor(fx), y0f = std::floor(fy);
        const float tx = fx - x0f, ty = fy - y0f;
        const auto clampTo = [](float v, int n) {
            return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(n - 1)));
        };
        const int x0 = clampTo(x0f, w), x1 = clampTo(x0f + 1, w);
        const int y0 = clampTo(y0f, h), y1 = clampTo(y0f + 1, h);
        const F4 top = read(s, x0, y0) * (1 - tx) + read(s, x1, y0) * tx;
        const F4 bottom = read(s, x0, y1) * (1 - tx) + read(s, x1, y1) * tx;
        return top * (1 - ty) + bottom * ty;
    }
};

inline float sdRoundRect(Float2 p, const Float4& rect, float radius) {
    const Float2 half{rect.z / 2, rect.w / 2};
    const float rr = std::min({radius, half.x, half.y});
    const Float2 q{std::abs(p.x - (rect.x + half.x)) - (half.x - rr),
                   std::abs(p.y - (rect.y + half.y)) - (half.y - rr)};
    const float ox = std::max(q.x, 0.0f), oy = std::max(q.y, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(q.x, q.y), 0.0f) - rr;
}

// The colour seen through the glass at region-local point p, straight.
inline RGB liquidGlass(const EffectRegion& region, const GPUStop& first, const GPUStop& second,
                       float hairline, Float2 p) {
    const Float4 rect = first.pos;
    const F4 tint = toF4(first.color);
    const float radius = second.color.x, depth = std::max(second.color.y, 1.0f), bend = second.color.z;
    const float dispersion = second.color.w;
    const Float2 light{second.pos.x, second.pos.y};
    const float intensity = second.pos.z;
    const bool clear = second.pos.w > 0.5f;

    const float d = sdRoundRect(p, rect, radius);
    const float t = 1 - clamp01(-d / depth);
    Float2 n{sdRoundRect({p.x + 1, p.y}, rect, radius) - sdRoundRect({p.x - 1, p.y}, rect, radius),
             sdRoundRect({p.x, p.y + 1}, rect, radius) - sdRoundRect({p.x, p.y - 1}, rect, radius)};
    const float length = std::sqrt(n.x * n.x + n.y * n.y);
    n = length > 0.0001f ? Float2{n.x / length, n.y / length} : Float2{0, 0};

    const float k = bend * t * std::sqrt(t);
    const float spread = dispersion * 0.6f;
    const auto at = [&](float f) { return Float2{p.x - n.x * k * f, p.y - n.y * k * f}; };
    const RGB sharp{region.readBilinear(Atlas::blurred, at(1 + spread)).r,
                    region.readBilinear(Atlas::blurred, at(1)).g,
                    region.readBilinear(Atlas::blurred, at(1 - spread)).b};
    const F4 frosted = region.readBilinear(Atlas::backdrop, at(1));

    const float mix = t * t;
    RGB col{frosted.r + (sharp.r - frosted.r) * mix, frosted.g + (sharp.g - frosted.g) * mix,
            frosted.b + (sharp.b - frosted.b) * mix};

    const float grey = 0.299f * col.r + 0.587f * col.g + 0.114f * col.b;
    const float vivid = clear ? 1.15f : 1.25f;
    col = {clamp01(grey + (col.r - grey) * vivid), clamp01(grey + (col.g - grey) * vivid),
           clamp01(grey + (col.b - grey) * vivid)};
    if (clear)
        col = {col.r * 0.88f, col.g * 0.88f, col.b * 0.88f};
    else
        col = {col.r + 0.05f * (1 - col.r), col.g + 0.05f * (1 - col.g), col.b + 0.05f * (1 - col.b)};
    const float ta = tint.a;
    col = {col.r * (1 - ta) + tint.r * ta, col.g * (1 - ta) + tint.g * ta, col.b * (1 - ta) + tint.b * ta};

    const float facing = n.x * light.x + n.y * light.y;
    const float hair = 1 - clamp01(-d / std::max(hairline, 1.0f));
    const float rim = intensity * std::pow(hair, 1.5f) *
                      (0.45f + 0.55f * std::max(facing, 0.0f) + 0.25f * std::max(-facing, 0.0f));
    const float front = std::max(facing, 0.0f);
    const float sheen = intensity * 0.35f * t * t * front * front;
    const float spec = std::min(rim + sheen, 1.0f);
    col = {col.r + spec * (1 - col.r), col.g + spec * (1 - col.g), col.b + spec * (1 - col.b)};
    const float dark = 1 - 0.14f * intensity * t * t * std::pow(std::max(-facing, 0.0f), 1.5f);
    return {col.r * dark, col.g * dark, col.b * dark};
}

} // namespace pelto::GPU::cpu
