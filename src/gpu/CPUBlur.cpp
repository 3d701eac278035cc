// The blur kernel on the CPU: the threads of one row of an effect region, run one after another.

#include "gpu/CPUBlend_p.h"
#include "gpu/CPUKernels_p.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pelto::GPU::cpu {

void blurRow(const BlurContext& c, int y) {
    const BlurConstants& k = c.constants;
    const int rx = k.region[0], ry = k.region[1], rw = k.region[2], rh = k.region[3];
    if (y < 0 || y >= rh || !c.source || !c.destination)
        return;
    const float sigma = k.params.x;
    const int dx = toInt(k.params.y), dy = toInt(k.params.z);
    if (!(sigma >= 0.05f)) {
        for (int x = 0; x < rw; ++x)
            c.destination->store(rx + x, ry + y, c.source->fetch(0, rx + x, ry + y));
        return;
    }
    // Atlas regions are at most 16384 texels wide, so the cap changes nothing a region can show
    // while keeping a runaway sigma from looping without end.
    const int r = static_cast<int>(std::min(std::ceil(3 * sigma), 65536.0f));
    // The weights are the same for every texel of the row: worked out once, summed in tap order.
    thread_local std::vector<float> taps;
    taps.resize(static_cast<std::size_t>(2 * r + 1));
    float weights = 0;
    for (int i = -r; i <= r; ++i) {
        const float fi = static_cast<float>(i);
        const float w = std::exp(-0.5f * fi * fi / (sigma * sigma));
        weights += w;
        taps[static_cast<std::size_t>(i + r)] = w;
    }
    const float* tap = taps.data() + r; // tap[i] for i in −r … r
    const int py = ry + y;
    // Every texel sums its taps inside the region from −r up to r; the passes along a row and down a
    // column read their source texels in whole rows.
    thread_local std::vector<F4> line;
    line.resize(static_cast<std::size_t>(rw));
    if (dx == 1 && dy == 0) {
        for (int x = 0; x < rw; ++x)
            line[static_cast<std::size_t>(x)] = c.source->fetch(0, rx + x, py);
        for (int x = 0; x < rw; ++x) {
            F4 sum;
            for (int i = std::max(-r, -x), last = std::min(r, rw - 1 - x); i <= last; ++i)
                sum = sum + line[static_cast<std::size_t>(x + i)] * tap[i];
            c.destination->store(rx + x, py, sum * (1 / weights));
        }
        return;
    }
    if (dx == 0 && dy == 1) {
        std::fill(line.begin(), line.end(), F4{});
        for (int i = std::max(-r, -y), last = std::min(r, rh - 1 - y); i <= last; ++i) {
            const float w = tap[i];
            for (int x = 0; x < rw; ++x)
                line[static_cast<std::size_t>(x)] =
                    line[static_cast<std::size_t>(x)] + c.source->fetch(0, rx + x, py + i) * w;
        }
        for (int x = 0; x < rw; ++x)
            c.destination->store(rx + x, py, line[static_cast<std::size_t>(x)] * (1 / weights));
        return;
    }
    for (int x = 0; x < rw; ++x) {
        F4 sum;
        for (int i = -r; i <= r; ++i) {
            const int sx = x + i * dx, sy = y + i * dy;
            if (sx >= 0 && sy >= 0 && sx < rw && sy < rh)
                sum = sum + c.source->fetch(0, rx + sx, ry + sy) * tap[i];
        }
        c.destination->store(rx + x, py, sum * (1 / weights));
    }
}

} // namespace pelto::GPU::cpu
