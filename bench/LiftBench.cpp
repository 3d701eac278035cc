// A move drag on a page of 5,000 layers, with the dragged frame lifted: one pointer step is the
// interaction's move, the document change reaching the canvas, its layout pass and a full repaint of
// the 1440 × 900 canvas at 2 device pixels per point. The lift image is rendered before the timed steps
// begin, so the steps measure what the user feels while dragging (target: under 16 ms a step).
// Run: bench/bench_lift (release preset); the canvas sits in an offscreen window.

#include "app/canvas/CanvasLift.h"
#include "app/canvas/CanvasView.h"
#include "app/canvas/TileCache.h"
#include "app/canvas/TileRenderer.h"
#include "editor/Editor.h"
#include "interaction/Interaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace pelto;

/// 4,950 small coloured layers spread over the page (rectangles and ellipses), and one 600 × 600
/// frame of 49 cards and a background, 5,000 layers in all. The frame is what the benchmark drags.
struct Page {
    Document doc;
    NodeID page;
    NodeID frame;
};

Page makePage() {
    Page p;
    p.page = p.doc.pages().front();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(-2000, 3000), unit(0, 1);
    const auto colour = [&] { return RGBA{unit(rng), unit(rng), unit(rng), 1}; };
    for (int i = 0; i < 4950; ++i) {
        p.doc.create(i % 2 ? NodeKind::rectangle : NodeKind::ellipse, std::nullopt, p.page, std::nullopt,
                     [&](Node& n) {
                         n.transform = AffineTransform::translation(pos(rng), pos(rng));
                         n.size = {20 + 60 * unit(rng), 20 + 60 * unit(rng)};
                         n.fills = std::vector<Paint>{Paint::solid(colour(), 1)};
                     });
    }
    p.frame = p.doc.create(NodeKind::frame, "Dragged", p.page, std::nullopt, [&](Node& n) {
        n.transform = AffineTransform::translation(200, 150);
        n.size = {600, 600};
        n.fills = std::vector<Paint>{Paint::solid({1, 1, 1, 1}, 1)};
    });
    for (int i = 0; i < 49; ++i) {
        p.doc.create(NodeKind::rectangle, std::nullopt, p.frame, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(10 + 84 * (i % 7), 10 + 84 * (i / 7));
            n.size = {76, 76};
            n.corners = CornerRadii::all(8);
            n.fills = std::vector<Paint>{Paint::solid(colour(), 1)};
        });
    }
    return p;
}

void send(CanvasView& view, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
    QApplication::sendEvent(&view, &event);
}

void dragWithLift(benchmark::State& state) {
    const Page page = makePage();
    Editor editor(Document(page.doc));
    Interaction interaction(editor);
    auto* view = new CanvasView(editor, makeSceneTileRenderer(nullptr), threadExecutor());
    const std::unique_ptr<CanvasView> owned(view);
    view->resize(1440, 900);
    editor.setViewSize({1440, 900});
    view->setBackingScale(2);
    editor.setViewport({1, {0, 0}});
    view->show();
    view->layoutNow();

    // Pressed on the selected frame between its cards, so the frame itself moves.
    editor.select(page.frame);
    QPoint at(290, 240);
    send(*view, QEvent::MouseButtonPress, at);
    for (int i = 0; i < 3; ++i) {
        at += QPoint(4, 2);
        send(*view, QEvent::MouseMove, at);
        view->layoutNow();
    }
    // The lift image is rendered on a tile worker: wait for it, at most 10 s.
    QElapsedTimer waited;
    waited.start();
    while (view->lift() == nullptr && waited.elapsed() < 10'000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (view->lift() == nullptr) {
        state.SkipWithError("the dragged frame was not lifted");
        return;
    }
    int step = 0;
    bool stayedLifted = true;
    for (auto _ : state) {
        // Back and forth across 200 points, so the frame stays in view however many steps run.
        const int phase = (step++ / 50) % 2;
        at += QPoint(phase == 0 ? 4 : -4, phase == 0 ? 2 : -2);
        send(*view, QEvent::MouseMove, at);
        view->layoutNow();
        view->repaint();
        stayedLifted = stayedLifted && view->lift() != nullptr;
    }
    send(*view, QEvent::MouseButtonRelease, at);
    state.counters["lifted"] = stayedLifted ? 1 : 0;
}

BENCHMARK(dragWithLift)->Name("Lift/move-drag-5000-layers")->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
