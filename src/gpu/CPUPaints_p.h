#pragma once

// The paints of the CPU raster kernel (CPURaster.cpp): gradients and images, read at pixel centres.

#include "gpu/CPUImage_p.h"
#include "gpu/CPUKernels_p.h"
#include "gpu/CPUShadows_p.h"
#include "gpu/GPUFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelto::GPU::cpu {

inline F4 toF4(const Float4& v) {
    return {v.x, v.y, v.z, v.w};
}

inline float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

inline Float2 toPaint(const GPUCmd& cmd, Float2 p) {
    return {cmd.m0.x * p.x + cmd.m0.z * p.y + cmd.m1.x, cmd.m0.y * p.x + cmd.m0.w * p.y + cmd.m1.y};
}

// The stops a gradient command reads, read once for all its pixels: the walk stays within the stop
// buffer, however many stops the command claims.
inline std::span<const GPUStop> gradientStops(const RasterContext& c, const GPUCmd& cmd,
                                              std::vector<GPUStop>& out) {
    const std::size_t available = c.stops ? c.stops->count<GPUStop>() : 0;
    const std::size_t count =
        cmd.stopStart < available ? std::min<std::size_t>(cmd.stopCount, available - cmd.stopStart) : 0;
    out.resize(count);
    if (count > 0)
        std::memcpy(static_cast<void*>(out.data()),
                    c.stops->data() + std::size_t{cmd.stopStart} * sizeof(GPUStop), count * sizeof(GPUStop));
    return out;
}

// Straight colour of a gradient at pixel centre p, from its stops.
inline F4 gradientColor(const GPUCmd& cmd, std::span<const GPUStop> stops, Float2 p) {
    const Float2 u = toPaint(cmd, p);
    float t = 0;
    switch (cmd.paint) {
    case PaintCode::linear:
        t = u.x;
        break;
    case PaintCode::radial:
        t = std::sqrt(u.x * u.x + u.y * u.y);
        break;
    case PaintCode::angular: {
        const float turns = std::atan2(u.y, u.x) / (2 * std::numbers::pi_v<float>);
        t = turns - std::floor(turns);
        break;
    }
    default:
        t = std::abs(u.x) + std::abs(u.y);
        break;
    }
    t = clamp01(t);
    if (stops.empty())
        return {};
    GPUStop previous = stops[0];
    if (t <= previous.pos.x)
        return toF4(previous.color);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const GPUStop& s = stops[i];
        if (s.pos.x >= t) {
            const float f = (t - previous.pos.x) / std::max(s.pos.x - previous.pos.x, 0.000001f);
            return toF4(previous.color) * (1 - f) + toF4(s.color) * f;
        }
        previous = s;
    }
    return toF4(previous.color);
}

// Straight colour of an image at pixel centre p, filtered with the exact footprint of the pixel.
inline F4 imageColor(const RasterContext& c, const GPUCmd& cmd, Float2 p) {
    const CPUImage* image = c.images[cmd.stopStart];
    if (!image)
        return {};
    const Float2 uv = toPaint(cmd, p);
    const bool tiled = (cmd.flags & CmdFlag::tiled) != 0;
    // A placed image ends sharply at its edges however far it is scaled: its edge texels reach the
    // edge, and a pixel across it is covered by the part inside, measured by how far the image
    // moves over one pixel. Filtering against transparent texels beyond the edge would fade a
    // band as wide as one texel instead, many pixels when the image is enlarged.
    float inside = 1;
    if (!tiled) {
        const float du = std::max(std::hypot(cmd.m0.x, cmd.m0.z), 1e-9f);
        const float dv = std::max(std::hypot(cmd.m0.y, cmd.m0.w), 1e-9f);
        inside =
            clamp01(std::min(uv.x, 1 - uv.x) / du + 0.5f) * clamp01(std::min(uv.y, 1 - uv.y) / dv + 0.5f);
        if (!(inside > 0))
            return {};
    }
    const F4 s = image->sample(uv.x, uv.y, cmd.m0.x, cmd.m0.y, cmd.m0.z, cmd.m0.w,
                               tiled ? Address::repeat : Address::clampToEdge, c.maxAnisotropy);
    if (!(s.a > 0))
        return {};
    return {s.r / s.a, s.g / s.a, s.b / s.a, s.a * inside};
}

// The straight colours of a gradient at four pixel centres of one row, (x[j], y) for lane j.
struct GradientLanes {
    Lanes r;
    Lanes g;
    Lanes b;
    Lanes a;
};

// Whether `gradientLanes` works out `cmd`'s colours: every gradient but the angular one, whose arc
// tangent has no four-lane form here.
inline bool hasGradientLanes(const GPUCmd& cmd, std::span<const GPUStop> stops) {
    return cmd.paint != PaintCode::solid && cmd.paint != PaintCode::angular &&
           cmd.paint != PaintCode::image && !stops.empty();
}

// What `gradientColor` gives at each of four pixel centres, lane by lane with the same operations in
// the same order (the square root, the quotient and every product and sum of four lanes are those of
// one value), so that each pixel comes out exactly as it would alone.
inline GradientLanes gradientLanes(const GPUCmd& cmd, std::span<const GPUStop> stops, Lanes x, float y) {
    const Lanes ux = cmd.m0.x * x + cmd.m0.z * y + cmd.m1.x;
    const Lanes uy = cmd.m0.y * x + cmd.m0.w * y + cmd.m1.y;
    Lanes t;
    if (cmd.paint == PaintCode::linear) {
        t = ux;
    } else if (cmd.paint == PaintCode::radial) {
        const Lanes squares = ux * ux + uy * uy;
#if defined(__SSE2__)
        t = (Lanes)_mm_sqrt_ps((__m128)squares);
#else
        for (int j = 0; j < 4; ++j)
            t[j] = std::sqrt(squares[j]);
#endif
    } else {
        t = (Lanes)((LaneMask)ux & 0x7fffffff) + (Lanes)((LaneMask)uy & 0x7fffffff);
    }
    // std::clamp(t, 0, 1): a NaN stays what it is.
    const Lanes zero{}, one = zero + 1;
    t = t < zero ? zero : t;
    t = one < t ? one : t;

    const auto splat = [&](float v) { return zero + v; };
    GradientLanes out;
    const GPUStop& head = stops[0];
    out.r = splat(head.color.x);
    out.g = splat(head.color.y);
    out.b = splat(head.color.z);
    out.a = splat(head.color.w);
    // Lanes at or before the first stop keep its colour; the others take the first stop at or
    // beyond them, or else the last stop's colour.
    LaneMask done = t <= splat(head.pos.x);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const GPUStop& previous = stops[i - 1];
        const GPUStop& s = stops[i];
        const LaneMask here = ~done & (splat(s.pos.x) >= t);
        if (!(here[0] | here[1] | here[2] | here[3]))
            continue;
        const float gap = std::max(s.pos.x - previous.pos.x, 0.000001f);
        const Lanes f = (t - previous.pos.x) / gap;
        const Lanes rest = 1 - f;
        out.r = here ? previous.color.x * rest + s.color.x * f : out.r;
        out.g = here ? previous.color.y * rest + s.color.y * f : out.g;
        out.b = here ? previous.color.z * rest + s.color.z * f : out.b;
        out.a = here ? previous.color.w * rest + s.color.w * f : out.a;
        done |= here;
    }
    const GPUStop& tail = stops.back();
    out.r = done ? out.r : splat(tail.color.x);
    out.g = done ? out.g : splat(tail.color.y);
    out.b = done ? out.b : splat(tail.color.z);
    out.a = done ? out.a : splat(tail.color.w);
    return out;
}

} // namespace pelto::GPU::cpu
