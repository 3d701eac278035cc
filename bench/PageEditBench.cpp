// One layer added or deleted on a big page, the way a person does it in the window, offscreen: a tab
// of the application over a page of 3,000, 30,000 or 100,000 rectangles side by side, one of them
// selected; ⌘D duplicates it (one layer added) and ⌫ deletes the copy again (one layer removed). Each
// figure runs from the key press until the window has taken it in: the key's command, the posted
// work of the panels, the canvas's layout pass and a repaint of the whole window. A frame is 16 ms;
// the figure should stay there and not grow with the page.

#include "app/canvas/CanvasView.h"
#include "app/canvas/TileCache.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"

#include <QApplication>
#include <QTest>

#include "OffscreenBenchMain.h"
#include "QuietApplication.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace pelto;

/// A page of `layers` rectangles of 20 points in rows of 300, 30 points apart, named as the tool names
/// them ("Rectangle 1", "Rectangle 2" ...). The names are given: working each out from its siblings, as
/// the tool does for one new layer, would make building the page quadratic.
Document flatPage(std::int64_t layers) {
    Document doc;
    const NodeID page = doc.pages().front();
    for (std::int64_t i = 0; i < layers; ++i) {
        doc.create(NodeKind::rectangle, "Rectangle " + std::to_string(i + 1), page, std::nullopt,
                   [&](Node& n) {
                       n.transform = AffineTransform::translation(static_cast<double>(i % 300) * 30,
                                                                  static_cast<double>(i / 300) * 30);
                       n.size = {20, 20};
                       n.fills = std::vector<Paint>{Paint::solid(RGBA{0.2, 0.4, 0.8, 1}, 1)};
                   });
    }
    return doc;
}

/// Milliseconds from pressing `key` on the canvas until the window has taken it in.
double press(EditorWindowController& tab, QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const auto start = std::chrono::steady_clock::now();
    QTest::keyClick(&tab.canvas(), key, modifiers);
    QCoreApplication::processEvents();
    tab.canvas().layoutNow();
    window.repaint();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

enum class Measured { add, remove };

void addOrDelete(benchmark::State& state, Measured measured) {
    bench::QuietApplication quiet;
    TabWindowHost& host = quiet.host;
    EditorWindowController& tab = quiet.app.shell().newDocument();
    Editor& editor = tab.editor();
    editor.load(flatPage(state.range(0)), std::nullopt);
    const std::vector<NodeID> layers = editor.document().children(editor.currentPage());
    editor.select(layers[layers.size() / 2]);
    tab.canvas().setFocus();
    QCoreApplication::processEvents();
    tab.canvas().layoutNow();
    host.repaint();
    // The page's first tiles are drawn before the first press, as they are long before a person's.
    (void)QTest::qWaitFor(
        [&] {
            tab.canvas().layoutNow();
            return tab.canvas().tiles().isIdle();
        },
        600'000);
    std::vector<double> figures;
    for (auto _ : state) {
        const double added = press(tab, host, Qt::Key_D, Qt::ControlModifier);
        const double removed = press(tab, host, Qt::Key_Backspace, Qt::NoModifier);
        figures.push_back(measured == Measured::add ? added : removed);
        state.SetIterationTime(figures.back() / 1000);
    }
    // The first press also draws what the renderer has not met yet; the later ones show one edit alone.
    if (!figures.empty()) {
        state.counters["firstMs"] = figures.front();
        std::vector<double> later(figures.begin() + 1, figures.end());
        std::sort(later.begin(), later.end());
        state.counters["laterMedianMs"] = later.empty() ? figures.front() : later[later.size() / 2];
    }
    const std::size_t after = editor.document().children(editor.currentPage()).size();
    if (after != layers.size()) {
        state.SkipWithError("the page did not come back to its layers");
    }
    state.counters["layers"] = static_cast<double>(after);
}

/// Pages of 3,000, 30,000 and 100,000 layers, ten presses each, timed by `press`.
void onEveryPage(benchmark::internal::Benchmark* b) {
    b->Arg(3'000)->Arg(30'000)->Arg(100'000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(addOrDelete, add, Measured::add)->Name("PageAddOneLayer")->Apply(onEveryPage);
BENCHMARK_CAPTURE(addOrDelete, remove, Measured::remove)->Name("PageDeleteOneLayer")->Apply(onEveryPage);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
