// Simplifying and offsetting what the pencil draws: a stroke of 2,000 kept points (a wave with a
// little hand tremor), as the open smooth network the pencil makes, and the same network closed.

#include "interaction/Interaction.h"
#include "interaction/VectorNetworkOps.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {
using namespace pelto;

VectorNetwork pencilStroke(bool closed) {
    std::mt19937 rng(2000);
    std::uniform_real_distribution<double> tremor(-0.4, 0.4);
    std::vector<Point> points;
    for (int i = 0; i < 2000; ++i) {
        const double angle = i * 0.004 * 2 * 3.14159265358979;
        const double radius = 300 + 60 * std::sin(i / 25.0);
        points.push_back({radius * std::cos(angle) + tremor(rng), radius * std::sin(angle) + tremor(rng)});
    }
    VectorNetwork network = Interaction::pencilNetwork(points);
    if (closed)
        network.segments.emplace_back(1999, 0);
    return network;
}

void BM_SimplifyPencilStroke(benchmark::State& state) {
    const VectorNetwork stroke = pencilStroke(false);
    std::size_t kept = 0;
    for (auto _ : state) {
        const VectorNetwork simple = VectorPathOps::simplify(stroke, 0.75);
        kept = simple.vertices.size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["vertices kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_SimplifyPencilStroke)->Unit(benchmark::kMillisecond);

void BM_OffsetOpenPencilStroke(benchmark::State& state) {
    const VectorNetwork stroke = pencilStroke(false);
    std::size_t vertices = 0;
    for (auto _ : state) {
        const std::optional<VectorNetwork> out = VectorPathOps::offset(stroke, 4, LineJoin::round);
        vertices = out ? out->vertices.size() : 0;
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["result vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_OffsetOpenPencilStroke)->Unit(benchmark::kMillisecond);

void BM_OffsetClosedPencilStroke(benchmark::State& state) {
    const VectorNetwork stroke = pencilStroke(true);
    const double distance = static_cast<double>(state.range(0));
    std::size_t vertices = 0;
    for (auto _ : state) {
        const std::optional<VectorNetwork> out = VectorPathOps::offset(stroke, distance, LineJoin::round);
        vertices = out ? out->vertices.size() : 0;
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["result vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_OffsetClosedPencilStroke)->Arg(4)->Arg(-4)->Unit(benchmark::kMillisecond);

} // namespace
