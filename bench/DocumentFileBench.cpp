// Opening and saving a document of 100,000 layers, against a bare JSON parse of the same
// "document.json" as the floor no reader can beat. The whole open (archive, checksums, payload by the
// fast road, assembly through the write path) should stay within about twice the bare parse when
// two cores are available:
//
//     taskset -c 0,1 build/release/bench/bench_documentfile
//
// Times are wall-clock, since the fast road decodes on several threads.

#include "core/coding/Record.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/file/StoredZip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelto {
namespace {

constexpr std::int64_t layerCount = 100'000;

// Pages of 100 frames, each frame holding 49 layers: rectangles with a solid fill and texts.
Document makeDocument(std::int64_t layers) {
    Document doc;
    NodeID page = doc.pages().front();
    std::int64_t made = 1;
    while (made < layers) {
        if (made % 5'000 == 0) {
            page = doc.addPage("Page");
            ++made;
        }
        const NodeID frame = doc.create(NodeKind::frame, "Frame", page);
        ++made;
        for (int i = 0; i < 49 && made < layers; ++i, ++made) {
            const NodeKind kind = i % 7 == 0 ? NodeKind::text : NodeKind::rectangle;
            doc.create(kind, std::nullopt, frame, std::nullopt, [&](Node& n) {
                n.setX(i * 12.5);
                n.setY(static_cast<double>(made % 977));
            });
        }
    }
    (void)doc.takeChanges();
    return doc;
}

const Document& sampleDocument() {
    static const Document doc = makeDocument(layerCount);
    return doc;
}

const std::vector<std::uint8_t>& sampleContainer() {
    static const std::vector<std::uint8_t> container = DocumentFile::containerData(sampleDocument());
    return container;
}

const std::string& samplePayload() {
    static const std::string payload = DocumentFile::encode(sampleDocument());
    return payload;
}

void BM_OpenContainer(benchmark::State& state) {
    const auto& container = sampleContainer();
    for (auto _ : state) {
        Document doc = DocumentFile::document(container);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * container.size()));
    state.counters["layers"] = static_cast<double>(sampleDocument().nodeCount());
}

void BM_DecodePayload(benchmark::State& state) {
    const std::string& payload = samplePayload();
    for (auto _ : state) {
        DocumentFile::Payload p = DocumentFile::decodePayload(payload);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

// The plain road alone: one parse, one decode, on the caller's thread.
void BM_PlainRoad(benchmark::State& state) {
    const std::string& payload = samplePayload();
    for (auto _ : state) {
        DocumentFile::Payload p = decodeJson<DocumentFile::Payload>(parseJson(payload));
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void BM_BareParse(benchmark::State& state) {
    const std::string& payload = samplePayload();
    for (auto _ : state) {
        nlohmann::json tree = nlohmann::json::parse(payload);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void BM_SaveContainer(benchmark::State& state) {
    const Document& doc = sampleDocument();
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = DocumentFile::containerData(doc);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sampleContainer().size()));
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePayload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace pelto
