// The node table's hot operations on a document-sized table of 100,000 layers: lookups (the most
// called operation of the document core), copying (at every undo step and preview) and the first
// write after a copy (which unshares one lane list, one block list and one block).

#include "core/document/tree/NodeTable.h"

#include <benchmark/benchmark.h>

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

} // namespace
} // namespace pelto
