#include "render/paint/ShaderNoise.h"

namespace pelto {

namespace {

// Lattice values at the four corners of the cell holding (x, y), blended with smoothstep weights.
float valueNoise(float x, float y) noexcept {
    const float ix = std::floor(x);
    const float iy = std::floor(y);
    // Whole-numbered corners have no fractional bits to hash.
    const std::uint32_t x0 = latticeWord(ix);
    const std::uint32_t x1 = latticeWord(ix + 1.0f);
    const std::uint32_t y0 = latticeWord(iy);
    const std::uint32_t y1 = latticeWord(iy + 1.0f);
    const float a = unitValue(cellHash(x0, y0, 0), 0);
    const float b = unitValue(cellHash(x1, y0, 0), 0);
    const float c = unitValue(cellHash(x0, y1, 0), 0);
    const float d = unitValue(cellHash(x1, y1, 0), 0);
    const float tx = x - ix;
    const float ty = y - iy;
    const float sx = tx * tx * (3.0f - 2.0f * tx);
    const float sy = ty * ty * (3.0f - 2.0f * ty);
    return a + sx * (b - a) + sy * (c - a) + sx * sy * (a - b - c + d);
}

} // namespace

float fbm(float x, float y, int octaves) noexcept {
    float amplitude = 0.5f;
    float sum = 0.0f;
    float total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave) {
        total += amplitude * valueNoise(x, y);
        sum += amplitude;
        if (octave + 1 < octaves) {
            const float nextX = 1.6f * x - 1.2f * y + 3.1f;
            const float nextY = 1.2f * x + 1.6f * y - 1.7f;
            x = nextX;
            y = nextY;
            amplitude *= 0.5f;
        }
    }
    return total / sum;
}

} // namespace pelto
