// Collaboration costs on a large document: collecting the batch of one edit, and merging a peer's
// batch of many changes. Both must follow the size of the edit, not of the document; the document is
// measured plain (made here, no stamps) and stamped (every layer carries the stamps of the batch that
// created it, as in a document built up by peers).

#include "core/document/sync/DocumentSync.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace pelto {
namespace {

// One page of frames, each holding 99 rectangles: `layers` layers in all.
Document makeDocument(std::int64_t layers, bool stamped) {
    Document doc;
    const Document empty = doc;
    const NodeID page = doc.pages().front();
    std::int64_t made = 1;
    while (made < layers) {
        const NodeID frame = doc.create(NodeKind::frame, "Frame", page);
        ++made;
        for (int i = 0; i < 99 && made < layers; ++i, ++made)
            doc.create(NodeKind::rectangle, "Rectangle", frame);
    }
    const std::set<NodeID> ids = doc.takeChanges().ids();
    if (stamped)
        (void)DocumentSync::makeBatch(doc, empty, std::vector<NodeID>(ids.begin(), ids.end()));
    return doc;
}

// The editor's step: copy the document, change one layer, collect and stamp the batch.
void BM_BatchOfOneEdit(benchmark::State& state) {
    Document doc = makeDocument(state.range(0), state.range(1) != 0);
    std::vector<NodeID> ids = doc.allNodeIDs();
    std::shuffle(ids.begin(), ids.end(), std::mt19937_64(7));
    std::size_t i = 0;
    double x = 0;
    for (auto _ : state) {
        const Document before = doc;
        doc.mutate(ids[i], [&](Node& n) { n.setX(++x); });
        const std::set<NodeID> step = doc.takeChanges().ids();
        std::optional<SyncBatch> batch =
            DocumentSync::makeBatch(doc, before, std::vector<NodeID>(step.begin(), step.end()));
        benchmark::DoNotOptimize(batch);
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
    state.counters["layers"] = static_cast<double>(doc.nodeCount());
}
BENCHMARK(BM_BatchOfOneEdit)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMicrosecond);

// A peer's batch of `changes` updates (moves and fills of existing layers) merged into a copy of the
// document, the copy standing for the editor's document before the merge.
void BM_MergeBatch(benchmark::State& state) {
    const Document doc = makeDocument(state.range(0), state.range(2) != 0);
    std::vector<NodeID> ids = doc.allNodeIDs();
    std::erase(ids, doc.pages().front());
    std::shuffle(ids.begin(), ids.end(), std::mt19937_64(11));
    ids.resize(static_cast<std::size_t>(state.range(1)));

    Document peer = doc;
    peer.setClientID(9);
    const Document before = peer;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        peer.mutate(ids[k], [&](Node& n) {
            n.setX(static_cast<double>(k));
            n.fills = std::vector<Paint>{Paint::solid({0.5, 0.25, 1, 1}, 1)};
        });
    }
    const std::set<NodeID> written = peer.takeChanges().ids();
    const std::optional<SyncBatch> batch =
        DocumentSync::makeBatch(peer, before, std::vector<NodeID>(written.begin(), written.end()));
    for (auto _ : state) {
        Document copy = doc;
        benchmark::DoNotOptimize(DocumentSync::apply(copy, *batch));
    }
    state.counters["changes"] = static_cast<double>(batch->changes.size());
}
BENCHMARK(BM_MergeBatch)->Args({100000, 1000, 0})->Args({100000, 1000, 1})->Unit(benchmark::kMillisecond);

// The same batch made of creates: 1,000 new layers under existing frames.
void BM_MergeCreates(benchmark::State& state) {
    const Document doc = makeDocument(state.range(0), false);
    const NodeID page = doc.pages().front();
    const std::vector<NodeID> frames = doc.children(page);
    Document peer = doc;
    peer.setClientID(9);
    const Document before = peer;
    for (std::int64_t k = 0; k < state.range(1); ++k)
        peer.create(NodeKind::ellipse, "New", frames[static_cast<std::size_t>(k) % frames.size()]);
    const std::set<NodeID> written = peer.takeChanges().ids();
    const std::optional<SyncBatch> batch =
        DocumentSync::makeBatch(peer, before, std::vector<NodeID>(written.begin(), written.end()));
    for (auto _ : state) {
        Document copy = doc;
        benchmark::DoNotOptimize(DocumentSync::apply(copy, *batch));
    }
    state.counters["changes"] = static_cast<double>(batch->changes.size());
}
BENCHMARK(BM_MergeCreates)->Args({100000, 1000})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pelto
