// Opening crafted documents whose shape, not size, used to decide the cost:
//
// - 40,000 layers that each carry their own client number against 40,000 layers of one client. The
//   node and stamp tables keep one lane per client, so a lane must start small and be found without
//   scanning the others: both should open in about the same time and memory.
// - a chain of layers nested thousands deep against as many layers side by side. Each layer stored
//   while reading used to stamp its whole ancestor chain; both should now open in linear time.
//
//     build/release/bench/bench_documentopen
//
// "heapMB" is the heap the opened document holds (glibc's count of allocated bytes), "slots" the
// slots of its node table.

#include "core/document/file/DocumentFile.h"
#include "core/document/tree/OrderKey.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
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

void open(benchmark::State& state, const std::string& file) {
    std::size_t heap = 0;
    std::size_t slots = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        const Document doc = DocumentFile::decode(file, {});
        heap = mallinfo2().uordblks - before;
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

} // namespace
} // namespace pelto
