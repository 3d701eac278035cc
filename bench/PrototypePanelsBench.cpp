// The prototype panels' costs a person feels: the Prototype tab's refresh with 2,000 selected layers
// that carry interactions (snapshot, layout and paint; a frame at 60 fps leaves 16.7 ms), the
// interaction editor's model and the page settings' snapshot made per revision on a page of 100,000
// top-level layers, and one second of an open editor with two looping previews (paints per second).
//
//     build/release/bench/bench_prototypepanels

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayManager.h"
#include "ui/prototype/EasingViews.h"
#include "ui/prototype/InteractionEditor.h"
#include "ui/prototype/PrototypeSnapshot.h"
#include "ui/prototype/PrototypeTab.h"

#include "OffscreenBenchMain.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace pelto;

Reaction navigation(std::optional<NodeID> to) {
    Reaction r;
    ProtoAction a;
    a.destination = to;
    a.transition.kind = TransitionKind::push;
    r.actions.push_back(a);
    return r;
}

/// `count` top-level frames, each with one interaction to the previous frame.
Document framesWithInteractions(int count, std::vector<NodeID>& ids) {
    Document doc;
    const NodeID page = doc.pages().front();
    for (int i = 0; i < count; ++i) {
        const std::optional<NodeID> previous = ids.empty() ? std::nullopt : std::optional(ids.back());
        ids.push_back(doc.create(NodeKind::frame, std::string("Screen"), page, std::nullopt, [&](Node& n) {
            n.setX(i % 50 * 500);
            n.setY(i / 50 * 1000);
            n.reactions.write().push_back(navigation(previous));
        }));
    }
    return doc;
}

void TabRefresh2000Selected(benchmark::State& state) {
    std::vector<NodeID> ids;
    auto clock = std::make_shared<FakeClock>();
    Editor editor(framesWithInteractions(2000, ids), clock);
    MenuPanel::Session menus(clock);
    OverlayManager overlays(clock);
    InteractionPanelState panel;
    PrototypeTab tab(editor, panel, menus, overlays, clock);
    tab.resize(300, 900);
    QImage canvas(300, 900, QImage::Format_ARGB32_Premultiplied);
    bool odd = false;
    for (auto _ : state) {
        // Every other turn the selection alternates, so each refresh builds a new snapshot.
        odd = !odd;
        editor.select(odd ? ids : std::vector<NodeID>(ids.begin(), ids.end() - 1));
        clock->runDue();
        QApplication::processEvents();
        tab.render(&canvas);
    }
}
BENCHMARK(TabRefresh2000Selected)->Unit(benchmark::kMillisecond);

void ModelsPerRevision100kLayers(benchmark::State& state) {
    Document doc;
    const NodeID page = doc.pages().front();
    NodeID first;
    for (int i = 0; i < 100000; ++i) {
        const NodeID id = doc.create(i % 2 ? NodeKind::frame : NodeKind::rectangle, std::string("L"), page);
        if (i == 0)
            first = id;
    }
    doc.mutate(first, [](Node& n) {
        n.reactions.write().push_back(navigation(std::nullopt));
        n.flowName = "Flow 1";
    });
    Editor editor(std::move(doc), std::make_shared<FakeClock>());
    for (auto _ : state) {
        benchmark::DoNotOptimize(InteractionModel::make(editor, first, 0));
        benchmark::DoNotOptimize(PrototypeSettingsSnapshot::make(editor));
    }
}
BENCHMARK(ModelsPerRevision100kLayers)->Unit(benchmark::kMillisecond);

void EditorWithTwoPreviewsOneSecond(benchmark::State& state) {
    std::vector<NodeID> ids;
    auto clock = std::make_shared<FakeClock>();
    Document doc = framesWithInteractions(2, ids);
    doc.mutate(ids[1], [](Node& n) { n.reactions.write()[0].actions.push_back(n.reactions.get()[0].actions[0]); });
    Editor editor(std::move(doc), clock);
    MenuPanel::Session menus(clock);
    OverlayManager overlays(clock);
    InteractionEditor view(editor, ids[1], 0, menus, overlays, clock, {});
    view.resize(InteractionEditor::width, 1000);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // One second of frames at 60 per second: each repaints both previews.
        for (int frame = 0; frame < 60; ++frame) {
            clock->advance(1.0 / 60);
            QApplication::processEvents();
        }
    }
    int paints = 0;
    for (const TransitionPreview* preview : view.findChildren<TransitionPreview*>())
        paints += preview->paints();
    state.counters["previewPaints"] = paints;
}
BENCHMARK(EditorWithTwoPreviewsOneSecond)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
