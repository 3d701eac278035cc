// A flood of the PostgreSQL store's notices against one member's program: another login commits
// 10^5 notices in 10 s (a thousand commits of a hundred, each notice its own) while the member's
// program waits on its wake and polls its store connection once a second, as a shared document's
// transport does. Counters: the wake's announcements ("wakeups", the goal about ten), the CPU the
// wake's thread spent (the process's CPU time less the main thread's and the flooding thread's, in
// ms), the resident memory the program grew by (KiB), and the notices sent. The time Google Benchmark
// prints is the scenario's, not a figure of interest.
//
// Needs PELTO_BENCH_PGHOST, the socket folder of a server set up with scripts/cloud (accounts alice
// and carol); skipped otherwise.

#include "CoreBenchMain.h"
#include "cloud/StoreWake.h"
#include "cloud/store/PostgresBackend.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace pelto;
using Clock = std::chrono::steady_clock;

std::string pgHost() {
    const char* host = std::getenv("PELTO_BENCH_PGHOST");
    return host ? host : "";
}

std::string conninfo(const std::string& login) {
    return "host=" + pgHost() + " dbname=pelto user=" + login;
}

double cpuMilliseconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

/// The resident memory of the process now, in KiB.
long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

/// Runs the main thread's event loop for `time`, calling `poll` once a second meanwhile.
void runFor(std::chrono::milliseconds time, const std::function<void()>& poll) {
    QEventLoop loop;
    QTimer polls;
    if (poll) {
        QObject::connect(&polls, &QTimer::timeout, poll);
        polls.start(1000);
    }
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

void noticeFlood(benchmark::State& state) {
    if (pgHost().empty()) {
        state.SkipWithError("PELTO_BENCH_PGHOST names no PostgreSQL server");
        return;
    }
    constexpr int commits = 1000, perCommit = 100;
    constexpr auto spread = std::chrono::seconds(10);
    for (auto _ : state) {
        cloud::PostgresBackend store(conninfo("alice"));
        auto listener = std::make_shared<cloud::PostgresBackend>(conninfo("alice"));
        int wakeUps = 0;
        StoreWake wake([listener](double s) { return listener->waitForChange(s); });
        QObject::connect(&wake, &StoreWake::changed, [&] { ++wakeUps; });
        // The wake listens once its thread first waits; announcements before the flood are not counted.
        runFor(std::chrono::seconds(2), {});
        wakeUps = 0;
        (void)store.rawQuery("SELECT 1");
        const long residentBefore = residentKilobytes();
        const double processBefore = cpuMilliseconds(RUSAGE_SELF);
        const double mainBefore = cpuMilliseconds(RUSAGE_THREAD);

        std::atomic<double> flooderCpu{0};
        const Clock::time_point start = Clock::now();
        std::thread flooder([&] {
            cloud::PostgresBackend other(conninfo("carol"));
            const double before = cpuMilliseconds(RUSAGE_THREAD);
            for (int i = 0; i < commits; ++i) {
                std::this_thread::sleep_until(start + spread * i / commits);
                (void)other.rawQuery(
                    "SELECT count(pg_notify('pelto_changes', g::text)) FROM generate_series(1, ?1::int) g",
                    {std::int64_t{perCommit}});
            }
            flooderCpu = cpuMilliseconds(RUSAGE_THREAD) - before;
        });
        // The program polls once a second meanwhile, and for two seconds after.
        runFor(spread + std::chrono::seconds(2), [&] { (void)store.rawQuery("SELECT 1"); });
        flooder.join();
        const double mainCpu = cpuMilliseconds(RUSAGE_THREAD) - mainBefore;
        const double processCpu = cpuMilliseconds(RUSAGE_SELF) - processBefore;
        state.counters["wakeups"] = wakeUps;
        state.counters["wake_thread_cpu_ms"] = processCpu - mainCpu - flooderCpu.load();
        state.counters["resident_growth_kib"] = static_cast<double>(residentKilobytes() - residentBefore);
        state.counters["notices"] = commits * perCommit;
    }
}

BENCHMARK(noticeFlood)->Name("NoticeFlood/100000In10s")->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return pelto::bench::runWithEventLoop(argc, argv);
}
