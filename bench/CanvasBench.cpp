// The canvas over the generated page of 5,000 layers (500 cards of 10), headless, once per renderer
// (Cairo tiles, and the GPU canvas on the CPU device):
// - Swipe: one frame of a horizontal swipe over tiles that are all drawn already, that is the view's
//   layout pass after the viewport moved plus the paint of the whole view (tiles and overlay) into an
//   image of its device pixels. A frame must stay under 16 ms for 60 frames a second.
// - Edit: one edit of a card's colour, which draws the visible tiles under the card before it
//   returns (the synchronous draw of an edit), then the layout pass.
// The view is 1280 × 800 points at two device pixels a point, at zoom 2.

#include "../tests/app/canvas/CanvasTestSupport.h"
#include "GeneratedPage.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/TileCache.h"
#include "app/canvas/TileGeometry.h"
#include "app/canvas/TileRenderer.h"
#include "editor/Editor.h"
#include "gpu/CPUDevice.h"
#include "gpu/GPUCanvas.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <variant>

namespace {

using namespace pelto;

constexpr double zoom = 2;
constexpr double ratio = 2;
constexpr int viewWidth = 1280;
constexpr int viewHeight = 800;
/// Points the viewport moves a frame, and how far the swipe goes before it turns.
constexpr double stepPoints = 6;
constexpr double swipePoints = 400;

std::shared_ptr<TileRenderer> renderer(bool gpu) {
    if (!gpu) {
        return makeSceneTileRenderer(nullptr);
    }
    auto made = GPUCanvas::create(std::make_shared<GPU::CPUDevice>());
    auto* canvas = std::get_if<std::unique_ptr<GPUCanvas>>(&made);
    return canvas ? makeSceneTileRenderer(std::shared_ptr<GPUCanvas>(std::move(*canvas))) : nullptr;
}

/// A canvas on the generated page with every tile the swipe passes drawn.
struct Stage {
    Editor editor{Document(bench::generated().doc)};
    std::unique_ptr<CanvasView> view;
    QImage frame{static_cast<int>(viewWidth * ratio), static_cast<int>(viewHeight* ratio),
                 QImage::Format_ARGB32_Premultiplied};

    /// Switches the tile cache to the renderer's kind for the stage's life.
    Stage(std::shared_ptr<TileRenderer> tiles, bool gpu) {
        TileCache::useGPU = gpu;
        view = std::make_unique<CanvasView>(editor, std::move(tiles), threadExecutor());
        view->resize(viewWidth, viewHeight);
        view->setBackingScale(ratio);
        frame.setDevicePixelRatio(ratio);
        for (double x = 0; x <= swipePoints; x += stepPoints) {
            editor.setViewport({zoom, {x, 0}});
            view->layoutNow();
            canvastest::drain(view->tiles());
        }
        editor.setViewport({zoom, {0, 0}});
        view->layoutNow();
        canvastest::drain(view->tiles());
    }
    ~Stage() { TileCache::useGPU = false; }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    void paint() {
        QPainter painter(&frame);
        view->render(&painter);
    }
};

/// The stage on the renderer asked for; none, with the benchmark skipped, when there is no GPU canvas.
std::unique_ptr<Stage> makeStage(benchmark::State& state, bool gpu) {
    auto tiles = renderer(gpu);
    if (!tiles) {
        state.SkipWithError("no GPU canvas");
        return nullptr;
    }
    return std::make_unique<Stage>(std::move(tiles), gpu);
}

void swipe(benchmark::State& state, bool gpu) {
    const std::unique_ptr<Stage> staged = makeStage(state, gpu);
    if (!staged) {
        return;
    }
    Stage& stage = *staged;
    double x = 0;
    double direction = 1;
    const int before = stage.view->tiles().tilesRendered();
    for (auto _ : state) {
        x += direction * stepPoints;
        if (x <= 0 || x >= swipePoints) {
            direction = -direction;
        }
        stage.editor.setViewport({zoom, {x, 0}});
        stage.view->layoutNow();
        stage.paint();
        benchmark::DoNotOptimize(stage.frame.constBits());
    }
    // Frames that had to wait for a tile would measure the wrong thing.
    state.counters["tilesDrawnDuringSwipe"] =
        static_cast<double>(stage.view->tiles().tilesRendered() - before);
}

void edit(benchmark::State& state, bool gpu) {
    const std::unique_ptr<Stage> staged = makeStage(state, gpu);
    if (!staged) {
        return;
    }
    Stage& stage = *staged;
    // A card in the middle of the view.
    const Document& doc = stage.editor.document();
    const Rect visible = stage.view->tiles().visibleRect();
    NodeID card;
    for (const NodeID id : doc.children(stage.editor.currentPage())) {
        const Rect b = doc.absoluteBounds(id);
        if (contains(visible, b) && b.minX() > visible.minX() + 100) {
            card = id;
            break;
        }
    }
    bool red = false;
    for (auto _ : state) {
        red = !red;
        stage.editor.edit([&](Document& d) {
            d.mutate(card, [&](Node& n) {
                n.fills = std::vector<Paint>{
                    Paint::solid(red ? RGBA{0.9, 0.1, 0.1, 1} : RGBA{0.1, 0.1, 0.9, 1}, 1)};
            });
        });
        stage.view->layoutNow();
    }
    state.counters["tilesDrawnAtOnce"] = stage.view->tiles().lastSyncTiles();
    canvastest::drain(stage.view->tiles());
}

BENCHMARK_CAPTURE(swipe, cairo, false)->Name("CanvasSwipeFrame/cairo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(swipe, gpu, true)->Name("CanvasSwipeFrame/gpu-cpu-device")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(edit, cairo, false)->Name("CanvasEditDrawnAtOnce/cairo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(edit, gpu, true)
    ->Name("CanvasEditDrawnAtOnce/gpu-cpu-device")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
