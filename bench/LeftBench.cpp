// The left panel at scale, headless (offscreen):
// - a page of 100,000 layers (10,000 frames of 9 children) fully expanded: flattening it to rows,
//   and painting the visible rows of the list for one scrolled frame (the budget is 16.7 ms);
// - a canvas selection of 1,000 layers deep in the tree, through the sync that opens their parents,
//   to the revealed row;
// - moving 1,000 layers into a frame, as the list's drop does;
// - a find keystroke on that page, and one that finds nothing (the "no results" view);
// - 2,000 local components: the assets snapshot, a scrolled frame of the grid, and the memory the
//   thumbnails hold once every one of them showed.
//
//     build/release/bench/bench_left

#include "commands/Order.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/MenuPanel.h"
#include "ui/left/AssetsView.h"
#include "ui/left/LayerListView.h"
#include "ui/left/LayerTreeModel.h"
#include "ui/thumbnails/ThumbnailStore.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "OffscreenBenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace pelto;

constexpr int frames = 10000;
constexpr int childrenPerFrame = 9;

struct BigPage {
    Document doc;
    NodeID page;
    std::vector<NodeID> frames;
    std::vector<NodeID> leaves;
};

const BigPage& bigPage() {
    static const BigPage built = [] {
        BigPage p;
        p.page = p.doc.pages().front();
        for (int f = 0; f < frames; ++f) {
            const NodeID frame = p.doc.create(
                NodeKind::frame, "Frame " + std::to_string(f), p.page, std::nullopt, [&](Node& n) {
                    n.transform = AffineTransform::translation(f % 100 * 120.0, f / 100 * 120.0);
                    n.size = Size{100, 100};
                });
            p.frames.push_back(frame);
            for (int c = 0; c < childrenPerFrame; ++c) {
                p.leaves.push_back(p.doc.create(NodeKind::rectangle, "Shape " + std::to_string(c), frame,
                                                std::nullopt, [&](Node& n) {
                                                    n.size = Size{10, 10};
                                                }));
            }
        }
        (void)p.doc.takeChanges();
        return p;
    }();
    return built;
}

std::set<NodeID> allFrames() {
    const BigPage& p = bigPage();
    return {p.frames.begin(), p.frames.end()};
}

void processTurn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void BM_FlattenExpanded(benchmark::State& state) {
    const BigPage& p = bigPage();
    const std::set<NodeID> expanded = allFrames();
    for (auto _ : state) {
        auto rows = LayerTree::flatten(p.doc, p.page, expanded);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = static_cast<double>(LayerTree::flatten(p.doc, p.page, expanded).size());
}
BENCHMARK(BM_FlattenExpanded)->Unit(benchmark::kMillisecond);

struct ListHarness {
    Editor editor{bigPage().doc, std::make_shared<FakeClock>()};
    LayerTreeModel model{editor};
    LayersList list{model};
    ListHarness() {
        model.setExpandedSet(allFrames());
        model.rebuild();
        list.resize(280, 900);
        list.show();
        processTurn();
        list.list().reload();
    }
};

void BM_PaintScrolledFrame(benchmark::State& state) {
    ListHarness h;
    QImage target(280 * 2, 900 * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    QScrollBar* bar = h.list.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue((step++ * 37) % std::max(bar->maximum(), 1));
        const QRect visible(0, bar->value(), 280, 900);
        QPainter painter(&target);
        h.list.list().render(&painter, QPoint(), QRegion(visible));
    }
    state.counters["rows"] = static_cast<double>(h.model.rows().size());
}
BENCHMARK(BM_PaintScrolledFrame)->Unit(benchmark::kMillisecond);

void BM_CanvasSelectionToRevealedRow(benchmark::State& state) {
    const BigPage& p = bigPage();
    std::vector<NodeID> chosen;
    for (std::size_t i = 0; i < 1000; ++i) {
        chosen.push_back(p.leaves[i * 90 + 4]);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto h = std::make_unique<ListHarness>();
        h->model.setExpandedSet({});
        h->model.rebuild();
        int revealed = -1;
        h->model.onReveal = [&](int row) { revealed = row; };
        state.ResumeTiming();
        h->editor.select(chosen);
        processTurn();
        benchmark::DoNotOptimize(revealed);
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CanvasSelectionToRevealedRow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MoveThousandLayers(benchmark::State& state) {
    const BigPage& p = bigPage();
    std::vector<NodeID> moving;
    for (std::size_t i = 0; i < 1000; ++i) {
        moving.push_back(p.leaves[i * 9 + 1]);
    }
    for (auto _ : state) {
        state.PauseTiming();
        Editor editor(p.doc, std::make_shared<FakeClock>());
        state.ResumeTiming();
        commands::moveLayers(editor, moving, p.frames.back(), std::nullopt);
        benchmark::DoNotOptimize(editor.revision());
    }
}
BENCHMARK(BM_MoveThousandLayers)->Unit(benchmark::kMillisecond)->Iterations(5);

// One layer added among the page's frames and deleted again, each step followed by the list's turn, on
// the fully expanded page: what the list adds to a duplicate and a delete.
void BM_AddAndDeleteOneLayer(benchmark::State& state) {
    const BigPage& p = bigPage();
    ListHarness harness;
    const NodeID page = p.page;
    for (auto _ : state) {
        NodeID made;
        harness.editor.edit(
            [&](Document& d) { made = d.create(NodeKind::rectangle, "Added", page, frames / 2); });
        (void)harness.editor.commit("Add", false);
        processTurn();
        harness.editor.edit([&](Document& d) { d.remove(made); });
        (void)harness.editor.commit("Delete", false);
        processTurn();
    }
    state.counters["rows"] = static_cast<double>(harness.model.rows().size());
}
BENCHMARK(BM_AddAndDeleteOneLayer)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FindKeystroke(benchmark::State& state) {
    ListHarness h;
    const bool none = state.range(0) == 1;
    int i = 0;
    for (auto _ : state) {
        h.model.setQuery(none ? "zq" + std::to_string(i++ % 2) : (i++ % 2 ? "Shape 7" : "Shape 8"));
        h.list.list().reload();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(h.model.rows().size());
}
BENCHMARK(BM_FindKeystroke)->Arg(0)->Arg(1)->ArgNames({"noResults"})->Unit(benchmark::kMillisecond);

struct Library {
    Document doc;
    Library() {
        const NodeID page = doc.pages().front();
        for (int i = 0; i < 2000; ++i) {
            const NodeID c = doc.create(
                NodeKind::component, "Set " + std::to_string(i / 20) + "/Item " + std::to_string(i), page,
                std::nullopt, [&](Node& n) {
                    n.transform = AffineTransform::translation(i % 50 * 60.0, i / 50 * 60.0);
                    n.size = Size{48, 48};
                    n.fills.write() = {Paint::solid(RGBA{0.3, 0.5, 0.9, 1}, 1)};
                });
            doc.create(NodeKind::ellipse, std::nullopt, c, std::nullopt, [](Node& n) {
                n.size = Size{24, 24};
                n.fills.write() = {Paint::solid(RGBA{1, 1, 1, 1}, 1)};
            });
        }
        (void)doc.takeChanges();
    }
};

void BM_AssetsSnapshot(benchmark::State& state) {
    Library lib;
    Editor editor(lib.doc, std::make_shared<FakeClock>());
    for (auto _ : state) {
        auto snapshot = AssetsSnapshot::make(editor);
        benchmark::DoNotOptimize(snapshot.items.data());
    }
}
BENCHMARK(BM_AssetsSnapshot)->Unit(benchmark::kMillisecond);

void BM_AssetsGridScrollAndThumbnails(benchmark::State& state) {
    Library lib;
    auto clock = std::make_shared<FakeClock>();
    Editor editor(lib.doc, clock);
    MenuPanel::Session menus(clock);
    AssetsView view(editor, menus);
    view.resize(280, 900);
    view.show();
    processTurn();
    QImage target(280 * 2, 900 * 2, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    const int height = view.grid().height();
    int y = 0;
    for (auto _ : state) {
        y = (y + 300) % std::max(height - 900, 1);
        QPainter painter(&target);
        view.grid().render(&painter, QPoint(), QRegion(0, y, 280, 900));
    }
    // Every thumbnail once: ask for each, let the store's thread render them all.
    for (int pass = 0; pass < 2; ++pass) {
        view.grid().render(&target, QPoint(), QRegion(0, 0, 280, height));
        view.thumbnails().waitUntilIdle();
        processTurn();
    }
    double bytes = 0;
    for (const auto& item : view.snapshot().items) {
        if (const auto image = view.thumbnails().image(item.id, editor)) {
            bytes += static_cast<double>(image->sizeInBytes());
        }
    }
    state.counters["thumbnailMiB"] = bytes / (1024.0 * 1024.0);
    state.counters["renders"] = static_cast<double>(view.thumbnails().renderCount());
}
BENCHMARK(BM_AssetsGridScrollAndThumbnails)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
