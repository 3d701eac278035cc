// libFuzzer harness of the live link's receive path. The first byte picks what the rest is:
//   0  a datagram from the socket (STUN answer, relayed frame or direct datagram) from a known peer's address
//   1  a plaintext (sequence number, kind, payload) sealed with a known peer's key, so every kind's
//      handler is reached: states (JSON), pointers, pings, pongs, route registrations, events
//   2  a relayed frame's inner datagram arriving through a helper, sealed like 1
//   3  a STUN answer to the outstanding transaction
//   4  a pointer payload;  5  a state payload
// The link has no socket, so nothing is sent; what it would answer is still worked out.

#include "cloud/livelink/Datagram.h"
#include "cloud/livelink/Keys.h"
#include "cloud/livelink/LinkCore.h"
#include "cloud/livelink/Payloads.h"
#include "cloud/livelink/Stun.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace pelto::livelink;

struct World {
    double now = 100;
    KeyPair peer;
    KeyPair helper;
    std::unique_ptr<LinkCore> link;
    SymmetricKey peerKey;
    sockaddr_in6 peerAddress{};
    sockaddr_in6 helperAddress{};

    World() {
        LinkEnvironment env;
        env.now = [this] { return now; };
        env.policy.loopbackPeers = true;
        env.localAddresses = [] { return std::vector<std::string>{}; };
        link = std::make_unique<LinkCore>(1, 2, std::move(env));
        link->setRemote(2, pelto::LiveEndpoint{peer.publicKeyText(), {"127.0.0.1#4000"}, 2, 1}, false);
        link->setRemote(3, pelto::LiveEndpoint{helper.publicKeyText(), {"127.0.0.1#4001"}, 2, 1}, false);
        peerKey = *deriveSharedKey(peer, 2, link->endpoint().key, 1);
        peerAddress = *parseCandidate("127.0.0.1#4000");
        helperAddress = *parseCandidate("127.0.0.1#4001");
    }
};

World& world() {
    static World w;
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    World& w = world();
    w.now += 0.01;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        w.link->receive(rest, w.peerAddress);
        break;
    case 1:
    case 2: {
        if (rest.size() < 9)
            break;
        const auto sealed = seal(2, readU64(rest.data()), rest[8], rest.subspan(9), w.peerKey);
        if (!sealed)
            break;
        if (data[0] % 6 == 1) {
            w.link->receive(*sealed, w.peerAddress);
        } else {
            const auto route = routeId(w.peerKey, 3);
            w.link->receive(wrapFrame(route, *sealed), w.helperAddress);
        }
        break;
    }
    case 3: {
        stun::TransactionID id{};
        (void)stun::reflexiveAddress(rest, id);
        break;
    }
    case 4:
        (void)readPointer(rest);
        break;
    case 5:
        (void)readState(rest);
        break;
    }
    w.link->tick();
    w.link->runDue();
    return 0;
}
