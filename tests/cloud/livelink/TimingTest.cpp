// The timing rules on the fake clock: punching windows, when helpers are asked (narrow, then wide),
// epochs and pointer relevance, and peers of the older protocol.

#include "LinkMesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace timingtest {

using namespace livelinktest;
using Bytes = pelto::livelink::Bytes;

PresenceState person(const std::string& name, std::uint64_t page) {
    PresenceState s;
    s.name = name;
    s.page = NodeID(page);
    return s;
}

// A peer that never answers: its one candidate is a socket that only notes when datagrams came.
struct SilentPeer {
    KeyPair keys;
    Socket sink;
    std::vector<double> arrivals;
    LiveEndpoint endpoint() const {
        return LiveEndpoint{keys.publicKeyText(), {"127.0.0.1#" + std::to_string(sink.port)}, 2, 1};
    }
};

TEST(LiveTiming, APeerIsPunchedEveryTickForTenSecondsThenEveryFifteen) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    SilentPeer silent;
    silent.sink.onReceive = [&](Socket&, const Bytes&, const sockaddr_in6&) {
        silent.arrivals.push_back(mesh.now);
    };
    mesh.watch(silent.sink);
    const double added = mesh.now;
    a.setRemote(9, silent.endpoint(), false);
    mesh.pump();
    mesh.run(45);
    int inWindow = 0;
    std::vector<double> later;
    for (const double t : silent.arrivals) {
        if (t - added <= 10.0 + 1e-6)
            ++inWindow;
        else
            later.push_back(t - added);
    }
    EXPECT_GE(inWindow, 40) << "at once, then on every tick of the window";
    ASSERT_EQ(later.size(), 2u) << "then every 15 s";
    EXPECT_NEAR(later[1] - later[0], 15.0, 0.26);
}

TEST(LiveTiming, HelpersAreAskedAfterRelayAfterAndWidelyFiveSecondsLater) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    std::vector<LinkCore*> helpers;
    for (std::uint32_t h = 10; h < 14; ++h)
        helpers.push_back(&mesh.add(h));
    mesh.introduceAll();
    mesh.run(1);
    for (LinkCore* h : helpers)
        ASSERT_EQ(a.path(h->client()), LivePath::direct());

    SilentPeer silent;
    mesh.watch(silent.sink);
    a.setRemote(9, silent.endpoint(), false);
    const double firstTick = mesh.lastTick + 0.25;
    std::optional<double> narrow, wide;
    while (mesh.now < firstTick + 10 && !wide) {
        mesh.run(0.05);
        int asked = 0;
        for (LinkCore* h : helpers)
            asked += h->relayTable().count() > 0;
        if (asked > 0 && !narrow) {
            narrow = mesh.now - firstTick;
            EXPECT_EQ(asked, 3) << "the three helpers with the smallest route ids";
        }
        if (asked == 4)
            wide = mesh.now - firstTick;
    }
    ASSERT_TRUE(narrow && wide);
    EXPECT_NEAR(*narrow, 1.5, 0.06);
    EXPECT_NEAR(*wide, 6.5, 0.06);
    EXPECT_EQ(a.remotes().at(9).paths.count(PathID::relayed(10)), 1u);
}

TEST(LiveTiming, EpochsFollowCoreChangesAndWrap) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    a.update(person("A", 1));
    EXPECT_EQ(a.epoch(), 1);
    PresenceState s = person("A", 1);
    s.cursor = Point{1, 1};
    s.view = ViewState{{0, 0}, 2, {10, 10}};
    a.update(s);
    EXPECT_EQ(a.epoch(), 1) << "cursor and view are no core";
    for (int i = 0; i < 256; ++i)
        a.update(person("A", 2 + i));
    EXPECT_EQ(a.epoch(), 1) << "256 core changes wrap to the same epoch";
    LiveEndpoint withLive;
    withLive.key = "x";
    s.live = withLive;
    a.update(s);
    EXPECT_EQ(a.epoch(), 2);
}

TEST(LiveTiming, APeerOnAnotherPageGetsNoPointersButAStateEverySecond) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    LinkCore& b = mesh.add(2);
    a.update(person("A", 1));
    b.update(person("B", 2));
    mesh.introduceAll();
    mesh.run(1.2);
    ASSERT_FALSE(mesh.heard(b).states.empty());
    PresenceState moved = person("A", 1);
    moved.cursor = Point{5, 5};
    a.update(moved);
    mesh.run(0.1);
    EXPECT_FALSE(mesh.heard(b).states.back().second.cursor) << "no pointer to a peer on another page";
    mesh.run(1.0);
    EXPECT_EQ(mesh.heard(b).states.back().second.cursor, (Point{5, 5})) << "the heartbeat state carries it";

    // Following the peer makes pointers relevant again.
    PresenceState following = person("B", 2);
    following.following = 1;
    b.update(following);
    mesh.run(0.2);
    moved.cursor = Point{6, 6};
    a.update(moved);
    mesh.run(0.05);
    EXPECT_EQ(mesh.heard(b).states.back().second.cursor, (Point{6, 6}));
}

TEST(LiveTiming, OlderPeersConnectOnTheirFirstDatagramAndAreLostAfterTheTimeout) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    LinkCore& old = mesh.add(2, 1);
    EXPECT_FALSE(old.endpoint().v);
    EXPECT_FALSE(old.endpoint().caps);
    a.update(person("A", 1));
    old.update(person("Old", 1));
    mesh.introduceAll();
    mesh.run(0.5);
    EXPECT_EQ(a.remotes().at(2).version, 1);
    EXPECT_EQ(old.remotes().at(1).version, 1) << "the smaller of both";
    EXPECT_EQ(a.path(2), LivePath::direct());
    EXPECT_EQ(old.path(1), LivePath::direct());
    ASSERT_FALSE(mesh.heard(a).states.empty());
    EXPECT_EQ(mesh.heard(a).states.back().second, person("Old", 1));
    EXPECT_EQ(
        std::count(mesh.heard(a).connections.begin(), mesh.heard(a).connections.end(), std::pair{2u, true}),
        1);
    EXPECT_EQ(a.remotes().at(2).paths.size(), 1u);

    a.setBlockedPorts({old.listeningPort()});
    mesh.run(4.5);
    EXPECT_EQ(a.path(2), std::nullopt);
    EXPECT_EQ(mesh.heard(a).connections.back(), (std::pair{2u, false}));
}

} // namespace timingtest
