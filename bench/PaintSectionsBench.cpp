// The paint, effect and export sections' costs a person feels: refreshing them with 1,000 layers
// selected (3 fills, 2 strokes and 4 effects each), one live step of a blur scrub written to those
// layers (a frame at 60 fps leaves 16.7 ms), the colour scan of a 100,000-layer selection, and
// exporting 100 layers at three settings (time, and the peak resident size as a counter).
//
//     build/release/bench/bench_paintsections

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/EffectEdits.h"
#include "ui/inspector/ExportRunner.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/SelectionColors.h"

#include "OffscreenBenchMain.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using namespace pelto;

/// `layers` rectangles in frames of 1,000, each with 3 fills, 2 strokes and 4 effects.
Document layered(int layers, std::vector<NodeID>& ids) {
    Document doc;
    const NodeID page = doc.pages().front();
    NodeID frame;
    for (int i = 0; i < layers; ++i) {
        if (i % 1000 == 0) {
            frame = doc.create(NodeKind::frame, std::string("Board"), page);
        }
        ids.push_back(
            doc.create(NodeKind::rectangle, std::string("Layer"), frame, std::nullopt, [i](Node& n) {
                n.setX(i % 40 * 20);
                n.setY(i / 40 % 25 * 20);
                n.fills.write() = {Paint::solid({0.2, 0.4, 0.6, 1}, 1), Paint::solid({1, 0, 0, 0.5}, 1),
                                   Paint::solid({double(i % 50) / 50, 0.5, 0.5, 1}, 0.8)};
                n.strokes.write() = {Paint::solid(RGBA::black(), 1), Paint::solid(RGBA::white(), 0.5)};
                n.effects.write() = {Effect(), Effect::innerShadow({0, 0, 0, 0.2}, {0, 2}, 4, 0),
                                     Effect::layerBlur(2), Effect::backgroundBlur(6)};
            }));
    }
    return doc;
}

void SectionsRefresh1000(benchmark::State& state) {
    std::vector<NodeID> ids;
    auto clock = std::make_shared<FakeClock>();
    Editor editor(layered(1000, ids), clock);
    editor.select(ids);
    InspectorPanel panel(editor, clock, {});
    panel.resize(240, 900);
    panel.show();
    // Two snapshots that differ in every record these sections read, shown in turn.
    const DesignSnapshot a = DesignSnapshot::make(editor);
    editor.update("Change", std::nullopt, [](Node& n) {
        n.fills.write()[0].color = {0.3, 0.3, 0.3, 1};
        n.strokes.write()[0].opacity = 0.5;
        n.effects.write()[0].radius = 9;
        n.exportSettings.write() = {ExportSetting{}};
    });
    const DesignSnapshot b = DesignSnapshot::make(editor);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        panel.designTab().show(flip ? a : b, false, true);
    }
}
BENCHMARK(SectionsRefresh1000)->Unit(benchmark::kMillisecond);

void BlurScrubLiveStep1000(benchmark::State& state) {
    std::vector<NodeID> ids;
    auto clock = std::make_shared<FakeClock>();
    Editor editor(layered(1000, ids), clock);
    editor.select(ids);
    double radius = 4;
    for (auto _ : state) {
        radius = radius > 40 ? 4 : radius + 0.5;
        EffectEdits::editNumber(editor, "Blur", 0, NumberEdit::to(NumberEdit::Phase::live, radius),
                                &Effect::radius, std::nullopt);
    }
    editor.commit("Blur", false);
}
BENCHMARK(BlurScrubLiveStep1000)->Unit(benchmark::kMillisecond);

void ColourScan100k(benchmark::State& state) {
    std::vector<NodeID> ids;
    const Document doc = layered(100000, ids);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SelectionColorsSnapshot::make(doc, ids));
    }
}
BENCHMARK(ColourScan100k)->Unit(benchmark::kMillisecond);

struct IntoFolder final : ExportChooser {
    std::filesystem::path path;
    std::optional<std::filesystem::path> saveFile(const QString&, const QString&) override {
        return path / "one";
    }
    std::optional<std::filesystem::path> folder(const QString&) override { return path; }
    void alert(const QString&, const QString&) override {}
};

void Export100LayersAtThreeSettings(benchmark::State& state) {
    std::vector<NodeID> ids;
    Document doc = layered(100, ids);
    for (const NodeID id : ids) {
        doc.mutate(id, [](Node& n) {
            n.size = {120, 80};
            n.exportSettings.write() = {ExportSetting{},
                                        {ExportFormat::jpg, ExportConstraint::scale, 2, "@2x"},
                                        {ExportFormat::svg, ExportConstraint::scale, 1, ""}};
        });
    }
    QTemporaryDir dir;
    IntoFolder chooser;
    chooser.path = dir.path().toStdString();
    for (auto _ : state) {
        const ExportRunner::Outcome outcome = ExportRunner::run(doc, ids, chooser);
        benchmark::DoNotOptimize(outcome.written.size());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(Export100LayersAtThreeSettings)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
