// The raster kernel on the CPU. Each thread of the kernel owns `span` pixels of one tile row and
// walks the tile's command list over them with its own working pixels, clip stack and group stack;
// this file runs those threads one after another for a tile. Arithmetic is in single precision, as
// on the GPU.

#include "gpu/CPUKernels_p.h"
#include "gpu/GPUScene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

namespace pelto::GPU::cpu {

namespace {

constexpr int maxSpan = tileSize;
constexpr int clipLevels = kernelClipLevels + 1; // level 0 is "no clip"
constexpr int groupLevels = kernelGroupLevels;   // groups nested deeper draw straight into the pixels below

struct Float2 {
    float x = 0;
    float y = 0;
};

struct RGB {
    float r = 0;
    float g = 0;
    float b = 0;
};

// A command field taken as an integer the way a GPU would, but without undefined conversions:
// values beyond ±2^30 are cut there and NaN reads as 0.
int toInt(float v) {
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -1073741824.0f, 1073741824.0f));
}

F4 toF4(const Float4& v) {
    return {v.x, v.y, v.z, v.w};
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// ---- Coverage ---------------------------------------------------------------------------------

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
            for (int row = p.first; row < p.last; ++row) {
                const float py = static_cast<float>(tileY_ + row);
                if (!reaches(p, py))
                    continue;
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
        std::fill(acc + first, acc + span_ + 1, 0.0f);
        first = untouched;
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
        const Float4& view = c_.constants.view;
        float ax = e.x0 * view.x + view.z, ay = e.y0 * view.y + view.w;
        float bx = e.x1 * view.x + view.z, by = e.y1 * view.y + view.w;
        float direction = 1;
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
            direction = -1;
        }
        // Also rejects horizontal edges and NaN coordinates.
        if (!(by > ay))
            return false;
        const float tileRight = static_cast<float>(tileX_ + tileSize);
        if (ax >= tileRight && bx >= tileRight)
            return false; // right of every span of the tile
        // The rows the edge may reach, one row wider on each side than its extent; `reaches` decides.
        const float top = static_cast<float>(tileY_);
        // The floor of v held within [−2, tileSize + 2] (v is not a NaN here): clamped first, which
        // gives the same, then truncated and stepped down where truncation rounded up.
        const auto rowOf = [](float v) {
            const float held = std::clamp(v, -2.0f, static_cast<float>(tileSize + 2));
            const int t = static_cast<int>(held);
            return static_cast<float>(t) > held ? t - 1 : t;
        };
        out = {ax,
               ay,
               bx,
               by,
               direction,
               std::max(rowBegin, rowOf(ay - top) - 1),
               std::min(rowEnd, rowOf(by - top) + 2),
               false};
        out.left = leftOf(out);
        return out.first < out.last;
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

    // Adds piece `p` to the threads of the rows it reaches, except rows that repeat another.
    void add(const Piece& p) {
        const float ax = p.ax, ay = p.ay, bx = p.bx, by = p.by;
        const bool vertical = isVertical(p);
        for (int row = p.first; row < p.last; ++row) {
            const float py = static_cast<float>(tileY_ + row);
            if (!reaches(p, py) || copyOf_[row] >= 0)
                continue;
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
    // Rows whose coverage a later row repeats, and that coverage (from `keptFirst_` per thread) as
    // runs: at a run's first pixel, its coverage and length.
    std::uint32_t repeated_ = 0;
    float kept_[tileSize * tileSize];
    std::int8_t keptRun_[tileSize * tileSize];
    int keptFirst_[tileSize * tileSize];
};

// ---- Shadows ----------------------------------------------------------------------------------

// Four floats in one register, for the loops that do the same to four values at once. Each lane
// takes exactly the operations, in the same order, that one value would on its own.
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));
static_assert(tileSize % 4 == 0, "tile rows are worked out four pixels at a time");

Lanes erf2(Lanes v) {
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
const ShadowRow* shadowRows(const GPUCmd& cmd, int tileY) {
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
void shadowCoverage(const GPUCmd& cmd, int tileX, int tileY, float* coverage) {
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

// ---- Paints -----------------------------------------------------------------------------------

Float2 toPaint(const GPUCmd& cmd, Float2 p) {
    return {cmd.m0.x * p.x + cmd.m0.z * p.y + cmd.m1.x, cmd.m0.y * p.x + cmd.m0.w * p.y + cmd.m1.y};
}

// The stops a gradient command reads, read once for all its pixels: the walk stays within the stop
// buffer, however many stops the command claims.
std::span<const GPUStop> gradientStops(const RasterContext& c, const GPUCmd& cmd, std::vector<GPUStop>& out) {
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
F4 gradientColor(const GPUCmd& cmd, std::span<const GPUStop> stops, Float2 p) {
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
F4 imageColor(const RasterContext& c, const GPUCmd& cmd, Float2 p) {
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

// ---- Blending ---------------------------------------------------------------------------------

float lum(RGB c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

RGB clipColor(RGB c) {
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

RGB setLum(RGB c, float l) {
    const float d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

float sat(RGB c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

RGB setSat(RGB c, float s) {
    const float n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    if (!(x > n))
        return {0, 0, 0};
    const float k = s / (x - n);
    return {(c.r - n) * k, (c.g - n) * k, (c.b - n) * k};
}

float screen(float cb, float cs) {
    return cb + cs - cb * cs;
}

float hardLight(float cb, float cs) {
    return cs <= 0.5f ? cb * 2 * cs : screen(cb, 2 * cs - 1);
}

float separable(std::uint32_t mode, float cb, float cs) {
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

RGB blendColor(std::uint32_t mode, RGB cb, RGB cs) {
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
F4 compositeOther(F4 src, F4 dst, std::uint32_t mode) {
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

// ---- Effects ----------------------------------------------------------------------------------

struct EffectRegion {
    const RasterContext& c;
    int x;
    int y;
    int w;
    int h;

    // The texel at region-local q of atlas s (0 content, 1 blurred, else backdrop); transparent
    // outside the region.
    [[nodiscard]] F4 read(std::uint32_t s, int qx, int qy) const {
        if (qx < 0 || qy < 0 || qx >= w || qy >= h)
            return {};
        const CPUImage* atlas = c.atlases[std::min<std::uint32_t>(s, 2)];
        return atlas ? atlas->fetch(0, x + qx, y + qy) : F4{};
    }

    // A bilinear read at region-local point p, texel centres at .5, clamped to the region.
    [[nodiscard]] F4 readBilinear(std::uint32_t s, Float2 p) const {
        if (w <= 0 || h <= 0)
            return {};
        const float fx = p.x - 0.5f, fy = p.y - 0.5f;
        const float x0f = std::floor(fx), y0f = std::floor(fy);
        const float tx = fx - x0f, ty = fy - y0f;
        const auto clampTo = [](float v, int n) {
            return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(n - 1)));
        };
        const int x0 = clampTo(x0f, w), x1 = clampTo(x0f + 1, w);
        const int y0 = clampTo(y0f, h), y1 = clampTo(y0f + 1, h);
        const F4 top = read(s, x0, y0) * (1 - tx) + read(s, x1, y0) * tx;
        const F4 bottom = read(s, x0, y1) * (1 - tx) + read(s, x1, y1) * tx;
        return top * (1 - ty) + bottom * ty;
    }
};

float sdRoundRect(Float2 p, const Float4& rect, float radius) {
    const Float2 half{rect.z / 2, rect.w / 2};
    const float rr = std::min({radius, half.x, half.y});
    const Float2 q{std::abs(p.x - (rect.x + half.x)) - (half.x - rr),
                   std::abs(p.y - (rect.y + half.y)) - (half.y - rr)};
    const float ox = std::max(q.x, 0.0f), oy = std::max(q.y, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(q.x, q.y), 0.0f) - rr;
}

// The colour seen through the glass at region-local point p, straight.
RGB liquidGlass(const EffectRegion& region, const GPUStop& first, const GPUStop& second, float hairline,
                Float2 p) {
    const Float4 rect = first.pos;
    const F4 tint = toF4(first.color);
    const float radius = second.color.x, depth = std::max(second.color.y, 1.0f), bend = second.color.z;
    const float dispersion = second.color.w;
    const Float2 light{second.pos.x, second.pos.y};
    const float intensity = second.pos.z;
    const bool clear = second.pos.w > 0.5f;

    const float d = sdRoundRect(p, rect, radius);
    const float t = 1 - clamp01(-d / depth);
    Float2 n{sdRoundRect({p.x + 1, p.y}, rect, radius) - sdRoundRect({p.x - 1, p.y}, rect, radius),
             sdRoundRect({p.x, p.y + 1}, rect, radius) - sdRoundRect({p.x, p.y - 1}, rect, radius)};
    const float length = std::sqrt(n.x * n.x + n.y * n.y);
    n = length > 0.0001f ? Float2{n.x / length, n.y / length} : Float2{0, 0};

    const float k = bend * t * std::sqrt(t);
    const float spread = dispersion * 0.6f;
    const auto at = [&](float f) { return Float2{p.x - n.x * k * f, p.y - n.y * k * f}; };
    const RGB sharp{region.readBilinear(Atlas::blurred, at(1 + spread)).r,
                    region.readBilinear(Atlas::blurred, at(1)).g,
                    region.readBilinear(Atlas::blurred, at(1 - spread)).b};
    const F4 frosted = region.readBilinear(Atlas::backdrop, at(1));

    const float mix = t * t;
    RGB col{frosted.r + (sharp.r - frosted.r) * mix, frosted.g + (sharp.g - frosted.g) * mix,
            frosted.b + (sharp.b - frosted.b) * mix};

    const float grey = 0.299f * col.r + 0.587f * col.g + 0.114f * col.b;
    const float vivid = clear ? 1.15f : 1.25f;
    col = {clamp01(grey + (col.r - grey) * vivid), clamp01(grey + (col.g - grey) * vivid),
           clamp01(grey + (col.b - grey) * vivid)};
    if (clear)
        col = {col.r * 0.88f, col.g * 0.88f, col.b * 0.88f};
    else
        col = {col.r + 0.05f * (1 - col.r), col.g + 0.05f * (1 - col.g), col.b + 0.05f * (1 - col.b)};
    const float ta = tint.a;
    col = {col.r * (1 - ta) + tint.r * ta, col.g * (1 - ta) + tint.g * ta, col.b * (1 - ta) + tint.b * ta};

    const float facing = n.x * light.x + n.y * light.y;
    const float hair = 1 - clamp01(-d / std::max(hairline, 1.0f));
    const float rim = intensity * std::pow(hair, 1.5f) *
                      (0.45f + 0.55f * std::max(facing, 0.0f) + 0.25f * std::max(-facing, 0.0f));
    const float front = std::max(facing, 0.0f);
    const float sheen = intensity * 0.35f * t * t * front * front;
    const float spec = std::min(rim + sheen, 1.0f);
    col = {col.r + spec * (1 - col.r), col.g + spec * (1 - col.g), col.b + spec * (1 - col.b)};
    const float dark = 1 - 0.14f * intensity * t * t * std::pow(std::max(-facing, 0.0f), 1.5f);
    return {col.r * dark, col.g * dark, col.b * dark};
}

// ---- One tile -------------------------------------------------------------------------------------

constexpr int tilePixels = tileSize * tileSize;

// Lanes also hold the four channels of a pixel, for the loops that do the same to each channel.
static_assert(sizeof(Lanes) == sizeof(F4));

// Source over of one premultiplied colour at one coverage onto n pixels: `source` is the colour
// times the coverage, `rest` one minus the coverage.
inline void blendRun(F4* px, int n, Lanes source, float rest) {
    for (int k = 0; k < n; ++k) {
        Lanes dst;
        std::memcpy(&dst, &px[k], sizeof dst);
        const Lanes out = source + dst * rest;
        std::memcpy(static_cast<void*>(&px[k]), &out, sizeof out);
    }
}

// The threads of one tile, run together. Each thread owns `span` pixels of a tile row and walks the
// tile's command list with its own working pixels, clip stack and group stack; they all walk the same
// list, so here each command is read once and applied to the whole tile, every pixel with the
// arithmetic its thread would use. Pixels are indexed row by row.
class TileRaster {
public:
    // The working memory of a tile, kept by each worker thread from one tile to the next so that no
    // tile clears what it overwrites before reading.
    struct Scratch {
        // Level 0, "no clip", is all ones and never written; levels above the current depth are
        // written by the push that reaches them before anything reads them.
        Scratch() { std::fill_n(clip[0], tilePixels, 1.0f); }
        F4 px[tilePixels];
        float cover[tilePixels];
        float clip[clipLevels][tilePixels];
        F4 saved[groupLevels][tilePixels];
        TileCoverage::Cells cells;
    };

    TileRaster(const RasterContext& c, int tx, int ty, Scratch& scratch)
        : c_(c), tileX_(tileSize * tx), tileY_(tileSize * ty), coverage_(c, tileX_, tileY_, scratch.cells),
          px_(scratch.px), cover_(scratch.cover), clip_(scratch.clip), saved_(scratch.saved) {
        const Float4& b = c.constants.background;
        uniform_ = Lanes{b.x, b.y, b.z, b.w};
    }

    void run(std::uint32_t tile) {
        if (!c_.tileStart || !c_.tileList)
            return;
        const std::uint32_t from = c_.tileStart->record<std::uint32_t>(tile);
        const std::uint32_t to = std::min<std::size_t>(
            c_.tileStart->record<std::uint32_t>(std::size_t{tile} + 1), c_.tileList->count<std::uint32_t>());
        for (std::uint32_t k = from; k < to; ++k) {
            const std::uint32_t index = c_.tileList->record<std::uint32_t>(k);
            command(c_.cmds ? c_.cmds->record<GPUCmd>(index) : GPUCmd{});
        }
    }

    void write(std::uint32_t tile) const {
        if (!c_.foldStart.empty()) {
            writeFolded(tile);
            return;
        }
        const std::uint32_t width = c_.constants.info[0], height = c_.constants.info[1];
        const F4 same = uniformPixel();
        for (int row = 0; row < tileSize; ++row) {
            const auto y = static_cast<std::uint32_t>(tileY_ + row);
            if (y >= height)
                return;
            // The columns of the tile inside the target's width; out-of-range offsets are cut by the
            // image as single stores would be.
            const int columns = static_cast<int>(std::min<std::uint32_t>(
                tileSize, width > std::uint32_t(tileX_) ? width - std::uint32_t(tileX_) : 0));
            const int x = static_cast<int>(static_cast<std::uint32_t>(tileX_) + c_.constants.outOffset[0]);
            const int outY = static_cast<int>(y + c_.constants.outOffset[1]);
            if (isUniform_)
                c_.out->fillRow(x, outY, same, columns);
            else
                c_.out->storeRow(x, outY, px_ + row * tileSize, columns);
        }
    }

private:
    // The tile's pixels straight into the copies that read them, as the target's pixels would have
    // reached them: the device only folds copies whose regions lie inside what the tiles write.
    void writeFolded(std::uint32_t tile) const {
        if (std::size_t{tile} + 1 >= c_.foldStart.size())
            return;
        const F4 same = uniformPixel();
        const int outX = tileX_ + static_cast<int>(c_.constants.outOffset[0]);
        const int outY = tileY_ + static_cast<int>(c_.constants.outOffset[1]);
        for (std::uint32_t k = c_.foldStart[tile]; k < c_.foldStart[std::size_t{tile} + 1]; ++k) {
            const FoldedCopy& copy = c_.folded[c_.foldList[k]];
            const ImageRegion& r = copy.region;
            const int x0 = std::max(outX, r.x), x1 = std::min(outX + tileSize, r.x + r.width);
            const int y0 = std::max(outY, r.y), y1 = std::min(outY + tileSize, r.y + r.height);
            for (int y = y0; y < y1; ++y) {
                const int toX = copy.toX + x0 - r.x, toY = copy.toY + y - r.y;
                if (isUniform_)
                    copy.into->fillRow(toX, toY, same, x1 - x0);
                else
                    copy.into->storeRow(toX, toY, px_ + (y - outY) * tileSize + (x0 - outX), x1 - x0);
            }
        }
    }

    Float2 centre(int p) const {
        return {static_cast<float>(tileX_ + p % tileSize) + 0.5f,
                static_cast<float>(tileY_ + p / tileSize) + 0.5f};
    }

    void command(const GPUCmd& cmd) {
        switch (cmd.kind) {
        case 3: // pop clip
            depth_ = std::max(depth_ - 1, 0);
            return;
        case 5: // push layer
        case 7: // push mask
            if (open_ < groupLevels) {
                if (isUniform_) {
                    const F4 same = uniformPixel();
                    std::fill_n(saved_[open_], tilePixels, same);
                    uniform_ = Lanes{};
                } else {
                    std::copy_n(px_, tilePixels, saved_[open_]);
                    std::fill_n(px_, tilePixels, F4{});
                }
                savedOpacity_[open_] = cmd.alpha;
                savedMode_[open_] =
                    cmd.kind == 5 ? CmdFlag::blendMode(cmd.flags) : (cmd.flags & CmdFlag::luminance);
            }
            ++open_;
            return;
        case 6: { // pop layer
            if (!closeGroup())
                return;
            spread();
            const float* clip = clip_[depth_];
            const F4* saved = saved_[open_];
            const float opacity = savedOpacity_[open_];
            const std::uint32_t mode = savedMode_[open_];
            for (int p = 0; p < tilePixels; ++p)
                px_[p] = composite(px_[p] * (opacity * clip[p]), saved[p], mode);
            return;
        }
        case 8: { // end mask
            if (!closeGroup())
                return;
            spread();
            const int parent = depth_;
            depth_ = std::min(depth_ + 1, clipLevels - 1);
            const bool luminance = savedMode_[open_] != 0;
            for (int p = 0; p < tilePixels; ++p) {
                const F4 m = px_[p];
                // The luminance weights of the processor's bitmap masks, so that both renderers let
                // the same amount through a coloured mask.
                const float coverage = luminance ? 0.2126f * m.r + 0.7152f * m.g + 0.0722f * m.b : m.a;
                clip_[depth_][p] = clip_[parent][p] * coverage;
                px_[p] = saved_[open_][p];
            }
            clipFinite_[depth_] = unknown;
            return;
        }
        case 9:
            spread();
            effect(cmd);
            return;
        default:
            break;
        }

        const std::uint32_t mode = CmdFlag::blendMode(cmd.flags);
        const float* clip = clip_[depth_];
        if (cmd.kind != 2 && cmd.kind != 4 && !(cmd.flags & CmdFlag::fullTile) &&
            cmd.paint == PaintCode::solid && mode == 0 && std::isfinite(cmd.alpha) &&
            std::isfinite(cmd.c0.x) && std::isfinite(cmd.c0.y) && std::isfinite(cmd.c0.z) &&
            std::isfinite(cmd.c0.w) && clipIsFinite()) {
            // Source over of a finite colour with coverage 0 leaves the pixel as it is (colour · 0 is
            // 0 and the pixel · 1 itself), so only the pixels the edges reach are blended, straight
            // from the running sum.
            spread();
            const Lanes colour{cmd.c0.x, cmd.c0.y, cmd.c0.z, 1};
            const float alpha = cmd.c0.w * cmd.alpha;
            const bool unclipped = depth_ == 0; // level 0 is all ones, and a · 1 is a
            coverage_.forEachRun(cmd, [&](int p, int n, float cover) {
                if (cover == 0)
                    return; // as above
                // `alpha · cover · clip` and the blend's products, worked out once for the run
                // where they are the same for each of its pixels.
                const float covered = alpha * cover;
                if (unclipped) {
                    const Lanes source = colour * covered;
                    const float rest = 1 - covered;
                    blendRun(px_ + p, n, source, rest);
                    return;
                }
                for (int k = p; k < p + n; ++k) {
                    const float a = covered * clip[k];
                    Lanes dst;
                    std::memcpy(&dst, &px_[k], sizeof dst);
                    const Lanes out = colour * a + dst * (1 - a);
                    std::memcpy(static_cast<void*>(&px_[k]), &out, sizeof out);
                }
            });
            return;
        }

        if ((cmd.flags & CmdFlag::fullTile) && cmd.kind != 2 && cmd.paint == PaintCode::solid && mode == 0) {
            // Coverage 1 everywhere: the blend below with its factor of 1 left out (a · 1 is a).
            const Lanes colour{cmd.c0.x, cmd.c0.y, cmd.c0.z, 1};
            const float alpha = cmd.c0.w * cmd.alpha;
            if (isUniform_ && depth_ == 0) {
                // Every pixel has the same value and the same clip: one blend gives each of them.
                const float a = alpha * clip[0];
                uniform_ = colour * a + uniform_ * (1 - a);
                return;
            }
            spread();
            for (int p = 0; p < tilePixels; ++p) {
                const float a = alpha * clip[p];
                Lanes dst;
                std::memcpy(&dst, &px_[p], sizeof dst);
                const Lanes out = colour * a + dst * (1 - a);
                std::memcpy(static_cast<void*>(&px_[p]), &out, sizeof out);
            }
            return;
        }

        float* coverage = cover_;
        if (cmd.flags & CmdFlag::fullTile) {
            std::fill_n(coverage, tilePixels, 1.0f);
        } else if (cmd.kind == 4) {
            shadowCoverage(cmd, tileX_, tileY_, coverage);
        } else {
            coverage_.compute(cmd, coverage);
        }

        if (cmd.kind == 2) {
            const int parent = depth_;
            depth_ = std::min(depth_ + 1, clipLevels - 1);
            const bool invert = cmd.flags & CmdFlag::invert;
            for (int p = 0; p < tilePixels; ++p)
                clip_[depth_][p] = clip_[parent][p] * (invert ? 1 - coverage[p] : coverage[p]);
            clipFinite_[depth_] = unknown;
            return;
        }

        spread();
        if (cmd.paint == PaintCode::solid) {
            const F4 color = toF4(cmd.c0);
            const float alpha = color.a * cmd.alpha;
            if (mode == 0) {
                // Source over, the same products and sums per channel as `composite`, four channels
                // at a time (a · 1 is a exactly).
                const Lanes colour{color.r, color.g, color.b, 1};
                for (int p = 0; p < tilePixels; ++p) {
                    const float a = alpha * coverage[p] * clip[p];
                    Lanes dst;
                    std::memcpy(&dst, &px_[p], sizeof dst);
                    const Lanes out = colour * a + dst * (1 - a);
                    std::memcpy(static_cast<void*>(&px_[p]), &out, sizeof out);
                }
                return;
            }
            for (int p = 0; p < tilePixels; ++p) {
                const float a = alpha * coverage[p] * clip[p];
                px_[p] = composite({color.r * a, color.g * a, color.b * a, a}, px_[p], mode);
            }
            return;
        }
        const bool skipUncovered = mode == 0 && std::isfinite(cmd.alpha);
        const bool image = cmd.paint == PaintCode::image && cmd.stopStart < maxImages;
        thread_local std::vector<GPUStop> read;
        const std::span<const GPUStop> stops =
            image ? std::span<const GPUStop>() : gradientStops(c_, cmd, read);
        for (int p = 0; p < tilePixels; ++p) {
            if (skipUncovered && (coverage[p] == 0 || clip[p] == 0))
                continue; // source over of nothing
            const F4 color = image ? imageColor(c_, cmd, centre(p)) : gradientColor(cmd, stops, centre(p));
            const float a = color.a * cmd.alpha * coverage[p] * clip[p];
            if (mode == 0) {
                // Source over four channels at a time, as for solid colours (a · 1 is a exactly).
                const Lanes colour{color.r, color.g, color.b, 1};
                Lanes dst;
                std::memcpy(&dst, &px_[p], sizeof dst);
                const Lanes out = colour * a + dst * (1 - a);
                std::memcpy(static_cast<void*>(&px_[p]), &out, sizeof out);
                continue;
            }
            px_[p] = composite({color.r * a, color.g * a, color.b * a, a}, px_[p], mode);
        }
    }

    // Whether every value of the current clip level is finite (worked out once per level written).
    bool clipIsFinite() {
        int& known = clipFinite_[depth_];
        if (known == unknown) {
            const float* clip = clip_[depth_];
            bool finite = true;
            for (int p = 0; p < tilePixels; ++p)
                finite = finite && std::isfinite(clip[p]);
            known = finite ? yes : no;
        }
        return known == yes;
    }

    // Lowers the open-group count; false when the group was beyond the kept levels (or none was
    // open), in which case there is nothing to composite.
    bool closeGroup() {
        --open_;
        if (open_ < 0 || open_ >= groupLevels) {
            open_ = std::max(open_, 0);
            return false;
        }
        return true;
    }

    void effect(const GPUCmd& cmd) {
        const std::uint32_t mode = CmdFlag::effectMode(cmd.flags);
        const int originX = toInt(cmd.m0.x), originY = toInt(cmd.m0.y);
        const int offsetX = toInt(std::round(cmd.m0.z)), offsetY = toInt(std::round(cmd.m0.w));
        const EffectRegion region{c_, toInt(cmd.m1.x), toInt(cmd.m1.y), toInt(cmd.m1.z), toInt(cmd.m1.w)};
        GPUStop glass0, glass1;
        if (mode == EffectMode::glass && c_.stops) {
            glass0 = c_.stops->record<GPUStop>(cmd.segStart);
            glass1 = c_.stops->record<GPUStop>(std::size_t{cmd.segStart} + 1);
        }
        const std::uint32_t blend = CmdFlag::blendMode(cmd.flags);
        for (int p = 0; p < tilePixels; ++p) {
            const int qx = tileX_ + p % tileSize - originX, qy = tileY_ + p / tileSize - originY;
            F4 r;
            switch (mode) {
            case EffectMode::layerBlur:
                r = region.read(cmd.stopStart, qx, qy);
                break;
            case EffectMode::dropShadow:
                r = F4{cmd.c0.x, cmd.c0.y, cmd.c0.z, 1} *
                    (cmd.c0.w * region.read(cmd.stopStart, qx - offsetX, qy - offsetY).a);
                break;
            case EffectMode::innerShadow:
                r = F4{cmd.c0.x, cmd.c0.y, cmd.c0.z, 1} *
                    (cmd.c0.w * (1 - region.read(cmd.stopStart, qx - offsetX, qy - offsetY).a) *
                     region.read(cmd.stopCount, qx, qy).a);
                break;
            case EffectMode::glass: {
                const float cov = region.read(Atlas::content, qx, qy).a;
                if (cov <= 0) {
                    r = {};
                } else {
                    const RGB g = liquidGlass(region, glass0, glass1, cmd.c0.x,
                                              {static_cast<float>(qx) + 0.5f, static_cast<float>(qy) + 0.5f});
                    r = {g.r * cov, g.g * cov, g.b * cov, cov};
                }
                break;
            }
            default:
                r = region.read(cmd.stopStart, qx, qy) * region.read(cmd.stopCount, qx, qy).a;
                break;
            }
            px_[p] = composite(r * (cmd.alpha * clip_[depth_][p]), px_[p], blend);
        }
    }

    // Until a command needs its pixels one by one, every pixel of the tile holds `uniform_`, and
    // `px_` is not written: the start colour and full-tile fills without a clip give every pixel the
    // same value, worked out once with the arithmetic each pixel would use.
    F4 uniformPixel() const {
        F4 same;
        std::memcpy(static_cast<void*>(&same), &uniform_, sizeof same);
        return same;
    }

    void spread() {
        if (!isUniform_)
            return;
        const F4 same = uniformPixel();
        std::fill_n(px_, tilePixels, same);
        isUniform_ = false;
    }

    const RasterContext& c_;
    int tileX_;
    int tileY_;
    TileCoverage coverage_;
    bool isUniform_ = true;
    Lanes uniform_{};
    F4* px_;
    float* cover_;
    float (*clip_)[tilePixels];
    int depth_ = 0;
    enum : int { unknown, yes, no };
    int clipFinite_[clipLevels] = {yes}; // level 0 is all ones; the others are known once asked
    F4 (*saved_)[tilePixels];
    float savedOpacity_[groupLevels] = {};
    std::uint32_t savedMode_[groupLevels] = {};
    int open_ = 0;
};

} // namespace

void rasterTile(const RasterContext& c, int tx, int ty) {
    thread_local TileRaster::Scratch scratch;
    TileRaster tile(c, tx, ty, scratch);
    const std::uint32_t index =
        static_cast<std::uint32_t>(ty) * c.constants.info[2] + static_cast<std::uint32_t>(tx);
    tile.run(index);
    tile.write(index);
}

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
