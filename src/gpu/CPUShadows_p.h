#pragma once

// The drop shadows of the CPU raster kernel (CPURaster.cpp): the alpha of a Gaussian-blurred rounded
// box over the pixels of one tile, and the four-lane vectors its loops and the tile's blends use.

#include "gpu/CPUKernels_p.h"
#include "gpu/GPUFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace pelto::GPU::cpu {

struct Float2 {
    float x = 0;
    float y = 0;
};

// Four floats in one register, for the loops that do the same to four values at once. Each lane
// takes exactly the operations, in the same order, that one value would on its own.
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));
static_assert(tileSize % 4 == 0, "tile rows are worked out four pixels at a time");

inline Lanes erf2(Lanes v) {
    const Lanes a = (Lanes)((LaneMask)v & 0x7fffffff); // |v|
    const Lanes d = 1 + 0.278393f * a + 0.230389f * v * v + 0.078108f * a * a * a * a;
    const Lanes d2 = d * d;
    const Lanes e = 1 - 1 / (d2 * d2);
    return v < 0 ? -e : e;
}

// A Gaussian-blurred rounded box: exact along x, six samples along y. The samples depend on the
// pixel row alone, so a row works them out once and each pixel of it sums six differences of the
// cumulative along x.
class ShadowRow {
public:
    ShadowRow() = default;
    ShadowRow(const GPUCmd& cmd, float py) : sigma_(cmd.m1.y) {
        const float corner = cmd.m1.x;
        centreX_ = (cmd.m0.x + cmd.m0.z) / 2;
        const float centreY = (cmd.m0.y + cmd.m0.w) / 2;
        const Float2 half{(cmd.m0.z - cmd.m0.x) / 2, (cmd.m0.w - cmd.m0.y) / 2};
        const float y0 = py - centreY;
        const float low = y0 - half.y, high = y0 + half.y;
        // As the kernel writes it: a box given upside down has low above high, where std::clamp has no
        // answer; this form has one, the same on both renderers.
        const float start = std::min(std::max(-3 * sigma_, low), high);
        const float end = std::min(std::max(3 * sigma_, low), high);
        step_ = (end - start) / 6;
        float y = start + step_ / 2;
        const float norm = std::sqrt(2 * std::numbers::pi_v<float>) * sigma_;
        for (int i = 0; i < 6; ++i) {
            g_[i] = std::exp(-y * y / (2 * sigma_ * sigma_)) / norm;
            const float delta = std::min(half.y - corner - std::abs(y0 - y), 0.0f);
            curved_[i] = half.x - corner + std::sqrt(std::max(0.0f, corner * corner - delta * delta));
            y += step_;
        }
    }

    [[nodiscard]] float centreX() const { return centreX_; }
    [[nodiscard]] float curved(int i) const { return curved_[i]; }

    // The difference of the cumulative across sample i's half-width at four offsets x from the
    // centre, one lane each.
    [[nodiscard]] Lanes difference(Lanes x, float curved) const {
        const auto cumulative = [&](Lanes v) { return 0.5f + 0.5f * erf2(v * std::sqrt(0.5f) / sigma_); };
        return cumulative(x + curved) - cumulative(x - curved);
    }

    // Sample i's share of the alpha, given its difference.
    [[nodiscard]] Lanes share(Lanes difference, int i) const { return difference * g_[i] * step_; }

private:
    float sigma_ = 0;
    float centreX_ = 0;
    float step_ = 0;
    float g_[6] = {};
    float curved_[6] = {};
};

// The rows of one shadow over the pixel rows of one tile row. They depend only on the shadow's box,
// corner and blur and on the rows' y, so every tile of a tile row that the shadow reaches would work
// out the same ones: a worker thread keeps the last few it made, found again by those inputs' bits.
inline const ShadowRow* shadowRows(const GPUCmd& cmd, int tileY) {
    struct Key {
        Float4 box;
        float corner;
        float sigma;
        int tileY;
        bool operator==(const Key& other) const { return std::memcmp(this, &other, sizeof(Key)) == 0; }
    };
    static_assert(sizeof(Key) == 7 * sizeof(float), "the key has no padding to compare");
    struct Kept {
        Key key;
        ShadowRow rows[tileSize];
    };
    constexpr int keptCount = 8;
    thread_local Kept kept[keptCount];
    thread_local int made = 0; // entries filled, then the next one to replace
    thread_local bool full = false;
    const Key key{cmd.m0, cmd.m1.x, cmd.m1.y, tileY};
    const int filled = full ? keptCount : made;
    for (int k = 0; k < filled; ++k)
        if (kept[k].key == key)
            return kept[k].rows;
    Kept& entry = kept[made];
    entry.key = key;
    for (int row = 0; row < tileSize; ++row)
        entry.rows[row] = ShadowRow(cmd, static_cast<float>(tileY + row) + 0.5f);
    made = (made + 1) % keptCount;
    full = full || made == 0;
    return entry.rows;
}

// The alpha of a shadow over the pixels of one tile. The cumulative differences depend only on the
// pixel's column and a sample's half-width, and most samples of a box share one half-width (all of
// them where its corners are square, those along its straight sides where they are round): each
// half-width's differences are worked out once for the tile's columns and reused by every sample and
// row that meets exactly the same half-width. Every pixel still sums its six shares in sample order.
inline void shadowCoverage(const GPUCmd& cmd, int tileX, int tileY, float* coverage) {
    constexpr int groups = tileSize / 4;
    struct Known {
        float curved;
        Lanes difference[groups];
    };
    constexpr int remembered = 8;
    Known known[remembered];
    int count = 0;
    Lanes x[groups];
    const ShadowRow* rows = shadowRows(cmd, tileY);
    for (int row = 0, p = 0; row < tileSize; ++row, p += tileSize) {
        const ShadowRow& shadow = rows[row];
        if (row == 0)
            for (int q = 0; q < groups; ++q) {
                const auto centre = [&](int k) { return static_cast<float>(tileX + 4 * q + k) + 0.5f; };
                x[q] = Lanes{centre(0), centre(1), centre(2), centre(3)} - shadow.centreX();
            }
        Lanes value[groups] = {};
        for (int i = 0; i < 6; ++i) {
            const float curved = shadow.curved(i);
            const Known* found = nullptr;
            for (int k = 0; k < count && !found; ++k)
                if (std::memcmp(&known[k].curved, &curved, sizeof curved) == 0)
                    found = &known[k];
            Known computed;
            if (!found) {
                computed.curved = curved;
                for (int q = 0; q < groups; ++q)
                    computed.difference[q] = shadow.difference(x[q], curved);
                found = count < remembered ? &(known[count++] = computed) : &computed;
            }
            for (int q = 0; q < groups; ++q)
                value[q] += shadow.share(found->difference[q], i);
        }
        std::memcpy(&coverage[p], value, sizeof value);
    }
}

} // namespace pelto::GPU::cpu
