#include "app/canvas/TileCache.h"
#include "app/canvas/TileCacheMemoryWatch.h"
#include "app/canvas/TileCache_p.h"

#include "editor/EditorClock.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace pelto {

using namespace tilecache;

std::atomic<bool> TileCache::useGPU{false};

namespace {

/// Half away from zero, as device-pixel snapping wants.
double roundHalfAway(double v) {
    return std::round(v);
}

} // namespace

TileCache::TileCache(std::shared_ptr<TileRenderer> renderer, TileExecutor& executor, EditorClock& clock,
                     int workers, QObject* parent)
    : QObject(parent), renderer_(std::move(renderer)), executor_(executor), clock_(clock),
      maxWorkers_(std::max(workers, 1)) {
    watchMemoryPressure(openSystemPressureFile());
}

TileCache::~TileCache() = default;

void TileCache::watchMemoryPressure(std::unique_ptr<PressureFile> file) {
    memoryWatch_.reset();
    // The watch's thread only queues the trim; the cache runs it on its own thread, if it still exists.
    memoryWatch_ = MemoryPressureWatch::start(std::move(file), [weak = QPointer<TileCache>(this)] {
        onMainThread(weak, [](TileCache& cache) { cache.trim(); });
    });
}

void TileCache::setScene(Document document, std::optional<NodeID> page) {
    document_ = std::move(document);
    page_ = page;
}

Rect TileCache::visibleRect() const {
    return viewport.toPage(Rect{{0, 0}, viewSize});
}

Rect TileCache::frameOf(TileKey key, const TileGeneration& gen) const {
    const Rect r = viewport.toView(tileRect(key, gen.span));
    const double display = viewport.zoom * backingScale;
    if (backingScale > 0 && std::fabs(gen.scale / display - 1) < 0.001) {
        const double side = TileGeneration::tilePixels / backingScale;
        return {{roundHalfAway(r.minX() * backingScale) / backingScale,
                 roundHalfAway(r.minY() * backingScale) / backingScale},
                {side, side}};
    }
    return r;
}

std::shared_ptr<const TileScene> TileCache::sceneCopy() const {
    return std::make_shared<const TileScene>(
        TileScene{document_, page_.value_or(NodeID{}), options_, background_});
}

TileGeneration* TileCache::generation(int id) {
    if (front_ && front_->id == id) {
        return front_.get();
    }
    if (base_ && base_->id == id) {
        return base_.get();
    }
    return nullptr;
}

void TileCache::changed() {
    if (onChanged) {
        onChanged();
    }
}

// ---- Generations and layout ----

void TileCache::regenerate() {
    const double s = viewport.zoom * backingScale;
    if (!(viewSize.width > 0) || !(s > 0) || !std::isfinite(s)) {
        return;
    }
    auto gen = std::make_unique<TileGeneration>(nextGenID_++, s);
    if (front_) {
        const bool shown = std::any_of(front_->tiles.begin(), front_->tiles.end(),
                                       [](const auto& e) { return e.second.rendered; });
        if (shown || !back_) {
            back_ = std::move(front_);
        }
    }
    front_ = std::move(gen);
    pending_.clear();
    if (back_) {
        for (auto& [key, tile] : back_->tiles) {
            tile.queued = false;
        }
    }
    changed();
}

void TileCache::layout() {
    if (!page_ || !(viewSize.width > 0)) {
        return;
    }
    if (front_) {
        const double r = viewport.zoom * backingScale / front_->scale;
        if (!(r >= 0.7 && r <= 1.6)) {
            regenerate();
        }
    } else {
        regenerate();
    }
    if (!front_) {
        return;
    }
    const Rect visible = visibleRect();
    const double half = front_->span / 2;
    const bool lean = clock_.now() < leanUntil_;
    Rect wanted = grown(visible, half);
    if (!lean) {
        for (const double factor : {1.0, 0.75, 0.5, 0.25}) {
            const double dx = std::max(half, factor * visible.width());
            const double dy = std::max(half, factor * visible.height());
            const Rect ring = inset(visible, -dx, -dy);
            const auto range = keysCovering(ring, front_->span);
            if (range && range->count() <= ringKeys) {
                wanted = ring;
                break;
            }
        }
    }
    if (const auto range = keysCovering(wanted, front_->span); range && range->count() <= layoutKeys) {
        for (std::int32_t y = range->y0; y <= range->y1; ++y) {
            for (std::int32_t x = range->x0; x <= range->x1; ++x) {
                const TileKey key{x, y};
                if (auto [tile, made] = makeTile(*front_, key); made) {
                    tile.queued = true;
                    pending_.push_back({front_->id, key});
                }
            }
        }
    }
    dropTilesOutside(*front_, grown(wanted, front_->span));
    ensureBase();
    if (back_) {
        dropBackdropIfCovered();
    }
    changed();
    pump();
}

std::pair<Tile&, bool> TileCache::makeTile(TileGeneration& gen, TileKey key) {
    auto [it, made] = gen.tiles.try_emplace(key);
    if (made) {
        // A job may still be drawing the tile this key had before it was dropped, from an older
        // scene: the new tile is another to it, so that job's result is never taken for this one.
        it->second.key = key;
        it->second.made = nextTile_++;
    }
    return {it->second, made};
}

void TileCache::dropTile(TileGeneration& gen, TileKey key) {
    // The dropped surface was shown: it is released, never pooled, since a paint may still hold it.
    gen.tiles.erase(key);
}

// ---- Base generation ----

void TileCache::ensureBase() {
    if (!basePage_ || *basePage_ != *page_) {
        dropBase();
        basePage_ = page_;
        baseUnchecked_ = true;
    } else if (!baseUnchecked_) {
        return;
    }
    if (clock_.now() < leanUntil_) {
        return;
    }
    baseUnchecked_ = false;
    Rect u = Rect::null();
    for (const Rect& r : contentBounds(document_, *page_)) {
        u = unite(u, r);
    }
    if (u.isNull() || u.isInfinite() || !std::isfinite(u.width()) || !std::isfinite(u.height()) ||
        !(u.width() > 0 || u.height() > 0)) {
        dropBase();
        return;
    }
    if (contains(baseCover_, u)) {
        return;
    }
    if (base_) {
        if (const auto range = keysCovering(u, base_->span); range && range->count() <= baseGrowthKeys) {
            addBaseTiles(*base_, *range);
            return;
        }
    }
    dropBase();
    const double fitH = u.height() > 1 ? viewSize.height / u.height() : viewSize.height;
    const double fit = std::min(viewSize.width / std::max(u.width(), 1.0), fitH) * backingScale;
    const double cap = std::min(backingScale, 4096 / std::max(std::max(u.width(), u.height()), 1.0));
    const double scale = std::min(fit / 2, cap);
    if (!(scale > 0) || !std::isfinite(scale)) {
        return;
    }
    base_ = std::make_unique<TileGeneration>(nextGenID_++, scale);
    if (const auto range = keysCovering(u, base_->span)) {
        addBaseTiles(*base_, *range);
    }
}

void TileCache::addBaseTiles(TileGeneration& gen, const KeyRange& range) {
    for (std::int32_t y = range.y0; y <= range.y1; ++y) {
        for (std::int32_t x = range.x0; x <= range.x1; ++x) {
            const TileKey key{x, y};
            Tile& tile = makeTile(gen, key).first;
            if (!tile.queued) {
                tile.queued = true;
                basePending_.push_back(key);
            }
        }
    }
    baseCover_ = {{range.x0 * gen.span, range.y0 * gen.span},
                  {(static_cast<double>(range.x1) - range.x0 + 1) * gen.span,
                   (static_cast<double>(range.y1) - range.y0 + 1) * gen.span}};
}

void TileCache::dropBase() {
    base_.reset();
    basePending_.clear();
    baseCover_ = Rect::null();
}

void TileCache::invalidateBase(const std::vector<Rect>& rects) {
    if (!base_) {
        return;
    }
    for (const Rect& r : rects) {
        if (r.isNull()) {
            continue;
        }
        if (!contains(baseCover_, r)) {
            baseUnchecked_ = true;
        }
        const Rect h = intersection(grown(r, 1 / base_->scale), baseCover_);
        const auto range = h.isNull() ? std::nullopt : keysCovering(h, base_->span);
        if (!range) {
            continue;
        }
        for (std::int32_t y = range->y0; y <= range->y1; ++y) {
            for (std::int32_t x = range->x0; x <= range->x1; ++x) {
                const auto it = base_->tiles.find({x, y});
                if (it == base_->tiles.end()) {
                    continue;
                }
                Tile& tile = it->second;
                ++tile.version;
                tile.current = false;
                if (!tile.queued) {
                    tile.queued = true;
                    basePending_.push_back(tile.key);
                }
            }
        }
    }
}

// ---- Invalidation ----

void TileCache::invalidate(const std::vector<Rect>& rects) {
    lastEdit_ = clock_.now();
    invalidateBase(rects);
    if (!front_ || !page_) {
        return;
    }
    TileGeneration& gen = *front_;
    std::unordered_map<TileKey, Rect, TileKeyHash> dirty;
    std::vector<TileKey> order;
    const auto mark = [&](TileKey key, const Rect& part) {
        auto [it, made] = dirty.try_emplace(key, Rect::null());
        if (made) {
            order.push_back(key);
        }
        it->second = unite(it->second, part);
    };
    for (const Rect& r : rects) {
        if (r.isNull() || !(r.width() > 0 || r.height() > 0)) {
            continue;
        }
        const Rect g = grown(r, 1 / gen.scale);
        const auto range = keysCovering(g, gen.span);
        if (!range) {
            continue;
        }
        if (range->count() > scanKeys) {
            for (const auto& [key, tile] : gen.tiles) {
                const Rect tr = tileRect(key, gen.span);
                if (intersects(tr, r)) {
                    mark(key, tr);
                }
            }
            continue;
        }
        for (std::int32_t y = range->y0; y <= range->y1; ++y) {
            for (std::int32_t x = range->x0; x <= range->x1; ++x) {
                if (gen.tiles.contains({x, y})) {
                    mark({x, y}, intersection(g, tileRect({x, y}, gen.span)));
                }
            }
        }
    }
    if (order.empty()) {
        pump();
        return;
    }
    back_.reset();
    const Rect visible = visibleRect();
    std::vector<TileKey> now;
    std::vector<TileKey> later;
    for (const TileKey key : order) {
        (intersects(tileRect(key, gen.span), visible) ? now : later).push_back(key);
    }
    if (now.size() > static_cast<std::size_t>(syncTiles)) {
        later.insert(later.end(), now.begin(), now.end());
        now.clear();
    }
    if (!now.empty()) {
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::optional<PreviousTile>> previous;
        previous.reserve(now.size());
        for (const TileKey key : now) {
            const Tile& tile = gen.tiles.at(key);
            if (tile.current && tile.surface) {
                previous.push_back(PreviousTile{dirty.at(key), tile.surface});
            } else {
                previous.emplace_back();
            }
        }
        std::vector<std::shared_ptr<TileSurface>> results = drawNow(gen, now, previous);
        for (std::size_t i = 0; i < now.size(); ++i) {
            Tile& tile = gen.tiles.at(now[i]);
            ++tile.version;
            tile.queued = false;
            apply(std::move(results[i]), tile);
        }
        lastSyncTiles_ = static_cast<int>(now.size());
        lastSyncMillis_ =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        tilesRendered_ += static_cast<int>(now.size());
        changed();
    }
    for (const TileKey key : later) {
        Tile& tile = gen.tiles.at(key);
        ++tile.version;
        tile.current = false;
        if (!tile.queued) {
            tile.queued = true;
            pending_.push_back({gen.id, key});
        }
    }
    pump();
}

std::vector<std::shared_ptr<TileSurface>>
TileCache::drawNow(const TileGeneration& gen, const std::vector<TileKey>& keys,
                   const std::vector<std::optional<PreviousTile>>& previous) {
    const auto scene = sceneCopy();
    std::vector<Rect> rects;
    rects.reserve(keys.size());
    for (const TileKey key : keys) {
        rects.push_back(tileRect(key, gen.span));
    }
    if (useGPU.load()) {
        auto results = renderer_->renderGPU(*scene, rects, gen.scale, previous);
        results.resize(rects.size());
        return results;
    }
    // Small parts of tiles cost less than starting helper threads, which a busy machine may not run
    // at once: they are drawn here, and only whole tiles or large parts are shared out.
    constexpr double tileArea = static_cast<double>(TileSurface::side) * TileSurface::side;
    double area = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const PreviousTile* before = previousAt(previous, i);
        const Rect part = before ? intersection(before->changed, rects[i]) : rects[i];
        const double pixels = part.isNull() ? 0 : part.width() * part.height() * gen.scale * gen.scale;
        area += std::isfinite(pixels) ? std::min(pixels, tileArea) : tileArea;
    }
    if (area > tileArea / 4) {
        return renderer_->redrawTiles(*scene, rects, gen.scale, previous, executor_);
    }
    std::vector<std::shared_ptr<TileSurface>> results(rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        results[i] = renderer_->drawTile(*scene, rects[i], gen.scale, previousAt(previous, i));
    }
    return results;
}

void TileCache::invalidateAll() {
    baseUnchecked_ = true;
    if (base_) {
        basePending_.clear();
        for (auto& [key, tile] : base_->tiles) {
            ++tile.version;
            tile.current = false;
            tile.queued = true;
            basePending_.push_back(key);
        }
    }
    if (!front_) {
        return;
    }
    back_.reset();
    pending_.clear();
    for (auto& [key, tile] : front_->tiles) {
        ++tile.version;
        tile.current = false;
        tile.queued = true;
        pending_.push_back({front_->id, key});
    }
    pump();
}

void TileCache::dropTilesOutside(TileGeneration& gen, const Rect& keep) {
    std::vector<TileKey> gone;
    for (const auto& [key, tile] : gen.tiles) {
        if (!intersects(tileRect(key, gen.span), keep)) {
            gone.push_back(key);
        }
    }
    for (const TileKey key : gone) {
        dropTile(gen, key);
    }
}

void TileCache::trim() {
    leanUntil_ = clock_.now() + leanSeconds;
    dropBase();
    baseUnchecked_ = true;
    if (front_) {
        dropTilesOutside(*front_, grown(visibleRect(), front_->span / 2));
        back_.reset();
    }
    changed();
}

// ---- Results ----

void TileCache::apply(std::shared_ptr<TileSurface> surface, Tile& tile) {
    tile.rendered = true;
    tile.current = true;
    tile.empty = !surface;
    tile.opaque = surface && surface->isOpaque();
    tile.surface = std::move(surface);
}

void TileCache::dropBackdropIfCovered() {
    if (!front_ || !back_) {
        return;
    }
    const Rect visible = visibleRect();
    for (const auto& [key, tile] : front_->tiles) {
        if (!tile.rendered && intersects(tileRect(key, front_->span), visible)) {
            return;
        }
    }
    back_.reset();
    changed();
}

// ---- Checks ----

bool TileCache::isIdle() const {
    if (inFlight_ != aheadInFlight_) {
        return false;
    }
    if (front_) {
        const Rect visible = visibleRect();
        // A prefetch handed out before the view moved may be drawing a tile that is visible now.
        for (const Held& h : held_) {
            if (h.gen == front_->id && intersects(tileRect(h.key, front_->span), visible)) {
                return false;
            }
        }
        for (const PendingEntry& e : pending_) {
            if (e.gen != front_->id) {
                continue;
            }
            const auto it = front_->tiles.find(e.key);
            if (it != front_->tiles.end() && it->second.queued &&
                intersects(tileRect(e.key, front_->span), visible)) {
                return false;
            }
        }
    }
    return true;
}

std::string TileCache::debugSummary() const {
    int withSurface = 0;
    int total = 0;
    if (front_) {
        total = static_cast<int>(front_->tiles.size());
        for (const auto& [key, tile] : front_->tiles) {
            withSurface += tile.surface ? 1 : 0;
        }
    }
    const double millis = std::isfinite(lastSyncMillis_) ? lastSyncMillis_ : 0;
    char ms[64];
    std::snprintf(ms, sizeof ms, "%.1f", millis);
    const std::string sep = " \u00b7 ";
    return std::string(useGPU.load() ? "GPU" : "Core Graphics") + sep + std::to_string(withSurface) + "/" +
           std::to_string(total) + " tiles" + sep + std::to_string(pending_.size()) + " queued" + sep +
           "last edit " + std::to_string(lastSyncTiles_) + " tiles in " + ms + " ms";
}

TileCache::Coverage TileCache::coverage() const {
    if (!page_) {
        return {1, 1};
    }
    const Rect visible = visibleRect();
    // Whether some child of the page draws at `p`: a long list asks its index for the children at
    // the point instead of testing every child at every sample.
    const Node* page = document_.find(*page_);
    std::optional<std::vector<Rect>> every;
    const auto drawsAt = [&](Point p) {
        if (!page) {
            return false;
        }
        const auto holds = [p](const Rect& bounds) { return contains(bounds, p); };
        if (const std::optional<bool> indexed = anyIndexedChild(document_, *page, {p, {0, 0}}, holds)) {
            return *indexed;
        }
        if (!every) {
            every = contentBounds(document_, *page_);
        }
        return std::any_of(every->begin(), every->end(), holds);
    };
    const auto shownIn = [](const TileGeneration* gen, Point p) {
        if (!gen) {
            return false;
        }
        // A point whose key does not fit in 32 bits has no tile: it counts as not shown.
        const auto key = keyAt(p, gen->span);
        if (!key) {
            return false;
        }
        const auto it = gen->tiles.find(*key);
        return it != gen->tiles.end() && it->second.rendered;
    };
    int sharp = 0;
    int shown = 0;
    constexpr int samples = 48;
    for (int r = 0; r < samples; ++r) {
        for (int c = 0; c < samples; ++c) {
            const Point p{visible.minX() + (c + 0.5) / samples * visible.width(),
                          visible.minY() + (r + 0.5) / samples * visible.height()};
            // A point past 32-bit tile keys can hold no tile of any generation: not shown.
            if (front_ && !keyAt(p, front_->span)) {
                continue;
            }
            if (shownIn(front_.get(), p)) {
                ++sharp;
                ++shown;
            } else if (shownIn(back_.get(), p) || shownIn(base_.get(), p)) {
                ++shown;
            } else if (!drawsAt(p)) {
                ++shown;
            }
        }
    }
    constexpr double all = samples * samples;
    return {sharp / all, shown / all};
}

std::vector<TileCache::Mismatch> TileCache::verify() {
    std::vector<Mismatch> out;
    if (!front_ || !page_) {
        return out;
    }
    const auto byte = [](double v) {
        return static_cast<std::uint8_t>(v <= 0 || !std::isfinite(v) ? 0
                                                                     : std::lround(std::min(v, 1.0) * 255));
    };
    const std::uint8_t bg[4] = {byte(background_.b), byte(background_.g), byte(background_.r), 255};
    const Rect visible = visibleRect();
    std::unordered_set<TileKey, TileKeyHash> waiting;
    for (const PendingEntry& e : pending_) {
        if (e.gen == front_->id) {
            waiting.insert(e.key);
        }
    }
    for (const auto& [key, tile] : front_->tiles) {
        if (intersects(tileRect(key, front_->span), visible) &&
            ((tile.queued && !waiting.contains(key)) || (!tile.queued && !tile.rendered))) {
            out.push_back({key, -1});
        }
    }
    const auto scene = sceneCopy();
    constexpr std::size_t pixels = static_cast<std::size_t>(TileSurface::side) * TileSurface::side;
    for (const auto& [key, tile] : front_->tiles) {
        if (!tile.rendered || tile.queued ||
            !(tile.current || intersects(tileRect(key, front_->span), visible))) {
            continue;
        }
        const Rect rect = tileRect(key, front_->span);
        std::shared_ptr<TileSurface> fresh;
        if (useGPU.load()) {
            auto r = renderer_->renderGPU(*scene, std::span(&rect, 1), front_->scale, {});
            fresh = r.empty() ? nullptr : std::move(r.front());
        } else {
            fresh = renderer_->renderTile(*scene, rect, front_->scale);
        }
        const std::uint8_t* a = tile.surface ? tile.surface->bytes() : nullptr;
        const std::uint8_t* b = fresh ? fresh->bytes() : nullptr;
        int differing = 0;
        for (std::size_t i = 0; i < pixels; ++i) {
            for (std::size_t c = 0; c < 4; ++c) {
                const int va = a ? a[i * 4 + c] : bg[c];
                const int vb = b ? b[i * 4 + c] : bg[c];
                if (std::abs(va - vb) > 6) {
                    ++differing;
                    break;
                }
            }
        }
        if (differing > 16) {
            out.push_back({key, differing});
        }
        SurfacePool::shared().recycle(std::move(fresh), true);
    }
    return out;
}

} // namespace pelto
