// Saving a generated document of 100,000 layers (frames with auto layout, styled texts, shapes with
// fills, strokes and shadows, curved vectors, image fills, instances) against nlohmann's dump of the
// same JSON, the floor of any writer that goes through the library: the text writer should stay
// within twice the dump. The former road (build the tree, then dump it) runs beside it.
//
// The anchor (BM_DumpAnchor) is nlohmann's serializer writing the finished tree into one string kept
// across iterations, so that it runs warm: it neither grows a fresh string by doubling nor faults in
// new pages, costs the project's writer does not pay in the same proportion. BM_DumpFresh is the
// dump as `writeJson` does it, into a new string each time, for comparison with older figures.
//
// Times are wall-clock, since the layers are written on several threads.

#include "core/coding/Record.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/file/PayloadWriter.h"

#include "GeneratedDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pelto {
namespace {

using bench::sampleDocument;

const DocumentFile::Payload& samplePayload() {
    static const DocumentFile::Payload payload = DocumentFile::payload(sampleDocument());
    return payload;
}

const Json& sampleTree() {
    static const Json tree = encodeJson(samplePayload());
    return tree;
}

std::int64_t textSize() {
    static const std::int64_t size = static_cast<std::int64_t>(writeJson(sampleTree()).size());
    return size;
}

// The anchor: nlohmann's dump of the finished tree (the settings `writeJson` uses) into warm memory.
void BM_DumpAnchor(benchmark::State& state) {
    const Json& tree = sampleTree();
    std::string text;
    text.reserve(static_cast<std::size_t>(textSize()));
    const auto dump = [&] {
        text.clear();
        nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(text), ' ',
                                                  Json::error_handler_t::replace);
        writer.dump(tree, false, false, 0);
    };
    dump();
    if (text != writeJson(tree)) {
        state.SkipWithError("the warm dump differs from writeJson");
        return;
    }
    for (auto _ : state) {
        dump();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
}

// The dump as `writeJson` does it, into a fresh string each time (page faults and doubling included).
void BM_DumpFresh(benchmark::State& state) {
    const Json& tree = sampleTree();
    for (auto _ : state) {
        std::string text = writeJson(tree);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
}

// The payload written as text: what a save spends on "document.json" once the payload is gathered.
void BM_WritePayloadText(benchmark::State& state) {
    const DocumentFile::Payload& payload = samplePayload();
    for (auto _ : state) {
        std::string text = DocumentFile::writePayloadText(payload);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
    state.counters["layers"] = static_cast<double>(payload.nodes.size());
}

// The former road on the same payload: the whole tree built, then dumped.
void BM_WritePayloadThroughTree(benchmark::State& state) {
    const DocumentFile::Payload& payload = samplePayload();
    for (auto _ : state) {
        std::string text = writeJson(encodeJson(payload));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
}

// "document.json" from the document: gathering the payload and writing it.
void BM_EncodeDocument(benchmark::State& state) {
    const Document& doc = sampleDocument();
    for (auto _ : state) {
        std::string text = DocumentFile::encode(doc);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
}

// Gathering the payload from the document (copies of the layers, sorted styles and variables).
void BM_GatherPayload(benchmark::State& state) {
    const Document& doc = sampleDocument();
    for (auto _ : state) {
        DocumentFile::Payload payload = DocumentFile::payload(doc);
        benchmark::DoNotOptimize(payload.nodes.data());
    }
}

// Not a timing: the direct writer, the tree encoder and the document's own encode must give the same
// bytes for the generated document. One iteration; a difference is reported as FAIL with the first
// offset where the texts part.
void BM_ByteIdentity(benchmark::State& state) {
    const DocumentFile::Payload& payload = samplePayload();
    std::string direct;
    std::string throughTree;
    std::string fromDocument;
    for (auto _ : state) {
        direct = DocumentFile::writePayloadText(payload);
        throughTree = writeJson(encodeJson(payload));
        fromDocument = DocumentFile::encode(sampleDocument());
    }
    const auto report = [&](const char* what, const std::string& other) {
        if (other == direct)
            return true;
        const auto parted = std::mismatch(direct.begin(), direct.end(), other.begin(), other.end());
        const auto offset = static_cast<long long>(parted.first - direct.begin());
        std::fprintf(stderr, "document save: FAIL %s differs from the direct writer at byte %lld of %zu\n",
                     what, offset, direct.size());
        state.SkipWithError("FAIL: the writers disagree");
        return false;
    };
    if (report("the tree encoder", throughTree) && report("the document encode", fromDocument))
        std::fprintf(stderr, "document save: ok, %zu bytes identical on all three roads\n", direct.size());
    state.counters["MB"] = static_cast<double>(direct.size()) / 1e6;
}

// The whole save: the container with checksums.
void BM_SaveContainer(benchmark::State& state) {
    const Document& doc = sampleDocument();
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = DocumentFile::containerData(doc);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * textSize());
}

BENCHMARK(BM_ByteIdentity)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DumpFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePayloadText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePayloadThroughTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GatherPayload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace pelto
