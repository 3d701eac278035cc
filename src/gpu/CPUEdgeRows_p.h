#pragma once

// The edges of the CPU raster kernel's commands over one row of tiles (CPURaster.cpp). Every thread
// of a tile reads a command's edges (through its bands when it has them) and works out, for each of
// its pixel rows, where each edge enters and leaves the row: none of that depends on which tile of
// the row the thread belongs to. It is worked out here once per command and row of tiles, in the
// order the threads read the edges, and the tiles of the row take only what depends on their x.

#include "gpu/CPUImage_p.h"
#include "gpu/CPUKernels_p.h"
#include "gpu/GPUFormats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace pelto::GPU::cpu {

// One edge's piece within one pixel row, in device space: what the threads of that row add to their
// cells from it.
struct RowPiece {
    float xa0;    // x where the piece meets the row's top (or the edge's upper end)
    float xb0;    // x where it meets the row's bottom (or the edge's lower end)
    float height; // the piece's height within the row, signed by the edge's direction
    // A span (or tile) whose right side is at or left of `minX` takes nothing from the edge; −∞ when
    // an end is not a number.
    float minX;
    // A tile whose x − 1 is at or right of `leftX` sees the whole edge left of it (it adds only its
    // height to the first cell of each span); +∞ when that cannot be said safely.
    float leftX;
};

// The pieces of one command over the rows of one row of tiles: row r's are entries start[r] …
// start[r + 1] − 1 of the pieces, in the order the threads read the edges.
struct CommandRows {
    std::uint32_t start[tileSize + 1] = {};
    // Per row, an earlier row whose pieces are all straight down at the same x positions with the
    // same heights in the same order (−1: none). Such a row makes exactly the cells and sums of the
    // earlier one in every tile (the inside of a rectangle, the straight sides of a rounded one).
    std::int8_t copyOf[tileSize] = {};
    // The rows some later row repeats.
    std::uint32_t repeated = 0;
};

// The commands' pieces over one row of tiles, each command's worked out when a tile of the row first
// draws it. A worker keeps one and starts it again for each row of tiles it takes.
class EdgeRows {
public:
    // Forgets every command: the tiles that follow are tiles `from` … `to` − 1 of row `ty` of `c`'s
    // dispatch. Notes the last of them that draws each command.
    void begin(const RasterContext& c, int ty, int from, int to) {
        c_ = &c;
        tileY_ = tileSize * ty;
        entries_.clear();
        pieces_.clear();
        const std::size_t commands = c.cmds ? c.cmds->count<GPUCmd>() : 0;
        if (stamp_.size() != commands) {
            stamp_.assign(commands, 0);
            slot_.assign(commands, 0);
            last_.assign(commands, 0);
            generation_ = 0;
        }
        if (++generation_ == 0) {
            std::fill(stamp_.begin(), stamp_.end(), 0);
            generation_ = 1;
        }
        if (!c.tileStart || !c.tileList)
            return;
        for (int tx = from; tx < to; ++tx) {
            const std::uint32_t tile =
                static_cast<std::uint32_t>(ty) * c.constants.info[2] + static_cast<std::uint32_t>(tx);
            const std::uint32_t first = c.tileStart->record<std::uint32_t>(tile);
            const std::uint32_t end =
                std::min<std::size_t>(c.tileStart->record<std::uint32_t>(std::size_t{tile} + 1),
                                      c.tileList->count<std::uint32_t>());
            for (std::uint32_t k = first; k < end; ++k)
                if (const std::uint32_t index = c.tileList->record<std::uint32_t>(k); index < last_.size())
                    last_[index] = tx;
        }
    }

    // The pieces of command `index` (that is `cmd`) over this row of tiles, first drawn by tile `tx`.
    const CommandRows& rows(std::uint32_t index, const GPUCmd& cmd, int tx) {
        if (index >= stamp_.size()) {
            // Beyond the command buffer: every read gives the zero record, worked out each time.
            entries_.emplace_back();
            derive(cmd, entries_.back(), tx, tx);
            return entries_.back();
        }
        if (stamp_[index] != generation_) {
            stamp_[index] = generation_;
            slot_[index] = static_cast<std::uint32_t>(entries_.size());
            entries_.emplace_back();
            derive(cmd, entries_.back(), tx, static_cast<int>(last_[index]));
        }
        return entries_[slot_[index]];
    }

    // Every command's pieces; valid until the next `rows` or `begin`.
    [[nodiscard]] const RowPiece* pieces() const { return pieces_.data(); }

private:
    // An edge in device space, directed downwards, with the rows of the tile row it may reach.
    struct Piece {
        float ax;
        float ay;
        float bx;
        float by;
        float direction;
        int first;
        int last;
    };

    // Calls `visit(edge, rowBegin, rowEnd)` for each edge the command reads, in the order its
    // threads read them: each strip of a banded command reads its own band.
    template <class V> void walk(const GPUCmd& cmd, V&& visit) const {
        const RasterContext& c = *c_;
        if (!c.segs)
            return;
        const std::size_t segCount = c.segs->count<Edge>();
        if (cmd.flags & CmdFlag::banded) {
            for (int row = 0; row < tileSize; row += stripRows) {
                const long long band =
                    static_cast<long long>(cmd.segStart) + (tileY_ + row) / stripRows - cmd.segCount;
                if (!c.bands || !c.segIndex || band < 0)
                    continue;
                const Band b = c.bands->record<Band>(static_cast<std::size_t>(band));
                const std::size_t indices = c.segIndex->count<std::uint32_t>();
                const std::size_t end = std::min<std::size_t>(std::size_t{b.start} + b.count, indices);
                // Read straight from the buffers: `end` and `segCount` keep both reads inside them.
                const std::byte* index = c.segIndex->data();
                const std::byte* edges = c.segs->data();
                for (std::size_t i = b.start; i < end; ++i) {
                    std::uint32_t at;
                    std::memcpy(&at, index + i * sizeof at, sizeof at);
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
                visit(c.segs->record<Edge>(i), 0, tileSize);
        }
    }

    // Edge `e` in device space with the rows of [rowBegin, rowEnd) it may reach; false when it
    // reaches none.
    bool piece(const Edge& e, int rowBegin, int rowEnd, Piece& out) const {
        // Most edges a command reads lie above or below the row: the rows are worked out first, from
        // the y positions alone, and the x positions only for the edges that reach a row.
        const Float4& view = c_->constants.view;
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
        out = {ax, ay, bx, by, down ? 1.0f : -1.0f, first, last};
        return true;
    }

    // Whether `p` runs straight down at a finite x between finite ends.
    // (Ends far beyond any tile are left out, so that no difference of y positions below can
    // overflow.)
    static bool isVertical(const Piece& p) {
        return p.ax == p.bx && std::isfinite(p.ax) && std::abs(p.ay) < 1e30f && std::abs(p.by) < 1e30f;
    }

    // Where every x position worked out on `p` lies at or left of, so that a tile starting at least
    // a pixel right of it takes only the piece's height into each span's first cell. The positions
    // are interpolated between ax and bx with a factor of at most 1 give or take three roundings;
    // with x within ±2^20 and y within ±1e30 (no overflow, no infinity) that moves them by far less
    // than the pixel kept between the piece and the tile.
    static float leftX(const Piece& p) {
        constexpr float reach = 1048576.0f;
        if (std::abs(p.ax) <= reach && std::abs(p.bx) <= reach && std::abs(p.ay) < 1e30f &&
            std::abs(p.by) < 1e30f)
            return std::max(p.ax, p.bx);
        return std::numeric_limits<float>::infinity();
    }

    // Bit r set for each row r of the piece's rows that it reaches, found without a branch per row:
    // which of them it reaches is hard to foretell (one more above and below its extent is tried).
    std::uint32_t rowsReached(const Piece& p) const {
        std::uint32_t rows = 0;
        for (int row = p.first; row < p.last; ++row) {
            const float py = static_cast<float>(tileY_ + row);
            rows |= static_cast<std::uint32_t>(p.by > py && p.ay < py + 1) << row;
        }
        return rows;
    }

    // Works out the pieces of `cmd` for the tiles `firstTile` … `lastTile` of the row: pieces right
    // of all of them are left out, and those left of all of them keep only their height.
    void derive(const GPUCmd& cmd, CommandRows& out, int firstTile, int lastTile) {
        const float rightmost = static_cast<float>(tileSize * lastTile + tileSize);
        const float leftmost = static_cast<float>(tileSize * firstTile) - 1;
        for (std::vector<RowPiece>& row : byRow_)
            row.clear();
        // What reaches each row: any edge not straight down makes it its own; else the x and height
        // of each piece in order.
        constexpr int maxShared = 8;
        struct Share {
            float x;
            float height;
        };
        Share shares[tileSize][maxShared];
        int shared[tileSize] = {};
        std::uint32_t own = 0;
        walk(cmd, [&](const Edge& e, int rowBegin, int rowEnd) {
            Piece p;
            if (!piece(e, rowBegin, rowEnd, p))
                return;
            const bool vertical = isVertical(p);
            const float minX = std::isnan(p.ax) || std::isnan(p.bx) ? -std::numeric_limits<float>::infinity()
                                                                    : std::min(p.ax, p.bx);
            const float left = leftX(p);
            // What every tile drawing the command does with the piece (see `TileCoverage`): takes
            // nothing from it, or only its height.
            const bool right = minX >= rightmost;
            const bool wholeLeft = !right && left <= leftmost;
            for (std::uint32_t rows = rowsReached(p); rows != 0; rows &= rows - 1) {
                const int row = std::countr_zero(rows);
                const float py = static_cast<float>(tileY_ + row);
                const float y0 = std::max(p.ay, py), y1 = std::min(p.by, py + 1);
                const float height = (y1 - y0) * p.direction;
                if (wholeLeft) {
                    byRow_[row].push_back({0, 0, height, minX, left});
                } else if (!right) {
                    // On a vertical edge with finite ends the offsets below are +0 · a finite value ≥ 0
                    // divided by a positive one: +0, without working it out.
                    const float xa0 =
                        vertical ? p.ax + 0.0f : p.ax + (p.bx - p.ax) * (y0 - p.ay) / (p.by - p.ay);
                    const float xb0 =
                        vertical ? p.ax + 0.0f : p.ax + (p.bx - p.ax) * (y1 - p.ay) / (p.by - p.ay);
                    byRow_[row].push_back({xa0, xb0, height, minX, left});
                }
                if (!vertical || shared[row] == maxShared)
                    own |= 1u << row;
                else
                    shares[row][shared[row]++] = {p.ax, height};
            }
        });

        for (int row = 0; row < tileSize; ++row) {
            out.start[row] = static_cast<std::uint32_t>(pieces_.size());
            pieces_.insert(pieces_.end(), byRow_[row].begin(), byRow_[row].end());
        }
        out.start[tileSize] = static_cast<std::uint32_t>(pieces_.size());

        std::uint32_t candidates = 0;
        for (int row = 0; row < tileSize; ++row) {
            out.copyOf[row] = -1;
            if (((own >> row) & 1) || shared[row] == 0)
                continue;
            for (int r = 0; r < row; ++r)
                if (((candidates >> r) & 1) && shared[r] == shared[row] &&
                    std::memcmp(shares[r], shares[row], sizeof(Share) * std::size_t(shared[row])) == 0) {
                    out.copyOf[row] = static_cast<std::int8_t>(r);
                    break;
                }
            if (out.copyOf[row] < 0)
                candidates |= 1u << row;
        }
        // Only rows that some later row repeats keep their coverage.
        out.repeated = 0;
        for (int row = 0; row < tileSize; ++row)
            if (out.copyOf[row] >= 0)
                out.repeated |= 1u << out.copyOf[row];
    }

    const RasterContext* c_ = nullptr;
    int tileY_ = 0;
    std::uint32_t generation_ = 0;
    // Per command of the dispatch, the generation that last worked it out and its entry then.
    std::vector<std::uint32_t> stamp_;
    std::vector<std::uint32_t> slot_;
    // Per command, the last tile of the current run of the row that draws it.
    std::vector<std::uint32_t> last_;
    std::vector<CommandRows> entries_;
    std::vector<RowPiece> pieces_;
    std::vector<RowPiece> byRow_[tileSize];
};

} // namespace pelto::GPU::cpu
