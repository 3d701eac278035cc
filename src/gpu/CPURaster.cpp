// The raster kernel on the CPU. Each thread of the kernel owns `span` pixels of one tile row and
// walks the tile's command list over them with its own working pixels, clip stack and group stack;
// this file runs those threads one after another for a tile, and the tiles of a row one after
// another, so that they share what their commands' edges make of the row (CPUEdgeRows_p.h).
// Arithmetic is in single precision, as on the GPU.

#include "gpu/CPUBlend_p.h"
#include "gpu/CPUCoverage_p.h"
#include "gpu/CPUEffects_p.h"
#include "gpu/CPUKernels_p.h"
#include "gpu/CPUPaints_p.h"
#include "gpu/CPUShadows_p.h"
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

constexpr int clipLevels = kernelClipLevels + 1; // level 0 is "no clip"
constexpr int groupLevels = kernelGroupLevels;   // groups nested deeper draw straight into the pixels below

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

    TileRaster(const RasterContext& c, int tx, int ty, Scratch& scratch, EdgeRows& rows)
        : c_(c), tileX_(tileSize * tx), tileY_(tileSize * ty), coverage_(c, tileX_, scratch.cells, rows),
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
            index_ = c_.tileList->record<std::uint32_t>(k);
            command(c_.cmds ? c_.cmds->record<GPUCmd>(index_) : GPUCmd{});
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
            coverage_.forEachRun(index_, cmd, [&](int p, int n, float cover) {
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

        if (cmd.kind != 2 && cmd.kind != 4 && !(cmd.flags & CmdFlag::fullTile) && mode == 0 &&
            std::isfinite(cmd.alpha)) {
            // A gradient or an image source over: as below, but only the pixels of the runs the
            // edges cover are painted; every other pixel would take nothing (coverage 0).
            spread();
            const bool image = cmd.paint == PaintCode::image && cmd.stopStart < maxImages;
            thread_local std::vector<GPUStop> read;
            const std::span<const GPUStop> stops =
                image ? std::span<const GPUStop>() : gradientStops(c_, cmd, read);
            const bool lanes = !image && hasGradientLanes(cmd, stops);
            coverage_.forEachRun(index_, cmd, [&](int p, int n, float cover) {
                if (cover == 0)
                    return;
                if (lanes) {
                    paintGradientRun(cmd, stops, p, n, cover, clip);
                    return;
                }
                for (int k = p; k < p + n; ++k)
                    if (clip[k] != 0)
                        paintPixel(cmd, image, stops, k, cover, clip[k]);
            });
            return;
        }

        float* coverage = cover_;
        if (cmd.flags & CmdFlag::fullTile) {
            std::fill_n(coverage, tilePixels, 1.0f);
        } else if (cmd.kind == 4) {
            shadowCoverage(cmd, tileX_, tileY_, coverage);
        } else {
            coverage_.compute(index_, cmd, coverage);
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
            if (mode == 0) {
                paintPixel(cmd, image, stops, p, coverage[p], clip[p]);
                continue;
            }
            const F4 color = image ? imageColor(c_, cmd, centre(p)) : gradientColor(cmd, stops, centre(p));
            const float a = color.a * cmd.alpha * coverage[p] * clip[p];
            px_[p] = composite({color.r * a, color.g * a, color.b * a, a}, px_[p], mode);
        }
    }

    // `paintPixel` of a gradient over pixels p … p + n − 1 of one row at coverage `cover`, its colours
    // worked out four pixels at a time.
    void paintGradientRun(const GPUCmd& cmd, std::span<const GPUStop> stops, int p, int n, float cover,
                          const float* clip) {
        const float y = static_cast<float>(tileY_ + p / tileSize) + 0.5f;
        const int x0 = tileX_ + p % tileSize;
        for (int k = 0; k < n; k += 4) {
            const int at = x0 + k;
            const Lanes x = Lanes{static_cast<float>(at), static_cast<float>(at + 1),
                                  static_cast<float>(at + 2), static_cast<float>(at + 3)} +
                            0.5f;
            const GradientLanes colours = gradientLanes(cmd, stops, x, y);
            for (int j = 0, last = std::min(4, n - k); j < last; ++j) {
                const int q = p + k + j;
                if (clip[q] == 0)
                    continue; // source over of nothing
                const float a = colours.a[j] * cmd.alpha * cover * clip[q];
                const Lanes colour{colours.r[j], colours.g[j], colours.b[j], 1};
                Lanes dst;
                std::memcpy(&dst, &px_[q], sizeof dst);
                const Lanes out = colour * a + dst * (1 - a);
                std::memcpy(static_cast<void*>(&px_[q]), &out, sizeof out);
            }
        }
    }

    // Source over of a gradient or an image at pixel p, four channels at a time as for solid
    // colours (a · 1 is a exactly).
    [[gnu::always_inline]] void paintPixel(const GPUCmd& cmd, bool image, std::span<const GPUStop> stops,
                                           int p, float cover, float clip) {
        const F4 color = image ? imageColor(c_, cmd, centre(p)) : gradientColor(cmd, stops, centre(p));
        const float a = color.a * cmd.alpha * cover * clip;
        const Lanes colour{color.r, color.g, color.b, 1};
        Lanes dst;
        std::memcpy(&dst, &px_[p], sizeof dst);
        const Lanes out = colour * a + dst * (1 - a);
        std::memcpy(static_cast<void*>(&px_[p]), &out, sizeof out);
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
        if (mode == EffectMode::dropShadow && blend == 0) {
            // The most common effect, composited source over four channels at a time: the same
            // products and sums per channel as below (1 · s is s exactly).
            const Lanes colour{cmd.c0.x, cmd.c0.y, cmd.c0.z, 1};
            const float* clip = clip_[depth_];
            for (int p = 0; p < tilePixels; ++p) {
                const int qx = tileX_ + p % tileSize - originX, qy = tileY_ + p / tileSize - originY;
                const float shade = cmd.c0.w * region.read(cmd.stopStart, qx - offsetX, qy - offsetY).a;
                const Lanes source = colour * shade * (cmd.alpha * clip[p]);
                Lanes dst;
                std::memcpy(&dst, &px_[p], sizeof dst);
                const Lanes out = source + dst * (1 - source[3]);
                std::memcpy(static_cast<void*>(&px_[p]), &out, sizeof out);
            }
            return;
        }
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
    std::uint32_t index_ = 0; // the command being drawn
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

void rasterRow(const RasterContext& c, int ty, int from, int to) {
    thread_local TileRaster::Scratch scratch;
    thread_local EdgeRows rows;
    rows.begin(c, ty, from, to);
    for (int tx = from; tx < to; ++tx) {
        TileRaster tile(c, tx, ty, scratch, rows);
        const std::uint32_t index =
            static_cast<std::uint32_t>(ty) * c.constants.info[2] + static_cast<std::uint32_t>(tx);
        tile.run(index);
        tile.write(index);
    }
}

} // namespace pelto::GPU::cpu
