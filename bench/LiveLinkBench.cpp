// The live link: sealing and opening one datagram, one presence pass to 16 peers (link-thread CPU at
// 60 passes a second is the pass time × 60), `update` to `onState` latency between two threaded links
// over loopback (p50, p99), a helper forwarding three routes at their budget, and memory per peer.

#include "cloud/livelink/Datagram.h"
#include "cloud/livelink/LinkMesh.h"
#include "cloud/livelink/LiveLink.h"
#include "cloud/livelink/RelayTable.h"
#include "editor/PresenceState.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace livelinktest;
using Bytes = pelto::livelink::Bytes;

void BM_Seal(benchmark::State& state) {
    SymmetricKey key;
    key.bytes.fill(7);
    const Bytes payload(static_cast<std::size_t>(state.range(0)), 0x5A);
    std::uint64_t seq = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(seal(1, ++seq, 0, payload, key));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Seal)->Arg(58)->Arg(300)->Arg(12000);

void BM_Open(benchmark::State& state) {
    SymmetricKey key;
    key.bytes.fill(7);
    const auto datagram = *seal(1, 1, 0, Bytes(static_cast<std::size_t>(state.range(0)), 0x5A), key);
    for (auto _ : state)
        benchmark::DoNotOptimize(open(datagram, key));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Open)->Arg(58)->Arg(300)->Arg(12000);

// One link feeding 16 connected peers: each iteration is one presence pass after a cursor move (a
// pointer to every peer), with the keep-alive tick every 15 passes. Receivers are drained outside
// the timing.
void BM_PresencePass16Peers(benchmark::State& state) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    for (std::uint32_t c = 2; c <= 17; ++c)
        mesh.add(c);
    PresenceState s;
    s.name = "Ada";
    s.page = NodeID(1);
    s.selection = {NodeID(2), NodeID(3)};
    a.update(s);
    mesh.introduceAll();
    mesh.run(1);
    int pass = 0;
    for (auto _ : state) {
        mesh.now += 1.0 / 60;
        s.cursor = Point{double(pass), 1};
        a.update(s);
        if (++pass % 15 == 0)
            a.tick();
        state.PauseTiming();
        mesh.pump();
        state.ResumeTiming();
    }
    state.counters["passes/s at 100% of a core"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PresencePass16Peers)->Unit(benchmark::kMicrosecond);

// A helper with three busy routes: whole 12,000-byte frames until the budgets refuse.
void BM_HelperForwardThreeRoutesAtBudget(benchmark::State& state) {
    RelayTable table;
    for (std::uint8_t r = 1; r <= 3; ++r) {
        RelayTable::Route id{};
        id.fill(r);
        table.registerRoute(id, r * 10u, 0);
        table.registerRoute(id, r * 10u + 1, 0);
    }
    double now = 1;
    std::int64_t frame = 0;
    std::int64_t forwarded = 0;
    for (auto _ : state) {
        RelayTable::Route id{};
        id.fill(static_cast<std::uint8_t>(frame % 3 + 1));
        forwarded +=
            table.forward(id, static_cast<std::uint32_t>(frame % 3 + 1) * 10u, 12000, now).has_value();
        if (++frame % 90 == 0)
            now += 1;         // 30 frames a route per second: above the 25 a route may pass
        if (frame % 900 == 0) // every 10 s of the clock, as the members re-register
            for (std::uint8_t r = 1; r <= 3; ++r) {
                RelayTable::Route member{};
                member.fill(r);
                table.registerRoute(member, r * 10u, now);
                table.registerRoute(member, r * 10u + 1, now);
            }
    }
    // 25 + 25 + 12 of every 90 frames fit the budgets.
    state.counters["forwarded share"] = double(forwarded) / double(state.iterations());
}
BENCHMARK(BM_HelperForwardThreeRoutesAtBudget);

// Heap bytes per peer: 1,000 peers with three candidates each, punched.
void BM_MemoryPerPeer(benchmark::State& state) {
    for (auto _ : state) {
        LinkEnvironment env;
        double now = 1;
        env.now = [&now] { return now; };
        env.localAddresses = [] { return std::vector<std::string>{"192.168.1.2"}; };
        LinkCore link(1, 2, std::move(env));
        std::vector<KeyPair> keys(1000);
        const auto before = mallinfo2().uordblks;
        for (std::uint32_t i = 0; i < keys.size(); ++i) {
            const std::string n = std::to_string(i % 250);
            link.setRemote(i + 2,
                           LiveEndpoint{keys[i].publicKeyText(),
                                        {"203.0.113." + n + "#5000", "198.51.100." + n + "#6000",
                                         "2001:db8::" + n + "#7000"},
                                        2,
                                        1},
                           false);
        }
        const auto after = mallinfo2().uordblks;
        state.counters["bytes/peer"] = double(after - before) / keys.size();
    }
}
BENCHMARK(BM_MemoryPerPeer)->Iterations(1)->Unit(benchmark::kMillisecond);

// `update` on one threaded link until `onState` on another, over loopback.
void BM_UpdateToOnStateLatency(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_livelink";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    LiveLink::TestSeams seams;
    seams.loopbackPeers = true;
    LiveLink a(1, LiveLink::currentVersion, seams), b(2, LiveLink::currentVersion, seams);
    a.mapPorts = b.mapPorts = false;
    LiveEndpoint ea, eb;
    double lastX = -1;
    a.onEndpoint = [&](const LiveEndpoint& e) { ea = e; };
    b.onEndpoint = [&](const LiveEndpoint& e) { eb = e; };
    b.onState = [&](std::uint32_t, const PresenceState& s) { lastX = s.cursor ? s.cursor->x : -1; };
    a.start();
    b.start();
    const auto waitFor = [](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return done();
    };
    waitFor([&] { return !ea.candidates.empty() && !eb.candidates.empty(); });
    a.setRemote(2, eb, false);
    b.setRemote(1, ea, false);
    PresenceState s;
    s.name = "Ada";
    s.selection = {NodeID(1)};
    s.cursor = Point{0, 0};
    a.update(s);
    waitFor([&] { return lastX == 0; });
    std::vector<double> micros;
    int i = 0;
    for (auto _ : state) {
        ++i;
        s.cursor = Point{double(i), 0};
        const auto t0 = std::chrono::steady_clock::now();
        a.update(s);
        waitFor([&] { return lastX == double(i); });
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        // Past the 60-a-second pacing, so each update goes out at once.
        const auto pace = std::chrono::steady_clock::now() + std::chrono::milliseconds(17);
        while (std::chrono::steady_clock::now() < pace)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50 us"] = micros[micros.size() / 2];
    state.counters["p99 us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    a.stop();
    b.stop();
}
BENCHMARK(BM_UpdateToOnStateLatency)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
