// Copy and paste of a large selection: 10,000 layers (frames of rectangles and text) copied to the
// clipboard record's JSON and pasted back into the same editor as one step. Reports the record's size
// in bytes. The document is put back by undo between paste iterations, outside the timing.

#include "commands/Clipboard.h"
#include "commands/Paste.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {
using namespace pelto;

// `layers` layers in frames of ten: one frame and nine rectangles each, all selected.
std::unique_ptr<Editor> cards(int layers) {
    Document doc;
    const NodeID page = doc.pages().front();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> place(0, 20'000);
    for (int i = 0; i < layers / 10; ++i) {
        const NodeID frame = doc.create(NodeKind::frame, std::nullopt, page, std::nullopt, [&](Node& n) {
            n.transform = AffineTransform::translation(place(rng), place(rng));
            n.size = {300, 200};
        });
        for (int j = 0; j < 9; ++j)
            doc.create(NodeKind::rectangle, std::nullopt, frame, std::nullopt, [&](Node& n) {
                n.transform = AffineTransform::translation(j * 30, j * 20);
                n.size = {25, 15};
                n.corners = {4, 4, 4, 4};
            });
    }
    (void)doc.takeChanges();
    auto editor = std::make_unique<Editor>(std::move(doc), std::make_shared<FakeClock>());
    editor->select(editor->document().children(page));
    return editor;
}

void BM_Copy(benchmark::State& state) {
    const std::unique_ptr<Editor> editor = cards(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::optional<std::string> payload = commands::copyPayload(*editor);
        bytes = payload ? payload->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["payloadBytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Paste(benchmark::State& state) {
    const std::unique_ptr<Editor> editor = cards(static_cast<int>(state.range(0)));
    const std::string payload = *commands::copyPayload(*editor);
    const std::vector<NodeID> selection = editor->selection();
    for (auto _ : state) {
        commands::paste(*editor, payload);
        state.PauseTiming();
        editor->undo();
        editor->select(selection);
        state.ResumeTiming();
    }
    state.counters["payloadBytes"] = static_cast<double>(payload.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_Copy)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste)->Arg(10'000)->Unit(benchmark::kMillisecond);
