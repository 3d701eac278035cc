// The canvas pan benchmark (the script of "--pantest") over the generated document of 1,000 cards of
// 99 layers, once per renderer: Cairo tiles, the GPU canvas on the CPU device, and the GPU canvas on
// the Vulkan device (lavapipe where there is no GPU). The canvas sits in an offscreen window of
// 1728 × 1080 points with the process's tile threads; each run prints the script's lines on standard
// error and reports its wall time. Run one renderer with --benchmark_filter=Pan/cairo and so on.

#include "app/canvas/CanvasView.h"
#include "app/canvas/PanTest.h"
#include "app/canvas/TileCache.h"
#include "app/canvas/TileRenderer.h"
#include "editor/Editor.h"
#include "gpu/CPUDevice.h"
#include "gpu/GPUCanvas.h"
#include "gpu/VulkanDevice.h"

#include <QApplication>
#include <QEventLoop>
#include <QVBoxLayout>
#include <QWidget>

#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <variant>

namespace {

using namespace pelto;

enum class Renderer { cairo, cpuDevice, vulkan };

/// The renderer's tile renderer, or why it cannot be had.
std::variant<std::shared_ptr<TileRenderer>, std::string> renderer(Renderer kind) {
    if (kind == Renderer::cairo) {
        return std::shared_ptr<TileRenderer>(makeSceneTileRenderer(nullptr));
    }
    std::shared_ptr<GPU::ComputeDevice> device;
    if (kind == Renderer::cpuDevice) {
        device = std::make_shared<GPU::CPUDevice>();
    } else {
        auto made = GPU::VulkanDevice::create({});
        auto* vulkan = std::get_if<std::unique_ptr<GPU::VulkanDevice>>(&made);
        if (vulkan == nullptr) {
            return "no Vulkan device: " + std::get<GPU::VulkanDevice::Unavailable>(made).reason;
        }
        device = std::move(*vulkan);
    }
    auto canvas = GPUCanvas::create(std::move(device));
    auto* made = std::get_if<std::unique_ptr<GPUCanvas>>(&canvas);
    if (made == nullptr) {
        return std::string("no GPU canvas");
    }
    return std::shared_ptr<TileRenderer>(makeSceneTileRenderer(std::shared_ptr<GPUCanvas>(std::move(*made))));
}

void pan(benchmark::State& state, Renderer kind) {
    auto made = renderer(kind);
    if (auto* why = std::get_if<std::string>(&made)) {
        state.SkipWithError(why->c_str());
        return;
    }
    TileCache::useGPU = kind != Renderer::cairo;
    for (auto _ : state) {
        Editor editor(Document{});
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* canvas =
            new CanvasView(editor, std::get<std::shared_ptr<TileRenderer>>(made), threadExecutor());
        layout->addWidget(canvas);
        window.show();
        QEventLoop loop;
        const auto start = std::chrono::steady_clock::now();
        PanTest::run({editor, *canvas, window, std::nullopt, std::cerr, [&] { loop.quit(); }});
        loop.exec();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    TileCache::useGPU = false;
}

BENCHMARK_CAPTURE(pan, cairo, Renderer::cairo)
    ->Name("Pan/cairo")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pan, cpuDevice, Renderer::cpuDevice)
    ->Name("Pan/gpu-cpu-device")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pan, vulkan, Renderer::vulkan)
    ->Name("Pan/gpu-vulkan")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
