#pragma once

// The coverage of the CPU raster kernel (CPURaster.cpp): how one command's edges cover the pixels of
// one tile, worked out for all the tile's threads at once.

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
// cells and sums them up into the winding of each pixel; here each edge is read once for the tile and
// added to the cells of the rows it crosses, in edge order, so every thread's sums are the ones it
// would make on its own.
class TileCoverage {
public:
    static constexpr int untouched = tileSize + 1; // beyond every cell of a span

    // The cells of a tile's threads. Between commands every cell is zero and every thread
    // untouched, whatever the span (each finished span clears what it used), so one set serves every
    // tile a worker thread draws without being cleared again.
    struct Cells {
        Cells() { std::fill_n(first, tileSize * tileSize, untouched); }
        float acc[tileSize * 2 * tileSize] = {};
        // Per row and thread, the first cell the current command's edges wrote (`untouched` when
        // none).
        int first[tileSize * tileSize];
    };

    TileCoverage(const RasterContext& c, int tileX, int tileY, Cells& cells)
        : c_(c), span_(c.span), spans_(tileSize / c.span), stride_(spans_ * (c.span + 1)), tileX_(tileX),
          tileY_(tileY), acc_(cells.acc), first_(cells.first) {}

    // The coverage of `cmd` in each pixel of the tile, row by row.
    void compute(const GPUCmd& cmd, float* out) {
        std::fill_n(out, tileSize * tileSize, 0.0f);
        forEachRun(cmd, [&](int p, int n, float cover) { std::fill_n(out + p, n, cover); });
    }

    // Calls `f(p, n, coverage)` for runs of pixels p … p + n − 1 of one thread's span that share one
    // coverage of `cmd`, covering every pixel whose coverage may differ from 0; every other pixel
    // has coverage exactly 0. A pixel of a thread's span that lies left of every cell the command's
    // edges reach sums only zeros, and so does a thread no edge reaches at all.
    template <class F> [[gnu::always_inline]] void forEachRun(const GPUCmd& cmd, F&& f) {
        accumulate(cmd);
        const bool evenOdd = (cmd.flags & CmdFlag::evenOdd) != 0;
        for (int row = 0; row < tileSize; ++row) {
            if (const int from = copyOf_[row]; from >= 0) {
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
            const bool keep = (repeated_ >> row) & 1;
            for (int s = 0; s < spans_; ++s) {
                const int first = first_[row * spans_ + s];
                if (keep)
                    keptFirst_[row * spans_ + s] = first;
                if (first < untouched) {
                    const int base = row * tileSize + s * span_;
                    const int kept = row * tileSize + s * span_;
                    finishSpan(row, s, evenOdd, [&](int i, int n, float cover) {
                        if (keep) {
                            kept_[kept + i] = cover;
                            keptRun_[kept + i] = static_cast<std::int8_t>(n);
                        }
                        f(base + i, n, cover);
                    });
                }
            }
        }
    }

private:
    // An edge in device space, directed downwards, with the rows of the tile it may reach.
    struct Piece {
        float ax;
        float ay;
        float bx;
        float by;
        float direction;
        int first;
        int last;
        bool left; // wholly left of the tile (see `leftOf`)
    };

    // Calls `visit(edge, rowBegin, rowEnd)` for each edge the command reads, in the order its
    // threads read them: each strip of a banded command reads its own band.
    template <class V> void walk(const GPUCmd& cmd, V&& visit) const {
        if (!c_.segs)
            return;
        const std::size_t segCount = c_.segs->count<Edge>();
        if (cmd.flags & CmdFlag::banded) {
            for (int row = 0; row < tileSize; row += stripRows) {
                const long long band =
                    static_cast<long long>(cmd.segStart) + (tileY_ + row) / stripRows - cmd.segCount;
                if (!c_.bands || !c_.segIndex || band < 0)
                    continue;
                const Band b = c_.bands->record<Band>(static_cast<std::size_t>(band));
                const std::size_t indices = c_.segIndex->count<std::uint32_t>();
                const std::size_t end = std::min<std::size_t>(std::size_t{b.start} + b.count, indices);
                // Read straight from the buffers: `end` and `segCount` keep both reads inside them.
                const std::byte* index = c_.segIndex->data();
                const std::byte* edges = c_.segs->data();
                const auto indexAt = [&](std::size_t i) {
                    std::uint32_t v;
                    std::memcpy(&v, index + i * sizeof v, sizeof v);
                    return v;
                };
                for (std::size_t i = b.start; i < end; ++i) {
                    const std::uint32_t at = indexAt(i);
                    if (at < segCount) {
                        Edge e;
                        std::memcpy(static_cast<void*>(&e), edges + std::size_t{at} * sizeof(Edge), sizeof e);
                        visit(e, row, row + stripRows);
                    }
                }
            }
        } else {
            const std::size_t end = std::min<std::size_t>(std::size_t{cmd.segStart} + cmd.segCount, segCount);
            for (std::size_t i = cmd.segStart; i < end; ++i)
                visit(c_.segs->record<Edge>(i), 0, tileSize);
        }
    }

    // Adds the command's edges to the cells of the rows they reach. A row that only vertical edges
    // reach takes, from each, a piece that depends on nothing but the edge's x and its height within
    // the row; a later row whose pieces have the same x and heights in the same order would make
    // exactly the same cells and sums (the inside of a rectangle, the straight sides of a rounded
    // one), so it is not accumulated: it repeats the coverage of the first such row.
    void accumulate(const GPUCmd& cmd) {
        std::fill_n(copyOf_, tileSize, -1);
        copied_ = 0;
        repeated_ = 0;
        constexpr int maxPieces = 128;
        Piece pieces[maxPieces];
        int count = 0;
        bool many = false;
        walk(cmd, [&](const Edge& e, int rowBegin, int rowEnd) {
            Piece p;
            if (many || !piece(e, rowBegin, rowEnd, p))
                return;
            if (count == maxPieces)
                many = true;
            else
                pieces[count++] = p;
        });
        if (many) {
            walk(cmd, [&](const Edge& e, int rowBegin, int rowEnd) {
                Piece p;
                if (piece(e, rowBegin, rowEnd, p))
                    add(p);
            });
            return;
        }

        // What reaches each row: any other edge makes it its own; else the x and height of each
        // vertical piece in order.
        constexpr int maxShared = 8;
        struct Share {
            float x;
            float height;
        };
        Share shares[tileSize][maxShared];
        int shared[tileSize] = {};
        std::uint32_t own = 0;
        for (int k = 0; k < count; ++k) {
            const Piece& p = pieces[k];
            if (!isVertical(p)) {
                for (int row = p.first; row < p.last; ++row)
                    own |= 1u << row;
                continue;
            }
            for (std::uint32_t rows = rowsReached(p); rows != 0; rows &= rows - 1) {
                const int row = std::countr_zero(rows);
                const float py = static_cast<float>(tileY_ + row);
                if (shared[row] == maxShared) {
                    own |= 1u << row;
                    continue;
                }
                const float y0 = std::max(p.ay, py), y1 = std::min(p.by, py + 1);
                shares[row][shared[row]++] = {p.ax, (y1 - y0) * p.direction};
            }
        }
        for (int row = 0; row < tileSize; ++row) {
            if (((own >> row) & 1) || shared[row] == 0)
                continue;
            for (int r = 0; r < row; ++r)
                if (((repeated_ >> r) & 1) && shared[r] == shared[row] &&
                    std::memcmp(shares[r], shares[row], sizeof(Share) * std::size_t(shared[row])) == 0) {
                    copyOf_[row] = static_cast<std::int8_t>(r);
                    copied_ |= 1u << row;
                    break;
                }
            if (copyOf_[row] < 0)
                repeated_ |= 1u << row;
        }
        // Only rows that some later row repeats keep their coverage.
        std::uint32_t used = 0;
        for (int row = 0; row < tileSize; ++row)
            if (copyOf_[row] >= 0)
                used |= 1u << copyOf_[row];
        repeated_ = used;

        for (int k = 0; k < count; ++k)
            add(pieces[k]);
    }

    // The running sum of one thread's cells from the first one an edge reached, handed to
    // `f(i, n, coverage)` (i from the span's start) as runs of pixels with one coverage; the cells
    // are left cleared for the next command. A cell of ±0 adds nothing but perhaps the sign of a
    // zero sum, which the absolute value drops, so the pixels from one written cell up to the next
    // share its coverage exactly: each run is worked out once, at its first pixel.
    template <class F> void finishSpan(int row, int s, bool evenOdd, F&& f) {
        int& first = first_[row * spans_ + s];
        float* acc = acc_ + row * stride_ + s * (span_ + 1);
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

    // Edge `e` in device space with the rows of [rowBegin, rowEnd) it may reach; false when it adds
    // nothing to the tile.
    bool piece(const Edge& e, int rowBegin, int rowEnd, Piece& out) const {
        // Most edges a tile reads lie above or below it: the rows are worked out first, from the y
        // positions alone, and the x positions only for the edges that reach a row.
        const Float4& view = c_.constants.view;
        float ay = e.y0 * view.y + view.w;
        float by = e.y1 * view.y + view.w;
        const bool down = !(ay > by);
        if (!down)
            std::swap(ay, by);
        // Also rejects horizontal edges and NaN coordinates.
        if (!(by > ay))
            return false;
        // The rows the edge may reach, one row wider on each side than its extent; `reaches` decides.
        const float top = static_cast<float>(tileY_);
        // The floor of v held within [−2, tileSize + 2] (v is not a NaN here): clamped first, which
        // gives the same, then truncated and stepped down where truncation rounded up.
        const auto rowOf = [](float v) {
            const float held = std::clamp(v, -2.0f, static_cast<float>(tileSize + 2));
            const int t = static_cast<int>(held);
            return static_cast<float>(t) > held ? t - 1 : t;
        };
        const int first = std::max(rowBegin, rowOf(ay - top) - 1);
        const int last = std::min(rowEnd, rowOf(by - top) + 2);
        if (first >= last)
            return false;
        float ax = e.x0 * view.x + view.z;
        float bx = e.x1 * view.x + view.z;
        if (!down)
            std::swap(ax, bx);
        const float tileRight = static_cast<float>(tileX_ + tileSize);
        if (ax >= tileRight && bx >= tileRight)
            return false; // right of every span of the tile
        out = {ax, ay, bx, by, down ? 1.0f : -1.0f, first, last, false};
        out.left = leftOf(out);
        return true;
    }

    // Whether `p` runs straight down at a finite x between finite ends.
    // (Ends far beyond any tile are left out, so that no difference of y positions below can
    // overflow.)
    static bool isVertical(const Piece& p) {
        return p.ax == p.bx && std::isfinite(p.ax) && std::abs(p.ay) < 1e30f && std::abs(p.by) < 1e30f;
    }

    // Whether every x position `add` works out on `p` lies at or left of the tile's left side, so
    // that each span takes the piece's height into its first cell and nothing else. The positions
    // are interpolated between ax and bx with a factor of at most 1 give or take three roundings;
    // with x within ±2^20 and y within ±1e30 (no overflow, no infinity) that moves them by far
    // less than the one pixel kept between the piece and the tile.
    bool leftOf(const Piece& p) const {
        constexpr float reach = 1048576.0f;
        return std::abs(p.ax) <= reach && std::abs(p.bx) <= reach && std::abs(p.ay) < 1e30f &&
               std::abs(p.by) < 1e30f && std::max(p.ax, p.bx) <= static_cast<float>(tileX_) - 1;
    }

    // Whether piece `p` reaches the row from device y `py` to `py` + 1.
    static bool reaches(const Piece& p, float py) {
        return p.by > py && p.ay < py + 1;
    }

    // Bit r set for each row r of the piece's rows that it reaches, found without a branch per row:
    // which of them it reaches is hard to foretell (one more above and below its extent is tried).
    std::uint32_t rowsReached(const Piece& p) const {
        std::uint32_t rows = 0;
        for (int row = p.first; row < p.last; ++row)
            rows |= static_cast<std::uint32_t>(reaches(p, static_cast<float>(tileY_ + row))) << row;
        return rows;
    }

    // Adds piece `p` to the threads of the rows it reaches, except rows that repeat another.
    void add(const Piece& p) {
        const float ax = p.ax, ay = p.ay, bx = p.bx, by = p.by;
        const bool vertical = isVertical(p);
        // Most rows of a tall piece repeat another.
        std::uint32_t rows = rowsReached(p) & ~copied_;
        while (rows != 0) {
            const int row = std::countr_zero(rows);
            rows &= rows - 1;
            const float py = static_cast<float>(tileY_ + row);
            const float y0 = std::max(ay, py), y1 = std::min(by, py + 1);
            if (p.left) {
                // What `spanEdge` does with a piece ending left of the span, for every span.
                const float height = (y1 - y0) * p.direction;
                float* acc = acc_ + row * stride_;
                int* reached = first_ + row * spans_;
                for (int s = 0; s < spans_; ++s, acc += span_ + 1) {
                    acc[0] += height;
                    reached[s] = 0;
                }
                continue;
            }
            // On a vertical edge with finite ends the offsets below are +0 · a finite value ≥ 0
            // divided by a positive one: +0, without working it out.
            const float xa0 = vertical ? ax + 0.0f : ax + (bx - ax) * (y0 - ay) / (by - ay);
            const float xb0 = vertical ? ax + 0.0f : ax + (bx - ax) * (y1 - ay) / (by - ay);
            const float height = (y1 - y0) * p.direction;
            // A span that ends left of the piece takes nothing from it (spanEdge returns at once); the
            // walk starts one span before the first that may not, so that rounding in the division
            // can only start it earlier. A piece at NaN x starts at the first span, as before.
            const float leftmost = std::min(xa0, xb0) - static_cast<float>(tileX_);
            int from = 0;
            if (leftmost > static_cast<float>(2 * span_))
                from = static_cast<int>(
                           std::min(leftmost / static_cast<float>(span_), static_cast<float>(spans_))) -
                       1;
            float* acc = acc_ + row * stride_ + from * (span_ + 1);
            int* reached = first_ + row * spans_;
            for (int s = from; s < spans_; ++s, acc += span_ + 1)
                spanEdge(acc, reached[s], static_cast<float>(tileX_ + s * span_), ax, bx, xa0, xb0, height);
        }
    }

    // One thread's share of an edge piece between x positions xa0 and xb0 (device space) of its row;
    // `first` is lowered to the first cell written.
    void spanEdge(float* acc, int& first, float spanX, float ax, float bx, float xa0, float xb0,
                  float height) const {
        const float spanWidth = static_cast<float>(span_);
        const float right = spanX + spanWidth;
        if (ax >= right && bx >= right)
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

    const RasterContext& c_;
    int span_;
    int spans_;
    int stride_; // cells of one row: every span's `span` + 1
    int tileX_;
    int tileY_;
    float* acc_;
    int* first_;
    // Per row of the current command, the earlier row whose coverage it repeats (−1: its own).
    std::int8_t copyOf_[tileSize];
    std::uint32_t copied_ = 0; // the rows whose `copyOf_` is not −1
    // Rows whose coverage a later row repeats, and that coverage (from `keptFirst_` per thread) as
    // runs: at a run's first pixel, its coverage and length.
    std::uint32_t repeated_ = 0;
    float kept_[tileSize * tileSize];
    std::int8_t keptRun_[tileSize * tileSize];
    int keptFirst_[tileSize * tileSize];
};

} // namespace pelto::GPU::cpu
