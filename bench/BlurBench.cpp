// Uniform blur of a 2048 × 2048 premultiplied bitmap: three box passes and one copy, at the sigmas
// layer blurs and shadows use.

#include "render/image/Blur.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BlurArgb2048(benchmark::State& state) {
    auto bitmap = pelto::Bitmap::create(2048, 2048);
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x)
            bitmap->row32(y)[x] = pelto::packARGB(255, x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    const double sigma = double(state.range(0));
    for (auto _ : state) {
        pelto::Blur::apply(bitmap->buffer(), sigma, pelto::Blur::Edges::transparent);
        benchmark::DoNotOptimize(bitmap->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bitmap->byteCount()));
}
BENCHMARK(BM_BlurArgb2048)->Arg(2)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_BlurA8_2048(benchmark::State& state) {
    auto bitmap = pelto::Bitmap::create(2048, 2048, pelto::PixelFormat::a8);
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x)
            bitmap->data()[y * bitmap->stride() + x] = std::uint8_t((x * y) & 0xFF);
    for (auto _ : state) {
        pelto::Blur::apply(bitmap->buffer(), 10, pelto::Blur::Edges::extend);
        benchmark::DoNotOptimize(bitmap->data());
    }
}
BENCHMARK(BM_BlurA8_2048)->Unit(benchmark::kMillisecond);

} // namespace
