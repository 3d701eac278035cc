#include "gpu/Prepared.h"

#include "base/ParallelFor.h"
#include "base/WorkerPool.h"
#include "core/model/RectAlgebra.h"
#include "gpu/Prepare_p.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pelto::GPU {

namespace {

using detail::TileBox;

// Effects whose region reaches this many pixels are not drawn here: their atlas would not be worth
// it. The part is then incomplete, so that the tile goes to the processor's renderer instead of
// showing the layer without its effect.
constexpr double maxEffectPixels = 16'777'216;
// Effect jobs per part: 4 × index + selector must fit the 32-bit selector fields.
constexpr std::size_t maxJobsPerPart = std::size_t{1} << 30;

int clampToInt(double v, int lo, int hi) {
    if (!(v >= lo))
        return lo;
    if (v > hi)
        return hi;
    return static_cast<int>(v);
}

Float4 float4(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

struct ClipEntry {
    TileBox box;
    bool empty = true;
    Rect rect;
};

struct Part {
    std::vector<GPUCmd> cmds;
    std::vector<GPUStop> stops;
    std::vector<TileBox> boxes;
    std::vector<EffectJob> jobs;
    bool complete = true;
};

// The item walk of one part of the visible frames, with its own clip-rectangle stack.
class Walk {
public:
    Walk(std::span<const Frame> frames, const GeometryCache& cache, const AffineTransform& view, int width,
         int height, bool interiorSplit, Part& out)
        : frames_(frames), cache_(cache), view_(view), target_{{0, 0}, {double(width), double(height)}},
          tilesX_((width + tileSize - 1) / tileSize), tilesY_((height + tileSize - 1) / tileSize),
          scale_(std::abs(view.a)), interiorSplit_(interiorSplit), out_(out) {}

    void frame(std::size_t f) {
        const Frame& frame = frames_[f];
        const std::vector<GeometryCache::Entry>* entries = cache_.items(frame, f);
        if (!entries) {
            out_.complete = false;
            return;
        }
        for (std::size_t j = 0; j < frame.items.size(); ++j)
            item(f, j, frame.items[j], (*entries)[j]);
    }

private:
    Rect currentClip() const { return stack_.empty() ? target_ : stack_.back().rect; }

    std::optional<TileBox> tileBox(const Rect& device) const {
        const Rect r = RectAlgebra::intersection(RectAlgebra::intersection(device, currentClip()), target_);
        if (RectAlgebra::isEmpty(r))
            return std::nullopt;
        return boxOf(r);
    }

    TileBox boxOf(const Rect& r) const {
        const int x0 = clampToInt(std::floor(r.minX()), 0, tilesX_ * tileSize) / tileSize;
        const int y0 = clampToInt(std::floor(r.minY()), 0, tilesY_ * tileSize) / tileSize;
        const int x1 =
            std::min(clampToInt(std::ceil(r.maxX()) - 1, 0, tilesX_ * tileSize) / tileSize, tilesX_ - 1);
        const int y1 =
            std::min(clampToInt(std::ceil(r.maxY()) - 1, 0, tilesY_ * tileSize) / tileSize, tilesY_ - 1);
        return {x0, y0, x1, y1};
    }

    void emit(const GPUCmd& cmd, const TileBox& box) {
        out_.cmds.push_back(cmd);
        out_.boxes.push_back(box);
    }

    // Writes a fill or clip once over its box, or, when its interior covers whole tiles, once over
    // those tiles without edges and over the border boxes around them with edges.
    void emitSplit(const GPUCmd& cmd, const TileBox& box, const Rect& interior) {
        if (!interiorSplit_ || interior.isNull()) {
            emit(cmd, box);
            return;
        }
        const Rect d = view_.apply(interior);
        if (d.isNull() || !(d.width() >= tileSize) || !(d.height() >= tileSize)) {
            emit(cmd, box);
            return;
        }
        const double t = tileSize;
        const int ix0 = clampToInt(std::max(std::ceil(d.minX() / t), double(box.x0)), box.x0, box.x1 + 1);
        const int iy0 = clampToInt(std::max(std::ceil(d.minY() / t), double(box.y0)), box.y0, box.y1 + 1);
        const int ix1 =
            clampToInt(std::min(std::floor(d.maxX() / t) - 1, double(box.x1)), box.x0 - 1, box.x1);
        const int iy1 =
            clampToInt(std::min(std::floor(d.maxY() / t) - 1, double(box.y1)), box.y0 - 1, box.y1);
        if (ix1 < ix0 || iy1 < iy0) {
            emit(cmd, box);
            return;
        }
        GPUCmd full = cmd;
        full.flags |= CmdFlag::fullTile;
        emit(full, {ix0, iy0, ix1, iy1});
        if (iy0 > box.y0)
            emit(cmd, {box.x0, box.y0, box.x1, iy0 - 1});
        if (iy1 < box.y1)
            emit(cmd, {box.x0, iy1 + 1, box.x1, box.y1});
        if (ix0 > box.x0)
            emit(cmd, {box.x0, iy0, ix0 - 1, iy1});
        if (ix1 < box.x1)
            emit(cmd, {ix1 + 1, iy0, box.x1, iy1});
    }

    std::uint32_t appendStops(std::span<const GradientStop> stops) {
        const auto start = static_cast<std::uint32_t>(out_.stops.size());
        for (const GradientStop& s : stops)
            out_.stops.push_back({float4(s.color), {s.position, 0, 0, 0}});
        return start;
    }

    void setPaint(GPUCmd& cmd, const Paint& paint, const AffineTransform& transform, float alpha) {
        cmd.alpha = alpha;
        AffineTransform paintTransform;
        if (const auto* solid = std::get_if<Paint::Solid>(&paint.value)) {
            cmd.paint = PaintCode::solid;
            cmd.c0 = float4(solid->color);
            return;
        }
        if (const auto* image = std::get_if<Paint::Image>(&paint.value)) {
            cmd.paint = PaintCode::image;
            // An index no table holds draws nothing.
            cmd.stopStart = image->index >= 0 && image->index <= std::int64_t{UINT32_MAX}
                                ? static_cast<std::uint32_t>(image->index)
                                : UINT32_MAX;
            if (image->tile)
                cmd.flags |= CmdFlag::tiled;
            cmd.alpha = alpha * image->opacity;
            paintTransform = image->transform;
        } else {
            const GeneralGradient gradient = *paint.general();
            cmd.paint = static_cast<std::uint32_t>(gradient.kind);
            cmd.stopStart = appendStops(gradient.stops);
            cmd.stopCount = static_cast<std::uint32_t>(gradient.stops.size());
            paintTransform = gradient.transform;
        }
        const AffineTransform toPaint =
            paintTransform.concatenating(transform).concatenating(view_).inverted();
        cmd.m0 = {float(toPaint.a), float(toPaint.b), float(toPaint.c), float(toPaint.d)};
        cmd.m1 = {float(toPaint.tx), float(toPaint.ty), 0, 0};
    }

    void pushScope(const Rect& pageBounds, const GPUCmd* record) {
        Rect rect = RectAlgebra::intersection(view_.apply(pageBounds), currentClip());
        if (rect.isNull())
            rect = Rect{};
        ClipEntry entry{{}, true, rect};
        if (const Rect r = RectAlgebra::intersection(rect, target_); !RectAlgebra::isEmpty(r)) {
            entry.box = boxOf(r);
            entry.empty = false;
        }
        stack_.push_back(entry);
        if (record && !entry.empty)
            emit(*record, entry.box);
    }

    void item(std::size_t f, std::size_t j, const Item& item, const GeometryCache::Entry& entry) {
        switch (item.kind()) {
        case ItemKind::fill:
        case ItemKind::stroke: {
            const std::optional<TileBox> box = tileBox(view_.apply(entry.bounds));
            if (!box)
                return;
            GPUCmd cmd;
            cmd.kind = static_cast<std::uint32_t>(CmdKind::fill);
            cmd.segStart = entry.segStart;
            cmd.segCount = entry.segCount;
            if (const auto* fill = item.as<Item::Fill>()) {
                if (fill->path.evenOdd)
                    cmd.flags |= CmdFlag::evenOdd;
                setPaint(cmd, fill->paint, fill->transform, entry.alpha);
                emitSplit(cmd, *box, entry.interior);
            } else {
                const auto* stroke = item.as<Item::Stroke>();
                setPaint(cmd, stroke->paint, stroke->transform, entry.alpha);
                emit(cmd, *box);
            }
            return;
        }
        case ItemKind::shadow: {
            const auto* shadow = item.as<Item::Shadow>();
            const std::optional<TileBox> box =
                tileBox(view_.apply(RectAlgebra::grown(shadow->rect, 3 * shadow->sigma)));
            if (!box)
                return;
            const Rect d = view_.apply(shadow->rect);
            GPUCmd cmd;
            cmd.kind = static_cast<std::uint32_t>(CmdKind::shadow);
            cmd.c0 = float4(shadow->color);
            cmd.m0 = {float(d.minX()), float(d.minY()), float(d.maxX()), float(d.maxY())};
            // The kernel divides by sigma; a sharp shadow gets one far below a pixel instead.
            cmd.m1 = {float(shadow->radius * scale_), std::max(float(shadow->sigma * scale_), 1e-3f), 0, 0};
            emit(cmd, *box);
            return;
        }
        case ItemKind::pushClip: {
            const auto* clip = item.as<Item::PushClip>();
            pushScope(entry.bounds, nullptr);
            const ClipEntry& top = stack_.back();
            if (top.empty)
                return;
            GPUCmd cmd;
            cmd.kind = static_cast<std::uint32_t>(CmdKind::pushClip);
            cmd.segStart = entry.segStart;
            cmd.segCount = entry.segCount;
            if (clip->invert)
                cmd.flags |= CmdFlag::invert;
            emitSplit(cmd, top.box, clip->invert ? Rect::null() : entry.interior);
            return;
        }
        case ItemKind::pushLayer: {
            const auto* layer = item.as<Item::PushLayer>();
            GPUCmd cmd;
            cmd.kind = static_cast<std::uint32_t>(CmdKind::pushLayer);
            cmd.flags = static_cast<std::uint32_t>(layer->blend) << CmdFlag::blendShift;
            cmd.alpha = layer->opacity;
            pushScope(layer->bounds, &cmd);
            return;
        }
        case ItemKind::pushMask: {
            const auto* mask = item.as<Item::PushMask>();
            GPUCmd cmd;
            cmd.kind = static_cast<std::uint32_t>(CmdKind::pushMask);
            cmd.flags = mask->kind == MaskKind::luminance ? CmdFlag::luminance : 0;
            pushScope(mask->bounds, &cmd);
            return;
        }
        case ItemKind::popClip:
        case ItemKind::popLayer: {
            if (stack_.empty())
                return;
            const ClipEntry top = stack_.back();
            stack_.pop_back();
            if (top.empty)
                return;
            GPUCmd cmd;
            cmd.kind = static_cast<std::uint32_t>(item.kind() == ItemKind::popClip ? CmdKind::popClip
                                                                                   : CmdKind::popLayer);
            emit(cmd, top.box);
            return;
        }
        case ItemKind::endMask: {
            if (stack_.empty() || stack_.back().empty)
                return;
            GPUCmd cmd;
            cmd.kind = static_cast<std::uint32_t>(CmdKind::endMask);
            emit(cmd, stack_.back().box);
            return;
        }
        case ItemKind::effect:
            effect(f, j, *item.as<Item::EffectScope>());
            return;
        }
    }

    void effect(std::size_t f, std::size_t j, const Item::EffectScope& scope) {
        const double reach = scope.effect.reach() * scale_;
        const Rect grownBounds = RectAlgebra::grown(view_.apply(scope.bounds), reach);
        const std::optional<TileBox> box = tileBox(grownBounds);
        if (!box)
            return;
        const Rect region =
            RectAlgebra::integral(RectAlgebra::intersection(grownBounds, RectAlgebra::grown(target_, reach)));
        if (RectAlgebra::isEmpty(region))
            return;
        if (!(region.width() * region.height() < maxEffectPixels)) {
            out_.complete = false;
            return;
        }
        if (out_.jobs.size() >= maxJobsPerPart) {
            out_.complete = false;
            return;
        }
        const auto jobIndex = static_cast<std::uint32_t>(out_.jobs.size());
        EffectJob job{region, scope.effect, scope.items, {}, scale_, frames_[f].id, frames_[f].version, j};
        if (scope.effect.readsBackdrop())
            job.backdrop = backdrop(f, j, view_.inverted().apply(region));

        GPUCmd cmd;
        cmd.kind = static_cast<std::uint32_t>(CmdKind::effect);
        cmd.m0 = {float(region.minX()), float(region.minY()), 0, 0};
        const auto selectors = [&](std::uint32_t start, std::uint32_t count) {
            cmd.stopStart = 4 * jobIndex + start;
            cmd.stopCount = 4 * jobIndex + count;
        };
        const auto mode = [&](std::uint32_t m) { cmd.flags = m << CmdFlag::effectShift; };
        if (const auto* drop = std::get_if<Effect::DropShadow>(&scope.effect.value)) {
            mode(EffectMode::dropShadow);
            cmd.c0 = float4(drop->color);
            cmd.m0.z = float(drop->offset.x * scale_);
            cmd.m0.w = float(drop->offset.y * scale_);
            selectors(Atlas::blurred, Atlas::content);
        } else if (const auto* inner = std::get_if<Effect::InnerShadow>(&scope.effect.value)) {
            mode(EffectMode::innerShadow);
            cmd.c0 = float4(inner->color);
            cmd.m0.z = float(inner->offset.x * scale_);
            cmd.m0.w = float(inner->offset.y * scale_);
            selectors(Atlas::blurred, Atlas::content);
        } else if (std::holds_alternative<Effect::LayerBlur>(scope.effect.value)) {
            mode(EffectMode::layerBlur);
            selectors(Atlas::blurred, Atlas::content);
        } else if (std::holds_alternative<Effect::BackgroundBlur>(scope.effect.value)) {
            mode(EffectMode::backgroundBlur);
            selectors(Atlas::backdrop, Atlas::content);
        } else {
            const Glass& glass = std::get<Glass>(scope.effect.value);
            mode(EffectMode::glass);
            cmd.paint = PaintCode::glass;
            selectors(Atlas::content, Atlas::blurred);
            cmd.c0 = {float(1.5 * scale_), 0, 0, 0};
            cmd.segStart = static_cast<std::uint32_t>(out_.stops.size());
            const Rect g = view_.apply(glass.rect);
            out_.stops.push_back({float4(glass.tint),
                                  {float(g.minX() - region.minX()), float(g.minY() - region.minY()),
                                   float(g.width()), float(g.height())}});
            out_.stops.push_back({{float(glass.radius * scale_), float(glass.depth * scale_),
                                   float(double(glass.refraction) * glass.depth * scale_), glass.dispersion},
                                  {std::cos(glass.lightAngle), std::sin(glass.lightAngle),
                                   glass.lightIntensity, glass.clear ? 1.0f : 0.0f}});
        }
        out_.jobs.push_back(std::move(job));
        emit(cmd, *box);
    }

    // What lies under the effect at item j of frame f: the overlapping items of every earlier frame,
    // then those of frame f before j, without effects and without scopes that miss the region.
    std::vector<Item> backdrop(std::size_t f, std::size_t j, const Rect& region) const {
        std::vector<Item> out;
        for (std::size_t k = 0; k <= f; ++k) {
            const Frame& frame = frames_[k];
            if (k < f && !RectAlgebra::intersects(frame.bounds, region))
                continue;
            const std::vector<GeometryCache::Entry>* entries = cache_.items(frame, k);
            const std::size_t end = k == f ? j : frame.items.size();
            int skip = 0;
            for (std::size_t i = 0; i < end; ++i) {
                const Item& item = frame.items[i];
                // Frames outside the target have no cache build; their own page bounds stand in.
                const Rect bounds = entries ? (*entries)[i].bounds : item.pageBounds();
                bool pass = false;
                switch (item.kind()) {
                case ItemKind::fill:
                case ItemKind::stroke:
                    pass = skip == 0 && RectAlgebra::intersects(bounds, region);
                    break;
                case ItemKind::shadow: {
                    const auto* s = item.as<Item::Shadow>();
                    pass = skip == 0 &&
                           RectAlgebra::intersects(RectAlgebra::grown(s->rect, 3 * s->sigma), region);
                    break;
                }
                case ItemKind::pushClip:
                case ItemKind::pushLayer:
                case ItemKind::pushMask: {
                    const Rect scopeBounds = item.kind() == ItemKind::pushClip ? bounds : item.pageBounds();
                    pass = skip == 0 && RectAlgebra::intersects(scopeBounds, region);
                    if (!pass)
                        ++skip;
                    break;
                }
                case ItemKind::popClip:
                case ItemKind::popLayer:
                    pass = skip == 0;
                    if (!pass)
                        --skip;
                    break;
                case ItemKind::endMask:
                    pass = skip == 0;
                    break;
                case ItemKind::effect:
                    break;
                }
                if (pass)
                    out.push_back(item);
            }
        }
        return out;
    }

    std::span<const Frame> frames_;
    const GeometryCache& cache_;
    AffineTransform view_;
    Rect target_;
    int tilesX_;
    int tilesY_;
    double scale_;
    bool interiorSplit_;
    Part& out_;
    std::vector<ClipEntry> stack_;
};

} // namespace

void detail::spread(WorkerPool* pool, std::size_t n, const std::function<void(std::size_t)>& body) {
    if (n == 0)
        return;
    if (n == 1)
        body(0);
    else if (pool)
        pool->parallelFor(n, body);
    else
        parallelFor(n, body);
}

Prepared prepare(std::span<const Frame> frames, const GeometryCache& cache, const AffineTransform& view,
                 int width, int height, const PrepareTuning& tuning) {
    Prepared prepared;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int tilesX = (width + tileSize - 1) / tileSize, tilesY = (height + tileSize - 1) / tileSize;
    const std::size_t processors = tuning.processors > 0 ? tuning.processors : usableProcessorCount();

    const Rect page = view.inverted().apply(Rect{{0, 0}, {double(width), double(height)}});
    std::vector<std::size_t> visible;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (RectAlgebra::intersects(frames[i].bounds, page))
            visible.push_back(i);

    const std::size_t n = std::max<std::size_t>(1, std::min(2 * processors, visible.size()));
    std::vector<Part> parts(n);
    detail::spread(tuning.pool, n, [&](std::size_t a) {
        Walk walk(frames, cache, view, width, height, tuning.interiorSplit, parts[a]);
        const std::size_t from = a * visible.size() / n, to = (a + 1) * visible.size() / n;
        for (std::size_t v = from; v < to; ++v)
            walk.frame(visible[v]);
    });

    std::vector<detail::TileBox> boxes;
    for (Part& part : parts) {
        const auto stopBase = static_cast<std::uint32_t>(prepared.stops.size());
        const auto jobBase = static_cast<std::uint32_t>(prepared.jobs.size());
        for (GPUCmd cmd : part.cmds) {
            if (cmd.kind == static_cast<std::uint32_t>(CmdKind::effect)) {
                cmd.stopStart += 4 * jobBase;
                cmd.stopCount += 4 * jobBase;
                if (cmd.paint == PaintCode::glass)
                    cmd.segStart += stopBase;
            } else if (cmd.paint >= PaintCode::linear && cmd.paint <= PaintCode::diamond) {
                cmd.stopStart += stopBase;
            }
            prepared.cmds.push_back(cmd);
        }
        prepared.stops.insert(prepared.stops.end(), part.stops.begin(), part.stops.end());
        boxes.insert(boxes.end(), part.boxes.begin(), part.boxes.end());
        for (EffectJob& job : part.jobs)
            prepared.jobs.push_back(std::move(job));
        prepared.complete = prepared.complete && part.complete;
    }
    if (prepared.jobs.size() >= maxJobsPerPart)
        prepared.complete = false;

    if (tuning.banding)
        detail::band(prepared.cmds, boxes, cache, view, tuning.bandMinEdges, processors, tuning.pool,
                     prepared.segIndex, prepared.bands);
    detail::bin(prepared.cmds, boxes, tilesX, tilesY, processors, tuning.pool, tuning.elision,
                prepared.tileStart, prepared.tileList, prepared.overflowTiles);
    return prepared;
}

} // namespace pelto::GPU
