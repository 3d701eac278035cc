// Sending rules seen from a hand-driven peer: preview pacing and replacement, an event after a
// waiting preview and its repeat, relayed frames checked against the route's peer and helper, and the
// state sent to every candidate of an older peer.

#include "LinkMesh.h"

#include <gtest/gtest.h>

namespace messagestest {

using namespace livelinktest;
using Bytes = pelto::livelink::Bytes;

struct Peer {
    std::uint32_t client;
    KeyPair keys;
    SymmetricKey key;
    std::uint64_t seq = 0;
    Socket socket;
    std::vector<std::pair<double, Opened>> received;

    Peer(Mesh& mesh, LinkCore& link, std::uint32_t number) : client(number) {
        key = *deriveSharedKey(keys, client, link.endpoint().key, link.client());
        socket.onReceive = [this, &link, &mesh](Socket& s, const Bytes& data, const sockaddr_in6&) {
            auto o = open(data, key);
            if (!o)
                return;
            if (o->kind == 4)
                s.sendTo(make(5, o->payload), link.listeningPort());
            received.emplace_back(mesh.now, std::move(*o));
        };
        mesh.watch(socket);
    }
    Bytes make(std::uint8_t kind, const Bytes& payload) { return *seal(client, ++seq, kind, payload, key); }
    LiveEndpoint endpoint(std::optional<std::int64_t> v = 2) const {
        return LiveEndpoint{keys.publicKeyText(),
                            {"127.0.0.1#" + std::to_string(socket.port)},
                            v,
                            v ? std::optional<std::int64_t>(1) : std::nullopt};
    }
    std::vector<std::pair<double, Opened>> of(std::uint8_t kind) const {
        std::vector<std::pair<double, Opened>> out;
        for (const auto& r : received)
            if (r.second.kind == kind)
                out.push_back(r);
        return out;
    }
};

TEST(LiveMessages, PreviewsArePacedAndOnlyTheNewestWaits) {
    Mesh mesh;
    LinkCore& link = mesh.add(1);
    Peer peer(mesh, link, 2);
    link.setRemote(2, peer.endpoint(), false);
    mesh.pump();
    ASSERT_EQ(link.path(2), LivePath::direct());
    for (std::uint8_t p : {1, 2, 3})
        link.sendPreview(Bytes{p});
    mesh.run(0.05);
    auto previews = peer.of(1);
    ASSERT_EQ(previews.size(), 2u) << "the first at once, the newest after 1/60 s; the second never";
    EXPECT_EQ(previews[0].second.payload, Bytes{1});
    EXPECT_EQ(previews[1].second.payload, Bytes{3});

    // An event while a preview waits: the preview first, then the event, and the event again.
    link.sendPreview(Bytes{4});
    link.sendPreview(Bytes{5});
    link.sendEvent(Bytes{'e'});
    mesh.run(0.1);
    std::vector<std::pair<std::uint8_t, std::uint64_t>> order;
    for (const auto& [t, o] : peer.received)
        if ((o.kind == 1 || o.kind == 2) && t > previews[1].first)
            order.emplace_back(o.kind, o.seq);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0].first, 1);
    EXPECT_EQ(order[1].first, 1);
    EXPECT_LT(order[1].second, order[2].second) << "the waiting preview gets the lower number";
    EXPECT_EQ(order[2].first, 2);
    EXPECT_EQ(order[3], order[2]) << "the repeat carries the same number";
}

TEST(LiveMessages, AnOlderPeerWithoutAPathGetsTheStateAtEveryCandidate) {
    Mesh mesh;
    LinkCore& link = mesh.add(1);
    Peer old(mesh, link, 2);
    Socket second, third;
    mesh.watch(second);
    mesh.watch(third);
    int atOthers = 0;
    second.onReceive = third.onReceive = [&](Socket&, const Bytes&, const sockaddr_in6&) { ++atOthers; };
    PresenceState s;
    s.name = "A";
    link.update(s);
    LiveEndpoint e = old.endpoint(std::nullopt);
    e.candidates.push_back("127.0.0.1#" + std::to_string(second.port));
    e.candidates.push_back("127.0.0.1#" + std::to_string(third.port));
    const auto before = link.counters();
    link.setRemote(2, e, false);
    mesh.pump();
    const auto after = link.counters();
    EXPECT_EQ(after.packets - before.packets, 3) << "one datagram to each of three candidates";
    EXPECT_EQ((after.bytes - before.bytes) % 3, 0);
    EXPECT_EQ(atOthers, 2);
    ASSERT_EQ(old.of(0).size(), 1u);
    EXPECT_TRUE(old.of(4).empty()) << "older peers are never pinged";
}

TEST(LiveMessages, ARelayedFrameMustComeFromTheHelperAndCarryTheRoutesPeer) {
    Mesh mesh;
    LinkCore& link = mesh.add(1);
    Peer helper(mesh, link, 3);
    Peer far(mesh, link, 2);
    Peer other(mesh, link, 4);
    link.setRemote(3, helper.endpoint(), false);
    link.setRemote(4, other.endpoint(), false);
    LiveEndpoint unreachable = far.endpoint();
    unreachable.candidates.clear();
    link.setRemote(2, unreachable, false);
    mesh.run(2); // the link asks the helper for a route to the far peer
    ASSERT_FALSE(helper.of(6).empty()) << "a registration went to the helper";
    const auto route = routeId(far.key, 3);
    EXPECT_EQ(Bytes(helper.of(6)[0].second.payload), Bytes(route.begin(), route.end()));

    const std::string json = R"({"name":"far","selection":[]})";
    const Bytes state(json.begin(), json.end());
    // From the helper's address, but sealed by another peer: dropped.
    helper.socket.sendTo(wrapFrame(route, other.make(0, state)), link.listeningPort());
    // The far peer's datagram, but from an address that is not the helper's: dropped.
    other.socket.sendTo(wrapFrame(route, far.make(0, state)), link.listeningPort());
    mesh.pump();
    EXPECT_FALSE(link.remotes().at(2).state);
    EXPECT_FALSE(link.remotes().at(4).state);
    // The far peer's datagram through the helper: taken.
    helper.socket.sendTo(wrapFrame(route, far.make(0, state)), link.listeningPort());
    mesh.pump();
    ASSERT_TRUE(link.remotes().at(2).state);
    EXPECT_EQ(link.remotes().at(2).state->name, "far");
}

} // namespace messagestest
