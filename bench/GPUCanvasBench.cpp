// The generated page of 5,000 layers drawn as one batch of four 512 × 512 tiles through the GPU
// canvas, on the Vulkan device (when the machine has one) and on the CPU device, beside the Cairo
// scene renderer drawing the same tiles. Cold batches start from purged caches (frames, geometry,
// scene builder caches); warm ones find every frame in the frame cache.

#include "GeneratedPage.h"
#include "gpu/CPUDevice.h"
#include "gpu/GPUCanvas.h"
#include "gpu/VulkanDevice.h"
#include "render/scene/SceneRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>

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

} // namespace
