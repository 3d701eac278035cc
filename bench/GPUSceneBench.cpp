// A generated page of 5,000 layers drawn into 512 × 512 tiles two ways: through the scene builder,
// the geometry cache, command preparation and the raster kernel on the CPU device; and through the
// Cairo scene renderer. Building alone is measured cold (caches purged) and warm (leaves served
// from the leaf cache).

#include "GeneratedPage.h"
#include "core/document/tree/Document.h"
#include "gpu/CPUDevice.h"
#include "gpu/GeometryCache.h"
#include "gpu/Prepared.h"
#include "gpu/SceneBuilder.h"
#include "render/geometry/LayerBounds.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace pelto;

using bench::generated;
using bench::Page;
using bench::pageSide;
using bench::tileSide;

SceneCaches caches;

std::vector<GPU::Frame> buildFrames(const Page& p) {
    std::vector<GPU::Frame> frames;
    const Node* page = p.doc.find(p.page);
    for (NodeID id : *page->children) {
        SceneBuilder b(p.doc, {}, caches);
        b.node(p.doc.box(id), AffineTransform::identity());
        b.finish();
        if (b.unsupported)
            continue;
        frames.push_back({Geometry::renderBounds(id, p.doc), std::move(b.items), frames.size() + 1, 1});
    }
    return frames;
}

std::vector<std::size_t> all(std::size_t n) {
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = i;
    return out;
}

template <class T>
std::shared_ptr<GPU::DeviceBuffer> upload(GPU::ComputeDevice& device, const std::vector<T>& v) {
    auto buffer = device.makeBuffer(std::max<std::size_t>(v.size() * sizeof(T), 16));
    if (!v.empty())
        std::memcpy(buffer->contents().data(), v.data(), v.size() * sizeof(T));
    return buffer;
}

void BM_SceneBuildCold(benchmark::State& state) {
    const Page& p = generated();
    for (auto _ : state) {
        caches.purge();
        benchmark::DoNotOptimize(buildFrames(p).size());
    }
}
BENCHMARK(BM_SceneBuildCold)->Unit(benchmark::kMillisecond);

void BM_SceneBuildWarm(benchmark::State& state) {
    const Page& p = generated();
    (void)buildFrames(p);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildFrames(p).size());
}
BENCHMARK(BM_SceneBuildWarm)->Unit(benchmark::kMillisecond);

// Every 512 × 512 tile of the page: build, flatten, prepare and raster on the CPU device.
void BM_GpuPathTiles(benchmark::State& state) {
    const Page& p = generated();
    GPU::CPUDevice device;
    for (auto _ : state) {
        const std::vector<GPU::Frame> frames = buildFrames(p);
        GPU::GeometryCache cache(0, device);
        if (!cache.ensure(frames, all(frames.size()))) {
            state.SkipWithError("flattening failed");
            return;
        }
        for (int ty = 0; ty < int(pageSide); ty += tileSide)
            for (int tx = 0; tx < int(pageSide); tx += tileSide) {
                const AffineTransform view = AffineTransform::translation(-tx, -ty);
                const GPU::Prepared prepared = GPU::prepare(frames, cache, view, tileSide, tileSide);
                GPU::RasterBindings b;
                b.segs = cache.buffer();
                b.cmds = upload(device, prepared.cmds);
                b.tileStart = upload(device, prepared.tileStart);
                b.tileList = upload(device, prepared.tileList);
                b.stops = upload(device, prepared.stops);
                b.segIndex = upload(device, prepared.segIndex);
                b.bands = upload(device, prepared.bands);
                b.constants = {{tileSide, tileSide, tileSide / GPU::tileSize, tileSide / GPU::tileSize},
                               {0.96f, 0.96f, 0.96f, 1},
                               {1, 1, float(-tx), float(-ty)},
                               {0, 0}};
                b.out = device.makeImage({tileSide, tileSide, false});
                const auto cb = device.makeCommandBuffer();
                cb->raster(b);
                cb->commit();
                cb->waitUntilCompleted();
            }
    }
}
BENCHMARK(BM_GpuPathTiles)->Unit(benchmark::kMillisecond);

void BM_CairoTiles(benchmark::State& state) {
    const Page& p = generated();
    for (auto _ : state)
        bench::drawTilesWithCairo(p);
}
BENCHMARK(BM_CairoTiles)->Unit(benchmark::kMillisecond);

} // namespace
