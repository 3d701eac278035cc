// The link on its own thread, as its owner uses it: callbacks come back on the owner's thread,
// presence and events travel between three links on loopback, relaying when a direct path is cut,
// and stop. Waits are event processing with a bound, never sleeps.

#include "cloud/livelink/LiveLink.h"
#include "cloud/livelink/PortMapper.h"
#include "editor/PresenceState.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace livelinkthreadtest {

using namespace pelto;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "pelto_cloud_livelink_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives for the whole test program
    return *QCoreApplication::instance();
}

// Processes the owner's events until `done` holds or 20 s pass; whether it held.
template <class F> bool waitUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

struct Owner {
    std::unique_ptr<LiveLink> link;
    LiveEndpoint endpoint;
    std::vector<std::pair<std::uint32_t, PresenceState>> states;
    std::vector<std::pair<std::uint32_t, std::optional<LivePath>>> paths;
    std::vector<livelink::Bytes> events;
    std::map<std::uint32_t, bool> connected;
    bool onOwnerThread = true;

    explicit Owner(std::uint32_t client) {
        LiveLink::TestSeams seams;
        seams.loopbackPeers = true;
        link = std::make_unique<LiveLink>(client, LiveLink::currentVersion, seams);
        link->mapPorts = false;
        const QThread* owner = QThread::currentThread();
        link->onEndpoint = [this, owner](const LiveEndpoint& e) {
            onOwnerThread &= QThread::currentThread() == owner;
            endpoint = e;
        };
        link->onState = [this, owner](std::uint32_t c, const PresenceState& s) {
            onOwnerThread &= QThread::currentThread() == owner;
            states.emplace_back(c, s);
        };
        link->onPath = [this](std::uint32_t c, const std::optional<LivePath>& p) {
            paths.emplace_back(c, p);
        };
        link->onConnection = [this](std::uint32_t c, bool on) { connected[c] = on; };
        link->onMessage = [this](std::uint32_t, std::uint8_t kind, const livelink::Bytes& p) {
            if (kind == 2)
                events.push_back(p);
        };
    }
};

PresenceState person(const std::string& name) {
    PresenceState s;
    s.name = name;
    s.selection = {NodeID(3)};
    return s;
}

TEST(LiveLinkThread, ThreeLinksExchangePresenceAndRelayWhenTheDirectPathIsCut) {
    application();
    Owner a(1), b(2), c(3);
    EXPECT_EQ(a.link->listeningPort(), 0) << "before start";
    for (Owner* o : {&a, &b, &c})
        o->link->start();
    ASSERT_TRUE(waitUntil([&] {
        return !a.endpoint.candidates.empty() && !b.endpoint.candidates.empty() &&
               !c.endpoint.candidates.empty();
    }));
    EXPECT_NE(a.link->listeningPort(), 0);
    EXPECT_EQ(a.endpoint.key, a.link->initialEndpoint().key);
    for (Owner* x : {&a, &b, &c})
        for (Owner* y : {&a, &b, &c})
            if (x != y)
                x->link->setRemote(y->link->client(), y->endpoint, false);
    a.link->update(person("Ada"));
    ASSERT_TRUE(waitUntil([&] { return !b.states.empty() && !c.states.empty(); }));
    EXPECT_EQ(b.states.back(), (std::pair<std::uint32_t, PresenceState>{1, person("Ada")}));
    EXPECT_TRUE(b.onOwnerThread && a.onOwnerThread);
    EXPECT_EQ(a.link->path(2), LivePath::direct());

    a.link->sendEvent({'x'});
    ASSERT_TRUE(waitUntil([&] { return !b.events.empty(); }));

    // Cut A and B apart: they find each other through C.
    const std::uint16_t aPort = a.link->listeningPort(), bPort = b.link->listeningPort();
    a.link->setBlockedPorts({bPort});
    b.link->setBlockedPorts({aPort});
    ASSERT_TRUE(waitUntil([&] { return a.link->path(2) == LivePath::via(3); }));
    a.link->update(person("Ada relayed"));
    ASSERT_TRUE(waitUntil([&] { return b.states.back().second == person("Ada relayed"); }));

    const auto counters = a.link->counters();
    EXPECT_GT(counters.packets, 0);
    EXPECT_GT(counters.bytes, counters.packets * 45);

    a.link->stop();
    ASSERT_TRUE(waitUntil([&] { return a.connected[2] == false && a.connected[3] == false; }));
    EXPECT_EQ(a.link->path(2), std::nullopt);
    EXPECT_EQ(a.link->listeningPort(), aPort) << "the port stays readable after stop";
}

TEST(LiveLinkThread, TheLinkThreadCarriesItsName) {
    application();
    Owner a(1);
    a.link->start();
    ASSERT_TRUE(waitUntil([&] { return !a.endpoint.candidates.empty(); }));
    // The queue label names the thread, so it shows in a debugger and in /proc.
    bool found = false;
    QDir dir(QStringLiteral("/proc/self/task"));
    for (const QString& task : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(dir.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "pelto.livelink")
            found = true;
    }
    EXPECT_TRUE(found);
}

} // namespace livelinkthreadtest

namespace livelinkthreadtest {

// Waiting for the link's thread from that thread would wait forever: the process stops instead.
TEST(LiveLinkThreadDeathTest, WaitingCallsOnTheLinkThreadAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            application();
            LiveLink::TestSeams seams;
            seams.loopbackPeers = true;
            LiveLink link(1, LiveLink::currentVersion, seams);
            // The port mapper factory runs on the link's thread during start.
            link.portMapperFactory = [&link]() -> std::unique_ptr<livelink::PortMapper> {
                (void)link.listeningPort();
                return nullptr;
            };
            link.start();
            (void)link.counters();
        },
        "called on the link's own thread");
}

} // namespace livelinkthreadtest

namespace livelinkthreadtest {

// With the test clock the link ticks only when told: time passes for it only as the test says.
TEST(LiveLinkThread, ATestClockDrivesTheTicksAndTheTimeout) {
    application();
    std::atomic<double> now{1000.0};
    LiveLink::TestSeams seams;
    seams.loopbackPeers = true;
    seams.clock = [&now] { return now.load(); };
    std::vector<std::unique_ptr<Owner>> owners;
    for (std::uint32_t c : {1u, 2u}) {
        auto o = std::make_unique<Owner>(c);
        o->link = std::make_unique<LiveLink>(c, LiveLink::currentVersion, seams);
        o->link->mapPorts = false;
        Owner* raw = o.get();
        o->link->onEndpoint = [raw](const LiveEndpoint& e) { raw->endpoint = e; };
        o->link->onConnection = [raw](std::uint32_t client, bool on) { raw->connected[client] = on; };
        owners.push_back(std::move(o));
    }
    Owner& a = *owners[0];
    Owner& b = *owners[1];
    a.link->start();
    b.link->start();
    ASSERT_TRUE(waitUntil([&] { return !a.endpoint.candidates.empty() && !b.endpoint.candidates.empty(); }));
    a.link->setRemote(2, b.endpoint, false);
    b.link->setRemote(1, a.endpoint, false);
    // A first probe can reach the other link before it knows its peer, and is then not answered;
    // probes go again at the next tick, and with this clock a tick comes only when the test gives one.
    auto lastTick = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] {
        if (a.connected[2] && b.connected[1])
            return true;
        // A tick at most every 200 ms of real time, so each exchange settles before the next one.
        if (std::chrono::steady_clock::now() - lastTick > std::chrono::milliseconds(200)) {
            lastTick = std::chrono::steady_clock::now();
            now = now + 0.25;
            a.link->tickNow();
            b.link->tickNow();
        }
        return false;
    }));

    a.link->setBlockedPorts({b.link->listeningPort()});
    b.link->setBlockedPorts({a.link->listeningPort()});
    // However long the test waits in real time, nothing is lost before the clock moves past 4 s.
    for (int i = 0; i < 16; ++i) {
        now = now + 0.25;
        a.link->tickNow();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(a.connected[2]) << "4 s of silence is not yet more than the timeout";
    for (int i = 0; i < 2; ++i) {
        now = now + 0.25;
        a.link->tickNow();
    }
    ASSERT_TRUE(waitUntil([&] { return !a.connected[2]; }));
    EXPECT_EQ(a.link->path(2), std::nullopt);
}

} // namespace livelinkthreadtest
