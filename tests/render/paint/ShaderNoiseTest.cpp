#include "render/paint/ShaderNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace pelto {
namespace shadernoisetest {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(ShaderNoise, LatticeWordWrapsWholeNumbersAndRefusesTheUnrepresentable) {
    struct Case {
        float value;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, 0},
        {7, 7},
        {-1, 0xFFFFFFFF},
        {-2.5f, 0xFFFFFFFE}, // truncated toward zero
        {4294967296.0f, 0},  // 2^32: only the low 32 bits count
        {4294967296.0f * 3 + 4096, 4096},
        {-2147483648.0f, 0x80000000},
        {9223372036854775808.0f, 0}, // 2^63 has no 64-bit signed form
        {-9223372036854775808.0f, 0},
        {1e30f, 0},
        {inf, 0},
        {-inf, 0},
        {nan, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(latticeWord(c.value), c.expected) << c.value;
}

TEST(ShaderNoise, LatticeHashOfKnownPoints) {
    struct Case {
        float x;
        float y;
        std::uint32_t s;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {1, 0, 0, 0x8DA6B343},
        {0, 1, 0, 0xD8163841},
        {0, 0, 1, 0xCB1AB31F},
        {-1, 0, 0, 0x72594CBD},                          // -1 × 0x8DA6B343, wrapped
        {0.5f, 0, 0, 0xFA488000},                        // 32768 × 0x2545F491, wrapped
        {1, 1, 1, 0x8DA6B343 ^ 0xD8163841 ^ 0xCB1AB31F}, // the terms combine by exclusive or
        {2.25f, -3.75f, 7, 0xAA1A9DA3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(latticeHash(c.x, c.y, c.s), c.expected) << c.x << ", " << c.y << ", " << c.s;
    EXPECT_EQ(cellHash(1, 0xFFFFFFFF, 0), latticeHash(1, -1, 0));
}

TEST(ShaderNoise, UnitValueOfKnownHashes) {
    struct Case {
        std::uint32_t h;
        std::uint32_t salt;
        std::uint32_t expected; // in units of 2^-24
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 15545430},
        {0, 1, 15545430}, // the salt enters by exclusive or
        {0x8DA6B343, 0, 15327892},
        {0, 0x973FA29A, 10475260},
        {0xDEADBEEF, 0x12345678, 8530401},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unitValue(c.h, c.salt), static_cast<float>(c.expected) * 0x1p-24f) << std::hex << c.h;
}

TEST(ShaderNoise, FbmOfOneOctaveInterpolatesLatticeValues) {
    const float b = unitValue(0x8DA6B343, 0); // the value at lattice point (1, 0)
    struct Case {
        float x;
        float y;
        float expected;
    };
    const Case cases[] = {
        {0, 0, 0}, {1, 0, b}, {0.5f, 0, 0.5f * b}, // the smoothstep weight of a half is a half
    };
    for (const auto& c : cases)
        EXPECT_EQ(fbm(c.x, c.y, 1), c.expected) << c.x << ", " << c.y;
}

TEST(ShaderNoise, FbmWithoutOctavesIsNotANumber) {
    EXPECT_TRUE(std::isnan(fbm(0.3f, 0.7f, 0)));
    EXPECT_TRUE(std::isnan(fbm(0.3f, 0.7f, -4)));
}

TEST(ShaderNoise, FbmStaysWithinTheUnitInterval) {
    for (int octaves = 1; octaves <= 8; ++octaves) {
        for (float y = -40; y < 40; y += 0.73f) {
            for (float x = -40; x < 40; x += 0.37f) {
                const float v = fbm(x, y, octaves);
                ASSERT_TRUE(v >= 0 && v < 1) << x << ", " << y << " with " << octaves << " octaves: " << v;
            }
        }
    }
    // Far from the origin the lattice words wrap, but the noise stays a number in range.
    for (const float far : {1e9f, -3e12f, 1e30f}) {
        const float v = fbm(far, -far, 4);
        EXPECT_TRUE(v >= 0 && v < 1) << far;
    }
}

} // namespace shadernoisetest
} // namespace pelto
