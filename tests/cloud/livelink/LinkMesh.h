#pragma once

// Links in one test process over real UDP sockets on 127.0.0.1, on a fake clock: the mesh moves time
// in small steps, runs each link's delayed actions, drains every socket until nothing more moves and
// ticks every link every 0.25 s. Loopback delivery is immediate, so nothing waits.

#include "cloud/livelink/LinkCore.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace livelinktest {

using namespace pelto;
using namespace pelto::livelink;
using Bytes = pelto::livelink::Bytes;

inline sockaddr_in6 loopback(std::uint16_t port = 0) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    inet_pton(AF_INET6, "::ffff:127.0.0.1", &a.sin6_addr);
    return a;
}

/// What a link told its owner, in order.
struct Heard {
    std::vector<std::pair<std::uint32_t, PresenceState>> states;
    std::vector<std::tuple<std::uint32_t, std::uint8_t, Bytes>> messages;
    std::vector<std::pair<std::uint32_t, bool>> connections;
    std::vector<std::pair<std::uint32_t, std::optional<LivePath>>> paths;
    std::vector<LiveEndpoint> endpoints;
};

/// A plain UDP socket on 127.0.0.1 that the mesh drains too: a STUN responder, a proxy, a stranger.
struct Socket {
    int fd = -1;
    std::uint16_t port = 0;
    std::function<void(Socket&, const Bytes&, const sockaddr_in6&)> onReceive;

    Socket() {
        fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        const sockaddr_in6 a = loopback();
        ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        sockaddr_in6 bound{};
        socklen_t size = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
        port = ntohs(bound.sin6_port);
    }
    ~Socket() { ::close(fd); }
    void send(const Bytes& data, const sockaddr_in6& to) const {
        ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    void sendTo(const Bytes& data, std::uint16_t toPort) const { send(data, loopback(toPort)); }
    int drain() {
        int n = 0;
        Bytes buffer(65536);
        for (;;) {
            sockaddr_in6 from{};
            socklen_t size = sizeof from;
            const ssize_t got =
                ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (got < 0)
                return n;
            ++n;
            if (onReceive)
                onReceive(*this, Bytes(buffer.begin(), buffer.begin() + got), from);
        }
    }
};

class Mesh {
public:
    double now = 1000.0;
    /// When the links last ticked.
    double lastTick = 1000.0;

    struct Node {
        std::unique_ptr<LinkCore> link;
        Heard heard;
    };

    LinkCore& add(std::uint32_t client, int version = 2, std::unique_ptr<PortMapper> mapper = nullptr,
                  std::function<void(LinkCore&)> beforeStart = {}) {
        LinkEnvironment env;
        env.now = [this] { return now; };
        env.policy.loopbackPeers = true;
        env.bindAddress = loopback();
        env.portMapper = std::move(mapper);
        auto node = std::make_unique<Node>();
        node->link = std::make_unique<LinkCore>(client, version, std::move(env));
        Heard* heard = &node->heard;
        node->link->callbacks.onState = [heard](std::uint32_t c, const PresenceState& s) {
            heard->states.emplace_back(c, s);
        };
        node->link->callbacks.onMessage = [heard](std::uint32_t c, std::uint8_t k, const Bytes& p) {
            heard->messages.emplace_back(c, k, p);
        };
        node->link->callbacks.onConnection = [heard](std::uint32_t c, bool on) {
            heard->connections.emplace_back(c, on);
        };
        node->link->callbacks.onPath = [heard](std::uint32_t c, const std::optional<LivePath>& p) {
            heard->paths.emplace_back(c, p);
        };
        node->link->callbacks.onEndpoint = [heard](const LiveEndpoint& e) { heard->endpoints.push_back(e); };
        if (beforeStart)
            beforeStart(*node->link);
        node->link->start();
        nodes_.push_back(std::move(node));
        return *nodes_.back()->link;
    }

    Heard& heard(const LinkCore& link) {
        for (auto& n : nodes_)
            if (n->link.get() == &link)
                return n->heard;
        throw std::logic_error("not in the mesh");
    }

    void watch(Socket& s) { sockets_.push_back(&s); }

    /// Tells every pair of links about each other.
    void introduceAll() {
        for (auto& a : nodes_)
            for (auto& b : nodes_)
                if (a != b)
                    a->link->setRemote(b->link->client(), b->link->endpoint(), false);
        pump();
    }

    /// Drains every socket until a whole round moves nothing.
    void pump() {
        for (int round = 0; round < 1000; ++round) {
            int moved = 0;
            for (Socket* s : sockets_)
                moved += s->drain();
            for (auto& n : nodes_) {
                const auto before = received(*n->link);
                n->link->receiveAll();
                moved += before;
            }
            if (moved == 0)
                return;
        }
    }

    /// Moves the clock by `seconds` in steps of 10 ms, ticking every link every 0.25 s.
    void run(double seconds) {
        // Whole steps of 10 ms counted from the start, so ticks fall exactly on the 0.25 s grid.
        const long steps = std::lround(seconds / 0.01);
        for (long i = 0; i < steps; ++i) {
            ++step_;
            now = 1000.0 + step_ * 0.01;
            if (step_ % 25 == 0) {
                lastTick = now;
                for (auto& n : nodes_)
                    n->link->tick();
                pump();
            }
            for (auto& n : nodes_)
                n->link->runDue();
            pump();
        }
    }

private:
    // Whether a datagram waits on the link's socket.
    static int received(const LinkCore& link) {
        if (link.socket() < 0)
            return 0;
        char byte;
        return ::recv(link.socket(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 ? 1 : 0;
    }

    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Socket*> sockets_;
    long step_ = 0;
};

} // namespace livelinktest
