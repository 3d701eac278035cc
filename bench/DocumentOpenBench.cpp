// Opening crafted documents whose shape, not size, used to decide the cost:
//
// - 40,000 layers that each carry their own client number against 40,000 layers of one client. The
//   node table (which keeps each layer's stamp in its slot) keeps one lane per client, so a lane must
//   start small and be found without scanning the others: both should open in about the same time and
//   memory.
// - a chain of layers nested thousands deep against as many layers side by side. Each layer stored
//   while reading used to stamp its whole ancestor chain; both should now open in linear time.
//
//     build/release/bench/bench_documentopen
//
// And the generated document of 100,000 layers the save benchmark writes (93 MB of "document.json"),
// opened beside its anchors in one run: nlohmann's parse of the same bytes and, where Debian's
// libsimdjson-dev is installed, a simdjson DOM parse and an On-Demand pass that visits every value, both with
// a parser and buffer reused between runs (the floor of any reader: opening should stay within five times the
// DOM parse). Times are wall-clock, since the layers are read on several threads. BM_ReopenByteIdentity is a
// check, not a timing: the opened document must save to the very bytes it was read from; it reports FAIL
// otherwise.
//
// "heapMB" is the heap the opened document holds (glibc's count of allocated bytes, mapped blocks and
// layer slabs included), "slots" the slots of its node table.

#include "base/Slab.h"
#include "core/coding/Json.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/file/PayloadDecoder.h"
#include "core/document/tree/OrderKey.h"

#include "GeneratedDocument.h"

#include <benchmark/benchmark.h>
#if PELTO_BENCH_SIMDJSON
#include <simdjson.h>
#endif

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pelto {
namespace {

constexpr std::uint32_t pageClient = 1;

Node layer(NodeID id, NodeKind kind, std::optional<NodeID> parent, std::string key) {
    Node n = Node::make(kind, id, kind == NodeKind::page ? "Page" : "Layer");
    n.parent = parent;
    n.position = std::move(key);
    return n;
}

// One page holding frames of 100 rectangles; `clients` is 1 (every layer of one client) or the
// layer count (every layer of its own client).
std::string wideFile(std::int64_t layers, std::int64_t clients) {
    DocumentFile::Payload p;
    const NodeID page(pageClient, 1);
    p.nodes.push_back(layer(page, NodeKind::page, std::nullopt, "a0"));
    p.pages = {page};
    const std::vector<std::string> keys = OrderKey::generateN(std::nullopt, std::nullopt, 101);
    std::uint32_t next = 2;
    auto newID = [&] {
        const std::uint32_t n = next++;
        return clients == 1 ? NodeID(pageClient, n) : NodeID(1000 + n * 13 % 2'000'000, 1);
    };
    NodeID frame;
    for (std::int64_t k = 0; k < layers; ++k) {
        if (k % 101 == 0) {
            frame = newID();
            p.nodes.push_back(
                layer(frame, NodeKind::frame, page, keys[static_cast<std::size_t>(k / 101 % 101)]));
            p.nodes.front().children.write().push_back(frame);
        } else {
            const NodeID id = newID();
            p.nodes.push_back(layer(id, NodeKind::rectangle, frame, keys[static_cast<std::size_t>(k % 101)]));
            for (auto it = p.nodes.rbegin(); it != p.nodes.rend(); ++it)
                if (it->id == frame) {
                    it->children.write().push_back(id);
                    break;
                }
        }
    }
    return DocumentFile::encodePayload(p);
}

// `layers` frames, each the only child of the one before (`deep`), or all side by side on the page.
std::string chainFile(std::int64_t layers, bool deep) {
    DocumentFile::Payload p;
    const NodeID page(pageClient, 1);
    p.nodes.push_back(layer(page, NodeKind::page, std::nullopt, "a0"));
    p.pages = {page};
    const std::vector<std::string> keys = OrderKey::generateN(std::nullopt, std::nullopt, deep ? 1 : layers);
    for (std::int64_t k = 0; k < layers; ++k) {
        Node& parent = deep ? p.nodes.back() : p.nodes.front();
        const NodeID id(pageClient, static_cast<std::uint32_t>(k + 2));
        parent.children.write().push_back(id);
        const NodeID parentID = parent.id;
        p.nodes.push_back(layer(id, NodeKind::frame, parentID, keys[deep ? 0 : static_cast<std::size_t>(k)]));
    }
    return DocumentFile::encodePayload(p);
}

/// The bytes allocated from the heap, counting blocks the allocator maps on their own and the slabs
/// that layers read on several threads are kept in.
std::size_t heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + Slab::bytesInUse();
}

void open(benchmark::State& state, const std::string& file) {
    std::size_t heap = 0;
    std::size_t slots = 0;
    for (auto _ : state) {
        const std::size_t before = heapBytes();
        const Document doc = DocumentFile::decode(file, {});
        heap = heapBytes() - before;
        slots = doc.nodes().slotCount();
        benchmark::DoNotOptimize(doc.nodeCount());
    }
    state.counters["heapMB"] = static_cast<double>(heap) / 1e6;
    state.counters["slots"] = static_cast<double>(slots);
}

void BM_OpenLayersOfOneClient(benchmark::State& state) {
    open(state, wideFile(state.range(0), 1));
}
BENCHMARK(BM_OpenLayersOfOneClient)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_OpenLayersOfOneClientEach(benchmark::State& state) {
    open(state, wideFile(state.range(0), state.range(0)));
}
BENCHMARK(BM_OpenLayersOfOneClientEach)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_OpenNestedChain(benchmark::State& state) {
    open(state, chainFile(state.range(0), true));
}
BENCHMARK(BM_OpenNestedChain)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_OpenSideBySide(benchmark::State& state) {
    open(state, chainFile(state.range(0), false));
}
BENCHMARK(BM_OpenSideBySide)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

const std::string& generatedText() {
    static const std::string text = DocumentFile::encode(bench::sampleDocument());
    return text;
}

#if PELTO_BENCH_SIMDJSON
const simdjson::padded_string& generatedPadded() {
    static const simdjson::padded_string padded(generatedText());
    return padded;
}
#endif

void countBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(generatedText().size()));
}

// The whole open of "document.json": reading by the first road that works and assembling the document.
// Opening a file never frees another document on its way, so the one opened is freed with the clock
// stopped; BM_OpenAndFreeGenerated times both.
void BM_OpenGenerated(benchmark::State& state) {
    const std::string& text = generatedText();
    std::size_t layers = 0;
    std::size_t heap = 0;
    // One open before timing, as the anchors fill their buffers first: the first open of a run pays
    // the page faults of memory the allocator has not used yet, and with a handful of iterations it
    // would weigh on the mean.
    benchmark::DoNotOptimize(DocumentFile::decode(text, {}).nodeCount());
    // Counting the heap walks the allocator's lists, which takes long after a document is freed.
    std::size_t before = heapBytes();
    for (auto _ : state) {
        std::optional<Document> doc;
        doc.emplace(DocumentFile::decode(text, {}));
        state.PauseTiming();
        heap = heapBytes() - before;
        layers = doc->nodeCount();
        benchmark::DoNotOptimize(layers);
        doc.reset();
        before = heapBytes();
        state.ResumeTiming();
    }
    countBytes(state);
    state.counters["layers"] = static_cast<double>(layers);
    state.counters["heapMB"] = static_cast<double>(heap) / 1e6;
}

// The open above followed by freeing the document, as when one file replaces another.
void BM_OpenAndFreeGenerated(benchmark::State& state) {
    const std::string& text = generatedText();
    for (auto _ : state) {
        const Document doc = DocumentFile::decode(text, {});
        benchmark::DoNotOptimize(doc.nodeCount());
    }
    countBytes(state);
}

// Reading alone: the payload without the document.
void BM_DecodePayloadGenerated(benchmark::State& state) {
    const std::string& text = generatedText();
    for (auto _ : state) {
        DocumentFile::Payload payload = DocumentFile::decodePayload(text);
        benchmark::DoNotOptimize(payload.nodes.data());
    }
    countBytes(state);
}

// The fast road alone: what reading costs before the document is assembled.
void BM_FastRoadGenerated(benchmark::State& state) {
    const std::string& text = generatedText();
    for (auto _ : state) {
        std::optional<DocumentFile::Payload> payload = DocumentFile::parallelDecode(text);
        if (!payload) {
            state.SkipWithError("the fast road refused the generated text");
            return;
        }
        benchmark::DoNotOptimize(payload->nodes.data());
    }
    countBytes(state);
}

// The anchor of the plain road: nlohmann's tree of the whole text on one thread.
void BM_NlohmannParseAnchor(benchmark::State& state) {
    const std::string& text = generatedText();
    for (auto _ : state) {
        Json tree = parseJson(text);
        benchmark::DoNotOptimize(tree.size());
    }
    countBytes(state);
}

#if PELTO_BENCH_SIMDJSON
// The anchor of the goal: simdjson's DOM of the whole text, parser and padded buffer reused.
void BM_SimdjsonDomAnchor(benchmark::State& state) {
    const simdjson::padded_string& padded = generatedPadded();
    // Kept between repetitions and filled once before timing: a fresh parser's buffers cost more in
    // page faults than the parse itself.
    static simdjson::dom::parser parser;
    (void)parser.parse(padded);
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson refused the generated text");
            return;
        }
        benchmark::DoNotOptimize(root);
    }
    countBytes(state);
}

/// Visits every value below `value` and returns how many scalars it met; a text counts its bytes
/// into `textBytes` so that every string is unescaped.
simdjson::error_code walk(simdjson::ondemand::value value, std::size_t& scalars, std::size_t& textBytes) {
    simdjson::ondemand::json_type type;
    if (auto error = value.type().get(type))
        return error;
    switch (type) {
    case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object;
        if (auto error = value.get_object().get(object))
            return error;
        for (auto field : object) {
            std::string_view key;
            if (auto error = field.unescaped_key().get(key))
                return error;
            textBytes += key.size();
            simdjson::ondemand::value inner;
            if (auto error = field.value().get(inner))
                return error;
            if (auto error = walk(inner, scalars, textBytes))
                return error;
        }
        return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        if (auto error = value.get_array().get(array))
            return error;
        for (auto element : array) {
            simdjson::ondemand::value inner;
            if (auto error = element.get(inner))
                return error;
            if (auto error = walk(inner, scalars, textBytes))
                return error;
        }
        return simdjson::SUCCESS;
    }
    case simdjson::ondemand::json_type::string: {
        std::string_view text;
        if (auto error = value.get_string().get(text))
            return error;
        textBytes += text.size();
        break;
    }
    case simdjson::ondemand::json_type::number: {
        simdjson::ondemand::number number;
        if (auto error = value.get_number().get(number))
            return error;
        break;
    }
    case simdjson::ondemand::json_type::boolean: {
        bool flag = false;
        if (auto error = value.get_bool().get(flag))
            return error;
        break;
    }
    case simdjson::ondemand::json_type::null:
        if (!value.is_null())
            return simdjson::INCORRECT_TYPE;
        break;
    }
    ++scalars;
    return simdjson::SUCCESS;
}

// An On-Demand pass over the same bytes that reads every key and value, parser and buffer reused.
void BM_SimdjsonOnDemandPass(benchmark::State& state) {
    const simdjson::padded_string& padded = generatedPadded();
    static simdjson::ondemand::parser parser;
    std::size_t scalars = 0;
    for (auto _ : state) {
        scalars = 0;
        std::size_t textBytes = 0;
        simdjson::ondemand::document doc;
        simdjson::ondemand::value root;
        if (parser.iterate(padded).get(doc) || doc.get_value().get(root) || walk(root, scalars, textBytes)) {
            state.SkipWithError("simdjson On-Demand refused the generated text");
            return;
        }
        benchmark::DoNotOptimize(textBytes);
    }
    countBytes(state);
    state.counters["scalars"] = static_cast<double>(scalars);
}

#endif

// Not a timing: the generated document, opened, must save to the bytes it was opened from.
void BM_ReopenByteIdentity(benchmark::State& state) {
    const std::string& text = generatedText();
    std::string again;
    for (auto _ : state)
        again = DocumentFile::encode(DocumentFile::decode(text, {}));
    if (again != text) {
        const auto parted = std::mismatch(text.begin(), text.end(), again.begin(), again.end());
        std::fprintf(stderr,
                     "document open: FAIL the reopened document saves differently from byte %lld of %zu\n",
                     static_cast<long long>(parted.first - text.begin()), text.size());
        state.SkipWithError("FAIL: reopening changed the bytes");
    } else {
        std::fprintf(stderr, "document open: ok, %zu bytes saved again unchanged\n", text.size());
    }
}

BENCHMARK(BM_ReopenByteIdentity)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGenerated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenAndFreeGenerated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastRoadGenerated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePayloadGenerated)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NlohmannParseAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();
#if PELTO_BENCH_SIMDJSON
BENCHMARK(BM_SimdjsonDomAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimdjsonOnDemandPass)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
} // namespace pelto
