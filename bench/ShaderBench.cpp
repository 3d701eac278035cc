// Each shader kind drawn at 512 × 512 device pixels with default parameters, animated (time 1), so
// nothing comes from the still-image cache: one full parallel raster per iteration.

#include "render/paint/ShaderRaster.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Shader512(benchmark::State& state) {
    const auto kind = static_cast<pelto::ShaderKind>(state.range(0));
    state.SetLabel(std::string(pelto::EnumNames<pelto::ShaderKind>::names[static_cast<std::size_t>(kind)]));
    const pelto::ShaderSettings settings(kind);
    const pelto::Size size{512, 512};
    for (auto _ : state) {
        auto image = pelto::ShaderRaster::image(settings, size, pelto::Rect{{0, 0}, size}, 1, 1);
        benchmark::DoNotOptimize(image);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 512 * 512);
}
BENCHMARK(BM_Shader512)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
