// Links over real UDP sockets on loopback, on the mesh's fake clock: connecting, presence, pointers,
// previews and events, relaying through a third link when the direct path is cut and the way back,
// losing a peer, and what a link does with strangers, replays and guests.

#include "LinkMesh.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace linktest {

using namespace livelinktest;
using Bytes = pelto::livelink::Bytes;

PresenceState person(const std::string& name, std::uint64_t page = 1) {
    PresenceState s;
    s.name = name;
    s.page = NodeID(page);
    s.selection = {NodeID(5)};
    return s;
}

int count(const std::vector<std::pair<std::uint32_t, bool>>& list, std::uint32_t client, bool value) {
    return static_cast<int>(std::count(list.begin(), list.end(), std::pair{client, value}));
}

TEST(LiveLinkMesh, TwoLinksConnectDirectlyAndExchangePresence) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    LinkCore& b = mesh.add(2);
    EXPECT_EQ(a.endpoint().candidates,
              (std::vector<std::string>{"127.0.0.1#" + std::to_string(a.listeningPort())}));
    a.update(person("Ada"));
    mesh.introduceAll();
    mesh.run(0.5);

    EXPECT_EQ(a.path(2), LivePath::direct());
    EXPECT_EQ(b.path(1), LivePath::direct());
    EXPECT_EQ(count(mesh.heard(a).connections, 2, true), 1);
    EXPECT_EQ(count(mesh.heard(b).connections, 1, true), 1);
    EXPECT_EQ(mesh.heard(b).paths,
              (std::vector<std::pair<std::uint32_t, std::optional<LivePath>>>{{1, LivePath::direct()}}));
    ASSERT_FALSE(mesh.heard(b).states.empty()) << "the state goes out over the new path at once";
    EXPECT_EQ(mesh.heard(b).states.back().second, person("Ada"));

    // A cursor move goes as a pointer and is merged into the state the peer holds.
    PresenceState moved = person("Ada");
    moved.cursor = Point{10, 20};
    const std::uint8_t epoch = a.epoch();
    a.update(moved);
    mesh.run(0.05);
    EXPECT_EQ(a.epoch(), epoch) << "a cursor move is no core change";
    EXPECT_EQ(mesh.heard(b).states.back().second.cursor, (Point{10, 20}));

    // A selection change raises the epoch and reaches the peer as a state.
    PresenceState selected = moved;
    selected.selection = {NodeID(9)};
    a.update(selected);
    mesh.run(0.1);
    EXPECT_EQ(a.epoch(), epoch + 1);
    EXPECT_EQ(mesh.heard(b).states.back().second, selected);

    // An event arrives once although it is sent twice; a preview arrives.
    const Bytes event{'e', 'v'};
    EXPECT_TRUE(a.sendEvent(event));
    mesh.run(0.1);
    const auto& messages = mesh.heard(b).messages;
    EXPECT_EQ(
        std::count(messages.begin(), messages.end(), std::tuple{std::uint32_t(1), std::uint8_t(2), event}),
        1);
    EXPECT_TRUE(a.sendPreview(Bytes(maxPayload, 1)));
    EXPECT_FALSE(a.sendPreview(Bytes(maxPayload + 1, 1)));
    EXPECT_FALSE(a.sendEvent(Bytes(maxPayload + 1, 1)));
    mesh.run(0.1);
    EXPECT_EQ(std::get<1>(mesh.heard(b).messages.back()), 1);
    EXPECT_EQ(std::get<2>(mesh.heard(b).messages.back()).size(), maxPayload);
}

TEST(LiveLinkMesh, KeepAliveHoldsThePathAndSilenceLosesThePeerAfterTheTimeout) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    LinkCore& b = mesh.add(2);
    mesh.introduceAll();
    mesh.run(30);
    EXPECT_EQ(count(mesh.heard(a).connections, 2, false), 0) << "pings keep the path fresh";
    EXPECT_EQ(a.path(2), LivePath::direct());

    a.setBlockedPorts({b.listeningPort()});
    b.setBlockedPorts({a.listeningPort()});
    mesh.run(3.9);
    EXPECT_EQ(count(mesh.heard(a).connections, 2, false), 0) << "not yet 4 s of silence";
    mesh.run(0.6);
    EXPECT_EQ(count(mesh.heard(a).connections, 2, false), 1);
    EXPECT_EQ(mesh.heard(a).paths.back(),
              (std::pair<std::uint32_t, std::optional<LivePath>>{2, std::nullopt}));
    EXPECT_EQ(a.path(2), std::nullopt);
}

TEST(LiveLinkMesh, ACutDirectPathIsRelayedThroughTheThirdAndComesBackAfterThreeProbes) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    LinkCore& b = mesh.add(2);
    LinkCore& c = mesh.add(3);
    a.update(person("A"));
    b.update(person("B"));
    mesh.introduceAll();
    mesh.run(1);
    ASSERT_EQ(a.path(2), LivePath::direct());
    ASSERT_EQ(b.path(1), LivePath::direct());

    a.setBlockedPorts({b.listeningPort()});
    b.setBlockedPorts({a.listeningPort()});
    mesh.run(4);
    EXPECT_EQ(a.path(2), LivePath::via(3));
    EXPECT_EQ(b.path(1), LivePath::via(3));
    EXPECT_EQ(count(mesh.heard(a).connections, 2, false), 0) << "moved to the helper without being lost";

    // Presence travels through the helper.
    a.update(person("A on page 7", 7));
    mesh.run(0.2);
    EXPECT_EQ(mesh.heard(b).states.back().second, person("A on page 7", 7));
    EXPECT_GT(c.relayTable().count(), 0);

    // The direct path answers again: it is taken only on its third answered probe in a row.
    a.setBlockedPorts({});
    b.setBlockedPorts({});
    const auto pathsBefore = mesh.heard(a).paths.size();
    bool sawRelayWhileDirectValidated = false;
    for (int i = 0; i < 120 && a.path(2) != LivePath::direct(); ++i) {
        mesh.run(0.05);
        const Remote& remote = a.remotes().at(2);
        for (const auto& [id, p] : remote.paths)
            if (id.isDirect() && p.validated && p.good < 3 && a.path(2) == LivePath::via(3))
                sawRelayWhileDirectValidated = true;
    }
    EXPECT_EQ(a.path(2), LivePath::direct());
    EXPECT_TRUE(sawRelayWhileDirectValidated) << "a validated direct path with fewer than 3 answers waits";
    const auto& best = a.remotes().at(2).paths.at(*a.remotes().at(2).best);
    EXPECT_GE(best.good, 3);
    EXPECT_EQ(mesh.heard(a).paths.size(), pathsBefore + 1);
    EXPECT_EQ(mesh.heard(a).paths.back(),
              (std::pair<std::uint32_t, std::optional<LivePath>>{2, LivePath::direct()}));
}

TEST(LiveLinkMesh, StrangersAndReplaysGetNoAnswer) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    LinkCore& b = mesh.add(2);
    // A proxy between them records what A sends to B and can replay it.
    Socket proxy;
    std::vector<Bytes> fromA;
    proxy.onReceive = [&](Socket& s, const Bytes& data, const sockaddr_in6& from) {
        if (ntohs(from.sin6_port) == a.listeningPort()) {
            fromA.push_back(data);
            s.sendTo(data, b.listeningPort());
        } else {
            s.sendTo(data, a.listeningPort());
        }
    };
    mesh.watch(proxy);
    LiveEndpoint bThroughProxy = b.endpoint();
    bThroughProxy.candidates = {"127.0.0.1#" + std::to_string(proxy.port)};
    a.setRemote(2, bThroughProxy, false);
    b.setRemote(1, LiveEndpoint{a.endpoint().key, {}, 2, 1}, false);
    a.update(person("Ada"));
    mesh.run(1);
    ASSERT_EQ(b.path(1), LivePath::direct());
    ASSERT_FALSE(mesh.heard(b).states.empty());

    const auto statesBefore = mesh.heard(b).states.size();
    const auto sentBefore = b.counters().packets;
    // Replays of everything A sent that was not a ping (pings are answered by design).
    int replayed = 0;
    for (const Bytes& d : fromA) {
        const auto sender = peekSender(d);
        ASSERT_TRUE(sender);
        proxy.sendTo(d, b.listeningPort());
        ++replayed;
    }
    ASSERT_GT(replayed, 3);
    mesh.pump();
    EXPECT_EQ(mesh.heard(b).states.size(), statesBefore) << "no replayed state is handed on";

    // A stranger's datagram, well formed and sealed with a key nobody shares, costs nothing.
    Socket stranger;
    mesh.watch(stranger);
    const auto before = b.counters().packets;
    SymmetricKey k;
    k.bytes.fill(3);
    stranger.sendTo(*seal(99, 1, 4, Bytes(8, 1), k), b.listeningPort());
    stranger.sendTo(*seal(1, 1000000, 4, Bytes(8, 1), k), b.listeningPort()); // a known sender, a forged box
    stranger.sendTo(Bytes(44, 'P'), b.listeningPort());
    mesh.pump();
    EXPECT_EQ(b.counters().packets, before) << "no answer to an unauthenticated datagram";
    EXPECT_GE(b.counters().packets, sentBefore);
}

TEST(LiveLinkMesh, AGuestMaySendStatesButNoEventsOrPreviews) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    LinkCore& b = mesh.add(2);
    b.setRemote(1, a.endpoint(), true);
    a.setRemote(2, b.endpoint(), false);
    a.update(person("Guest"));
    mesh.run(0.5);
    ASSERT_EQ(b.path(1), LivePath::direct());
    EXPECT_FALSE(mesh.heard(b).states.empty());
    a.sendEvent(Bytes{1});
    a.sendPreview(Bytes{2});
    mesh.run(0.2);
    EXPECT_TRUE(mesh.heard(b).messages.empty());
    EXPECT_FALSE(b.remotes().at(1).relays) << "a guest is never a helper";
}

TEST(LiveLinkMesh, StopReportsConnectedPeersOnceAndRestartsOnANewPort) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    mesh.add(2);
    mesh.add(3);
    mesh.introduceAll();
    mesh.run(0.5);
    const std::uint16_t port = a.listeningPort();
    a.stop();
    EXPECT_EQ(count(mesh.heard(a).connections, 2, false), 1);
    EXPECT_EQ(count(mesh.heard(a).connections, 3, false), 1);
    EXPECT_TRUE(a.remotes().empty());
    EXPECT_TRUE(a.start());
    EXPECT_NE(a.listeningPort(), 0);
    EXPECT_NE(a.listeningPort(), port);
    EXPECT_TRUE(a.start()) << "a second start does nothing";
}

TEST(LiveLinkMesh, AKeyChangeStartsAFreshRecordAndForgetsTheOldStreams) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    LinkCore& b = mesh.add(2);
    a.update(person("A"));
    mesh.introduceAll();
    mesh.run(0.5);
    ASSERT_EQ(b.path(1), LivePath::direct());
    const std::string oldKey = a.endpoint().key;
    ASSERT_TRUE(b.sequenceRecords().lastSeq().count("1|" + oldKey + "|0"));

    LinkCore& a2 = mesh.add(1); // the same person opens a new link
    a2.update(person("A again"));
    b.setRemote(1, a2.endpoint(), false);
    a2.setRemote(2, b.endpoint(), false);
    EXPECT_EQ(count(mesh.heard(b).connections, 1, false), 1);
    EXPECT_FALSE(b.sequenceRecords().lastSeq().count("1|" + oldKey + "|0"));
    mesh.run(0.5);
    EXPECT_EQ(b.path(1), LivePath::direct());
    EXPECT_EQ(mesh.heard(b).states.back().second, person("A again")) << "its numbers from 1 are not replays";
}

TEST(LiveLinkMesh, SettingTheSameEndpointTwiceDoesNothing) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    LinkCore& b = mesh.add(2);
    mesh.introduceAll();
    mesh.run(0.5);
    const auto sent = a.counters().packets;
    const auto reports = mesh.heard(a).connections.size();
    a.setRemote(2, b.endpoint(), false);
    a.setRemote(1, b.endpoint(), false); // its own number
    EXPECT_EQ(a.counters().packets, sent) << "no punch";
    EXPECT_EQ(mesh.heard(a).connections.size(), reports);
}

} // namespace linktest

namespace linktest {

TEST(LiveLinkMesh, ForgettingTheOnlyHelperLosesAPeerReachedThroughIt) {
    Mesh mesh;
    LinkCore& a = mesh.add(1);
    LinkCore& b = mesh.add(2);
    mesh.add(3);
    mesh.introduceAll();
    mesh.run(1);
    a.setBlockedPorts({b.listeningPort()});
    b.setBlockedPorts({a.listeningPort()});
    mesh.run(6); // past the timeout: the direct path is dead, not merely stale
    ASSERT_EQ(a.path(2), LivePath::via(3));
    a.removeRemote(3);
    EXPECT_EQ(a.path(2), std::nullopt);
    EXPECT_EQ(mesh.heard(a).connections.back(), (std::pair{2u, false}));
    EXPECT_EQ(mesh.heard(a).paths.back(),
              (std::pair<std::uint32_t, std::optional<LivePath>>{2, std::nullopt}));
    EXPECT_EQ(a.remotes().at(2).routes.count(3), 0u);
}

} // namespace linktest
