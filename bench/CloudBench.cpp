// The sharing store as a shared document's transport uses it: a joiner's first poll of 20,000
// batches, a flush of 200 batches, and one batch from commit to delivery, between two connections of
// one process and between two processes (the reader is cloud_bench_peer; p50 and p99 as counters).
// Also a member's read of a share whose owner wrote 100,000 waiting rows into the file around the
// record logic: the goal is well under a second, as for a share within its limit of 100 people.
// SQLite always; PostgreSQL when PELTO_BENCH_PGHOST names the socket folder of a server set up with
// scripts/cloud (accounts alice and carol).

#include "cloud/store/PostgresBackend.h"
#include "cloud/store/SqliteBackend.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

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

using Clock = std::chrono::steady_clock;

/// Commit-to-delivery times in microseconds, reported as the median and the 99th percentile.
void reportPercentiles(benchmark::State& state, std::vector<double> samples) {
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, std::size_t(q * samples.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void commitToDelivery(benchmark::State& state, bool postgres) {
    Setup s = open(postgres);
    auto token = s.reader->fetchZoneChanges(Scope::privateDatabase, s.zone, std::nullopt, 400).token;
    std::int64_t counter = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        s.writer->modifyRecords(Scope::privateDatabase, {batch(s.zone, ++counter, 7)}, {},
                                SavePolicy::allKeys, false);
        for (bool delivered = false; !delivered;) {
            auto page = s.reader->fetchZoneChanges(Scope::privateDatabase, s.zone, token, 400);
            token = page.token;
            delivered = !page.changed.empty();
        }
        samples.push_back(microsecondsSince(start));
    }
    reportPercentiles(state, std::move(samples));
    s.writer->deleteZone(s.zone);
    std::filesystem::remove_all(s.folder);
}

/// The reading process: cloud_bench_peer on the same store, its lines read through a pipe.
class Peer {
public:
    explicit Peer(std::vector<std::string> args) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
                ::close(fd);
            std::vector<char*> argv{const_cast<char*>(PELTO_BENCH_CLOUD_PEER)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        output_ = ::fdopen(fromChild[0], "r");
        if (line() != "ready")
            throw std::runtime_error("the peer did not start");
    }
    ~Peer() {
        ::close(input_); // the peer ends when its input closes
        std::fclose(output_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    std::string line() {
        char buffer[64];
        if (!std::fgets(buffer, sizeof buffer, output_))
            throw std::runtime_error("the peer stopped");
        std::string text = buffer;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::FILE* output_ = nullptr;
};

void commitToDeliveryTwoProcesses(benchmark::State& state, bool postgres, bool wake) {
    Setup s = open(postgres);
    std::optional<Peer> peer;
    try {
        peer.emplace(std::vector<std::string>{postgres ? "postgresql" : "sqlite",
                                              postgres ? pgHost() : (s.folder / "cloud.db").string(), "alice",
                                              s.zone.zoneName, s.zone.ownerName, wake ? "wake" : "spin"});
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::int64_t counter = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        s.writer->modifyRecords(Scope::privateDatabase, {batch(s.zone, ++counter, 7)}, {},
                                SavePolicy::allKeys, false);
        while (peer->line() != std::to_string(counter)) {
        }
        samples.push_back(microsecondsSince(start));
    }
    reportPercentiles(state, std::move(samples));
    peer.reset();
    s.writer->deleteZone(s.zone);
    std::filesystem::remove_all(s.folder);
}

void crowdedShare(benchmark::State& state) {
    Setup s = open(false);
    Share share;
    share.zone = s.zone;
    share.title = "Plans";
    share.shareType = "pelto.document";
    s.writer->saveShare(share);
    sqlite3* db = nullptr;
    sqlite3_open((s.folder / "cloud.db").c_str(), &db);
    const std::string rows =
        "WITH RECURSIVE g(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM g WHERE value < "
        "100000) INSERT INTO participants (owner, zone, participant_id, user_name, role, "
        "permission, acceptance, position) SELECT 'alice', '" +
        s.zone.zoneName +
        "', 'w' || value, 'waiting-' || value || '-' || hex(randomblob(200)), 1, 1, 1, "
        "value FROM g";
    if (sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        state.SkipWithError("the waiting rows were not written");
    sqlite3_close(db);
    for (auto _ : state) {
        auto read = s.reader->fetchShare(Scope::privateDatabase, s.zone);
        benchmark::DoNotOptimize(read);
        state.counters["listed"] = static_cast<double>(read ? read->participants.size() : 0);
    }
    s.writer->deleteZone(s.zone);
    std::filesystem::remove_all(s.folder);
}

void registerAll() {
    benchmark::RegisterBenchmark("ShareOf100000WaitingRows/SQLite", crowdedShare)
        ->Unit(benchmark::kMillisecond);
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
        benchmark::RegisterBenchmark(("CommitToDeliveryTwoProcesses/" + kind).c_str(),
                                     commitToDeliveryTwoProcesses, postgres, false)
            ->Unit(benchmark::kMicrosecond);
        if (postgres)
            // As the program reads it: the server's announcement wakes the poll.
            benchmark::RegisterBenchmark("CommitToDeliveryTwoProcessesWoken/PostgreSQL",
                                         commitToDeliveryTwoProcesses, postgres, true)
                ->Unit(benchmark::kMicrosecond);
    }
}

const int registered = (registerAll(), 0);

} // namespace
