#pragma once

// The blend modes of the CPU raster kernels (CPURaster.cpp): how a premultiplied source pixel
// composites onto the working pixel, in single precision as on the GPU; and command fields read as
// integers.

#include "gpu/CPUImage_p.h"
#include "gpu/CPUPaints_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pelto::GPU::cpu {

struct RGB {
    float r = 0;
    float g = 0;
    float b = 0;
};

// A command field taken as an integer the way a GPU would, but without undefined conversions:
// values beyond ±2^30 are cut there and NaN reads as 0.
inline int toInt(float v) {
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -1073741824.0f, 1073741824.0f));
}

inline float lum(RGB c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

inline RGB clipColor(RGB c) {
    const float l = lum(c);
    const float n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    // A grey whose channels came out equal and a hair below 0 (or above 1) has l = n (or x = l):
    // nothing to scale, and the division would make the pixel not a number.
    if (n < 0 && l > n) {
        const float k = l / (l - n);
        c = {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
    }
    if (x > 1 && x > l) {
        const float k = (1 - l) / (x - l);
        c = {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
    }
    return c;
}

inline RGB setLum(RGB c, float l) {
    const float d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

inline float sat(RGB c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

inline RGB setSat(RGB c, float s) {
    const float n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    if (!(x > n))
        return {0, 0, 0};
    const float k = s / (x - n);
    return {(c.r - n) * k, (c.g - n) * k, (c.b - n) * k};
}

inline float screen(float cb, float cs) {
    return cb + cs - cb * cs;
}

inline float hardLight(float cb, float cs) {
    return cs <= 0.5f ? cb * 2 * cs : screen(cb, 2 * cs - 1);
}

inline float separable(std::uint32_t mode, float cb, float cs) {
    switch (mode) {
    case 1:
        return cb * cs;
    case 2:
        return screen(cb, cs);
    case 3:
        return hardLight(cs, cb);
    case 4:
        return std::min(cb, cs);
    case 5:
        return std::max(cb, cs);
    case 6:
        if (cb <= 0)
            return 0;
        if (cs >= 1)
            return 1;
        return std::min(1.0f, cb / (1 - cs));
    case 7:
        if (cb >= 1)
            return 1;
        if (cs <= 0)
            return 0;
        return 1 - std::min(1.0f, (1 - cb) / cs);
    case 8:
        return hardLight(cb, cs);
    case 9: {
        const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cs <= 0.5f ? cb - (1 - 2 * cs) * cb * (1 - cb) : cb + (2 * cs - 1) * (d - cb);
    }
    case 10:
        return std::abs(cb - cs);
    case 11:
        return cb + cs - 2 * cb * cs;
    default:
        return cs;
    }
}

inline RGB blendColor(std::uint32_t mode, RGB cb, RGB cs) {
    switch (mode) {
    case 12:
        return setLum(setSat(cs, sat(cb)), lum(cb));
    case 13:
        return setLum(setSat(cb, sat(cs)), lum(cb));
    case 14:
        return setLum(cs, lum(cb));
    case 15:
        return setLum(cb, lum(cs));
    default:
        return {separable(mode, cb.r, cs.r), separable(mode, cb.g, cs.g), separable(mode, cb.b, cs.b)};
    }
}

// Every mode but source over (see `composite`).
inline F4 compositeOther(F4 src, F4 dst, std::uint32_t mode) {
    if (mode == 16) {
        const float a = std::min(1.0f, src.a + dst.a);
        const auto channel = [&](float s, float d) {
            return std::max(0.0f, a - ((dst.a - d) + (src.a - s)));
        };
        return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b), a};
    }
    if (mode == 17)
        return {std::min(1.0f, src.r + dst.r), std::min(1.0f, src.g + dst.g), std::min(1.0f, src.b + dst.b),
                std::min(1.0f, src.a + dst.a)};
    const RGB cs = src.a > 0 ? RGB{src.r / src.a, src.g / src.a, src.b / src.a} : RGB{};
    const RGB cb = dst.a > 0 ? RGB{dst.r / dst.a, dst.g / dst.a, dst.b / dst.a} : RGB{};
    RGB blended = blendColor(mode, cb, cs);
    blended = {clamp01(blended.r), clamp01(blended.g), clamp01(blended.b)};
    const float both = src.a * dst.a;
    return {src.r * (1 - dst.a) + both * blended.r + dst.r * (1 - src.a),
            src.g * (1 - dst.a) + both * blended.g + dst.g * (1 - src.a),
            src.b * (1 - dst.a) + both * blended.b + dst.b * (1 - src.a), src.a + dst.a * (1 - src.a)};
}

// Source over, by far the most common mode, stays inline in the per-pixel loops.
inline F4 composite(F4 src, F4 dst, std::uint32_t mode) {
    if (mode == 0)
        return src + dst * (1 - src.a);
    return compositeOther(src, dst, mode);
}

} // namespace pelto::GPU::cpu
