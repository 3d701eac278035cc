// Arranging a large selection: align and distribute of 1,000 layers scattered over a page, each run
// as one named step of the editor (targets, the edit, the settle pass and the commit). The document
// is put back by undo between iterations, outside the timing.

#include "commands/Align.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {
using namespace pelto;

std::unique_ptr<Editor> scattered(int layers) {
    Document doc;
    const NodeID page = doc.pages().front();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> place(0, 20'000);
    std::uniform_real_distribution<double> extent(10, 200);
    for (int i = 0; i < layers; ++i)
        doc.create(i % 2 ? NodeKind::ellipse : NodeKind::rectangle, std::nullopt, page, std::nullopt,
                   [&](Node& n) {
                       n.transform = AffineTransform::translation(place(rng), place(rng));
                       n.size = {extent(rng), extent(rng)};
                   });
    (void)doc.takeChanges();
    auto editor = std::make_unique<Editor>(std::move(doc), std::make_shared<FakeClock>());
    editor->select(editor->document().children(page));
    return editor;
}

template <class Command> void arrange(benchmark::State& state, Command command) {
    const std::unique_ptr<Editor> editor = scattered(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        command(*editor);
        state.PauseTiming();
        editor->undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AlignLeft(benchmark::State& state) {
    arrange(state, [](Editor& e) { commands::align(e, commands::AlignEdge::left); });
}
void BM_DistributeHorizontal(benchmark::State& state) {
    arrange(state, [](Editor& e) { commands::distribute(e, commands::Axis::horizontal); });
}
void BM_TidyUp(benchmark::State& state) {
    arrange(state, [](Editor& e) { commands::tidyUp(e); });
}

} // namespace

BENCHMARK(BM_AlignLeft)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistributeHorizontal)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TidyUp)->Arg(1000)->Unit(benchmark::kMillisecond);
