// The Figma importer: a whole import of a synthetic 50,000-layer message, and the Zstandard decoder
// beside libzstd on the same frames (the aim is to stay within twice libzstd's time).
//
// Anchors: BM_ZstdLibzstd is libzstd decompressing the same frame into one buffer kept warm across
// iterations, the fastest it can go, and BM_ZstdOursWarm is ours doing the same (decompressInto one
// reused vector); BM_ZstdLibzstdFresh is libzstd into a new vector of the frame's content size each
// time, the same shape of work as BM_ZstdOurs (which hands out a new vector). The first
// import in a process is measured against the second by BM_ImportFirstThenSecond, which is only
// meaningful as the first benchmark of a fresh process:
//     bench_figimport --benchmark_filter=FirstThenSecond
// Beside the wall times it reports each import's CPU time (user and system: the kernel's work for
// page faults counts) and their ratio, the figure to compare on a loaded machine, the memory the first
// import left on huge pages and the process's peak resident memory.

#include "../tests/RawDeflate.h"
#include "../tests/figimport/FigMessageWriter.h"

#include "figimport/FigImport.h"
#include "figimport/Zstd.h"

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The schema of tests/figimport/fixtures/fig-schema.kiwi in binary form is not needed here: the file
// is read from the fixtures folder at run time.
Bytes schemaBytes() {
    FILE* f = std::fopen(PELTO_FIGIMPORT_SCHEMA, "rb");
    Bytes out;
    if (!f)
        return out;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return out;
}

// 500 frames of 99 filled rectangles each on one page: 50,000 layers with the page's direct children.
Bytes syntheticFile() {
    pelto::test::FigMessageWriter w;
    w.add({0, 0, 1, "Document", false, 0, 0, "", 0, 0, false});
    w.add({0, 1, 2, "Page", true, 0, 0, "a", 0, 0, false});
    std::uint32_t next = 1;
    for (int f = 0; f < 500; ++f) {
        const std::uint32_t frame = next++;
        w.add({1, frame, 4, "Frame " + std::to_string(f), true, 0, 1, "f" + std::to_string(100000 + f), 400,
               300, true});
        for (int r = 0; r < 99; ++r)
            w.add({1, next++, 10, "Rect " + std::to_string(r), true, 1, frame, "r" + std::to_string(1000 + r),
                   20, 10, true});
    }
    return pelto::test::figContainer(pelto::testing::rawDeflate(schemaBytes()),
                                     pelto::testing::rawDeflate(w.message()));
}

void BM_ImportSynthetic50000Layers(benchmark::State& state) {
    const Bytes file = syntheticFile();
    std::int64_t layers = 0;
    for (auto _ : state) {
        auto result = pelto::FigImport::importFile(file, "Synthetic");
        layers = result.report.nodes;
        benchmark::DoNotOptimize(result);
    }
    state.counters["layers"] = static_cast<double>(layers);
    state.SetItemsProcessed(state.iterations() * layers);
}
BENCHMARK(BM_ImportSynthetic50000Layers)->Unit(benchmark::kMillisecond);

// The process's anonymous memory on huge pages, in MiB (0 where the kernel does not say).
double hugePagesMiB() {
    std::ifstream in("/proc/self/smaps_rollup");
    std::string key;
    double kib = 0;
    while (in >> key) {
        if (key == "AnonHugePages:") {
            in >> kib;
            break;
        }
    }
    return kib / 1024;
}

// Two imports of the same file, each timed on its own: the first pays whatever a process pays once
// (initialisation, fresh pages), the second what every later import pays. The page faults of each
// (fresh pages first touched) are counted beside the times.
void BM_ImportFirstThenSecond(benchmark::State& state) {
    const Bytes file = syntheticFile();
    const double hugeBefore = hugePagesMiB();
    double hugeAfterFirst = 0;
    const auto minorFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_minflt);
    };
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
    const auto timed = [&](double& faults, double& cpu) {
        const double faultsBefore = minorFaults();
        const double cpuBefore = cpuMs();
        const auto start = std::chrono::steady_clock::now();
        auto result = pelto::FigImport::importFile(file, "Synthetic");
        benchmark::DoNotOptimize(result);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        cpu = cpuMs() - cpuBefore;
        faults = minorFaults() - faultsBefore;
        if (hugeAfterFirst == 0)
            hugeAfterFirst = hugePagesMiB();
        return ms;
    };
    double first = 0, second = 0, firstFaults = 0, secondFaults = 0, firstCpu = 0, secondCpu = 0;
    for (auto _ : state) {
        first = timed(firstFaults, firstCpu);
        second = timed(secondFaults, secondCpu);
    }
    state.counters["firstMs"] = first;
    state.counters["secondMs"] = second;
    state.counters["ratio"] = second > 0 ? first / second : 0;
    state.counters["firstCpuMs"] = firstCpu;
    state.counters["secondCpuMs"] = secondCpu;
    state.counters["cpuRatio"] = secondCpu > 0 ? firstCpu / secondCpu : 0;
    state.counters["firstFaults"] = firstFaults;
    state.counters["secondFaults"] = secondFaults;
    state.counters["firstHugeMiB"] = hugeAfterFirst - hugeBefore;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRssMiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_ImportFirstThenSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

Bytes sample(int kind) {
    std::mt19937 rng(7);
    Bytes out;
    static const char* words[] = {"frame ", "layer ",  "the ", "component ",
                                  "fill ",  "stroke ", "of ",  "text\n"};
    while (out.size() < (8u << 20)) {
        if (kind == 0) {
            const std::string w = words[rng() % 8];
            out.insert(out.end(), w.begin(), w.end());
        } else {
            for (int i = 0; i < 16; ++i)
                out.push_back(static_cast<std::uint8_t>(rng() % (kind == 1 ? 256 : 16)));
        }
    }
    return out;
}

Bytes frameOf(const Bytes& data, int level) {
    Bytes out(ZSTD_compressBound(data.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level));
    return out;
}

// Arguments: the data kind (0 text, 1 random, 2 low entropy) and the level.
const Bytes& frameFor(const benchmark::State& state, Bytes& original) {
    static std::map<std::pair<int, int>, std::pair<Bytes, Bytes>> cache;
    const auto key = std::pair{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    auto& entry = cache[key];
    if (entry.first.empty()) {
        entry.first = sample(key.first);
        entry.second = frameOf(entry.first, key.second);
    }
    original = entry.first;
    return entry.second;
}

void BM_ZstdOurs(benchmark::State& state) {
    Bytes original;
    const Bytes& frame = frameFor(state, original);
    for (auto _ : state)
        benchmark::DoNotOptimize(pelto::Zstd::decompress(frame));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.size()));
}

void BM_ZstdOursWarm(benchmark::State& state) {
    Bytes original;
    const Bytes& frame = frameFor(state, original);
    Bytes out;
    for (auto _ : state) {
        pelto::Zstd::decompressInto(frame, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.size()));
}

void BM_ZstdLibzstd(benchmark::State& state) {
    Bytes original;
    const Bytes& frame = frameFor(state, original);
    Bytes out(original.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.size()));
}

void BM_ZstdLibzstdFresh(benchmark::State& state) {
    Bytes original;
    const Bytes& frame = frameFor(state, original);
    for (auto _ : state) {
        Bytes out(ZSTD_getFrameContentSize(frame.data(), frame.size()));
        out.resize(ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(original.size()));
}

void zstdCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "level"});
    for (int kind : {0, 1, 2})
        for (int level : {1, 3, 19})
            b->Args({kind, level});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ZstdOurs)->Apply(zstdCases);
BENCHMARK(BM_ZstdOursWarm)->Apply(zstdCases);
BENCHMARK(BM_ZstdLibzstd)->Apply(zstdCases);
BENCHMARK(BM_ZstdLibzstdFresh)->Apply(zstdCases);

} // namespace
