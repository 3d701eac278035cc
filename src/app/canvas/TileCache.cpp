#include "app/canvas/TileCache.h"
#include "app/canvas/TileCacheMemoryWatch.h"

#include "editor/EditorClock.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace pelto {

std::atomic<bool> TileCache::useGPU{false};

namespace {

Rect grown(const Rect& r, double by) {
    return inset(r, -by, -by);
}

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

/// Half away from zero, as device-pixel snapping wants.
double roundHalfAway(double v) {
    return std::round(v);
}

template <typename Fn> void onMainThread(QPointer<TileCache> cache, Fn fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [cache, fn = std::move(fn)]() mutable {
            if (cache) {
                fn(*cache);
            }
        },
        Qt::QueuedConnection);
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

// ---- Scheduling ----

std::optional<TileCache::JobList> TileCache::nextBatch(int n, bool allowAhead) {
    const Rect visible = visibleRect();
    const Point centre = visible.center();
    const auto take = [](TileGeneration& gen, std::span<const TileKey> keys) {
        std::vector<Job> jobs;
        for (const TileKey key : keys) {
            const auto it = gen.tiles.find(key);
            if (it != gen.tiles.end() && it->second.queued) {
                it->second.queued = false;
                jobs.push_back({key, it->second.made, it->second.version});
            }
        }
        return jobs;
    };
    if (front_) {
        struct Candidate {
            TileKey key;
            bool visible;
            double distance;
        };
        std::vector<Candidate> candidates;
        std::unordered_set<TileKey, TileKeyHash> seen;
        for (const PendingEntry& e : pending_) {
            if (e.gen != front_->id || !seen.insert(e.key).second) {
                continue;
            }
            const auto it = front_->tiles.find(e.key);
            if (it == front_->tiles.end() || !it->second.queued) {
                continue;
            }
            const Rect tr = tileRect(e.key, front_->span);
            candidates.push_back({e.key, intersects(tr, visible), distance(tr.center(), centre)});
        }
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            if (a.visible != b.visible) {
                return a.visible;
            }
            return a.distance < b.distance;
        });
        pending_.clear();
        for (const Candidate& c : candidates) {
            pending_.push_back({front_->id, c.key});
        }
        const std::size_t m =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), candidates.size());
        if (m > 0 && candidates.front().visible) {
            std::size_t run = 0;
            while (run < m && candidates[run].visible) {
                ++run;
            }
            std::vector<TileKey> keys;
            for (std::size_t i = 0; i < run; ++i) {
                keys.push_back(candidates[i].key);
            }
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(run));
            return JobList{front_.get(), take(*front_, keys), false};
        }
    } else {
        pending_.clear();
    }
    if (base_) {
        std::vector<TileKey> kept;
        std::unordered_set<TileKey, TileKeyHash> seen;
        for (const TileKey key : basePending_) {
            const auto it = base_->tiles.find(key);
            if (seen.insert(key).second && it != base_->tiles.end() && it->second.queued) {
                kept.push_back(key);
            }
        }
        basePending_ = std::move(kept);
    } else {
        basePending_.clear();
    }
    if (!allowAhead || (pending_.empty() && basePending_.empty())) {
        return std::nullopt;
    }
    const double wait = lastEdit_ + quietAfterEdit - clock_.now();
    if (wait > 0) {
        schedulePump(wait);
        return std::nullopt;
    }
    if (!basePending_.empty()) {
        const TileKey key = basePending_.front();
        basePending_.erase(basePending_.begin());
        return JobList{base_.get(), take(*base_, std::span(&key, 1)), true};
    }
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), 4);
    const std::size_t taken = std::min(count, pending_.size());
    std::vector<TileKey> keys;
    for (std::size_t i = 0; i < taken; ++i) {
        keys.push_back(pending_[i].key);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    return JobList{front_.get(), take(*front_, keys), true};
}

void TileCache::schedulePump(double delay) {
    if (pumpScheduled_) {
        return;
    }
    pumpScheduled_ = true;
    clock_.schedule(delay, this, [this] {
        pumpScheduled_ = false;
        pump();
    });
}

void TileCache::pump() {
    if (!page_) {
        return;
    }
    if (useGPU.load()) {
        pumpGPU();
        return;
    }
    while (inFlight_ < maxWorkers_) {
        auto list = nextBatch(1, aheadInFlight_ < 2);
        if (!list) {
            break;
        }
        if (list->jobs.empty()) {
            continue;
        }
        const Rect rect = tileRect(list->jobs.front().key, list->gen->span);
        send(TileExecutor::Lane::tiles, Handout{list->gen->id, std::move(list->jobs), list->ahead},
             [scene = sceneCopy(), renderer = renderer_, rect, scale = list->gen->scale] {
                 std::vector<std::shared_ptr<TileSurface>> result(1);
                 if (useGPU.load()) {
                     auto r = renderer->renderGPU(*scene, std::span(&rect, 1), scale, {});
                     result.front() = r.empty() ? nullptr : std::move(r.front());
                 } else {
                     result.front() = renderer->renderTile(*scene, rect, scale);
                 }
                 return result;
             });
    }
}

void TileCache::pumpGPU() {
    if (inFlight_ != 0) {
        return;
    }
    std::optional<JobList> list;
    while ((list = nextBatch(gpuBatch, true)) && list->jobs.empty()) {
    }
    if (!list) {
        return;
    }
    std::vector<Rect> rects;
    for (const Job& job : list->jobs) {
        rects.push_back(tileRect(job.key, list->gen->span));
    }
    send(TileExecutor::Lane::gpu, Handout{list->gen->id, std::move(list->jobs), list->ahead},
         [scene = sceneCopy(), renderer = renderer_, rects = std::move(rects), scale = list->gen->scale] {
             return renderer->renderGPU(*scene, rects, scale, {});
         });
}

void TileCache::send(TileExecutor::Lane lane, Handout out, Draw draw, std::function<void()> done) {
    ++inFlight_;
    aheadInFlight_ += out.ahead ? 1 : 0;
    for (const Job& job : out.jobs) {
        held_.push_back({out.gen, job.key});
    }
    executor_.post(lane, jobs_.guard([out = std::move(out), draw = std::move(draw), done = std::move(done),
                                      weak = QPointer<TileCache>(this)]() mutable {
        std::vector<std::shared_ptr<TileSurface>> results = draw();
        results.resize(out.jobs.size());
        onMainThread(weak, [out = std::move(out), results = std::move(results),
                            done = std::move(done)](TileCache& cache) mutable {
            cache.takeBack(out, std::move(results));
            if (done) {
                done();
            }
            cache.pump();
        });
    }));
}

void TileCache::takeBack(const Handout& out, std::vector<std::shared_ptr<TileSurface>> results) {
    --inFlight_;
    aheadInFlight_ -= out.ahead ? 1 : 0;
    tilesRendered_ += static_cast<int>(out.jobs.size());
    TileGeneration* gen = generation(out.gen);
    bool applied = false;
    for (std::size_t i = 0; i < out.jobs.size(); ++i) {
        const Job& job = out.jobs[i];
        release(out.gen, job.key);
        const auto it = gen ? gen->tiles.find(job.key) : decltype(gen->tiles.end()){};
        if (gen && it != gen->tiles.end() && it->second.made == job.made &&
            it->second.version == job.version) {
            apply(std::move(results[i]), it->second);
            applied = true;
        } else {
            SurfacePool::shared().recycle(std::move(results[i]), true);
        }
    }
    if (applied) {
        dropBackdropIfCovered();
        changed();
    }
}

std::optional<RegionPixels> TileCache::renderRegionInOrder(const Document& doc, NodeID page, const Rect& rect,
                                                           double scale, RGBA background,
                                                           const RenderOptions& options) {
    if (!useGPU) {
        return std::nullopt;
    }
    // Sizes are checked as doubles: a non-finite or huge size never becomes an integer.
    const double w = std::ceil(scale * rect.width());
    const double h = std::ceil(scale * rect.height());
    if (!(w >= 1 && w <= maxRegionPixels && h >= 1 && h <= maxRegionPixels) || rect.isNull()) {
        return std::nullopt;
    }
    const TileScene scene{doc, page, options, background};
    std::optional<RegionPixels> out;
    executor_.runAndWait(TileExecutor::Lane::gpu, [&] {
        out = renderer_->renderRegion(scene, rect, static_cast<int>(w), static_cast<int>(h), scale);
    });
    return out;
}

void TileCache::refresh(const std::vector<Rect>& rects, std::function<void()> done) {
    if (!front_ || !page_) {
        done();
        return;
    }
    // Every tile under the rectangles but those waiting in the queue, which are drawn from the
    // latest scene anyway: drawn ones, and those a job is drawing for the first time.
    std::vector<TileKey> keys;
    std::unordered_set<TileKey, TileKeyHash> seen;
    for (const Rect& r : rects) {
        if (r.isNull() || !(r.width() > 0 && r.height() > 0)) {
            continue;
        }
        const auto range = keysCovering(grown(r, 1 / front_->scale), front_->span);
        if (!range || range->count() > layoutKeys) {
            continue;
        }
        for (std::int32_t y = range->y0; y <= range->y1; ++y) {
            for (std::int32_t x = range->x0; x <= range->x1; ++x) {
                const auto it = front_->tiles.find({x, y});
                if (it != front_->tiles.end() && !it->second.queued && seen.insert({x, y}).second) {
                    keys.push_back({x, y});
                }
            }
        }
    }
    if (keys.empty()) {
        done();
        return;
    }
    Handout out{front_->id, {}, false};
    std::vector<Rect> tileRects;
    for (const TileKey key : keys) {
        Tile& tile = front_->tiles.at(key);
        // What the tile shows is older than the scene the refresh draws: a job still drawing it from
        // before is refused, and an edit meanwhile draws the whole tile rather than over that.
        ++tile.version;
        tile.current = false;
        out.jobs.push_back({key, tile.made, tile.version});
        tileRects.push_back(tileRect(key, front_->span));
    }
    send(
        TileExecutor::Lane::tiles, std::move(out),
        [executor = &executor_, scene = sceneCopy(), renderer = renderer_, tileRects = std::move(tileRects),
         scale = front_->scale] {
            std::vector<std::shared_ptr<TileSurface>> results(tileRects.size());
            executor->parallelFor(tileRects.size(), [&](std::size_t i) {
                if (useGPU.load()) {
                    auto r = renderer->renderGPU(*scene, std::span(&tileRects[i], 1), scale, {});
                    results[i] = r.empty() ? nullptr : std::move(r.front());
                } else {
                    results[i] = renderer->renderTile(*scene, tileRects[i], scale);
                }
            });
            return results;
        },
        std::move(done));
}

void TileCache::release(int gen, TileKey key) {
    const auto it =
        std::find_if(held_.begin(), held_.end(), [&](const Held& e) { return e.gen == gen && e.key == key; });
    if (it != held_.end()) {
        held_.erase(it);
    }
}

std::vector<TileKey> TileCache::heldTiles() const {
    std::vector<TileKey> out;
    for (const Held& e : held_) {
        if (front_ && e.gen == front_->id) {
            out.push_back(e.key);
        }
    }
    return out;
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
