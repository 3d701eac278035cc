#pragma once

// The coverage of the CPU raster kernel (CPURaster.cpp): how one command's edges cover the pixels of
// one tile, worked out for all the tile's threads at once.

#include "gpu/CPUEdgeRows_p.h"
#include "gpu/CPUKernels_p.h"
#include "gpu/GPUFormats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelto::GPU::cpu {

// The coverage of one command over a tile, for every thread of the tile at once. Each thread (a span
// of `span` pixels in one row) spreads the signed area of every edge piece inside its row over its
// cells and sums them up into the winding of each pixel; here the pieces of each row (from
// `EdgeRows`, in the order the threads read the edges) are added to the cells of that row's threads
// and summed before the next row, so every thread's sums are the ones it would make on its own.
class TileCoverage {
public:
    static constexpr int untouched = tileSize + 1; // beyond every cell of a span

    // The cells of one row of a tile's threads. Between rows every cell is zero and every thread
    // untouched, whatever the span (each finished span clears what it used), so one set serves every
    // row and tile a worker thread draws without being cleared again.
    struct Cells {
        Cells() { std::fill_n(first, tileSize, untouched); }
        float acc[2 * tileSize] = {};
        // Per thread of the row, the first cell the current row's pieces wrote (`untouched` when
        // none).
        int first[tileSize];
    };

    TileCoverage(const RasterContext& c, int tileX, Cells& cells, EdgeRows& rows)
        : span_(c.span), spans_(tileSize / c.span), tileX_(tileX), acc_(cells.acc), first_(cells.first),
          rows_(rows) {}

    // The coverage of command `index` (that is `cmd`) in each pixel of the tile, row by row.
    void compute(std::uint32_t index, const GPUCmd& cmd, float* out) {
        std::fill_n(out, tileSize * tileSize, 0.0f);
        forEachRun(index, cmd, [&](int p, int n, float cover) { std::fill_n(out + p, n, cover); });
    }

    // Calls `f(p, n, coverage)` for runs of pixels p … p + n − 1 of one thread's span that share one
    // coverage of command `index` (that is `cmd`), covering every pixel whose coverage may differ
    // from 0; every other pixel has coverage exactly 0. A pixel of a thread's span that lies left of
    // every cell the command's edges reach sums only zeros, and so does a thread no edge reaches at
    // all.
    template <class F> [[gnu::always_inline]] void forEachRun(std::uint32_t index, const GPUCmd& cmd, F&& f) {
        const CommandRows& rows = rows_.rows(index, cmd, tileX_ / tileSize);
        const RowPiece* pieces = rows_.pieces();
        const bool evenOdd = (cmd.flags & CmdFlag::evenOdd) != 0;
        const float tileRight = static_cast<float>(tileX_ + tileSize);
        const float leftLimit = static_cast<float>(tileX_) - 1;
        for (int row = 0; row < tileSize; ++row) {
            if (const int from = rows.copyOf[row]; from >= 0) {
                // The same pieces reach this row as `from`: its pixels take `from`'s runs.
                for (int s = 0; s < spans_; ++s) {
                    const int first = keptFirst_[from * spans_ + s];
                    const int kept = from * tileSize + s * span_;
                    const int base = row * tileSize + s * span_;
                    for (int i = first; i < span_; i += keptRun_[kept + i])
                        f(base + i, keptRun_[kept + i], kept_[kept + i]);
                }
                continue;
            }
            const std::uint32_t end = rows.start[row + 1];
            for (std::uint32_t k = rows.start[row]; k < end; ++k) {
                const RowPiece& p = pieces[k];
                if (p.minX >= tileRight)
                    continue; // right of every span of the tile
                if (p.leftX <= leftLimit) {
                    // What `spanEdge` does with a piece ending left of the span, for every span.
                    float* acc = acc_;
                    for (int s = 0; s < spans_; ++s, acc += span_ + 1) {
                        acc[0] += p.height;
                        first_[s] = 0;
                    }
                    continue;
                }
                add(p);
            }
            const bool keep = (rows.repeated >> row) & 1;
            for (int s = 0; s < spans_; ++s) {
                const int first = first_[s];
                if (keep)
                    keptFirst_[row * spans_ + s] = first;
                if (first < untouched) {
                    const int base = row * tileSize + s * span_;
                    finishSpan(s, evenOdd, [&](int i, int n, float cover) {
                        if (keep) {
                            kept_[base + i] = cover;
                            keptRun_[base + i] = static_cast<std::int8_t>(n);
                        }
                        f(base + i, n, cover);
                    });
                }
            }
        }
    }

private:
    // The running sum of one thread's cells from the first one an edge reached, handed to
    // `f(i, n, coverage)` (i from the span's start) as runs of pixels with one coverage; the cells
    // are left cleared for the next row. A cell of ±0 adds nothing but perhaps the sign of a zero
    // sum, which the absolute value drops, so the pixels from one written cell up to the next share
    // its coverage exactly: each run is worked out once, at its first pixel.
    template <class F> void finishSpan(int s, bool evenOdd, F&& f) {
        int& first = first_[s];
        float* acc = acc_ + s * (span_ + 1);
        float sum = 0;
        // Runs start at the first cell and at every later one of the span that is not ±0.
        std::uint32_t starts = ((written(acc) >> first) << first | 1u << first) & ((1u << span_) - 1);
        while (starts != 0) {
            const int i = std::countr_zero(starts);
            starts &= starts - 1;
            const int next = starts != 0 ? std::countr_zero(starts) : span_;
            sum += acc[i];
            const float a = std::abs(sum);
            if (evenOdd) {
                const float m = a - 2 * std::floor(a / 2);
                f(i, next - i, 1 - std::abs(1 - m));
            } else {
                f(i, next - i, std::min(a, 1.0f));
            }
        }
        clear(acc);
        first = untouched;
    }

    // Zeros the span_ + 1 cells of one span. Cells before the first one written are zero already,
    // so the whole span is cleared at once, four cells at a time where the span allows.
    void clear(float* acc) const {
#if defined(__SSE2__)
        if (span_ >= 4) {
            for (int k = 0; k < span_; k += 4)
                _mm_storeu_ps(acc + k, _mm_setzero_ps());
            acc[span_] = 0;
            return;
        }
#endif
        std::fill(acc, acc + span_ + 1, 0.0f);
    }

    // Bit i set where cell i of a span (i below `span_`) is not ±0; a NaN is not.
    std::uint32_t written(const float* acc) const {
        std::uint32_t bits = 0;
#if defined(__SSE2__)
        if (span_ >= 4) {
            for (int k = 0; k < span_; k += 4) {
                const __m128 v = _mm_loadu_ps(acc + k);
                bits |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmpneq_ps(v, _mm_setzero_ps()))) << k;
            }
            return bits;
        }
#endif
        for (int k = 0; k < span_; ++k)
            bits |= static_cast<std::uint32_t>(acc[k] != 0) << k;
        return bits;
    }

    // Adds piece `p` of the current row, not wholly left of the tile, to the row's threads.
    void add(const RowPiece& p) {
        // A span that ends left of the piece takes nothing from it (spanEdge returns at once); the
        // walk starts one span before the first that may not, so that rounding in the division can
        // only start it earlier. A piece at NaN x starts at the first span, as before.
        const float leftmost = std::min(p.xa0, p.xb0) - static_cast<float>(tileX_);
        int from = 0;
        if (leftmost > static_cast<float>(2 * span_))
            from =
                static_cast<int>(std::min(leftmost / static_cast<float>(span_), static_cast<float>(spans_))) -
                1;
        float* acc = acc_ + from * (span_ + 1);
        for (int s = from; s < spans_; ++s, acc += span_ + 1)
            spanEdge(acc, first_[s], static_cast<float>(tileX_ + s * span_), p.minX, p.xa0, p.xb0, p.height);
    }

    // One thread's share of an edge piece between x positions xa0 and xb0 (device space) of its row;
    // `first` is lowered to the first cell written.
    void spanEdge(float* acc, int& first, float spanX, float minX, float xa0, float xb0, float height) const {
        const float spanWidth = static_cast<float>(span_);
        const float right = spanX + spanWidth;
        if (minX >= right)
            return;
        float xa = xa0 - spanX;
        float xb = xb0 - spanX;
        if (xa > xb)
            std::swap(xa, xb);
        if (xb <= 0) {
            acc[0] += height;
            first = 0;
            return;
        }
        if (xa >= spanWidth)
            return;
        if (xb - xa < 0.000001f) {
            const float x = std::max(xa, 0.0f);
            const int i = static_cast<int>(x);
            const float f = x - static_cast<float>(i);
            acc[i] += height * (1 - f);
            acc[i + 1] += height * f;
            first = std::min(first, i);
            return;
        }
        const float k = height / (xb - xa);
        if (xa < 0) {
            acc[0] += k * (0 - xa);
            xa = 0;
            first = 0;
        }
        // From here xa is at least 0 (or the loop is not entered), so truncation is its floor.
        const float end = std::min(xb, spanWidth);
        if (xa < end)
            first = std::min(first, static_cast<int>(xa));
        while (xa < end) {
            const int c = static_cast<int>(xa);
            const float xn = std::min(static_cast<float>(c + 1), end);
            const float piece = k * (xn - xa);
            const float mid = (xa + xn) / 2 - static_cast<float>(c);
            acc[c] += piece * (1 - mid);
            acc[c + 1] += piece * mid;
            xa = xn;
        }
    }

    int span_;
    int spans_;
    int tileX_;
    float* acc_;
    int* first_;
    EdgeRows& rows_;
    // Rows whose coverage a later row repeats keep it (from `keptFirst_` per thread) as runs: at a
    // run's first pixel, its coverage and length.
    float kept_[tileSize * tileSize];
    std::int8_t keptRun_[tileSize * tileSize];
    int keptFirst_[tileSize * tileSize];
};

} // namespace pelto::GPU::cpu
