// The receive dispatch against a hand-driven peer: a socket that seals its own datagrams with the key
// it shares with the link, so each rule can be met with exactly the datagram it is about (paths learned
// from pings and their cap, pongs, route registrations and their cap, guests, unknown kinds, relayed
// frames from the wrong address, short frames and empty datagrams).

#include "LinkMesh.h"

#include <gtest/gtest.h>

namespace receivetest {

using namespace livelinktest;
using Bytes = pelto::livelink::Bytes;

// A peer of version 2 that the test drives by hand; it answers the link's pings when asked to.
struct HandPeer {
    std::uint32_t client;
    KeyPair keys;
    SymmetricKey key;
    std::uint64_t seq = 0;
    std::vector<std::unique_ptr<Socket>> sockets;
    std::vector<Opened> received;
    bool answerPings = true;

    HandPeer(Mesh& mesh, LinkCore& link, std::uint32_t number, int socketCount = 1) : client(number) {
        key = *deriveSharedKey(keys, client, link.endpoint().key, link.client());
        for (int i = 0; i < socketCount; ++i) {
            sockets.push_back(std::make_unique<Socket>());
            Socket& s = *sockets.back();
            s.onReceive = [this, &link](Socket& from, const Bytes& data, const sockaddr_in6&) {
                auto o = open(data, key);
                if (!o)
                    return;
                if (o->kind == 4 && answerPings)
                    from.sendTo(make(5, o->payload), link.listeningPort());
                received.push_back(std::move(*o));
            };
            mesh.watch(s);
        }
    }
    Bytes make(std::uint8_t kind, const Bytes& payload) { return *seal(client, ++seq, kind, payload, key); }
    LiveEndpoint endpoint(bool withCandidate = true) const {
        LiveEndpoint e{keys.publicKeyText(), {}, 2, 1};
        if (withCandidate)
            e.candidates.push_back("127.0.0.1#" + std::to_string(sockets[0]->port));
        return e;
    }
    int count(std::uint8_t kind) const {
        return static_cast<int>(
            std::count_if(received.begin(), received.end(), [&](const Opened& o) { return o.kind == kind; }));
    }
};

TEST(LiveReceive, PingsFromNewAddressesMakePathsUpToSixteen) {
    Mesh mesh;
    LinkCore& link = mesh.add(1);
    HandPeer peer(mesh, link, 2, 20);
    link.setRemote(2, peer.endpoint(false), false);
    for (auto& s : peer.sockets)
        s->sendTo(peer.make(4, Bytes(8, 7)), link.listeningPort());
    mesh.pump();
    EXPECT_EQ(link.remotes().at(2).paths.size(), 16u);
    EXPECT_GE(peer.count(5), 16) << "each ping on a path is answered with a pong";

    // A replayed ping on an existing path is answered again but makes nothing.
    const Bytes ping = peer.make(4, Bytes(8, 9));
    peer.sockets[0]->sendTo(ping, link.listeningPort());
    mesh.pump();
    const int pongs = peer.count(5);
    peer.sockets[0]->sendTo(ping, link.listeningPort());
    mesh.pump();
    EXPECT_EQ(peer.count(5), pongs + 1);
    EXPECT_EQ(link.remotes().at(2).paths.size(), 16u);
}

TEST(LiveReceive, AReplayedPingFromANewAddressMakesNoPath) {
    Mesh mesh;
    LinkCore& link = mesh.add(1);
    HandPeer peer(mesh, link, 2, 2);
    link.setRemote(2, peer.endpoint(false), false);
    const Bytes ping = peer.make(4, Bytes(8, 1));
    peer.sockets[0]->sendTo(ping, link.listeningPort());
    mesh.pump();
    peer.sockets[1]->sendTo(ping, link.listeningPort()); // the same datagram from elsewhere
    mesh.pump();
    EXPECT_EQ(link.remotes().at(2).paths.size(), 1u);
}

TEST(LiveReceive, APongValidatesOnlyTheOutstandingNonce) {
    Mesh mesh;
    LinkCore& link = mesh.add(1);
    HandPeer peer(mesh, link, 2);
    peer.answerPings = false;
    link.setRemote(2, peer.endpoint(), false);
    mesh.pump();
    ASSERT_EQ(peer.count(4), 1);
    const Bytes nonce = peer.received.back().payload;
    Bytes wrong = nonce;
    wrong[7] ^= 1;
    const struct {
        const char* label;
        Bytes payload;
        bool validates;
    } steps[] = {{"another nonce", wrong, false},
                 {"7 bytes", Bytes(nonce.begin(), nonce.end() - 1), false},
                 {"the nonce", nonce, true},
                 {"again, nothing outstanding", nonce, true}};
    for (const auto& s : steps) {
        peer.sockets[0]->sendTo(peer.make(5, s.payload), link.listeningPort());
        mesh.pump();
        const Path& p = link.remotes().at(2).paths.begin()->second;
        EXPECT_EQ(p.validated, s.validates) << s.label;
        EXPECT_LE(p.good, 1) << s.label;
    }
    EXPECT_EQ(link.path(2), LivePath::direct());
}

TEST(LiveReceive, RouteRegistrationsNeedAValidatedDirectPathAndTakeAtMostEight) {
    Mesh mesh;
    LinkCore& helper = mesh.add(1);
    HandPeer peer(mesh, helper, 2);
    HandPeer guest(mesh, helper, 3);
    helper.setRemote(2, peer.endpoint(), false);
    helper.setRemote(3, guest.endpoint(), true);
    mesh.pump();
    ASSERT_EQ(helper.path(2), LivePath::direct());
    ASSERT_EQ(helper.path(3), LivePath::direct());

    Bytes nine;
    for (std::uint8_t i = 1; i <= 9; ++i)
        nine.insert(nine.end(), 8, i);
    const struct {
        const char* label;
        HandPeer* from;
        Bytes payload;
        int routes;
    } steps[] = {
        {"12 bytes", &peer, Bytes(12, 1), 0},
        {"empty", &peer, Bytes{}, 0},
        {"a guest", &guest, Bytes(8, 1), 0},
        {"72 bytes: the first eight", &peer, nine, 8},
    };
    for (const auto& s : steps) {
        s.from->sockets[0]->sendTo(s.from->make(6, s.payload), helper.listeningPort());
        mesh.pump();
        EXPECT_EQ(helper.relayTable().count(), s.routes) << s.label;
    }
    helper.setRelaying(false);
    EXPECT_EQ(helper.relayTable().count(), 0) << "turning relaying off empties the table";
    EXPECT_EQ(helper.endpoint().caps, 0);
    peer.sockets[0]->sendTo(peer.make(6, Bytes(8, 1)), helper.listeningPort());
    mesh.pump();
    EXPECT_EQ(helper.relayTable().count(), 0) << "while not relaying";
}

TEST(LiveReceive, UnknownKindsAdvanceTheirStreamButAreNotHandedOn) {
    Mesh mesh;
    LinkCore& link = mesh.add(1);
    HandPeer peer(mesh, link, 2);
    link.setRemote(2, peer.endpoint(), false);
    mesh.pump();
    const std::string state = R"({"name":"P","selection":[],"e":0})";
    peer.sockets[0]->sendTo(peer.make(0, Bytes(state.begin(), state.end())), link.listeningPort());
    peer.sockets[0]->sendTo(peer.make(9, Bytes{1, 2}), link.listeningPort());
    const std::uint64_t unknownSeq = peer.seq;
    peer.sockets[0]->sendTo(peer.make(1, Bytes{'p'}), link.listeningPort());
    mesh.pump();
    const auto& heard = mesh.heard(link);
    EXPECT_EQ(heard.states.size(), 1u);
    EXPECT_EQ(heard.messages.size(), 1u) << "only the preview";
    const std::string key = SequenceRecords::senderKey(2, peer.keys.publicKeyText());
    EXPECT_EQ(link.sequenceRecords().last(key, "9"), unknownSeq);
}

TEST(LiveReceive, OddDatagramsAreDroppedWithoutStoppingTheDrain) {
    Mesh mesh;
    LinkCore& link = mesh.add(1);
    HandPeer peer(mesh, link, 2);
    link.setRemote(2, peer.endpoint(), false);
    mesh.pump();
    const auto sent = link.counters().packets;
    Socket& s = *peer.sockets[0];
    s.sendTo(Bytes{'P', 'L', 'R', '1', 1, 2, 3, 4, 5, 6, 7, 8}, link.listeningPort()); // 12 bytes: no frame
    // A frame for a route nobody registered, and one "relayed" from an address that is no helper's.
    s.sendTo(wrapFrame(Bytes(8, 1), peer.make(0, Bytes{})), link.listeningPort());
    mesh.pump();
    EXPECT_EQ(link.counters().packets, sent) << "nothing forwarded, nothing answered";
    const std::string state = R"({"name":"after","selection":[]})";
    s.sendTo(peer.make(0, Bytes(state.begin(), state.end())), link.listeningPort());
    mesh.pump();
    ASSERT_FALSE(mesh.heard(link).states.empty());
    EXPECT_EQ(mesh.heard(link).states.back().second.name, "after");
}

} // namespace receivetest

namespace receivetest {

TEST(LiveReceive, AnUnansweredProbeRepeatsItsNonceForOneSecond) {
    Mesh mesh;
    LinkCore& link = mesh.add(1);
    HandPeer peer(mesh, link, 2);
    peer.answerPings = false;
    link.setRemote(2, peer.endpoint(), false);
    mesh.pump();
    mesh.run(1.5);
    std::vector<Bytes> nonces;
    for (const Opened& o : peer.received)
        if (o.kind == 4)
            nonces.push_back(o.payload);
    ASSERT_GE(nonces.size(), 6u) << "at once, then every tick of the trying window";
    // The first probe went out with the punch and was repeated on the next three ticks; the tick a
    // second after it starts a new probe.
    EXPECT_EQ(nonces[1], nonces[0]);
    EXPECT_EQ(nonces[3], nonces[0]);
    EXPECT_NE(nonces[4], nonces[0]);
    EXPECT_EQ(nonces[5], nonces[4]);
    // A pong to the abandoned nonce proves nothing.
    peer.sockets[0]->sendTo(peer.make(5, nonces[0]), link.listeningPort());
    mesh.pump();
    EXPECT_FALSE(link.remotes().at(2).paths.begin()->second.validated);
}

} // namespace receivetest
