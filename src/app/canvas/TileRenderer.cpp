#include "app/canvas/TileRenderer.h"

#include "core/model/RectAlgebra.h"
#include "gpu/GPUCanvas.h"
#include "render/geometry/LayerBounds.h"
#include "render/scene/ChildIndex.h"
#include "render/scene/SceneRenderer.h"

#include "app/canvas/TileGeometry.h"
#include "base/ParallelFor.h"

#include <cairo.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace pelto {

std::vector<Rect> contentBounds(const Document& document, NodeID page) {
    std::vector<Rect> out;
    if (!document.find(page)) {
        return out;
    }
    for (const NodeID child : document.children(page)) {
        out.push_back(Geometry::renderBounds(child, document));
    }
    return out;
}

std::optional<bool> anyIndexedChild(const Document& document, const Node& page, const Rect& area,
                                    const std::function<bool(const Rect&)>& test) {
    thread_local std::vector<std::uint32_t> near;
    const double margin = 1e-9 * (1 + std::max({std::abs(area.minX()), std::abs(area.maxX()),
                                                std::abs(area.minY()), std::abs(area.maxY())}));
    if (!ChildIndex::shared().query(document, page, inset(area, -margin, -margin), near)) {
        return std::nullopt;
    }
    const std::vector<NodeID>& children = *page.children;
    return std::any_of(near.begin(), near.end(),
                       [&](std::uint32_t i) { return test(Geometry::renderBounds(children[i], document)); });
}

namespace {

/// True when the render bounds of some child of the page meet `rect` grown by one device pixel.
bool hasContent(const Document& document, const Node& page, const Rect& rect, double scale) {
    const Rect g = inset(rect, -1 / scale, -1 / scale);
    const auto meets = [&](const Rect& bounds) { return intersects(bounds, g); };
    if (const std::optional<bool> indexed = anyIndexedChild(document, page, g, meets)) {
        return *indexed;
    }
    const std::vector<NodeID>& children = *page.children;
    return std::any_of(children.begin(), children.end(),
                       [&](NodeID child) { return meets(Geometry::renderBounds(child, document)); });
}

} // namespace

void drawTileWithCairo(TileSurface& surface, const TileScene& scene, const Rect& rect, double scale) {
    drawTilePartWithCairo(surface, scene, rect, scale, 0, 0, TileSurface::side, TileSurface::side);
}

void drawTilePartWithCairo(TileSurface& surface, const TileScene& scene, const Rect& rect, double scale,
                           int x0, int y0, int x1, int y1) {
    // The background goes in first, by hand: a surface from the pool holds an earlier job's pixels,
    // maybe of another document, and must never show them even if Cairo cannot draw here.
    surface.fill(scene.background.r, scene.background.g, scene.background.b, 1, x0, y0, x1, y1);
    if (!(x0 < x1 && y0 < y1)) {
        return;
    }
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        surface.bytes(), CAIRO_FORMAT_ARGB32, TileSurface::side, TileSurface::side, TileSurface::bytesPerRow);
    if (cairo_surface_status(target) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(target);
        if (cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
            // Whole pixels are clipped in device space, so each pixel inside gets the coverage a
            // drawing of the whole tile gives it.
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            cairo_clip(cr);
            cairo_scale(cr, scale, scale);
            cairo_translate(cr, -rect.minX(), -rect.minY());
            cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
            cairo_clip(cr);
            // Only what meets the part is drawn: the walk culls with this rectangle.
            const Rect part =
                x0 == 0 && y0 == 0 && x1 == TileSurface::side && y1 == TileSurface::side
                    ? rect
                    : RectAlgebra::fromEdges(rect.minX() + x0 / scale, rect.minY() + y0 / scale,
                                             rect.minX() + x1 / scale, rect.minY() + y1 / scale);
            SceneRenderer::shared().renderPage(scene.document, scene.page, cr, part, scale, scene.options);
        }
        cairo_destroy(cr);
        cairo_surface_flush(target);
    }
    cairo_surface_destroy(target);
}

std::optional<RegionPixels> TileRenderer::renderRegion(const TileScene&, const Rect&, int, int, double) {
    return std::nullopt;
}

std::vector<std::shared_ptr<TileSurface>>
TileRenderer::redrawTiles(const TileScene& scene, std::span<const Rect> rects, double scale,
                          std::span<const std::optional<PreviousTile>> previous, TileExecutor& executor) {
    std::vector<std::shared_ptr<TileSurface>> results(rects.size());
    executor.parallelFor(rects.size(), [&](std::size_t i) {
        results[i] = drawTile(scene, rects[i], scale, previousAt(previous, i));
    });
    return results;
}

void TileExecutor::runAndWait(Lane lane, std::function<void()> job) {
    // The promise is owned by the posted job alone: a job the executor drops unrun breaks it, which
    // ends the wait as surely as running it does.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    post(lane, [&job, done] {
        job();
        done->set_value();
    });
    finished.wait();
}

namespace {

class SceneTileRenderer final : public TileRenderer {
public:
    explicit SceneTileRenderer(std::shared_ptr<GPUCanvas> gpu) : gpu_(std::move(gpu)) {}
    explicit SceneTileRenderer(std::function<std::shared_ptr<GPUCanvas>()> makeGPU)
        : makeGPU_(std::move(makeGPU)) {}

    std::shared_ptr<TileSurface> renderTile(const TileScene& scene, const Rect& rect, double scale) override {
        return drawJob(scene, rect, scale, nullptr);
    }

    std::shared_ptr<TileSurface> redrawTile(const TileScene& scene, const Rect& rect, double scale,
                                            const PreviousTile& previous) override {
        return drawJob(scene, rect, scale, &previous);
    }

    std::vector<std::shared_ptr<TileSurface>>
    redrawTiles(const TileScene& scene, std::span<const Rect> rects, double scale,
                std::span<const std::optional<PreviousTile>> previous, TileExecutor& executor) override {
        std::vector<std::shared_ptr<TileSurface>> results(rects.size());
        std::vector<TileJob> jobs(rects.size());
        double total = 0;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            std::optional<TileJob> job = jobFor(scene, rects[i], scale, previousAt(previous, i));
            if (job) {
                total += job->area();
                results[i] = job->surface;
                jobs[i] = std::move(*job);
            }
        }
        // One tile wholly inside a moved layer costs as much as all the slivers around it together:
        // the tiles are cut into bands of rows so that the helpers finish together. Each band draws
        // only what meets it, in whole device pixels, so the bands add up to the picture one drawing
        // of the tile gives; they write disjoint rows of the surface.
        constexpr int minBandRows = 16;
        const double target = std::max(total / (3.0 * defaultTileWorkers()), 16.0 * TileSurface::side);
        std::vector<Band> bands;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const TileJob& job = jobs[i];
            if (!job.surface) {
                continue;
            }
            const int rows = job.y1 - job.y0;
            const int count = std::clamp(static_cast<int>(std::ceil(job.area() / target)), 1,
                                         std::max(rows / minBandRows, 1));
            for (int b = 0; b < count; ++b) {
                bands.push_back({i, job.y0 + rows * b / count, job.y0 + rows * (b + 1) / count});
            }
        }
        std::stable_sort(bands.begin(), bands.end(), [&](const Band& a, const Band& b) {
            return jobs[a.tile].width() * (a.y1 - a.y0) > jobs[b.tile].width() * (b.y1 - b.y0);
        });
        executor.parallelFor(bands.size(), [&](std::size_t k) {
            const Band& band = bands[k];
            drawBand(scene, rects[band.tile], scale, jobs[band.tile], band);
        });
        return results;
    }

    std::vector<std::shared_ptr<TileSurface>>
    renderGPU(const TileScene& scene, std::span<const Rect> rects, double scale,
              std::span<const std::optional<PreviousTile>> previous) override {
        std::vector<std::shared_ptr<TileSurface>> results(rects.size());
        const Node* page = scene.document.find(scene.page);
        std::vector<GPUCanvas::Tile> tiles;
        std::vector<std::size_t> index;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const PreviousTile* before = previousAt(previous, i);
            if (!gpu()) {
                // Without a GPU canvas every tile is drawn as Cairo draws it, an edit's changed part alone.
                results[i] = drawTile(scene, rects[i], scale, before);
                continue;
            }
            if (!page || !hasContent(scene.document, *page, rects[i], scale)) {
                continue;
            }
            results[i] = SurfacePool::shared().take();
            if (!results[i]) {
                continue;
            }
            GPUCanvas::Tile tile;
            tile.rect = rects[i];
            tile.texture = gpu()->device().makeImage({TileSurface::side, TileSurface::side, false});
            if (!tile.texture) {
                drawTileWithCairo(*results[i], scene, rects[i], scale);
                continue;
            }
            if (before && before->surface) {
                std::shared_ptr<GPU::DeviceImage> shown = keptImage(*before->surface);
                if (!shown)
                    shown = upload(*before->surface);
                if (shown) {
                    tile.dirty = before->changed;
                    tile.previous = std::move(shown);
                }
            }
            tiles.push_back(std::move(tile));
            index.push_back(i);
        }
        if (tiles.empty()) {
            return results;
        }
        const std::vector<TileOutcome> outcomes =
            gpu()->render(scene.document, scene.page, tiles, scale, scene.background, scene.options);
        // One read-back for the whole batch.
        constexpr std::size_t tileBytes =
            static_cast<std::size_t>(TileSurface::bytesPerRow) * TileSurface::side;
        GPU::ComputeDevice& device = gpu()->device();
        const std::shared_ptr<GPU::DeviceBuffer> staging = device.makeBuffer(tileBytes * tiles.size());
        const std::shared_ptr<GPU::CommandBuffer> cb = staging ? device.makeCommandBuffer() : nullptr;
        if (cb) {
            for (std::size_t t = 0; t < tiles.size(); ++t) {
                if (t < outcomes.size() && outcomes[t] == TileOutcome::drawn) {
                    cb->copyImageToBuffer(tiles[t].texture, 0, {0, 0, TileSurface::side, TileSurface::side},
                                          staging, t * tileBytes, TileSurface::bytesPerRow);
                }
            }
            cb->commit();
            cb->waitUntilCompleted();
        }
        const bool readable = cb && cb->status() == GPU::CommandStatus::completed;
        std::vector<Kept> kept;
        for (std::size_t t = 0; t < tiles.size(); ++t) {
            TileSurface& surface = *results[index[t]];
            if (readable && t < outcomes.size() && outcomes[t] == TileOutcome::drawn) {
                swizzle(reinterpret_cast<const std::uint8_t*>(staging->contents().data()) + t * tileBytes,
                        surface.bytes());
                kept.push_back({results[index[t]], surface.reuses(), tiles[t].texture});
            } else {
                drawTileWithCairo(surface, scene, tiles[t].rect, scale);
            }
        }
        if (!previous.empty()) {
            // An edit's tiles are usually the next edit's too: their textures already hold what the
            // surfaces show, so the next redraw starts from them instead of uploading the surfaces.
            const std::lock_guard guard(keptLock_);
            kept_ = std::move(kept);
        }
        return results;
    }

    std::optional<RegionPixels> renderRegion(const TileScene& scene, const Rect& rect, int width, int height,
                                             double scale) override {
        if (!gpu() || width < 1 || height < 1) {
            return std::nullopt;
        }
        GPU::ComputeDevice& device = gpu()->device();
        const std::shared_ptr<GPU::DeviceImage> texture = device.makeImage({width, height, false});
        if (!texture) {
            return std::nullopt;
        }
        const Rect world{rect.origin, {width / scale, height / scale}};
        if (gpu()->render(scene.document, scene.page, world, scale, scene.background, scene.options,
                          texture) != TileOutcome::drawn) {
            return std::nullopt;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        const std::size_t size = rowBytes * static_cast<std::size_t>(height);
        const std::shared_ptr<GPU::DeviceBuffer> staging = device.makeBuffer(size);
        const std::shared_ptr<GPU::CommandBuffer> cb = staging ? device.makeCommandBuffer() : nullptr;
        if (!cb) {
            return std::nullopt;
        }
        cb->copyImageToBuffer(texture, 0, {0, 0, width, height}, staging, 0, rowBytes);
        cb->commit();
        cb->waitUntilCompleted();
        if (cb->status() != GPU::CommandStatus::completed) {
            return std::nullopt;
        }
        RegionPixels out{width, height, std::vector<std::uint8_t>(size)};
        swizzlePixels(reinterpret_cast<const std::uint8_t*>(staging->contents().data()), out.bytes.data(),
                      static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        return out;
    }

private:
    /// One tile of an edit: the surface it is drawn into and the pixels to draw, columns [x0, x1) and
    /// rows [y0, y1): the whole tile, or the changed part over a copy of what `from` shows.
    struct TileJob {
        std::shared_ptr<TileSurface> surface;
        const TileSurface* from = nullptr;
        int x0 = 0;
        int y0 = 0;
        int x1 = TileSurface::side;
        int y1 = TileSurface::side;

        [[nodiscard]] double width() const { return x1 - x0; }
        [[nodiscard]] double area() const { return width() * (y1 - y0); }
    };

    /// Rows [y0, y1) of the part of job `tile`.
    struct Band {
        std::size_t tile;
        int y0;
        int y1;
    };

    /// The job of the tile `rect`, after an edit when `previous` is given; none for a tile with nothing
    /// under it, a missing page or no memory.
    static std::optional<TileJob> jobFor(const TileScene& scene, const Rect& rect, double scale,
                                         const PreviousTile* previous) {
        const Node* page = scene.document.find(scene.page);
        if (!page || !hasContent(scene.document, *page, rect, scale)) {
            return std::nullopt;
        }
        TileJob job;
        job.surface = SurfacePool::shared().take();
        if (!job.surface) {
            return std::nullopt;
        }
        if (!previous || !previous->surface || previous->changed.isNull()) {
            return job;
        }
        // The changed part in whole pixels of the tile, one more on each side for rounding.
        const auto pixel = [scale](double v) { return std::isfinite(v) ? v * scale : 0.0; };
        const Rect& changed = previous->changed;
        const double x0 = std::floor(pixel(changed.minX() - rect.minX())) - 1;
        const double y0 = std::floor(pixel(changed.minY() - rect.minY())) - 1;
        const double x1 = std::ceil(pixel(changed.maxX() - rect.minX())) + 1;
        const double y1 = std::ceil(pixel(changed.maxY() - rect.minY())) + 1;
        const double side = TileSurface::side;
        if (!((x1 - x0) * (y1 - y0) < side * side / 2)) {
            return job;
        }
        const auto whole = [side](double v) { return static_cast<int>(std::clamp(v, 0.0, side)); };
        job.from = previous->surface.get();
        job.x0 = whole(x0);
        job.y0 = whole(y0);
        job.x1 = std::max(whole(x1), job.x0);
        job.y1 = std::max(whole(y1), job.y0);
        return job;
    }

    /// The tile `rect` drawn in one band: the whole tile, or the changed part over what
    /// `previous->surface` shows.
    static std::shared_ptr<TileSurface> drawJob(const TileScene& scene, const Rect& rect, double scale,
                                                const PreviousTile* previous) {
        std::optional<TileJob> job = jobFor(scene, rect, scale, previous);
        if (!job) {
            return nullptr;
        }
        drawBand(scene, rect, scale, *job, Band{0, job->y0, job->y1});
        return std::move(job->surface);
    }

    /// The band's rows of the job's part, with what lies around the part in those rows copied from
    /// the previous picture.
    static void drawBand(const TileScene& scene, const Rect& rect, double scale, const TileJob& job,
                         const Band& band) {
        if (job.from) {
            copyAround(job, band);
        }
        drawTilePartWithCairo(*job.surface, scene, rect, scale, job.x0, band.y0, job.x1, band.y1);
    }

    /// Copies from `job.from` the pixels of the band's rows outside the part's columns; the first and
    /// the last band of a part also copy the rows above and below it.
    static void copyAround(const TileJob& job, const Band& band) {
        const auto copyRows = [&](int y0, int y1, int x0, int x1) {
            if (!(x0 < x1)) {
                return;
            }
            for (int y = y0; y < y1; ++y) {
                const std::size_t at =
                    static_cast<std::size_t>(y) * TileSurface::bytesPerRow + static_cast<std::size_t>(x0) * 4;
                std::memcpy(job.surface->bytes() + at, job.from->bytes() + at,
                            static_cast<std::size_t>(x1 - x0) * 4);
            }
        };
        constexpr int side = TileSurface::side;
        if (band.y0 == job.y0) {
            copyRows(0, job.y0, 0, side);
        }
        copyRows(band.y0, band.y1, 0, job.x0);
        copyRows(band.y0, band.y1, job.x1, side);
        if (band.y1 == job.y1) {
            copyRows(job.y1, side, 0, side);
        }
    }

    static void swizzlePixels(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
        for (std::size_t p = 0; p < pixels; ++p) {
            to[p * 4 + 0] = from[p * 4 + 2];
            to[p * 4 + 1] = from[p * 4 + 1];
            to[p * 4 + 2] = from[p * 4 + 0];
            to[p * 4 + 3] = from[p * 4 + 3];
        }
    }

    /// RGBA bytes to the surface's native ARGB32 (BGRA in memory) and back: the same swap of bytes
    /// 0 and 2.
    static void swizzle(const std::uint8_t* from, std::uint8_t* to) {
        swizzlePixels(from, to, static_cast<std::size_t>(TileSurface::side) * TileSurface::side);
    }

    std::shared_ptr<GPU::DeviceImage> upload(const TileSurface& surface) {
        GPU::ComputeDevice& device = gpu()->device();
        constexpr std::size_t tileBytes =
            static_cast<std::size_t>(TileSurface::bytesPerRow) * TileSurface::side;
        auto image = device.makeImage({TileSurface::side, TileSurface::side, false});
        auto bytes = device.makeBuffer(tileBytes);
        auto cb = image && bytes ? device.makeCommandBuffer() : nullptr;
        if (!cb) {
            return nullptr;
        }
        swizzle(surface.bytes(), reinterpret_cast<std::uint8_t*>(bytes->contents().data()));
        cb->copyBufferToImage(bytes, 0, TileSurface::bytesPerRow, image, 0,
                              {0, 0, TileSurface::side, TileSurface::side});
        cb->commit();
        cb->waitUntilCompleted();
        return cb->status() == GPU::CommandStatus::completed ? image : nullptr;
    }

    /// A texture holding exactly the pixels of a surface this renderer read back from it.
    struct Kept {
        std::weak_ptr<const TileSurface> surface;
        std::uint64_t reuses = 0;
        std::shared_ptr<GPU::DeviceImage> image;
    };

    /// The texture kept for `surface`, if any.
    std::shared_ptr<GPU::DeviceImage> keptImage(const TileSurface& surface) {
        const std::lock_guard guard(keptLock_);
        for (const Kept& k : kept_) {
            // A surface freed and another made at its address, or one the pool handed out again
            // and drawn anew, must not match.
            if (const auto live = k.surface.lock();
                live && live.get() == &surface && live->reuses() == k.reuses)
                return k.image;
        }
        return nullptr;
    }

    /// The GPU canvas, made on first use when a maker was given: drawing with Cairo never loads a
    /// Vulkan driver. Any thread; made once.
    const std::shared_ptr<GPUCanvas>& gpu() {
        std::call_once(made_, [this] {
            if (makeGPU_)
                gpu_ = makeGPU_();
        });
        return gpu_;
    }

    std::function<std::shared_ptr<GPUCanvas>()> makeGPU_;
    std::once_flag made_;
    std::shared_ptr<GPUCanvas> gpu_;
    std::mutex keptLock_;
    /// The textures of the last edit drawn at once, with the surfaces read back from them.
    std::vector<Kept> kept_;
};

/// How much lower than the interface thread the lanes' workers run (a thread's own niceness).
constexpr int backgroundNiceness = 10;

/// Named worker threads taking jobs from one queue.
class Lane {
public:
    Lane(const char* name, int threads) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this, name] {
                pthread_setname_np(pthread_self(), name);
                // Tiles drawn ahead of need must not take a core from the thread showing frames (or
                // from the helpers it shares a frame's work with): the lanes run at a lower priority.
                // Raising one's own niceness needs no privilege, and a refusal changes nothing.
                (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), backgroundNiceness);
                run();
            });
        }
    }
    ~Lane() { stop(); }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    /// Drops the jobs still queued, waits for those running and ends the threads. Jobs posted after
    /// it are dropped too. A dropped job is destroyed without running, so whoever waits on it through
    /// what it holds (`runAndWait`) is released.
    void stop() {
        std::deque<std::function<void()>> dropped;
        {
            const std::lock_guard guard(lock_);
            stopping_ = true;
            dropped.swap(jobs_);
        }
        wake_.notify_all();
        // Before the join: a running job may be waiting for one of them.
        dropped.clear();
        for (std::thread& t : threads_) {
            if (!t.joinable())
                continue;
            if (t.get_id() == std::this_thread::get_id())
                t.detach();
            else
                t.join();
        }
    }
    void post(std::function<void()> job) {
        {
            const std::lock_guard guard(lock_);
            // A dropped job is destroyed after the lock is released (with the parameter).
            if (stopping_)
                return;
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
                if (stopping_) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

class ThreadExecutor final : public TileExecutor {
public:
    ThreadExecutor() : tiles_("pelto.tiles", defaultTileWorkers()), gpu_("pelto.gpu-tiles", 1) {}

    void post(Lane lane, std::function<void()> job) override {
        (lane == Lane::gpu ? gpu_ : tiles_).post(std::move(job));
    }

    void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body) override {
        // Short-lived helpers rather than the lanes: the caller may itself be a lane's worker.
        const std::size_t helpers =
            std::min<std::size_t>(count, static_cast<std::size_t>(defaultTileWorkers()));
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i = next++; i < count; i = next++) {
                body(i);
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t h = 1; h < helpers; ++h) {
            threads.emplace_back(work);
        }
        work();
        for (std::thread& t : threads) {
            t.join();
        }
    }

    /// Both lanes stopped: queued jobs dropped, running ones finished.
    void stop() {
        tiles_.stop();
        gpu_.stop();
    }

private:
    pelto::Lane tiles_;
    pelto::Lane gpu_;
};

/// The executor of `threadExecutor`, once made.
std::atomic<ThreadExecutor*> processExecutor{nullptr};

void stopProcessExecutor() {
    if (ThreadExecutor* executor = processExecutor.load())
        executor->stop();
}

} // namespace

int defaultTileWorkers() {
    // The processors this process may run on, not the machine's: under a container's or taskset's
    // narrower mask, more workers than processors only make every tile of a view finish late together.
    return std::max(static_cast<int>(usableProcessorCount()) - 1, 2);
}

TileExecutor& threadExecutor() {
    // Never destroyed, and stopped before the statics its jobs read can be: the lanes' jobs draw
    // through caches that are function-local statics made after it, which the exit handlers would
    // destroy first while a job still ran. The application object's end is the first point of a
    // program's ending (it comes before any static destructor); the exit handler covers a process
    // without one.
    static ThreadExecutor* const executor = [] {
        auto* made = new ThreadExecutor;
        processExecutor.store(made);
        qAddPostRoutine(stopProcessExecutor);
        std::atexit(stopProcessExecutor);
        return made;
    }();
    return *executor;
}

std::unique_ptr<TileRenderer>
makeApplicationTileRenderer(std::function<std::shared_ptr<GPUCanvas>()> makeGPU) {
    if (!makeGPU) {
        makeGPU = []() -> std::shared_ptr<GPUCanvas> {
            GPU::Made<GPUCanvas> made = GPUCanvas::create();
            if (auto* canvas = std::get_if<std::unique_ptr<GPUCanvas>>(&made))
                return std::shared_ptr<GPUCanvas>(std::move(*canvas));
            std::fprintf(stderr, "Pelto canvas: no GPU canvas, drawing with Cairo: %s\n",
                         std::get<GPU::Unavailable>(made).reason.c_str());
            return nullptr;
        };
    }
    return std::make_unique<SceneTileRenderer>(std::move(makeGPU));
}

std::unique_ptr<TileRenderer> makeSceneTileRenderer(std::shared_ptr<GPUCanvas> gpu) {
    return std::make_unique<SceneTileRenderer>(std::move(gpu));
}

} // namespace pelto
