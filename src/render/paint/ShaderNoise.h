#pragma once

// The integer hashing and value noise behind the procedural shader fills. Every step is fixed 32-bit
// arithmetic (wrapping unsigned integers, single-precision floats in a set order), so a shader draws
// the same pixels on every machine and in every band split.

#include <cmath>
#include <cstdint>

namespace pelto {

/// The low 32 bits of a float taken as a whole number, wrapping as two's complement (-1 gives
/// 0xFFFFFFFF). A float holding a fraction is truncated toward zero. Not a number and magnitudes of
/// 2^63 and beyond give 0: lattice coordinates come from far-off or broken geometry too, and
/// converting those to an integer type would be undefined.
[[nodiscard]] inline std::uint32_t latticeWord(float v) noexcept {
    constexpr float limit = 9223372036854775808.0f; // 2^63
    if (!(v >= -limit && v < limit))
        return 0;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

/// The hash of lattice cell (ix, iy) with seed term s, already split into whole cells: what
/// `latticeHash` computes for whole-numbered coordinates.
[[nodiscard]] constexpr std::uint32_t cellHash(std::uint32_t ix, std::uint32_t iy, std::uint32_t s) noexcept {
    return ix * 0x8DA6B343u ^ iy * 0xD8163841u ^ s * 0xCB1AB31Fu;
}

/// The hash of the point (x, y) with seed term s: the whole parts and the first 16 bits of the
/// fractional parts of both coordinates enter it, so points a little apart hash apart.
[[nodiscard]] inline std::uint32_t latticeHash(float x, float y, std::uint32_t s) noexcept {
    const float floorX = std::floor(x);
    const float floorY = std::floor(y);
    const std::uint32_t fx = latticeWord((x - floorX) * 65536.0f);
    const std::uint32_t fy = latticeWord((y - floorY) * 65536.0f);
    return cellHash(latticeWord(floorX), latticeWord(floorY), s) ^ fx * 0x2545F491u ^ fy * 0x9E3779B9u;
}

/// A value in [0, 1) drawn from a hash; different salts give independent values of one hash.
[[nodiscard]] constexpr float unitValue(std::uint32_t h, std::uint32_t salt) noexcept {
    std::uint32_t z = h ^ salt;
    z ^= z >> 15;
    z *= 0x2C1B3C6Du;
    z ^= z >> 12;
    z *= 0x297A2D39u;
    // Below 2^24, so the float holds it exactly.
    return static_cast<float>((z >> 8) ^ (z >> 23)) * 0x1p-24f;
}

/// Fractal value noise at (x, y): `octaves` layers of smoothly interpolated lattice values, each at a
/// rotated, shifted and finer lattice with half the weight of the one before. In [0, 1); not a number
/// for 0 octaves or fewer.
[[nodiscard]] float fbm(float x, float y, int octaves) noexcept;

} // namespace pelto
