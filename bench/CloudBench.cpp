// The sharing store as a shared document's transport uses it: a joiner's first poll of 20,000
// batches, a flush of 200 batches, and one batch from commit to delivery between two connections.
// SQLite always; PostgreSQL when PELTO_BENCH_PGHOST names the socket folder of a server set up with
// scripts/cloud (accounts alice and carol).

#include "cloud/store/PostgresBackend.h"
#include "cloud/store/SqliteBackend.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace pelto::cloud;

struct Setup {
    std::filesystem::path folder;
    std::shared_ptr<Backend> writer, reader;
    ZoneID zone;
};

std::string pgHost() {
    const char* host = std::getenv("PELTO_BENCH_PGHOST");
    return host ? host : "";
}

Setup open(bool postgres) {
    Setup s;
    s.folder = std::filesystem::temp_directory_path() / ("pelto-cloud-bench-" + randomHex(6));
    StoreOptions options;
    options.assetCache = s.folder / "assets";
    if (postgres) {
        s.writer =
            std::make_shared<PostgresBackend>("host=" + pgHost() + " dbname=pelto user=alice", options);
        s.reader =
            std::make_shared<PostgresBackend>("host=" + pgHost() + " dbname=pelto user=alice", options);
    } else {
        s.writer = std::make_shared<SqliteBackend>(s.folder / "cloud.db", "alice", options);
        s.reader = std::make_shared<SqliteBackend>(s.folder / "cloud.db", "alice", options);
    }
    s.zone = {"project-" + randomHex(16), kCurrentUserDefaultName};
    s.writer->saveZone(s.zone);
    return s;
}

Record batch(const ZoneID& zone, std::int64_t counter, std::int64_t client) {
    Record r;
    r.recordType = "Batch";
    r.id = {"batch-" + std::to_string(counter) + "-" + std::to_string(client), zone};
    // About the size of a batch that moves one layer: a stamp and one node change.
    r.fields["data"] = Bytes{R"({"stamp":{"counter":)" + std::to_string(counter) +
                             R"(,"client":7},"changes":[{"node":)" + std::string(260, 'x') + "}]}"};
    r.fields["counter"] = counter;
    r.fields["client"] = client;
    return r;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void firstPoll(benchmark::State& state, bool postgres) {
    Setup s = open(postgres);
    for (std::int64_t start = 1; start <= 20000; start += 400) {
        std::vector<Record> records;
        for (std::int64_t i = start; i < start + 400; ++i)
            records.push_back(batch(s.zone, i, 7));
        s.writer->modifyRecords(Scope::privateDatabase, records, {}, SavePolicy::allKeys, false);
    }
    const long before = peakKilobytes();
    std::size_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        std::optional<ChangeToken> token;
        for (bool more = true; more;) {
            auto page = s.reader->fetchZoneChanges(Scope::privateDatabase, s.zone, token, 400);
            seen += page.changed.size();
            token = page.token;
            more = page.moreComing;
        }
    }
    state.counters["batches"] = static_cast<double>(seen);
    state.counters["peak_growth_kB"] = static_cast<double>(peakKilobytes() - before);
    s.writer->deleteZone(s.zone);
    std::filesystem::remove_all(s.folder);
}

void flush200(benchmark::State& state, bool postgres) {
    Setup s = open(postgres);
    std::int64_t counter = 0;
    for (auto _ : state) {
        std::vector<Record> records;
        for (int i = 0; i < 200; ++i)
            records.push_back(batch(s.zone, ++counter, 7));
        benchmark::DoNotOptimize(
            s.writer->modifyRecords(Scope::privateDatabase, records, {}, SavePolicy::allKeys, false));
    }
    s.writer->deleteZone(s.zone);
    std::filesystem::remove_all(s.folder);
}

void commitToDelivery(benchmark::State& state, bool postgres) {
    Setup s = open(postgres);
    auto token = s.reader->fetchZoneChanges(Scope::privateDatabase, s.zone, std::nullopt, 400).token;
    std::int64_t counter = 0;
    for (auto _ : state) {
        s.writer->modifyRecords(Scope::privateDatabase, {batch(s.zone, ++counter, 7)}, {},
                                SavePolicy::allKeys, false);
        for (bool delivered = false; !delivered;) {
            auto page = s.reader->fetchZoneChanges(Scope::privateDatabase, s.zone, token, 400);
            token = page.token;
            delivered = !page.changed.empty();
        }
    }
    s.writer->deleteZone(s.zone);
    std::filesystem::remove_all(s.folder);
}

void registerAll() {
    for (bool postgres : {false, true}) {
        if (postgres && pgHost().empty())
            continue;
        const std::string kind = postgres ? "PostgreSQL" : "SQLite";
        benchmark::RegisterBenchmark(("FirstPoll20000/" + kind).c_str(), firstPoll, postgres)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("Flush200/" + kind).c_str(), flush200, postgres)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CommitToDelivery/" + kind).c_str(), commitToDelivery, postgres)
            ->Unit(benchmark::kMicrosecond);
    }
}

const int registered = (registerAll(), 0);

} // namespace
