#pragma once

// The images and buffers of the CPU device, and the texel arithmetic its kernels share. Internal to
// the CPU device.

#include "gpu/ComputeDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelto::GPU::cpu {

/// A premultiplied RGBA value in the kernels' working precision.
struct F4 {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    friend F4 operator+(F4 l, F4 r) { return {l.r + r.r, l.g + r.g, l.b + r.b, l.a + r.a}; }
    friend F4 operator-(F4 l, F4 r) { return {l.r - r.r, l.g - r.g, l.b - r.b, l.a - r.a}; }
    friend F4 operator*(F4 v, float k) { return {v.r * k, v.g * k, v.b * k, v.a * k}; }
    bool operator==(const F4&) const = default;
};

/// How samples outside the image are read: the nearest edge texel, or the image repeated.
enum class Address { clampToEdge, repeat };

class CPUBuffer final : public DeviceBuffer {
public:
    /// `bytes` zeros (at least one).
    explicit CPUBuffer(std::size_t bytes);
    /// A copy of `bytes` (one zero byte when empty), written once into memory that is not cleared
    /// first.
    explicit CPUBuffer(std::span<const std::byte> bytes);
    [[nodiscard]] std::size_t size() const override { return size_; }
    [[nodiscard]] std::span<std::byte> contents() override { return {data_.get(), size_}; }
    [[nodiscard]] const std::byte* data() const { return data_.get(); }

    /// Record `index` of type T, or a zero record when it lies beyond the buffer.
    template <class T> [[nodiscard]] T record(std::size_t index) const;
    template <class T> [[nodiscard]] std::size_t count() const { return size_ / sizeof(T); }

private:
    std::size_t size_;
    std::unique_ptr<std::byte[]> data_;
};

class CPUImage final : public DeviceImage {
public:
    CPUImage(int width, int height, int levels);

    [[nodiscard]] int width() const override { return levels_[0].width; }
    [[nodiscard]] int height() const override { return levels_[0].height; }
    [[nodiscard]] int levels() const override { return static_cast<int>(levels_.size()); }

    struct Level {
        int width = 1;
        int height = 1;
        std::vector<std::uint8_t> rgba;
    };
    [[nodiscard]] Level& level(int i) { return levels_[static_cast<std::size_t>(i)]; }
    [[nodiscard]] const Level& level(int i) const { return levels_[static_cast<std::size_t>(i)]; }

    /// The texel of a level as floats in 0…1; transparent outside the level.
    [[nodiscard]] F4 fetch(int level, int x, int y) const;
    /// Writes a texel of a level, clamped to 0…1 and rounded to 8 bits; nothing outside the level.
    void store(int x, int y, F4 value, int level = 0);
    /// `store` of `count` texels of level 0 from (x, y) rightwards, four channels at a time; the
    /// texels outside the level are left alone.
    void storeRow(int x, int y, const F4* values, int count);
    /// `storeRow` of `count` texels that all hold `value`, quantised once.
    void fillRow(int x, int y, F4 value, int count);

    /// A filtered sample at normalised coordinates (u, v) with the screen-space derivatives of u and
    /// v along x and y: trilinear between mip levels, with up to `maxAnisotropy` probes along the
    /// longer derivative when the footprint is stretched.
    [[nodiscard]] F4 sample(float u, float v, float dudx, float dvdx, float dudy, float dvdy, Address address,
                            float maxAnisotropy) const;

    /// Fills each level below 0 from the one above by filtering it down.
    void generateMipmaps();

private:
    [[nodiscard]] F4 bilinear(int level, float u, float v, Address address) const;
    [[nodiscard]] F4 trilinear(float lod, float u, float v, Address address) const;

    std::vector<Level> levels_;
};

template <class T> T CPUBuffer::record(std::size_t index) const {
    T value{};
    if (index < count<T>())
        std::memcpy(&value, data_.get() + index * sizeof(T), sizeof(T));
    return value;
}

/// One channel quantised to 8 bits the way a unorm image stores it: clamped, rounded to nearest; a
/// value that is not a number stores 0.
[[nodiscard]] inline std::uint8_t toUnorm8(float v) {
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 255;
    // v · 255 + 0.5 lies in (0.5, 255.5): truncation is the floor.
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// Texel reads and writes are inline: the kernels make one per pixel and command.

namespace detail {

// The texels [from, to) of a row of `count` from (x, y) that lie inside the level, and the bytes of
// texel `from`; from == to where none do.
struct RowInside {
    int from = 0;
    int to = 0;
    std::uint8_t* first = nullptr;
};

inline RowInside rowInside(CPUImage::Level& l, int x, int y, int count) {
    if (y < 0 || y >= l.height)
        return {};
    const auto from = static_cast<int>(std::clamp<std::int64_t>(-std::int64_t{x}, 0, count));
    const auto to = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{l.width} - x, 0, count));
    if (from >= to)
        return {};
    return {from, to,
            &l.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width) +
                     static_cast<std::size_t>(std::int64_t{x} + from)) *
                    4]};
}

} // namespace detail

inline void CPUImage::storeRow(int x, int y, const F4* values, int count) {
    const detail::RowInside row = detail::rowInside(levels_[0], x, y, count);
    if (row.from >= row.to)
        return;
    const int to = row.to;
    using Lanes = float __attribute__((vector_size(16)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    using Bytes = std::uint8_t __attribute__((vector_size(4)));
    std::uint8_t* p = row.first;
    int i = row.from;
#if defined(__SSE2__)
    // Four texels at a time: the same quantisation, then the sixteen values (each already within
    // 0 … 255) narrowed to bytes together instead of one texel's four at a time. Each value is
    // first clamped to 0 … 1 (maxps hands back its second operand, 0, for a NaN): 0 · 255 + 0.5
    // truncates to 0 and 1 · 255 + 0.5 to 255, the two ends `toUnorm8` gives, and every value
    // between takes the same product and sum.
    for (; i + 4 <= to; i += 4, p += 16) {
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            const __m128 v =
                _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&values[i + k].r), _mm_setzero_ps()), _mm_set1_ps(1.0f));
            q[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
    }
#endif
    for (; i < to; ++i, p += 4) {
        // `toUnorm8` on each channel: the same product and sum, the same cases (NaN and values up to 0
        // give 0, values from 1 give 255).
        Lanes v;
        std::memcpy(&v, &values[i], sizeof v);
        const Ints inside = (v > 0.0f) & (v < 1.0f);
        const Lanes scaled = inside ? v * 255.0f + 0.5f : Lanes{};
        const Ints q = v >= 1.0f ? Ints{255, 255, 255, 255} : __builtin_convertvector(scaled, Ints);
        const Bytes out = __builtin_convertvector(q, Bytes);
        std::memcpy(p, &out, sizeof out);
    }
}

inline void CPUImage::fillRow(int x, int y, F4 value, int count) {
    const detail::RowInside row = detail::rowInside(levels_[0], x, y, count);
    if (row.from >= row.to)
        return;
    const std::uint8_t texel[4] = {toUnorm8(value.r), toUnorm8(value.g), toUnorm8(value.b),
                                   toUnorm8(value.a)};
    std::uint8_t* p = row.first;
    for (int i = row.from; i < row.to; ++i, p += 4)
        std::memcpy(p, texel, 4);
}

inline F4 CPUImage::fetch(int level, int x, int y) const {
    const Level& l = levels_[static_cast<std::size_t>(level)];
    if (x < 0 || y < 0 || x >= l.width || y >= l.height)
        return {};
    const std::uint8_t* p = &l.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width) +
                                     static_cast<std::size_t>(x)) *
                                    4];
    constexpr float k = 1.0f / 255.0f;
    return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
}

inline void CPUImage::store(int x, int y, F4 value, int level) {
    Level& l = levels_[static_cast<std::size_t>(level)];
    if (x < 0 || y < 0 || x >= l.width || y >= l.height)
        return;
    std::uint8_t* p = &l.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width) +
                               static_cast<std::size_t>(x)) *
                              4];
    p[0] = toUnorm8(value.r);
    p[1] = toUnorm8(value.g);
    p[2] = toUnorm8(value.b);
    p[3] = toUnorm8(value.a);
}

} // namespace pelto::GPU::cpu
