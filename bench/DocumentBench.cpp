// Copy-then-write, the editor's pattern at every step (undo history, previews, peer merges): copy the
// whole document, then change one layer. Its cost must not grow with the document, so it is measured
// on generated documents of 1,000 to 1,000,000 layers. The anchor is the same benchmark at 1,000
// layers: each iteration writes the next layer of a shuffled list, so at every size the written layer,
// its block and its ancestors' stamps are wherever the document put them (in cache at 1,000 layers,
// mostly not at 1,000,000); the goal is the large document within twice the small one.
//
// What the timed loop measures is the steady cost of one such step: a copy, the write and letting the
// copy go. Building a large document leaves the heap with long free lists that the allocator sorts on
// its first allocations afterwards (at 1,000,000 layers the first few thousand writes cost several
// times the later ones: a one-time cost of having built the document, not of a write). So each size
// first makes `untimedWrites` writes, and the timed ones go on down the same shuffled list: at
// 1,000,000 layers they still meet layers no write has touched, out of cache as before.

#include "core/document/tree/Document.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace pelto {
namespace {

// One page of frames, each holding 99 rectangles: `layers` layers in all, about three levels deep.
Document makeDocument(std::int64_t layers) {
    Document doc;
    const NodeID page = doc.pages().front();
    std::int64_t made = 1;
    while (made < layers) {
        const NodeID frame = doc.create(NodeKind::frame, "Frame", page);
        ++made;
        for (int i = 0; i < 99 && made < layers; ++i, ++made)
            doc.create(NodeKind::rectangle, "Rectangle", frame);
    }
    (void)doc.takeChanges();
    return doc;
}

constexpr int untimedWrites = 20000;

void BM_CopyThenMutateOneLayer(benchmark::State& state) {
    const Document doc = makeDocument(state.range(0));
    std::vector<NodeID> ids = doc.allNodeIDs();
    std::shuffle(ids.begin(), ids.end(), std::mt19937_64(7));
    std::size_t i = 0;
    double x = 0;
    const auto step = [&] {
        Document copy = doc;
        copy.mutate(ids[i], [&](Node& n) { n.setX(++x); });
        benchmark::DoNotOptimize(copy.box(ids[i]).get());
        i = i + 1 == ids.size() ? 0 : i + 1;
    };
    for (int w = 0; w < untimedWrites; ++w)
        step();
    for (auto _ : state)
        step();
    state.counters["layers"] = static_cast<double>(doc.nodeCount());
    // Every line of the written layer's record is read at each step, so its size is shown beside the
    // time: at a million layers those lines come from memory.
    state.counters["recordBytes"] = static_cast<double>(sizeof(Node));
}
BENCHMARK(BM_CopyThenMutateOneLayer)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);

void BM_CopyOnly(benchmark::State& state) {
    const Document doc = makeDocument(state.range(0));
    for (auto _ : state) {
        Document copy = doc;
        benchmark::DoNotOptimize(copy.nodeCount());
    }
}
BENCHMARK(BM_CopyOnly)->Arg(1000)->Arg(100000);

// The same write as one editor step without the copy: the bookkeeping alone (a change-log entry,
// stamps up the parent chain, a new box), with the step's log taken after it.
void BM_MutateOneLayer(benchmark::State& state) {
    Document doc = makeDocument(state.range(0));
    std::vector<NodeID> ids = doc.allNodeIDs();
    std::shuffle(ids.begin(), ids.end(), std::mt19937_64(7));
    std::size_t i = 0;
    double x = 0;
    for (auto _ : state) {
        doc.mutate(ids[i], [&](Node& n) { n.setX(++x); });
        benchmark::DoNotOptimize(doc.takeChanges());
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_MutateOneLayer)->Arg(1000)->Arg(100000);

} // namespace
} // namespace pelto
