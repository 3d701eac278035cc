// Banding and tile binning of prepared commands.

#include "base/ParallelFor.h"
#include "gpu/Prepare_p.h"

#include <algorithm>
#include <cmath>

namespace pelto::GPU::detail {

namespace {

std::uint32_t kindOf(const GPUCmd& cmd) {
    return cmd.kind;
}

constexpr std::uint32_t kind(CmdKind k) {
    return static_cast<std::uint32_t>(k);
}

// The strip of a device y, kept within [lo − 1, hi + 1] so that huge values convert safely.
long long stripOf(float y, long long lo, long long hi) {
    const double s = std::floor(double(y) / stripRows);
    if (!(s >= double(lo - 1)))
        return lo - 1;
    if (s > double(hi + 1))
        return hi + 1;
    return static_cast<long long>(s);
}

struct Bands {
    std::vector<std::uint32_t> segIndex;
    std::vector<Band> bands;
    struct First {
        std::size_t cmd;
        std::uint32_t band;
        std::uint32_t strip;
    };
    std::vector<First> first;
};

struct Rows {
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> list;
    std::vector<std::uint32_t> overflow;
};

} // namespace

int binningClass(const GPUCmd& cmd) {
    switch (kindOf(cmd)) {
    case kind(CmdKind::fill):
        if ((cmd.flags & CmdFlag::fullTile) && cmd.paint == PaintCode::solid && cmd.alpha >= 1 &&
            cmd.c0.w >= 1 && CmdFlag::blendMode(cmd.flags) == 0)
            return 5;
        return 0;
    case kind(CmdKind::pushClip):
        return (cmd.flags & CmdFlag::fullTile) && !(cmd.flags & CmdFlag::invert) ? 1 : 2;
    case kind(CmdKind::popClip):
        return 3;
    case kind(CmdKind::pushLayer):
    case kind(CmdKind::pushMask):
        return 2;
    case kind(CmdKind::popLayer):
        return 4;
    default:
        return 0;
    }
}

void band(std::vector<GPUCmd>& cmds, std::span<const TileBox> boxes, const GeometryCache& cache,
          const AffineTransform& view, std::int64_t bandMinEdges, std::size_t processors, WorkerPool* pool,
          std::vector<std::uint32_t>& segIndex, std::vector<Band>& bands) {
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        const GPUCmd& cmd = cmds[i];
        if ((cmd.kind == kind(CmdKind::fill) || cmd.kind == kind(CmdKind::pushClip)) &&
            !(cmd.flags & CmdFlag::fullTile) && std::int64_t{cmd.segCount} > bandMinEdges &&
            boxes[i].y1 >= boxes[i].y0)
            listed.push_back(i);
    }
    if (listed.empty())
        return;

    const float sy = static_cast<float>(view.d), oy = static_cast<float>(view.ty);
    const std::size_t n = std::max<std::size_t>(1, std::min(2 * processors, listed.size() / 64));
    std::vector<Bands> workers(n);
    spread(pool, n, [&](std::size_t w) {
        Bands& out = workers[w];
        const std::size_t from = w * listed.size() / n, to = (w + 1) * listed.size() / n;
        std::vector<std::uint32_t> counts;
        std::vector<Edge> edges;
        for (std::size_t l = from; l < to; ++l) {
            const std::size_t c = listed[l];
            const GPUCmd& cmd = cmds[c];
            const long long s0 = 4LL * boxes[c].y0, s1 = 4LL * (boxes[c].y1 + 1) - 1;
            counts.assign(static_cast<std::size_t>(s1 - s0 + 1), 0);
            edges.resize(cmd.segCount);
            edges.resize(cache.readEdges(cmd.segStart, cmd.segCount, edges.data()));
            // Each edge counts once in every strip its vertical extent reaches.
            const auto forStrips = [&](auto&& visit) {
                for (std::size_t e = 0; e < edges.size(); ++e) {
                    const std::size_t index = std::size_t{cmd.segStart} + e;
                    const Edge& edge = edges[e];
                    const float ya = sy * edge.y0 + oy, yb = sy * edge.y1 + oy;
                    if (ya == yb)
                        continue;
                    const long long lo = std::max(stripOf(std::min(ya, yb), s0, s1), s0);
                    const long long hi = std::min(stripOf(std::max(ya, yb), s0, s1), s1);
                    for (long long s = lo; s <= hi; ++s)
                        visit(static_cast<std::size_t>(s - s0), static_cast<std::uint32_t>(index));
                }
            };
            forStrips([&](std::size_t s, std::uint32_t) { ++counts[s]; });
            const auto firstBand = static_cast<std::uint32_t>(out.bands.size());
            auto total = static_cast<std::uint32_t>(out.segIndex.size());
            for (std::uint32_t count : counts) {
                out.bands.push_back({total, 0});
                total += count;
            }
            out.segIndex.resize(total);
            forStrips([&](std::size_t s, std::uint32_t index) {
                Band& b = out.bands[firstBand + s];
                out.segIndex[b.start + b.count] = index;
                ++b.count;
            });
            out.first.push_back({c, firstBand, static_cast<std::uint32_t>(s0)});
        }
    });

    for (Bands& worker : workers) {
        const auto indexBase = static_cast<std::uint32_t>(segIndex.size());
        const auto bandBase = static_cast<std::uint32_t>(bands.size());
        segIndex.insert(segIndex.end(), worker.segIndex.begin(), worker.segIndex.end());
        for (Band b : worker.bands) {
            b.start += indexBase;
            bands.push_back(b);
        }
        for (const Bands::First& first : worker.first) {
            GPUCmd& cmd = cmds[first.cmd];
            cmd.flags |= CmdFlag::banded;
            cmd.segStart = bandBase + first.band;
            cmd.segCount = first.strip;
        }
    }
}

namespace {

// The kernel keeps three clip levels above the base and three open groups; a tile whose list needs
// more would draw wrongly.
bool overflows(std::span<const std::uint32_t> list, std::span<const GPUCmd> cmds) {
    int clips = 0, groups = 0;
    for (std::uint32_t i : list) {
        switch (cmds[i].kind) {
        case kind(CmdKind::pushClip):
            ++clips;
            break;
        case kind(CmdKind::popClip):
            clips = std::max(clips - 1, 0);
            break;
        case kind(CmdKind::pushLayer):
        case kind(CmdKind::pushMask):
            ++groups;
            break;
        case kind(CmdKind::popLayer):
            groups = std::max(groups - 1, 0);
            break;
        case kind(CmdKind::endMask):
            groups = std::max(groups - 1, 0);
            ++clips;
            break;
        default:
            break;
        }
        if (clips > 3 || groups > 3)
            return true;
    }
    return false;
}

Rows binRows(std::span<const GPUCmd> cmds, std::span<const TileBox> boxes, const std::vector<int>& classes,
             int tilesX, int r0, int r1, bool elision) {
    const std::size_t bandTiles = static_cast<std::size_t>(r1 - r0) * static_cast<std::size_t>(tilesX);
    std::vector<std::uint8_t> depth(bandTiles, 0), listedGroups(bandTiles, 0);
    std::vector<std::uint64_t> elided(bandTiles, 0);
    std::vector<std::uint32_t> cut(bandTiles, 0);
    struct Pair {
        std::uint32_t tile;
        std::uint32_t cmd;
    };
    std::vector<Pair> pairs;

    for (std::size_t i = 0; i < cmds.size(); ++i) {
        const TileBox& box = boxes[i];
        const int y0 = std::max(box.y0, r0), y1 = std::min(box.y1, r1 - 1);
        if (y0 > y1 || box.x0 > box.x1)
            continue;
        const int cls = classes[i];
        const auto cmd = static_cast<std::uint32_t>(i);
        for (int y = y0; y <= y1; ++y) {
            for (int x = box.x0; x <= box.x1; ++x) {
                const auto t = static_cast<std::uint32_t>((y - r0) * tilesX + x);
                switch (cls) {
                case 1:
                case 2:
                    if (depth[t] >= 64) {
                        pairs.push_back({t, cmd});
                        break;
                    }
                    ++depth[t];
                    elided[t] <<= 1;
                    if (cls == 1 && listedGroups[t] == 0 && elision) {
                        elided[t] |= 1;
                    } else {
                        ++listedGroups[t];
                        pairs.push_back({t, cmd});
                    }
                    break;
                case 3:
                case 4:
                    if (depth[t] == 0) {
                        pairs.push_back({t, cmd});
                        break;
                    }
                    --depth[t];
                    if (elided[t] & 1) {
                        elided[t] >>= 1;
                    } else {
                        elided[t] >>= 1;
                        --listedGroups[t];
                        pairs.push_back({t, cmd});
                    }
                    break;
                case 5:
                    if (listedGroups[t] == 0 && elision)
                        cut[t] = cmd;
                    pairs.push_back({t, cmd});
                    break;
                default:
                    pairs.push_back({t, cmd});
                    break;
                }
            }
        }
    }

    Rows rows;
    rows.start.assign(bandTiles + 1, 0);
    for (const Pair& p : pairs)
        if (p.cmd >= cut[p.tile])
            ++rows.start[p.tile + 1];
    for (std::size_t t = 0; t < bandTiles; ++t)
        rows.start[t + 1] += rows.start[t];
    rows.list.resize(rows.start[bandTiles]);
    std::vector<std::uint32_t> fill(rows.start.begin(), rows.start.end() - 1);
    for (const Pair& p : pairs)
        if (p.cmd >= cut[p.tile])
            rows.list[fill[p.tile]++] = p.cmd;

    for (std::size_t t = 0; t < bandTiles; ++t) {
        const std::span<const std::uint32_t> list(rows.list.data() + rows.start[t],
                                                  rows.start[t + 1] - rows.start[t]);
        if (overflows(list, cmds))
            rows.overflow.push_back(static_cast<std::uint32_t>(std::size_t(r0) * std::size_t(tilesX) + t));
    }
    return rows;
}

} // namespace

void bin(std::span<const GPUCmd> cmds, std::span<const TileBox> boxes, int tilesX, int tilesY,
         std::size_t processors, WorkerPool* pool, bool elision, std::vector<std::uint32_t>& tileStart,
         std::vector<std::uint32_t>& tileList, std::vector<std::uint32_t>& overflowTiles) {
    tileStart.clear();
    tileList.clear();
    overflowTiles.clear();
    if (tilesX <= 0 || tilesY <= 0) {
        tileStart.push_back(0);
        return;
    }
    std::vector<int> classes(cmds.size());
    for (std::size_t i = 0; i < cmds.size(); ++i)
        classes[i] = binningClass(cmds[i]);

    const std::size_t n = std::max<std::size_t>(
        1, std::min({2 * processors, boxes.size() / 256, static_cast<std::size_t>(tilesY)}));
    std::vector<Rows> workers(n);
    spread(pool, n, [&](std::size_t w) {
        const int r0 = static_cast<int>(w * std::size_t(tilesY) / n);
        const int r1 = static_cast<int>((w + 1) * std::size_t(tilesY) / n);
        workers[w] = binRows(cmds, boxes, classes, tilesX, r0, r1, elision);
    });

    tileStart.reserve(std::size_t(tilesX) * std::size_t(tilesY) + 1);
    for (Rows& rows : workers) {
        const auto base = static_cast<std::uint32_t>(tileList.size());
        for (std::size_t t = 0; t + 1 < rows.start.size(); ++t)
            tileStart.push_back(rows.start[t] + base);
        tileList.insert(tileList.end(), rows.list.begin(), rows.list.end());
        overflowTiles.insert(overflowTiles.end(), rows.overflow.begin(), rows.overflow.end());
    }
    tileStart.push_back(static_cast<std::uint32_t>(tileList.size()));
}

} // namespace pelto::GPU::detail
