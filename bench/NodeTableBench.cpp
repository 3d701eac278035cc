// The node table's hot operations on a document-sized table of 100,000 layers: lookups (the most
// called operation of the document core), copying (at every undo step and preview) and the first
// write after a copy (which unshares one lane list, one block list and one block).

#include "core/document/tree/NodeTable.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace pelto {
namespace {

struct BenchValue {
    std::int64_t payload = 0;
};

using Table = BasicNodeTable<BenchValue>;

constexpr std::uint32_t tableSize = 100000;

// Most layers come from the local client; a few peers add their own, as in a shared document.
Table makeTable() {
    Table table;
    for (std::uint32_t local = 1; local <= tableSize; ++local) {
        const std::uint32_t client = local % 10 == 0 ? 1000 + local % 3 : 77;
        table.set(NodeID(client, local), Table::Box::make(BenchValue{local}));
    }
    return table;
}

std::vector<NodeID> shuffledKeys(const Table& table) {
    std::vector<NodeID> keys = table.keys();
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(7));
    return keys;
}

void BM_Lookup(benchmark::State& state) {
    const Table table = makeTable();
    const std::vector<NodeID> keys = shuffledKeys(table);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table[keys[i]].get());
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_Lookup);

void BM_LookupMissing(benchmark::State& state) {
    const Table table = makeTable();
    std::uint32_t local = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table[NodeID(78, local)].get());
        local = (local + 1) % tableSize;
    }
}
BENCHMARK(BM_LookupMissing);

void BM_Copy(benchmark::State& state) {
    const Table table = makeTable();
    for (auto _ : state) {
        Table copy = table;
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_Copy);

void BM_SetAfterCopy(benchmark::State& state) {
    const Table table = makeTable();
    const std::vector<NodeID> keys = shuffledKeys(table);
    const auto replacement = Table::Box::make(BenchValue{-1});
    std::size_t i = 0;
    for (auto _ : state) {
        Table copy = table;
        copy.set(keys[i], replacement);
        benchmark::DoNotOptimize(&copy);
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_SetAfterCopy);

void BM_SetUnshared(benchmark::State& state) {
    Table table = makeTable();
    const std::vector<NodeID> keys = shuffledKeys(table);
    const auto replacement = Table::Box::make(BenchValue{-1});
    std::size_t i = 0;
    for (auto _ : state) {
        table.set(keys[i], replacement);
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_SetUnshared);

void BM_Iterate(benchmark::State& state) {
    const Table table = makeTable();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto& [id, box] : table)
            sum += box->node.payload;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * table.count());
}
BENCHMARK(BM_Iterate);

// A file may give every layer its own client number. Filling a table with 40,000 layers that way
// should cost about what 40,000 layers of one client cost, in time and in heap ("heapMB", the heap
// the filled table holds), and so should looking them up.
std::vector<NodeID> layerIDs(std::int64_t layers, bool clientEach) {
    std::vector<NodeID> ids;
    for (std::int64_t k = 0; k < layers; ++k) {
        const auto n = static_cast<std::uint32_t>(k + 1);
        ids.push_back(clientEach ? NodeID(1000 + n * 13 % 2'000'000, 1) : NodeID(77, n));
    }
    std::shuffle(ids.begin(), ids.end(), std::mt19937_64(3));
    return ids;
}

void fill(benchmark::State& state, bool clientEach) {
    const std::vector<NodeID> ids = layerIDs(state.range(0), clientEach);
    const auto value = Table::Box::make(BenchValue{1});
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        Table table;
        for (NodeID id : ids)
            table.set(id, value);
        heap = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(&table);
    }
    state.counters["heapMB"] = static_cast<double>(heap) / 1e6;
}

void BM_FillLayersOfOneClient(benchmark::State& state) {
    fill(state, false);
}
BENCHMARK(BM_FillLayersOfOneClient)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_FillLayersOfOneClientEach(benchmark::State& state) {
    fill(state, true);
}
BENCHMARK(BM_FillLayersOfOneClientEach)->Arg(40'000)->Unit(benchmark::kMillisecond);

void BM_LookupLayersOfOneClientEach(benchmark::State& state) {
    const std::vector<NodeID> ids = layerIDs(40'000, true);
    Table table;
    for (NodeID id : ids)
        table.set(id, Table::Box::make(BenchValue{1}));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table[ids[i]].get());
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_LookupLayersOfOneClientEach);

} // namespace
} // namespace pelto
