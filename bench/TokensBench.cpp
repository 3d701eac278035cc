// The Theme tab and the variables window at scale, headless (offscreen):
// - 2,000 tokens in 12 categories: the snapshot and the section entries per revision, and a search
//   keystroke (the lines the list draws for a typed query);
// - a collection of 5,000 variables with 4 modes: the snapshot per revision, a scrolled frame of the
//   table (rows rebound from the pool; the budget is 16.7 ms), and one live frame of a scrubbed cell.
//
//     build/release/bench/bench_tokens

#include "commands/ThemeCommands.h"
#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/tokens/ThemeList.h"
#include "ui/tokens/VariablesModel.h"
#include "ui/tokens/VariablesPanel.h"
#include "ui/tokens/VariablesTable.h"

#include "OffscreenBenchMain.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace pelto {
namespace {

Document themeOf(int tokens) {
    Document doc = Document::empty();
    const std::string theme = addCollection(doc, "Theme");
    const auto categories = creatableTokenCategories();
    for (int i = 0; i < tokens; ++i) {
        const TokenCategory c = categories[std::size_t(i) % categories.size()];
        const std::string name =
            std::string(prefix(c)) + "/group" + std::to_string(i % 7) + "/t" + std::to_string(i);
        const std::string id = *addVariable(doc, name, theme, type(c), defaultValue(c));
        doc.variables.write().at(id).category = c;
    }
    return doc;
}

Document collectionOf(int variables, int modes) {
    Document doc = Document::empty();
    const std::string c = addCollection(doc, "Big");
    for (int m = 1; m < modes; ++m)
        (void)addMode(doc, c, "Mode " + std::to_string(m + 1));
    for (int i = 0; i < variables; ++i)
        (void)addVariable(doc, "g" + std::to_string(i / 50) + "/v" + std::to_string(i), c,
                          i % 2 ? VariableType::number : VariableType::color);
    return doc;
}

void BM_ThemeSnapshotAndEntries(benchmark::State& state) {
    const Document doc = themeOf(2000);
    const VariableCollection* theme = &doc.collections.get().front();
    for (auto _ : state) {
        const ThemeSnapshot s = ThemeSnapshot::make(doc, theme, std::nullopt);
        std::size_t lines = 0;
        for (const auto& section : s.sections)
            lines += ThemeList::entries(section.tokens, sectionKey(section.category)).size();
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ThemeSnapshotAndEntries)->Unit(benchmark::kMillisecond);

void BM_ThemeSearchKeystroke(benchmark::State& state) {
    const Document doc = themeOf(2000);
    const ThemeSnapshot s = ThemeSnapshot::make(doc, &doc.collections.get().front(), std::nullopt);
    for (auto _ : state)
        benchmark::DoNotOptimize(ThemeList::visibleLines(s, {}, "group3/t1"));
}
BENCHMARK(BM_ThemeSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_VariablesSnapshot(benchmark::State& state) {
    const Document doc = collectionOf(5000, 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(VariablesSnapshot::make(doc));
}
BENCHMARK(BM_VariablesSnapshot)->Unit(benchmark::kMillisecond);

void BM_VariablesScrollFrame(benchmark::State& state) {
    auto clock = std::make_shared<FakeClock>();
    Editor editor(collectionOf(5000, 4), clock);
    VariablesPanel panel(editor);
    panel.resize(1100, 700);
    panel.show();
    QCoreApplication::processEvents();
    QImage frame(panel.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar& bar = panel.table()->verticalBar();
    int step = 0;
    for (auto _ : state) {
        bar.setValue((step++ * 97) % bar.maximum());
        panel.render(&frame);
    }
}
BENCHMARK(BM_VariablesScrollFrame)->Unit(benchmark::kMillisecond);

void BM_VariablesScrubFrame(benchmark::State& state) {
    auto clock = std::make_shared<FakeClock>();
    Editor editor(collectionOf(5000, 4), clock);
    VariablesPanel panel(editor);
    panel.resize(1100, 700);
    panel.show();
    QCoreApplication::processEvents();
    const VariableCollection c = editor.document().collections.get().front();
    const std::string id = c.variableIDs[1];
    double v = 0;
    for (auto _ : state) {
        panel.content().setValue(id, c.defaultMode, VariableValue::makeNumber(v += 1),
                                 NumberEdit::Phase::live);
        clock->advance(0.02);
        QCoreApplication::processEvents();
    }
    panel.content().setValue(id, c.defaultMode, VariableValue::makeNumber(v), NumberEdit::Phase::commit);
}
BENCHMARK(BM_VariablesScrubFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelto

int main(int argc, char** argv) {
    return pelto::bench::runOffscreen(argc, argv);
}
