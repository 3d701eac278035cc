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
//
// Beside them, saving and opening a design system: few layers, but 10,000 styles, 10,000 variables in
// two modes and 1,000 comment threads, where the document-level tables are the whole cost.

#include "core/coding/Record.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/file/PayloadWriter.h"
#include "core/document/styles/Comments.h"
#include "core/document/styles/Styles.h"
#include "core/document/styles/Variables.h"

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

const Document& tablesDocument() {
    static const Document doc = [] {
        Document d;
        const NodeID page = d.pages().front();
        for (int i = 0; i < 10'000; ++i) {
            Style style("S:" + std::to_string(100'000 + i), StyleKind::paint, "Colour/" + std::to_string(i));
            style.paints = {Paint::solid(RGBA{0.1, 0.2, static_cast<double>(i % 100) / 100, 1}, 1)};
            (void)addStyle(d, std::move(style));
        }
        const std::string collection = addCollection(d, "Theme");
        (void)addMode(d, collection, "Dark");
        for (int i = 0; i < 10'000; ++i)
            (void)addVariable(d, "space/" + std::to_string(i), collection, VariableType::number,
                              VariableValue::makeNumber(i));
        for (int i = 0; i < 1000; ++i)
            (void)addComment(
                d, Point{static_cast<double>(i), 0}, page,
                CommentMessage("M" + std::to_string(i), "Ann", "ann", false, "Look at this", Date(), {}));
        return d;
    }();
    return doc;
}

const std::string& tablesText() {
    static const std::string text = DocumentFile::encode(tablesDocument());
    return text;
}

// "document.json" of the design system, which gathers and sorts the tables.
void BM_EncodeTables(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = DocumentFile::encode(tablesDocument());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(tablesText().size()));
}

// Opening it again, which fills the tables one entry at a time.
void BM_DecodeTables(benchmark::State& state) {
    for (auto _ : state) {
        Document doc = DocumentFile::decode(tablesText(), {});
        benchmark::DoNotOptimize(doc.styles.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(tablesText().size()));
}

BENCHMARK(BM_EncodeTables)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTables)->Unit(benchmark::kMillisecond)->UseRealTime();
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
