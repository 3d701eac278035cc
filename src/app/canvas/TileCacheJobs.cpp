// How the tile cache hands tiles to jobs and takes their results back: the order of the queue, the
// three roads that draw off the main thread (a tile job, a GPU batch, a refresh) and the one accept
// path they all return by.

#include "app/canvas/TileCache.h"
#include "app/canvas/TileCache_p.h"

#include "editor/EditorClock.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pelto {

using namespace tilecache;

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

} // namespace pelto
