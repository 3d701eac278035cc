// The tile cache's rules with a recording renderer, a held executor and a fake clock: which tiles
// exist, in what order they are drawn, how edits, refreshes and memory pressure treat them.

#include "app/canvas/CanvasTestSupport.h"

#include "editor/EditorClock.h"
#include "render/geometry/LayerBounds.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <unordered_set>

namespace pelto::tilecachetest {

using namespace canvastest;

/// Sets the process-wide renderer switch for one test.
struct GPUSwitch {
    explicit GPUSwitch(bool on) { TileCache::useGPU = on; }
    ~GPUSwitch() { TileCache::useGPU = false; }
};

struct Fixture {
    Document doc;
    NodeID page = doc.pages().front();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
    ManualExecutor executor;
    std::unique_ptr<TileCache> cache;

    explicit Fixture(int workers = 7) {
        cache = std::make_unique<TileCache>(renderer, executor, *clock, workers);
        cache->backingScale = 1;
    }
    void show(double width, double height, double zoom = 1, Point origin = {0, 0}) {
        cache->setScene(doc, page);
        cache->viewSize = {width, height};
        cache->viewport = Viewport{zoom, origin};
        cache->layout();
    }
    [[nodiscard]] std::size_t queued(const TileGeneration& gen) const {
        return static_cast<std::size_t>(
            std::count_if(gen.tiles.begin(), gen.tiles.end(), [](const auto& e) { return e.second.queued; }));
    }
};

TEST(TileKeys, RangesOfRectangles) {
    struct Case {
        Rect rect;
        double span;
        std::optional<KeyRange> expected;
    };
    const Case cases[] = {
        {{{0, 0}, {0, 100}}, 512, KeyRange{0, 0, 0, 0}},    // zero width: one column
        {{{512, 0}, {0, 1024}}, 512, KeyRange{1, 0, 1, 1}}, // on a border: the column right of it
        {{{-1, -1}, {2, 2}}, 512, KeyRange{-1, -1, 0, 0}},  // negative keys are normal
        {{{0, 0}, {1024, 512}}, 512, KeyRange{0, 0, 1, 0}}, // exact multiples end inside
        {{{2e9, 0}, {10, 10}}, 1, std::nullopt},            // beyond 1e9 tiles
        {Rect::null(), 512, std::nullopt},
        {Rect::infinite(), 512, std::nullopt},
        {{{0, 0}, {-5, 10}}, 512, std::nullopt}, // negative width
        {{{0, 0}, {10, 10}}, 0, std::nullopt},   // no span
        {{{std::nan(""), 0}, {10, 10}}, 512, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysCovering(c.rect, c.span), c.expected) << c.rect.origin.x << " " << c.rect.size.width;
    }
}

TEST(TileCacheLayout, FirstLayoutQueuesTheVisibleTilesAndTheWidestRingUnder256Keys) {
    Fixture f;
    f.show(800, 600);
    ASSERT_NE(f.cache->front(), nullptr);
    EXPECT_EQ(f.cache->front()->id, 1);
    EXPECT_DOUBLE_EQ(f.cache->front()->scale, 1);
    // Ring factor 1: (−800, −600) to (1600, 1200) → columns −2…3, rows −2…2.
    EXPECT_EQ(f.cache->front()->tiles.size(), 30u);
    EXPECT_EQ(f.queued(*f.cache->front()) + f.executor.jobs.size(), 30u);

    // A view of 7 × 7 tiles: factors 1 and 0.75 exceed 256 keys; 0.5 grows by 3.5 tiles a side,
    // columns −4…10.
    Fixture big;
    big.show(7 * 512, 7 * 512);
    EXPECT_EQ(big.cache->front()->tiles.size(), 225u);
}

TEST(TileCacheLayout, ZoomKeepsTheFrontWithinItsBoundsAndRegeneratesBeyond) {
    struct Case {
        double zoom;
        bool regenerated;
    };
    for (const Case c :
         {Case{1.5, false}, Case{1.6, false}, Case{1.7, true}, Case{0.7, false}, Case{0.65, true}}) {
        for (const bool shownBefore : {false, true}) {
            Fixture f;
            f.show(800, 600);
            if (shownBefore) {
                f.executor.drain();
            }
            f.cache->viewport.zoom = c.zoom;
            f.cache->layout();
            EXPECT_EQ(f.cache->front()->id, c.regenerated ? 2 : 1) << c.zoom;
            // The old front stays underneath only if it had shown something (or there was no back).
            EXPECT_EQ(f.cache->back() != nullptr, c.regenerated) << c.zoom;
        }
    }
    // A second regeneration over a front that showed nothing keeps the older back.
    Fixture f;
    f.show(800, 600);
    f.executor.drain();
    f.cache->viewport.zoom = 2;
    f.cache->layout();
    f.cache->viewport.zoom = 4;
    f.cache->layout();
    ASSERT_NE(f.cache->back(), nullptr);
    EXPECT_EQ(f.cache->back()->id, 1);
}

TEST(TileCacheLayout, MoreThan600WantedKeysCreateNothing) {
    Fixture f;
    f.cache->backingScale = 1;
    f.show(30 * 512, 30 * 512); // 900 visible keys
    EXPECT_TRUE(f.cache->front()->tiles.empty());
}

TEST(TileCacheEdits, UpTo48VisibleDirtyTilesAreDrawnAtOnceAnd49AllQueue) {
    for (const int side : {6, 7}) { // 36 and 49 visible tiles
        Fixture f;
        addRectangle(f.doc, f.page, {{0, 0}, {7 * 512, 7 * 512}});
        f.show(side * 512, side * 512);
        f.executor.drain();
        f.clock->advance(1);
        f.renderer->calls.clear();
        f.cache->invalidate({{{0, 0}, {side * 512.0 - 2, side * 512.0 - 2}}});
        if (side == 6) {
            EXPECT_EQ(f.cache->lastSyncTiles(), 36);
            EXPECT_EQ(f.renderer->calls.size(), 36u);
        } else {
            EXPECT_EQ(f.cache->lastSyncTiles(), 0);
            int visibleQueued = 0;
            for (const auto& [key, tile] : f.cache->front()->tiles) {
                visibleQueued +=
                    key.x >= 0 && key.x < 7 && key.y >= 0 && key.y < 7 && tile.version == 1 ? 1 : 0;
            }
            EXPECT_EQ(visibleQueued, 49);
        }
    }
}

TEST(TileCacheEdits, AHugeEditScansExistingTilesAndDirtiesThemWhole) {
    GPUSwitch gpu(true);
    Fixture f;
    addRectangle(f.doc, f.page, {{0, 0}, {1000, 1000}});
    f.show(800, 600);
    f.executor.drain();
    f.renderer->calls.clear();
    f.cache->invalidate({{{-1e6, -1e6}, {2e6, 2e6}}});
    ASSERT_EQ(f.renderer->calls.size(), 1u); // one GPU call for the visible tiles
    const auto& call = f.renderer->calls.front();
    EXPECT_EQ(call.rects.size(), 4u);
    for (std::size_t i = 0; i < call.rects.size(); ++i) {
        // Drawn tiles pass what they show, with the whole tile as the changed part.
        ASSERT_TRUE(call.changed[i].has_value());
        EXPECT_EQ(*call.changed[i], call.rects[i]);
    }
    // A small edit passes only its own part, grown by a device pixel.
    f.renderer->calls.clear();
    f.cache->invalidate({{{10, 10}, {5, 5}}});
    ASSERT_EQ(f.renderer->calls.size(), 1u);
    EXPECT_EQ(f.renderer->calls.front().changed.front(), (Rect{{9, 9}, {7, 7}}));
}

TEST(TileCacheScheduling, VisibleTilesGoNearestFirstAndPrefetchWaitsForQuiet) {
    Fixture f(1); // one worker shows the order
    addRectangle(f.doc, f.page, {{-5000, -5000}, {10000, 10000}});
    f.show(1024, 512); // tiles (0,0) and (1,0) visible; the centre lies on their border
    f.executor.drain();
    f.clock->advance(1);
    f.cache->viewport.origin = {-256, 0}; // now (−1,0) (0,0) (1,0) are visible; (0,0) nearest
    f.renderer->calls.clear();
    f.cache->invalidate({{{1e6, 1e6}, {1, 1}}}); // an edit where no tile is
    f.cache->invalidateAll();
    std::vector<TileKey> order;
    while (!f.executor.jobs.empty()) {
        f.executor.run(1);
        const Rect r = f.renderer->calls.back().rects.front();
        order.push_back({static_cast<std::int32_t>(std::floor(r.minX() / 512)),
                         static_cast<std::int32_t>(std::floor(r.minY() / 512))});
    }
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], (TileKey{0, 0}));
    // Within the quiet time after the edit nothing outside the view is handed out; one delayed pump
    // waits for its end, however often the cache pumps meanwhile.
    EXPECT_EQ(f.clock->pending(), 1u);
    f.cache->pump();
    f.cache->pump();
    EXPECT_EQ(f.clock->pending(), 1u);
    EXPECT_TRUE(f.executor.jobs.empty());
    f.clock->advance(0.25);
    EXPECT_EQ(f.executor.jobs.size(), 1u);
}

TEST(TileCacheScheduling, SevenWorkersAtMostTwoAhead) {
    Fixture few;
    addRectangle(few.doc, few.page, {{-5000, -5000}, {10000, 10000}});
    few.show(800, 600); // 4 visible tiles and a ring
    EXPECT_EQ(few.cache->inFlight(), 6);
    EXPECT_EQ(few.cache->aheadInFlight(), 2);

    Fixture many;
    addRectangle(many.doc, many.page, {{-5000, -5000}, {10000, 10000}});
    many.show(4 * 512, 4 * 512);
    EXPECT_EQ(many.cache->inFlight(), 7);
    EXPECT_EQ(many.cache->aheadInFlight(), 0);
}

TEST(TileCacheScheduling, GPUBatchesOf48OneAtATime) {
    GPUSwitch gpu(true);
    Fixture f;
    addRectangle(f.doc, f.page, {{0, 0}, {10 * 512, 10 * 512}});
    f.show(10 * 512, 10 * 512); // 100 visible tiles
    ASSERT_EQ(f.executor.jobs.size(), 1u);
    f.cache->pump(); // a batch is in flight: nothing more
    EXPECT_EQ(f.executor.jobs.size(), 1u);
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 3; ++i) {
        f.executor.run(1);
        sizes.push_back(f.renderer->calls.back().rects.size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{48, 48, 4}));
}

TEST(TileCacheScheduling, BaseTilesGoBeforePrefetchOnePerList) {
    Fixture f(1);
    addRectangle(f.doc, f.page, {{0, 0}, {3000, 3000}});
    f.show(256, 256); // one visible tile
    ASSERT_NE(f.cache->base(), nullptr);
    f.executor.run(1); // the visible tile
    ASSERT_EQ(f.executor.jobs.size(), 1u);
    const std::size_t before = f.renderer->calls.size();
    f.executor.run(1);
    ASSERT_EQ(f.renderer->calls.size(), before + 1);
    EXPECT_DOUBLE_EQ(f.renderer->calls.back().rects.front().width(), f.cache->base()->span);
}

TEST(TileCacheRefresh, ARefreshNeverOverwritesAnEdit) {
    Fixture f;
    addRectangle(f.doc, f.page, {{0, 0}, {1000, 1000}});
    f.show(800, 600);
    f.executor.drain();
    bool done = false;
    f.cache->refresh({{{10, 10}, {10, 10}}}, [&] { done = true; });
    EXPECT_FALSE(f.cache->isIdle()); // a refresh in flight keeps the cache busy
    f.renderer->colour = {0, 1, 0, 1};
    f.cache->invalidate({{{10, 10}, {10, 10}}}); // drawn at once, version raised
    const TileSurface* edited = f.cache->front()->tiles.at({0, 0}).surface.get();
    f.renderer->colour = {1, 0, 1, 1};
    f.executor.drain();
    EXPECT_TRUE(done);
    EXPECT_EQ(f.cache->front()->tiles.at({0, 0}).surface.get(), edited);
    EXPECT_TRUE(SurfacePool::shared().freeCount() > 0); // the discarded result went back to the pool
}

TEST(TileCacheRefresh, ResultsInFlightDuringInvalidateAllAreDiscarded) {
    Fixture f;
    addRectangle(f.doc, f.page, {{0, 0}, {1000, 1000}});
    f.show(800, 600);
    const std::size_t jobs = f.executor.jobs.size();
    f.cache->invalidateAll();
    f.executor.run(jobs); // the jobs started before; none of their tiles was drawn yet
    for (const auto& [key, tile] : f.cache->front()->tiles) {
        EXPECT_FALSE(tile.rendered) << key.x << "," << key.y;
    }
    f.executor.drain();
    EXPECT_TRUE(f.cache->verify().empty());
}

TEST(TileCacheMemory, TrimStartsSixtySecondsOfLeanLayout) {
    Fixture f;
    addRectangle(f.doc, f.page, {{0, 0}, {3000, 3000}});
    f.show(800, 600);
    ASSERT_NE(f.cache->base(), nullptr);
    f.cache->trim();
    EXPECT_EQ(f.cache->base(), nullptr);
    f.cache->viewport.origin = {10, 10};
    f.cache->layout();
    EXPECT_EQ(f.cache->base(), nullptr);
    // Only the visible rectangle grown by half a tile: (−246, −246) to (1066, 866).
    for (const auto& [key, tile] : f.cache->front()->tiles) {
        EXPECT_TRUE(key.x >= -1 && key.x <= 2 && key.y >= -1 && key.y <= 1) << key.x << "," << key.y;
    }
    f.clock->advance(59.9);
    f.cache->layout();
    EXPECT_EQ(f.cache->base(), nullptr);
    f.clock->advance(0.2);
    f.cache->layout();
    EXPECT_NE(f.cache->base(), nullptr);
}

TEST(TileCacheBase, GrowthWithin100KeysKeepsTheScaleAndBeyondRebuilds) {
    Fixture f;
    addRectangle(f.doc, f.page, {{0, 0}, {800, 600}});
    f.show(800, 600);
    ASSERT_NE(f.cache->base(), nullptr);
    const int id = f.cache->base()->id;
    const double span = f.cache->base()->span;
    addRectangle(f.doc, f.page, {{0, 0}, {span * 5, span * 5}});
    f.cache->setScene(f.doc, f.page);
    f.cache->invalidate({{{0, 0}, {span * 5, span * 5}}});
    f.cache->layout();
    EXPECT_EQ(f.cache->base()->id, id);
    addRectangle(f.doc, f.page, {{0, 0}, {span * 20, span * 20}});
    f.cache->setScene(f.doc, f.page);
    f.cache->invalidate({{{0, 0}, {span * 20, span * 20}}});
    f.cache->layout();
    EXPECT_NE(f.cache->base()->id, id);
}

TEST(SurfacePoolRules, ReuseLastInFirstOutAndKeepAtMost96) {
    SurfacePool pool;
    const auto fresh = pool.take();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->image().width(), 512);
    EXPECT_EQ(fresh->image().bytesPerLine(), 2048);
    EXPECT_EQ(fresh->image().format(), QImage::Format_ARGB32_Premultiplied);
    // The image shows the surface's own bytes.
    EXPECT_EQ(fresh->image().constBits(), fresh->bytes());

    auto a = pool.take();
    auto b = pool.take();
    const TileSurface* pa = a.get();
    const TileSurface* pb = b.get();
    pool.recycle(a, true);
    pool.recycle(b, true);
    EXPECT_EQ(pool.take().get(), pb);
    EXPECT_EQ(pool.take().get(), pa);

    pool.recycle(pool.take(), false);
    EXPECT_EQ(pool.freeCount(), 0u);
    for (int i = 0; i < 97; ++i) {
        pool.recycle(std::make_shared<TileSurface>(), true);
    }
    EXPECT_EQ(pool.freeCount(), 96u);
}

TEST(SurfacePoolRules, AShownSurfaceIsReleasedNotPooled) {
    Fixture f;
    addRectangle(f.doc, f.page, {{0, 0}, {1000, 1000}});
    f.show(800, 600);
    f.executor.drain();
    const TileSurface* old = f.cache->front()->tiles.at({0, 0}).surface.get();
    f.clock->advance(1);
    f.cache->invalidate({{{1, 1}, {1, 1}}});
    EXPECT_NE(f.cache->front()->tiles.at({0, 0}).surface.get(), old);
    EXPECT_FALSE(SurfacePool::shared().holds(old));
}

TEST(TileCacheChecks, VerifyCountsPixelsBeyondItsTolerance) {
    struct Case {
        int pixels;
        int delta;
        int reported; // 0: not reported
    };
    for (const Case c : {Case{16, 7, 0}, Case{17, 7, 17}, Case{1000, 6, 0}, Case{1000, 7, 1000}}) {
        Fixture f;
        addRectangle(f.doc, f.page, {{0, 0}, {100, 100}});
        f.show(400, 400);
        f.executor.drain();
        std::uint8_t* bytes = f.cache->front()->tiles.at({0, 0}).surface->bytes();
        for (int i = 0; i < c.pixels; ++i) {
            bytes[i * 4 + 1] = static_cast<std::uint8_t>(bytes[i * 4 + 1] + c.delta);
        }
        const auto found = f.cache->verify();
        if (c.reported == 0) {
            EXPECT_TRUE(found.empty()) << c.pixels << " " << c.delta;
        } else {
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found.front(), (TileCache::Mismatch{{0, 0}, c.reported}));
        }
    }
}

TEST(TileCacheChecks, VerifyReportsAVisibleTileThatWillNotBeDrawn) {
    Fixture f(1);
    addRectangle(f.doc, f.page, {{0, 0}, {100, 100}});
    f.show(600, 400);
    // Tiles waiting in the queue are fine; the one handed to a job is neither queued nor shown.
    const auto before = f.cache->verify();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before.front().differing, -1);
    // Empty tiles compare equal with an empty fresh render.
    f.executor.drain();
    EXPECT_TRUE(f.cache->verify().empty());
    EXPECT_TRUE(f.cache->front()->tiles.at({1, 1}).empty);
}

TEST(TileCacheChecks, CoverageAndIdleAndSummary) {
    Fixture f;
    EXPECT_EQ(f.cache->debugSummary(),
              "Core Graphics \u00b7 0/0 tiles \u00b7 0 queued \u00b7 last edit 0 tiles in 0.0 ms");
    f.show(800, 600);
    // No content and nothing drawn: nothing sharp, everything shown (there is nothing to draw).
    EXPECT_EQ(f.cache->coverage().sharp, 0);
    EXPECT_EQ(f.cache->coverage().shown, 1);
    f.executor.drain();
    EXPECT_EQ(f.cache->coverage().sharp, 1);
    EXPECT_TRUE(f.cache->isIdle());

    // Samples past 32-bit keys count as not shown, and nothing fails on them.
    f.cache->viewport.origin = {1e13, 0};
    const auto far = f.cache->coverage();
    EXPECT_EQ(far.sharp, 0);
    EXPECT_EQ(far.shown, 0);

    // Before anything is drawn, what lies where no layer draws counts as shown: here the left half
    // of the view holds 600 squares, so long a list that its index answers for each sample.
    Fixture half;
    for (int i = 0; i < 600; ++i)
        addRectangle(half.doc, half.page, {{20.0 * (i % 20), 20.0 * (i / 20)}, {20, 20}});
    half.show(800, 600);
    EXPECT_EQ(half.cache->coverage().sharp, 0);
    EXPECT_EQ(half.cache->coverage().shown, 0.5);

    Fixture g;
    addRectangle(g.doc, g.page, {{-5000, -5000}, {10000, 10000}});
    g.show(800, 600);
    g.executor.run(4); // the visible tiles; two ahead jobs stay in flight
    EXPECT_EQ(g.cache->aheadInFlight(), 2);
    EXPECT_TRUE(g.cache->isIdle());
}

} // namespace pelto::tilecachetest

namespace pelto::tilecachetest {

TEST(TileCacheRegions, RegionsUpTo8192PixelsASideGoToTheGPU) {
    Fixture f;
    const NodeID page = f.page;
    const auto region = [&](const Rect& rect, double scale) {
        return f.cache->renderRegionInOrder(f.doc, page, rect, scale, {1, 1, 1, 1}, RenderOptions());
    };
    EXPECT_FALSE(region({{0, 0}, {100, 100}}, 1)) << "the GPU renderer is off";
    EXPECT_TRUE(f.renderer->regions.empty());

    GPUSwitch gpu(true);
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Rect rect;
        double scale;
        std::optional<std::pair<int, int>> pixels;
    };
    const Case cases[] = {
        {{{0, 0}, {8192, 1}}, 1, std::pair{8192, 1}},
        {{{0, 0}, {8193, 1}}, 1, std::nullopt},
        {{{0, 0}, {4096.5, 10}}, 2, std::nullopt},      // 8193 pixels at scale 2
        {{{5, 5}, {4096, 0.2}}, 2, std::pair{8192, 1}}, // partial pixels round up
        {{{0, 0}, {1, 8193}}, 1, std::nullopt},
        {{{0, 0}, {0, 10}}, 1, std::nullopt},
        {{{0, 0}, {10, 10}}, 0, std::nullopt},
        {{{0, 0}, {10, 10}}, -1, std::nullopt},
        {{{0, 0}, {10, 10}}, inf, std::nullopt},
        {{{0, 0}, {1e300, 10}}, 1e300, std::nullopt},
        {{{0, 0}, {10, 10}}, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {Rect::null(), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        f.renderer->regions.clear();
        const auto out = region(c.rect, c.scale);
        EXPECT_EQ(out.has_value(), c.pixels.has_value()) << c.rect.size.width << " at " << c.scale;
        if (c.pixels) {
            ASSERT_EQ(f.renderer->regions.size(), 1u);
            EXPECT_EQ(f.renderer->regions[0].second, *c.pixels);
            EXPECT_EQ(f.renderer->regions[0].first, c.rect);
        } else {
            EXPECT_TRUE(f.renderer->regions.empty()) << "refused before the renderer is asked";
        }
    }
}

} // namespace pelto::tilecachetest

namespace pelto::tilecachetest {

/// Plays a seeded run of what a busy machine lets happen between the canvas and its workers:
/// views moved and zoomed before or after their layout, edits, refreshes, trims, regenerations,
/// jobs run but their results not yet delivered, results delivered late, time passing. After every
/// step each visible tile of the front generation must be drawn, waiting in the queue, or in a
/// job's hands; once every job is back and the time for prefetching has come, every visible tile
/// must be drawn and match a fresh drawing.
struct Interleaving {
    explicit Interleaving(unsigned seed, int workers) : random(seed), f(workers) {
        // Each tile's colour follows the layers it meets, so a tile left from an older scene fails the
        // final check.
        f.renderer->followsScene = true;
        addRectangle(f.doc, f.page, {{-3000, -2000}, {6000, 4000}});
        addRectangle(f.doc, f.page, {{200, 150}, {300, 200}}, {0.1, 0.6, 0.2, 1});
    }

    std::mt19937 random;
    Fixture f;
    RenderOptions options;
    // Jobs run whose results wait on the main thread's queue, as on a machine too busy to turn it.
    int undelivered = 0;

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    void step() {
        TileCache& cache = *f.cache;
        switch (pick(13)) {
        case 0: // a pan whose layout comes at once
        case 1: // a pan whose layout waits for the next turn: only the snapshot moves
            cache.viewport.origin = {cache.viewport.origin.x + (pick(9) - 4) * 200.0,
                                     cache.viewport.origin.y + (pick(9) - 4) * 150.0};
            if (pick(2) == 0)
                cache.layout();
            break;
        case 2: { // a zoom, regenerated after the canvas's rest or by the layout itself
            const double zooms[] = {0.5, 0.8, 1, 1.25, 2};
            cache.viewport.zoom = zooms[pick(5)];
            if (pick(2) == 0)
                cache.regenerate();
            cache.layout();
            break;
        }
        case 3: { // an edit somewhere near the view
            const Rect r{{cache.viewport.origin.x + pick(800), cache.viewport.origin.y + pick(600)},
                         {static_cast<double>(1 + pick(700)), static_cast<double>(1 + pick(500))}};
            addRectangle(f.doc, f.page, r, {0.3, 0.2, 0.9, 1});
            cache.setScene(f.doc, f.page);
            cache.invalidate({r});
            break;
        }
        case 4:
            cache.invalidateAll();
            break;
        case 5:
            cache.refresh({cache.visibleRect()}, [] {});
            break;
        case 6:
            if (pick(4) == 0)
                cache.trim();
            break;
        case 7: // a worker finishes a job; its result waits for the main thread
        case 8:
            if (!f.executor.jobs.empty()) {
                // Workers finish in any order.
                const auto at = f.executor.jobs.begin() + pick(static_cast<int>(f.executor.jobs.size()));
                auto job = std::move(at->second);
                f.executor.jobs.erase(at);
                job();
                ++undelivered;
            }
            break;
        case 9: // the main thread turns
            QCoreApplication::sendPostedEvents();
            undelivered = 0;
            break;
        case 10:
            f.clock->advance(0.1 * pick(4));
            break;
        case 11: { // a layer is lifted for a drag: the tiles under it are drawn without it
            const std::vector<NodeID> layers = f.doc.children(f.page);
            const NodeID id = layers[static_cast<std::size_t>(pick(static_cast<int>(layers.size())))];
            options.hidden.insert(id);
            cache.setOptions(options);
            cache.invalidate({Geometry::renderBounds(id, f.doc)});
            break;
        }
        case 12: // the lifted layers settle: they show again, and their tiles are refreshed
            if (!options.hidden.empty()) {
                std::vector<Rect> rects;
                for (const NodeID id : options.hidden)
                    rects.push_back(Geometry::renderBounds(id, f.doc));
                options.hidden.clear();
                cache.setOptions(options);
                cache.refresh(rects, [] {});
            }
            break;
        }
    }

    /// The visible front tiles that are neither drawn, nor queued with an entry, nor held by a job.
    [[nodiscard]] std::vector<TileKey> forgotten() const {
        std::vector<TileKey> out;
        const TileGeneration* front = f.cache->front();
        if (!front)
            return out;
        std::unordered_set<TileKey, TileKeyHash> waiting;
        for (const TileCache::PendingEntry& e : f.cache->pending())
            if (e.gen == front->id)
                waiting.insert(e.key);
        const std::vector<TileKey> heldKeys = f.cache->heldTiles();
        const std::unordered_set<TileKey, TileKeyHash> held(heldKeys.begin(), heldKeys.end());
        for (const auto& [key, tile] : front->tiles)
            if (intersects(tileRect(key, front->span), f.cache->visibleRect()) && !tile.rendered &&
                !(tile.queued && waiting.contains(key)) && !held.contains(key))
                out.push_back(key);
        return out;
    }

    void settle() {
        f.cache->layout();
        for (int turn = 0; turn < 1000; ++turn) {
            QCoreApplication::sendPostedEvents();
            f.executor.drain();
            if (f.cache->inFlight() == 0 && f.cache->pending().empty() && f.cache->basePending().empty())
                return;
            f.clock->advance(1);
            f.cache->pump();
        }
    }
};

TEST(TileCacheInterleavings, EveryVisibleTileIsDrawnWhateverOrderTheWorkersKeep) {
    struct Case {
        int workers;
        bool gpu;
    };
    for (const Case c : {Case{1, false}, Case{3, false}, Case{7, false}, Case{7, true}}) {
        const GPUSwitch gpu(c.gpu);
        const int workers = c.workers;
        for (unsigned seed = 1; seed <= 100; ++seed) {
            Interleaving run(seed, workers);
            run.f.show(600, 400);
            for (int i = 0; i < 60; ++i) {
                run.step();
                const auto lost = run.forgotten();
                ASSERT_TRUE(lost.empty()) << "seed " << seed << ", " << workers << (c.gpu ? " GPU" : "")
                                          << " workers, step " << i << ": (" << lost.front().x << ","
                                          << lost.front().y << ") is visible and nobody will draw it";
            }
            run.settle();
            const auto stale = run.f.cache->verify();
            ASSERT_TRUE(stale.empty())
                << "seed " << seed << ", " << workers << (c.gpu ? " GPU" : "") << " workers: ("
                << stale.front().key.x << "," << stale.front().key.y << ") " << stale.front().differing;
        }
    }
}

} // namespace pelto::tilecachetest

namespace pelto::tilecachetest {

/// The drawn tiles whose pixels differ from a fresh drawing (leaving out those not drawn yet).
std::vector<TileCache::Mismatch> staleTiles(TileCache& cache) {
    std::vector<TileCache::Mismatch> out = cache.verify();
    std::erase_if(out, [](const TileCache::Mismatch& m) { return m.differing < 0; });
    return out;
}

/// Takes out the first job held by the executor, to be run when the test says.
std::function<void()> holdBack(ManualExecutor& executor) {
    auto job = std::move(executor.jobs.front().second);
    executor.jobs.pop_front();
    return job;
}

TEST(TileCacheInterleavings, ADrawingForATileDroppedAndMadeAgainNeverOverwritesTheNewOne) {
    struct Road {
        const char* name;
        bool gpu;
        /// Shows tile (0,0) alone and leaves a drawing of it as the executor's first job.
        void (*start)(Fixture&);
        /// The tile made again is drawn while the old drawing is out (a GPU batch waits for it).
        bool drawnMeanwhile;
    };
    const Road roads[] = {
        {"tile job", false, [](Fixture& f) { f.show(256, 256); }, true},
        {"GPU batch", true, [](Fixture& f) { f.show(256, 256); }, false},
        {"refresh (a settled drag, a shader's frame)", false,
         [](Fixture& f) {
             f.show(256, 256);
             f.executor.drain();
             f.cache->refresh({{{10, 10}, {10, 10}}}, [] {});
         },
         true},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const GPUSwitch gpu(road.gpu);
        Fixture f(2);
        f.renderer->followsScene = true;
        addRectangle(f.doc, f.page, {{0, 0}, {400, 400}});
        road.start(f);
        ASSERT_FALSE(f.executor.jobs.empty());
        const auto old = holdBack(f.executor);
        // The view leaves for far away and the tile is dropped; a peer's edit lands where it was.
        f.cache->viewport.origin = {50'000, 50'000};
        f.cache->layout();
        ASSERT_FALSE(f.cache->front()->tiles.contains({0, 0}));
        addRectangle(f.doc, f.page, {{100, 100}, {100, 100}}, {0.1, 0.9, 0.1, 1});
        f.cache->setScene(f.doc, f.page);
        f.cache->invalidate({{{100, 100}, {100, 100}}});
        // Back again: the tile is made anew and drawn with the edit, before the old drawing is done.
        f.cache->viewport.origin = {0, 0};
        f.cache->layout();
        f.clock->advance(1);
        f.cache->pump();
        f.executor.drain();
        ASSERT_EQ(f.cache->front()->tiles.at({0, 0}).rendered, road.drawnMeanwhile);
        old(); // the first drawing ends at last, drawn from the scene before the edit
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(staleTiles(*f.cache).empty()) << "the tile shows the scene before the edit";
        f.executor.drain();
        EXPECT_TRUE(f.cache->front()->tiles.at({0, 0}).rendered);
        EXPECT_TRUE(f.cache->verify().empty());
    }
}

TEST(TileCacheInterleavings, ADrawingFromBeforeARefreshNeverOverwritesTheRefreshedTile) {
    struct Case {
        const char* name;
        bool gpu;
        /// The tile was drawn, and the job out redraws it after every tile was dirtied.
        bool drawnBefore;
    };
    for (const Case c :
         {Case{"a tile's first job", false, false}, Case{"a job redrawing a tile", false, true},
          Case{"a tile's first GPU batch", true, false}}) {
        SCOPED_TRACE(c.name);
        const GPUSwitch gpu(c.gpu);
        Fixture f(2);
        f.renderer->followsScene = true;
        const NodeID dragged = addRectangle(f.doc, f.page, {{100, 100}, {100, 100}});
        // While the layer is dragged, the tiles show what lies under it.
        RenderOptions lifted;
        lifted.hidden.insert(dragged);
        f.cache->setOptions(lifted);
        f.show(256, 256);
        if (c.drawnBefore) {
            f.executor.drain();
            f.cache->invalidateAll();
        }
        ASSERT_FALSE(f.executor.jobs.empty());
        const auto old = holdBack(f.executor); // tile (0,0), drawn without the layer
        // The drag settles: the layer shows again and the tiles under it are refreshed.
        f.cache->setOptions({});
        bool refreshed = false;
        f.cache->refresh({{{100, 100}, {100, 100}}}, [&] { refreshed = true; });
        f.executor.drain();
        ASSERT_TRUE(refreshed);
        old();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(staleTiles(*f.cache).empty()) << "the tile shows the layer still lifted";
        f.executor.drain();
        EXPECT_TRUE(f.cache->front()->tiles.at({0, 0}).rendered);
        EXPECT_TRUE(f.cache->verify().empty());
    }
}

} // namespace pelto::tilecachetest

namespace pelto::tilecachetest {

TEST(TileCacheInterleavings, APrefetchThatTheViewMovedOntoKeepsTheCacheBusyUntilItIsBack) {
    Fixture f;
    addRectangle(f.doc, f.page, {{-5000, -5000}, {10000, 10000}});
    f.show(800, 600);
    f.executor.run(4); // the visible tiles; the base's and then the ring's jobs go out two at a time
    while (f.cache->heldTiles().empty() && !f.executor.jobs.empty())
        f.executor.run(1);
    const std::vector<TileKey> held = f.cache->heldTiles();
    ASSERT_FALSE(held.empty());
    ASSERT_TRUE(f.cache->isIdle());
    // The view moves onto a tile being prefetched before it is back.
    f.cache->viewport.origin = tileRect(held.front(), f.cache->front()->span).origin;
    f.cache->layout();
    EXPECT_FALSE(f.cache->isIdle());
    f.executor.drain();
    EXPECT_TRUE(f.cache->isIdle());
    EXPECT_TRUE(f.cache->verify().empty());
}

} // namespace pelto::tilecachetest
