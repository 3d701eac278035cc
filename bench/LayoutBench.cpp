// Layout of a generated tree of 10,000 auto-layout frames (rows and columns nested in turn, ten to a
// parent, each innermost frame holding two text leaves): the whole-document pass, and the
// incremental pass after one leaf's text changed, which should touch only that leaf's ancestors.
//
// BM_LayoutAllFixedText is the one with an outside anchor: yoga-layout laying out the same tree with
// the same fixed-size text measure, timed by bench/anchors/yoga-layout.mjs under node (run
// scripts/bench-anchors.sh; CI never does). Both sides lay out a freshly built tree that nothing else
// shares and read or write every node's place and size; building and freeing the tree are not timed,
// and both run warm (see the benchmark).

#include "core/document/tree/Document.h"
#include "layout/LayoutContext.h"
#include "layout/LayoutEngine.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace pelto {
namespace {

struct Generated {
    Document doc;
    std::vector<NodeID> leaves;
};

Generated makeTree(std::int64_t frames) {
    Generated g;
    const NodeID page = g.doc.pages().front();
    const auto frameUnder = [&](NodeID parent, LayoutMode mode) {
        return g.doc.create(NodeKind::frame, "Frame", parent, std::nullopt, [&](Node& n) {
            n.layout.mode = mode;
            n.layout.gap = 4;
            n.layout.padding = EdgeInsets4::all(2);
            n.sizingH = SizingMode::hug;
            n.sizingV = SizingMode::hug;
        });
    };
    std::deque<std::pair<NodeID, LayoutMode>> open{
        {frameUnder(page, LayoutMode::vertical), LayoutMode::vertical}};
    std::vector<NodeID> innermost;
    std::int64_t made = 1;
    while (!open.empty()) {
        const auto [parent, mode] = open.front();
        open.pop_front();
        if (made >= frames) {
            innermost.push_back(parent);
            continue;
        }
        const LayoutMode childMode =
            mode == LayoutMode::vertical ? LayoutMode::horizontal : LayoutMode::vertical;
        for (int i = 0; i < 10 && made < frames; ++i, ++made)
            open.emplace_back(frameUnder(parent, childMode), childMode);
    }
    for (NodeID frame : innermost)
        for (int i = 0; i < 2; ++i)
            g.leaves.push_back(g.doc.create(NodeKind::text, "Text", frame, std::nullopt, [&](Node& n) {
                TextData t;
                t.characters = u"Label " + std::u16string(static_cast<std::size_t>(i + 1), u'x');
                n.text = Cow<TextData>(std::move(t));
            }));
    (void)g.doc.takeChanges();
    return g;
}

void BM_LayoutAll(benchmark::State& state) {
    const Generated g = makeTree(state.range(0));
    const LayoutContext context = LayoutContext::approximate();
    for (auto _ : state) {
        Document copy = g.doc;
        LayoutEngine::layoutAll(copy, context);
        benchmark::DoNotOptimize(copy.changes());
    }
}
BENCHMARK(BM_LayoutAll)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The anchor's text measure: 8.4 units a character, 17 high, whatever the width.
TextMetrics fixedMeasure(const TextData& text, std::optional<double>) {
    return TextMetrics(Size{8.4 * static_cast<double>(text.characters.size()), 17}, 13.6);
}

void BM_LayoutAllFixedText(benchmark::State& state) {
    // Warm like the anchor, whose WebAssembly memory never shrinks: glibc would otherwise hand the
    // freed tree's pages back to the system and fault fresh ones in for the next round's writes.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    const LayoutContext context{&fixedMeasure};
    std::optional<Generated> g;
    for (auto _ : state) {
        state.PauseTiming();
        g.reset();
        g.emplace(makeTree(state.range(0)));
        state.ResumeTiming();
        LayoutEngine::layoutAll(g->doc, context);
        benchmark::DoNotOptimize(g->doc.changes());
    }
    const Size root = g->doc.node(g->doc.children(g->doc.pages().front()).front())->size;
    state.counters["rootWidth"] = root.width;
    state.counters["rootHeight"] = root.height;
}
BENCHMARK(BM_LayoutAllFixedText)->Arg(10'000)->MinWarmUpTime(1)->Unit(benchmark::kMillisecond);

void BM_RelayoutAfterOneLeafChanged(benchmark::State& state) {
    Generated g = makeTree(state.range(0));
    const LayoutContext context = LayoutContext::approximate();
    LayoutEngine::layoutAll(g.doc, context);
    (void)g.doc.takeChanges();
    const NodeID leaf = g.leaves[g.leaves.size() / 2];
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        g.doc.mutate(
            leaf, [&](Node& n) { n.text->write().characters = longer ? u"A much longer label" : u"Label"; });
        LayoutEngine::update(g.doc, {leaf}, context);
        benchmark::DoNotOptimize(g.doc.takeChanges());
    }
}
BENCHMARK(BM_RelayoutAfterOneLeafChanged)->Arg(10'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pelto
