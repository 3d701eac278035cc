// The generated page of 5,000 layers drawn as one batch of four 512 × 512 tiles through the GPU
// canvas, on the Vulkan device (when the machine has one) and on the CPU device, beside the Cairo
// scene renderer drawing the same tiles. Cold batches start from purged caches (frames, geometry,
// scene builder caches); warm ones find every frame in the frame cache.
//
// The boards page (GeneratedBoards.h: 5,001 layers, 32 tiles of 512 × 512 at zoom 1), with and
// without its drop shadows, is drawn warm through the GPU canvas on the CPU device; its anchor is
// the Cairo scene renderer drawing the same tiles of the same page warm in the same process, the
// way the canvas's tile workers do (one 512 × 512 surface cleared before each tile). Both draw the
// same 32 tiles of the same page at the same zoom. Threads: the GPU path prepares and bins the
// batch on the renderer's pool (one worker fewer than the usable processors, plus the calling
// thread) and rasters it on the CPU device's pool (as many workers, plus the device's queue thread,
// which takes part in each loop): each step up to every usable processor. The Cairo renderer draws
// the 32 tiles one after another on the benchmark's thread. Both report the CPU time of the whole
// process, so the GPU path's figure includes every thread of both pools (also the time they spend
// being woken): on a machine shared with other work, the wall times of a pool of threads and of one
// thread are not comparable, while the work done is.

#include "GeneratedBoards.h"
#include "GeneratedPage.h"
#include "gpu/CPUDevice.h"
#include "gpu/GPUCanvas.h"
#include "gpu/VulkanDevice.h"
#include "render/scene/SceneRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pelto;

using bench::generated;
using bench::Page;
using bench::pageSide;
using bench::tileSide;

const RGBA canvasColour{0.96, 0.96, 0.96, 1};

struct Drawing {
    std::unique_ptr<GPUCanvas> canvas;
    std::vector<GPUCanvas::Tile> tiles;
    std::string unavailable;
};

Drawing drawing(std::shared_ptr<GPU::ComputeDevice> device) {
    Drawing d;
    d.canvas = std::get<std::unique_ptr<GPUCanvas>>(GPUCanvas::create(std::move(device)));
    for (int ty = 0; ty < int(pageSide); ty += tileSide)
        for (int tx = 0; tx < int(pageSide); tx += tileSide)
            d.tiles.push_back({{{double(tx), double(ty)}, {double(tileSide), double(tileSide)}},
                               d.canvas->device().makeImage({tileSide, tileSide, false}),
                               std::nullopt,
                               nullptr});
    return d;
}

Drawing& cpu() {
    static Drawing d = drawing(std::make_shared<GPU::CPUDevice>());
    return d;
}

Drawing& vulkan() {
    static Drawing d = [] {
        auto made = GPU::VulkanDevice::create({});
        if (auto* device = std::get_if<std::unique_ptr<GPU::VulkanDevice>>(&made))
            return drawing(std::shared_ptr<GPU::ComputeDevice>(std::move(*device)));
        Drawing none;
        none.unavailable = "no Vulkan device: " + std::get<GPU::VulkanDevice::Unavailable>(made).reason;
        return none;
    }();
    return d;
}

void batches(benchmark::State& state, Drawing& d, bool cold) {
    if (!d.canvas) {
        state.SkipWithError(d.unavailable.c_str());
        return;
    }
    const Page& p = generated();
    const auto draw = [&] {
        const std::vector<TileOutcome> outcomes =
            d.canvas->render(p.doc, p.page, d.tiles, 1, canvasColour, RenderOptions());
        return std::all_of(outcomes.begin(), outcomes.end(),
                           [](TileOutcome outcome) { return outcome == TileOutcome::drawn; });
    };
    if (!cold && !draw()) {
        state.SkipWithError("a tile was left to the Cairo renderer");
        return;
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            d.canvas->purge();
            state.ResumeTiming();
        }
        if (!draw()) {
            state.SkipWithError("a tile was left to the Cairo renderer");
            return;
        }
    }
    if (const std::optional<GPU::Timing> t = d.canvas->lastTiming()) {
        state.counters["sceneMs"] = d.canvas->lastSceneMillis();
        state.counters["geometryMs"] = t->cache;
        state.counters["binningMs"] = t->cpu;
        state.counters["deviceMs"] = t->gpu;
        state.counters["cmds"] = double(t->cmds);
    }
}

void BM_GpuCanvasCPUCold(benchmark::State& state) {
    batches(state, cpu(), true);
}
BENCHMARK(BM_GpuCanvasCPUCold)->Unit(benchmark::kMillisecond);

void BM_GpuCanvasCPUWarm(benchmark::State& state) {
    batches(state, cpu(), false);
}
BENCHMARK(BM_GpuCanvasCPUWarm)->Unit(benchmark::kMillisecond);

void BM_GpuCanvasVulkanCold(benchmark::State& state) {
    batches(state, vulkan(), true);
}
BENCHMARK(BM_GpuCanvasVulkanCold)->Unit(benchmark::kMillisecond);

void BM_GpuCanvasVulkanWarm(benchmark::State& state) {
    batches(state, vulkan(), false);
}
BENCHMARK(BM_GpuCanvasVulkanWarm)->Unit(benchmark::kMillisecond);

// The same four tiles through the Cairo scene renderer.
void BM_CairoTiles(benchmark::State& state) {
    const Page& p = generated();
    for (auto _ : state)
        bench::drawTilesWithCairo(p);
}
BENCHMARK(BM_CairoTiles)->Unit(benchmark::kMillisecond);

// The boards page's 512 × 512 tiles at zoom 1 on a CPU device canvas of their own.
struct BoardTiles {
    Drawing drawing;
    std::vector<Rect> rects;
};

std::vector<Rect> boardTileRects(const bench::GeneratedPage& g) {
    std::vector<Rect> rects;
    const int side = bench::boardTileSide;
    for (double y = 0; y < g.extent.maxY(); y += side)
        for (double x = 0; x < g.extent.maxX(); x += side)
            rects.push_back({{x, y}, {double(side), double(side)}});
    return rects;
}

BoardTiles makeBoardTiles(GPU::CPUDevice::Options options) {
    BoardTiles made;
    made.drawing.canvas =
        std::get<std::unique_ptr<GPUCanvas>>(GPUCanvas::create(std::make_shared<GPU::CPUDevice>(options)));
    made.rects = boardTileRects(bench::generatedPage());
    for (const Rect& r : made.rects)
        made.drawing.tiles.push_back(
            {r, made.drawing.canvas->device().makeImage({bench::boardTileSide, bench::boardTileSide, false}),
             std::nullopt, nullptr});
    return made;
}

BoardTiles& boardTiles() {
    static BoardTiles b = makeBoardTiles({});
    return b;
}

// The same on a CPU device of one worker, whose raster runs on two threads (the worker and the
// device's queue thread): on a machine busy with other work its CPU time depends far less on how
// often a pool of threads is preempted than the full pool's does.
BoardTiles& boardTilesOnTwoThreads() {
    static BoardTiles b = [] {
        GPU::CPUDevice::Options options;
        options.threads = 1;
        return makeBoardTiles(options);
    }();
    return b;
}

const bench::GeneratedPage& boardsPage(bool shadows) {
    return shadows ? bench::generatedPage() : bench::generatedPageWithoutShadows();
}

// A warm frame of every tile of the boards page through the GPU canvas on the CPU device; argument
// 1 draws the page with its shadows, 0 without.
void boardBatches(benchmark::State& state, Drawing& d) {
    const bench::GeneratedPage& g = boardsPage(state.range(0) != 0);
    const auto draw = [&] {
        const std::vector<TileOutcome> outcomes =
            d.canvas->render(g.doc, g.page, d.tiles, 1, canvasColour, RenderOptions());
        return std::all_of(outcomes.begin(), outcomes.end(),
                           [](TileOutcome outcome) { return outcome == TileOutcome::drawn; });
    };
    d.canvas->purge();
    if (!draw()) {
        state.SkipWithError("a tile was left to the Cairo renderer");
        return;
    }
    for (auto _ : state)
        if (!draw()) {
            state.SkipWithError("a tile was left to the Cairo renderer");
            return;
        }
    if (const std::optional<GPU::Timing> t = d.canvas->lastTiming()) {
        state.counters["sceneMs"] = d.canvas->lastSceneMillis();
        state.counters["geometryMs"] = t->cache;
        state.counters["binningMs"] = t->cpu;
        state.counters["deviceMs"] = t->gpu;
        state.counters["effects"] = double(t->effects);
        state.counters["effectsDrawn"] = double(t->effectsDrawn);
    }
    state.counters["tiles"] = double(d.tiles.size());
}

void BM_GpuCanvasBoards(benchmark::State& state) {
    boardBatches(state, boardTiles().drawing);
}
BENCHMARK(BM_GpuCanvasBoards)->Arg(1)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_GpuCanvasBoardsTwoThreads(benchmark::State& state) {
    boardBatches(state, boardTilesOnTwoThreads().drawing);
}
BENCHMARK(BM_GpuCanvasBoardsTwoThreads)
    ->Arg(1)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The anchor: the same tiles of the same page through the Cairo scene renderer, warm.
void BM_CairoBoards(benchmark::State& state) {
    const bench::GeneratedPage& g = boardsPage(state.range(0) != 0);
    const std::vector<Rect> rects = boardTileRects(g);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bench::boardTileSide, bench::boardTileSide);
    cairo_t* cr = cairo_create(surface);
    const auto draw = [&] {
        for (const Rect& r : rects) {
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_save(cr);
            cairo_translate(cr, -r.origin.x, -r.origin.y);
            SceneRenderer::shared().renderPage(g.doc, g.page, cr, r, 1, RenderOptions());
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
    };
    draw();
    for (auto _ : state)
        draw();
    state.counters["tiles"] = double(rects.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoBoards)->Arg(1)->Arg(0)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace
