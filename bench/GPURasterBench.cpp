// The GPU renderer's CPU path on a generated page of a few thousand paths drawn into a 512 × 512
// target: flattening into a geometry cache, command preparation with binning, and the raster
// kernel on the CPU device.

#include "gpu/CPUDevice.h"
#include "gpu/GeometryCache.h"
#include "gpu/Prepared.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace pelto::GPU;
using pelto::AffineTransform;
using pelto::Point;
using pelto::Rect;

// Frames of 50 items each: rectangles, rounded rectangles, ellipses, stars and strokes, some in
// layers and clips, spread over a 512 × 512 page.
std::vector<Frame> page(int paths) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0, 512), size(4, 80), unit(0, 1);
    std::vector<Frame> frames;
    std::vector<Item> items;
    std::uint64_t id = 1;
    for (int i = 0; i < paths; ++i) {
        const Rect r{{pos(rng), pos(rng)}, {size(rng), size(rng)}};
        const Paint paint = Paint::solid(
            {float(unit(rng)), float(unit(rng)), float(unit(rng)), unit(rng) < 0.5 ? 1.0f : 0.6f});
        Path path;
        switch (i % 5) {
        case 0:
            path = Path::rect(r);
            break;
        case 1:
            path = Path::roundedRect(r, 6);
            break;
        case 2:
            path = Path::ellipse(r);
            break;
        case 3:
            for (int k = 0; k < 10; ++k) {
                const double a = 2 * std::numbers::pi * k / 10, rr = (k % 2 ? 0.4 : 1) * r.width() / 2;
                const Point q{r.midX() + rr * std::cos(a), r.midY() + rr * std::sin(a)};
                k == 0 ? path.move(q) : path.line(q);
            }
            path.close();
            break;
        default:
            items.push_back(Item::stroke(Path::ellipse(r), {2, LineJoin::round}, paint, {}));
            continue;
        }
        path.key = std::uint64_t(i) * 2 + 1;
        if (i % 17 == 0) {
            items.push_back(Item::pushClip(Path::roundedRect(r, 10), {}, false));
            items.push_back(Item::fill(path, paint, {}));
            items.push_back(Item::popClip());
        } else if (i % 13 == 0) {
            items.push_back(Item::pushLayer(0.5f, BlendMode::multiply, r));
            items.push_back(Item::fill(path, paint, {}));
            items.push_back(Item::popLayer());
        } else {
            items.push_back(Item::fill(path, paint, {}));
        }
        if (items.size() >= 50) {
            frames.push_back({Rect::infinite(), std::move(items), id++, 1});
            items.clear();
        }
    }
    if (!items.empty())
        frames.push_back({Rect::infinite(), std::move(items), id++, 1});
    return frames;
}

std::vector<std::size_t> all(std::size_t n) {
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = i;
    return out;
}

template <class T> std::shared_ptr<DeviceBuffer> upload(ComputeDevice& device, const std::vector<T>& values) {
    auto buffer = device.makeBuffer(std::max<std::size_t>(values.size() * sizeof(T), 16));
    if (!values.empty())
        std::memcpy(buffer->contents().data(), values.data(), values.size() * sizeof(T));
    return buffer;
}

void BM_GpuFlatten(benchmark::State& state) {
    CPUDevice device;
    const std::vector<Frame> frames = page(int(state.range(0)));
    for (auto _ : state) {
        GeometryCache cache(0, device);
        benchmark::DoNotOptimize(cache.ensure(frames, all(frames.size())));
    }
}
BENCHMARK(BM_GpuFlatten)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_GpuPrepare(benchmark::State& state) {
    CPUDevice device;
    const std::vector<Frame> frames = page(int(state.range(0)));
    GeometryCache cache(0, device);
    if (!cache.ensure(frames, all(frames.size())))
        state.SkipWithError("flattening failed");
    for (auto _ : state) {
        Prepared p = prepare(frames, cache, AffineTransform::identity(), 512, 512);
        benchmark::DoNotOptimize(p.tileList.data());
    }
}
BENCHMARK(BM_GpuPrepare)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_GpuRasterCpu(benchmark::State& state) {
    CPUDevice::Options options;
    options.kernels.span = int(state.range(1));
    CPUDevice device(options);
    const std::vector<Frame> frames = page(int(state.range(0)));
    GeometryCache cache(0, device);
    if (!cache.ensure(frames, all(frames.size())))
        state.SkipWithError("flattening failed");
    const Prepared p = prepare(frames, cache, AffineTransform::identity(), 512, 512);
    RasterBindings b;
    b.segs = cache.buffer();
    b.cmds = upload(device, p.cmds);
    b.tileStart = upload(device, p.tileStart);
    b.tileList = upload(device, p.tileList);
    b.stops = upload(device, p.stops);
    b.segIndex = upload(device, p.segIndex);
    b.bands = upload(device, p.bands);
    b.constants = {{512, 512, 32, 32}, {0.96f, 0.96f, 0.96f, 1}, {1, 1, 0, 0}, {0, 0}};
    b.out = device.makeImage({512, 512, false});
    for (auto _ : state) {
        const auto cb = device.makeCommandBuffer();
        cb->raster(b);
        cb->commit();
        cb->waitUntilCompleted();
    }
    state.counters["cmds"] = double(p.cmds.size());
    state.counters["tileEntries"] = double(p.tileList.size());
}
// The raster runs on the device's own threads: the process's CPU time (and the wall time) tell its
// cost, the benchmark thread's alone only its wait.
BENCHMARK(BM_GpuRasterCpu)
    ->Args({3000, 8})
    ->Args({3000, 16})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
