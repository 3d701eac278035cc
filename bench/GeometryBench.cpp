// The geometry sections' costs a person feels: redrawing the header, position, layout and appearance
// sections for 1,000 selected layers, one live step of a W or X scrub written to them, a typed X on
// 1,000 layers of mixed positions, the swap panel over 10,000 components (the index build and one
// scroll step of the list), and a file with 100,000 grid columns opening its track list. A frame at
// 60 fps leaves 16.7 ms.
//
//     build/release/bench/bench_geometry

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/controls/NumberEdit.h"
#include "ui/inspector/AppearanceSection.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/GridTracks.h"
#include "ui/inspector/HeaderSection.h"
#include "ui/inspector/LayoutSection.h"
#include "ui/inspector/PositionSection.h"
#include "ui/inspector/SwapIndex.h"
#include "ui/inspector/SwapInstancePanel.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/OverlayManager.h"

#include "OffscreenBenchMain.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

using namespace pelto;

/// `layers` frames of mixed positions and sizes inside boards of 1,000.
Document boardsOf(int layers, std::vector<NodeID>& ids) {
    Document doc;
    const NodeID page = doc.pages().front();
    NodeID board;
    for (int i = 0; i < layers; ++i) {
        if (i % 1000 == 0) {
            board = doc.create(NodeKind::frame, std::string("Board"), page);
        }
        ids.push_back(doc.create(NodeKind::frame, std::string("Layer"), board, std::nullopt, [i](Node& n) {
            n.setX(i % 40 * 20 + i % 7);
            n.setY(i / 40 % 25 * 20);
            n.size = {10.0 + i % 5, 10};
        }));
    }
    return doc;
}

struct Sections {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::vector<NodeID> ids;
    Editor editor;
    MenuPanel::Session menus{clock};
    OverlayManager overlays{clock};
    HeaderSection header{editor, menus, overlays};
    PositionSection position{editor, menus};
    LayoutSection layout{editor, menus, overlays};
    AppearanceSection appearance{editor, menus, overlays};
    explicit Sections(int layers) : editor(boardsOf(layers, ids), clock) { editor.select(ids); }
    void show(const DesignSnapshot& s) {
        header.setRecord(s.header);
        position.setRecord(s.position);
        layout.setRecord(s.layout);
        appearance.setRecord(s.appearance);
    }
};

void SectionsRedraw1000(benchmark::State& state) {
    Sections s(1000);
    const DesignSnapshot a = DesignSnapshot::make(s.editor);
    s.editor.select(std::vector<NodeID>(s.ids.begin(), s.ids.begin() + 999));
    const DesignSnapshot b = DesignSnapshot::make(s.editor);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        s.show(flip ? a : b);
    }
}
BENCHMARK(SectionsRedraw1000)->Unit(benchmark::kMillisecond);

void LiveWidthStep1000(benchmark::State& state) {
    Sections s(1000);
    s.show(DesignSnapshot::make(s.editor));
    double step = 0;
    for (auto _ : state) {
        step += 1;
        s.layout.resize(NumberEdit(NumberEdit::Phase::live, [step](double v) { return v + step; }), true);
    }
    s.editor.commit("Resize", false);
}
BENCHMARK(LiveWidthStep1000)->Unit(benchmark::kMillisecond);

void LiveXStep1000(benchmark::State& state) {
    Sections s(1000);
    s.show(DesignSnapshot::make(s.editor));
    double step = 0;
    for (auto _ : state) {
        step += 1;
        s.position.move(NumberEdit(NumberEdit::Phase::live, [step](double v) { return v + step; }), true);
    }
    s.editor.commit("Move", false);
}
BENCHMARK(LiveXStep1000)->Unit(benchmark::kMillisecond);

void TypedXMixed1000(benchmark::State& state) {
    Sections s(1000);
    s.show(DesignSnapshot::make(s.editor));
    for (auto _ : state) {
        s.position.move(NumberEdit(NumberEdit::Phase::commit, [](double v) { return v + 5; }), true);
        state.PauseTiming();
        s.editor.undo();
        state.ResumeTiming();
    }
}
BENCHMARK(TypedXMixed1000)->Unit(benchmark::kMillisecond);

Document componentsOf(int count) {
    Document doc;
    const NodeID page = doc.pages().front();
    NodeID board;
    for (int i = 0; i < count; ++i) {
        if (i % 500 == 0) {
            board = doc.create(NodeKind::frame, "Library/Board " + std::to_string(i / 500), page);
        }
        doc.create(NodeKind::component, "Icons/Set " + std::to_string(i % 10) + "/Icon " + std::to_string(i), board);
    }
    return doc;
}

void SwapIndexBuild10k(benchmark::State& state) {
    const Document doc = componentsOf(10000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SwapIndex::Index::build(doc, {}));
    }
}
BENCHMARK(SwapIndexBuild10k)->Unit(benchmark::kMillisecond);

void SwapListScrollStep10k(benchmark::State& state) {
    auto clock = std::make_shared<FakeClock>();
    Editor editor(componentsOf(10000), clock);
    SwapInstancePanel panel(editor, std::nullopt, {}, [](NodeID) {});
    panel.setQuery(QStringLiteral("icon"));
    panel.resize(SwapInstancePanel::width, 600);
    panel.show();
    QImage target(SwapInstancePanel::width, 400, QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    for (auto _ : state) {
        value = (value + 40) % std::max(1, panel.scrollBar().maximum());
        panel.scrollBar().setValue(value);
        QPainter p(&target);
        panel.list().render(&p);
    }
    state.counters["rows_painted"] = panel.paintedRows();
}
BENCHMARK(SwapListScrollStep10k)->Unit(benchmark::kMillisecond);

void TrackListOpen100k(benchmark::State& state) {
    auto clock = std::make_shared<FakeClock>();
    MenuPanel::Session menus(clock);
    const std::vector<GridTrack> columns(100000, GridTrack{GridTrackSizing::fixed, 10});
    const std::vector<GridTrack> rows{GridTrack{GridTrackSizing::hug, 1}};
    for (auto _ : state) {
        GridTracks tracks(menus, [](const std::string&, NumberEdit::Phase, const std::function<void(AutoLayout&)>&) {});
        tracks.resize(240, 600);
        tracks.setTracks(columns, rows);
        tracks.setTracksOpen(true);
        benchmark::DoNotOptimize(tracks.builtRows());
    }
}
BENCHMARK(TrackListOpen100k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
