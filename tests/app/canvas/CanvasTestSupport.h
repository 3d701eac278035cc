#pragma once

// Stand-ins for the tile cache's tests: a renderer that records what it is asked to draw and
// answers with plain colours, and an executor that runs jobs only when a test says so.

#include "app/canvas/TileCache.h"

#include "core/document/tree/Document.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <deque>
#include <functional>
#include <mutex>

namespace pelto::canvastest {

/// A colour of the page's shown layers that meet `area`: their number sets red, a mix of their ids
/// green and blue, so adding, removing or hiding a layer there changes it.
[[nodiscard]] RGBA sceneColour(const TileScene& scene, const Rect& area);

class RecordingRenderer final : public TileRenderer {
public:
    struct Call {
        std::vector<Rect> rects;
        std::vector<std::optional<Rect>> changed;
        bool gpu = false;
    };

    /// Colour of the surfaces handed out (premultiplied, 0…1).
    RGBA colour{0.2, 0.4, 0.6, 1};
    /// Each tile gets a colour of the layers it meets instead (`sceneColour`), so a tile drawn from an
    /// older scene differs from a fresh drawing of the scene.
    bool followsScene = false;
    std::vector<Call> calls;

    std::shared_ptr<TileSurface> renderTile(const TileScene& scene, const Rect& rect, double scale) override {
        record({{rect}, {}, false});
        return draw(scene, rect, scale);
    }
    std::vector<std::shared_ptr<TileSurface>>
    renderGPU(const TileScene& scene, std::span<const Rect> rects, double scale,
              std::span<const std::optional<PreviousTile>> previous) override {
        Call call{{rects.begin(), rects.end()}, {}, true};
        for (std::size_t i = 0; i < rects.size(); ++i) {
            call.changed.push_back(i < previous.size() && previous[i] ? std::optional(previous[i]->changed)
                                                                      : std::nullopt);
        }
        record(std::move(call));
        std::vector<std::shared_ptr<TileSurface>> out;
        for (const Rect& r : rects) {
            out.push_back(draw(scene, r, scale));
        }
        return out;
    }

    /// Region requests: the page rectangle and the pixel size asked for.
    std::vector<std::pair<Rect, std::pair<int, int>>> regions;
    std::optional<RegionPixels> renderRegion(const TileScene&, const Rect& rect, int width, int height,
                                             double) override {
        regions.push_back({rect, {width, height}});
        return RegionPixels{width, height, {}};
    }

private:
    std::shared_ptr<TileSurface> draw(const TileScene& scene, const Rect& rect, double scale) {
        const std::vector<Rect> bounds = contentBounds(scene.document, scene.page);
        const Rect g = inset(rect, -1 / scale, -1 / scale);
        if (std::none_of(bounds.begin(), bounds.end(), [&](const Rect& b) { return intersects(b, g); })) {
            return nullptr;
        }
        const RGBA c = followsScene ? sceneColour(scene, g) : colour;
        auto s = SurfacePool::shared().take();
        s->fill(c.r, c.g, c.b, c.a);
        return s;
    }
    void record(Call call) {
        const std::lock_guard guard(lock_);
        calls.push_back(std::move(call));
    }
    std::mutex lock_;
};

/// Holds posted jobs until `run` is called; `parallelFor` runs in order on the calling thread, or
/// on the process's helper threads when `threaded`.
class ManualExecutor final : public TileExecutor {
public:
    std::deque<std::pair<Lane, std::function<void()>>> jobs;
    bool threaded = false;

    void post(Lane lane, std::function<void()> job) override { jobs.emplace_back(lane, std::move(job)); }
    void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body) override {
        if (threaded) {
            threadExecutor().parallelFor(count, body);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            body(i);
        }
    }
    /// Serial-lane waits run at once here: nothing else is in flight unless a test holds it.
    void runAndWait(Lane, std::function<void()> job) override { job(); }
    /// Runs the first `n` jobs held now, then delivers their results.
    void run(std::size_t n = SIZE_MAX) {
        for (std::size_t i = 0; i < n && !jobs.empty(); ++i) {
            auto job = std::move(jobs.front().second);
            jobs.pop_front();
            job();
        }
        QCoreApplication::sendPostedEvents();
    }
    /// Runs jobs, and those their results start, until none is left.
    void drain() {
        while (!jobs.empty()) {
            run();
        }
    }
};

/// Turns the event loop until every job is back and no visible tile waits. A job's result comes back
/// as a posted event, so while one is out the loop blocks until it arrives, however long the renderer
/// takes; once nothing is out and one more turn starts nothing, nothing more can happen.
inline void drain(TileCache& tiles) {
    const auto done = [&] {
        return tiles.inFlight() == 0 && tiles.isIdle() && tiles.pending().empty() &&
               tiles.basePending().empty();
    };
    while (!done()) {
        if (tiles.inFlight() > 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (tiles.inFlight() == 0) {
            return;
        }
    }
}

/// A rectangle layer with a solid fill directly on the page.
NodeID addRectangle(Document& doc, NodeID page, const Rect& frame, RGBA colour = {0.9, 0.2, 0.1, 1});

} // namespace pelto::canvastest
