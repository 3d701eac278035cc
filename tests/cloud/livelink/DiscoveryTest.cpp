// Own candidates: STUN against a tiny responder on loopback, the port mapping through a fake mapper
// and through the real NAT-PMP client against a fake gateway on a loopback address, and publishing.

#include "LinkMesh.h"
#include "cloud/livelink/GatewayMapper.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <random>

namespace discoverytest {

using namespace livelinktest;
using Bytes = pelto::livelink::Bytes;

// Answers Binding requests with an XOR-MAPPED-ADDRESS: the sender's own address, or a fixed one.
struct StunResponder : Socket {
    int requests = 0;
    std::optional<std::pair<std::string, std::uint16_t>> answerWith;
    Bytes lastAnswer;

    StunResponder() {
        onReceive = [this](Socket& s, const Bytes& data, const sockaddr_in6& from) {
            if (data.size() != 20 || data[0] != 0 || data[1] != 1)
                return;
            ++requests;
            std::uint8_t v4[4];
            std::uint16_t port = ntohs(from.sin6_port);
            std::memcpy(v4, &from.sin6_addr.s6_addr[12], 4);
            if (answerWith) {
                inet_pton(AF_INET, answerWith->first.c_str(), v4);
                port = answerWith->second;
            }
            Bytes b{0x01, 0x01, 0, 12, 0x21, 0x12, 0xA4, 0x42};
            b.insert(b.end(), data.begin() + 8, data.end());
            const std::uint16_t xport = port ^ 0x2112;
            const Bytes attr{0x00,
                             0x20,
                             0,
                             8,
                             0,
                             0x01,
                             std::uint8_t(xport >> 8),
                             std::uint8_t(xport),
                             std::uint8_t(v4[0] ^ 0x21),
                             std::uint8_t(v4[1] ^ 0x12),
                             std::uint8_t(v4[2] ^ 0xA4),
                             std::uint8_t(v4[3] ^ 0x42)};
            b.insert(b.end(), attr.begin(), attr.end());
            lastAnswer = b;
            s.send(b, from);
        };
    }
};

TEST(LiveDiscovery, StunGivesTheReflexiveCandidateAndIsAskedAgainAfterAMinute) {
    Mesh mesh;
    StunResponder stun;
    stun.answerWith = std::pair{std::string("203.0.113.7"), std::uint16_t(40000)};
    mesh.watch(stun);
    LinkCore& a = mesh.add(1, 2, nullptr, [&](LinkCore& l) {
        l.stunServer = StunServer{"127.0.0.1", std::to_string(stun.port)};
    });
    mesh.pump();
    EXPECT_EQ(stun.requests, 1);
    EXPECT_EQ(a.reflexive(), "203.0.113.7#40000");
    const std::string local = "127.0.0.1#" + std::to_string(a.listeningPort());
    EXPECT_EQ(a.endpoint().candidates, (std::vector<std::string>{local, "203.0.113.7#40000"}));
    EXPECT_EQ(mesh.heard(a).endpoints.back().candidates, a.endpoint().candidates);

    // An answer to an earlier transaction is ignored.
    const Bytes old = stun.lastAnswer;
    mesh.run(60.5);
    EXPECT_EQ(stun.requests, 2) << "asked again once 60 s have passed";
    stun.answerWith = std::pair{std::string("203.0.113.8"), std::uint16_t(1)};
    stun.send(old, loopback(a.listeningPort()));
    mesh.pump();
    EXPECT_EQ(a.reflexive(), "203.0.113.7#40000");

    // A network change drops the reflexive candidate until the new answer comes.
    const auto published = mesh.heard(a).endpoints.size();
    a.setBlockedPorts({stun.port});
    a.networkChanged();
    mesh.pump();
    EXPECT_EQ(stun.requests, 3);
    EXPECT_FALSE(a.reflexive()) << "the answer came from a blocked port";
    EXPECT_EQ(mesh.heard(a).endpoints.size(), published + 1);
    EXPECT_EQ(a.endpoint().candidates, (std::vector<std::string>{local}));
}

// A machine that stays online but gets a new address (another Wi-Fi, a renewed lease) sends no
// notice: the ticker sees the new address, publishes it and drops the old reflexive candidate.
TEST(LiveDiscovery, ANewAddressWhileOnlineIsSeenByTheTicker) {
    std::vector<std::string> hosts{"192.168.1.20"};
    double now = 1000;
    LinkEnvironment env;
    env.now = [&now] { return now; };
    env.localAddresses = [&hosts] { return hosts; };
    env.bindAddress = loopback();
    LinkCore link(1, 2, std::move(env));
    std::vector<LiveEndpoint> published;
    link.callbacks.onEndpoint = [&](const LiveEndpoint& e) { published.push_back(e); };
    ASSERT_TRUE(link.start());
    const std::string port = "#" + std::to_string(link.listeningPort());
    link.tick();
    ASSERT_EQ(link.endpoint().candidates, (std::vector<std::string>{"192.168.1.20" + port}));
    const std::size_t before = published.size();

    hosts = {"10.0.0.7", "192.168.1.20"};
    now += link.addressCheckInterval;
    link.tick();
    EXPECT_EQ(link.endpoint().candidates,
              (std::vector<std::string>{"10.0.0.7" + port, "192.168.1.20" + port}));
    ASSERT_EQ(published.size(), before + 1);
    EXPECT_EQ(published.back().candidates, link.endpoint().candidates);

    // Unchanged addresses publish nothing.
    now += link.addressCheckInterval;
    link.tick();
    EXPECT_EQ(published.size(), before + 1);
    link.stop();
}

TEST(LiveDiscovery, AReflexiveCandidateEqualToALocalOneIsListedOnce) {
    Mesh mesh;
    StunResponder stun;
    mesh.watch(stun);
    LinkCore& a = mesh.add(1, 2, nullptr, [&](LinkCore& l) {
        l.stunServer = StunServer{"127.0.0.1", std::to_string(stun.port)};
    });
    mesh.pump();
    ASSERT_TRUE(a.reflexive());
    EXPECT_EQ(a.endpoint().candidates.size(), 1u);
}

struct FakeMapper : PortMapper {
    std::uint16_t asked = 0;
    Report report;
    int stops = 0;
    void start(std::uint16_t port, Report r) override {
        asked = port;
        report = std::move(r);
    }
    void stop() override { ++stops; }
};

TEST(LiveDiscovery, MappingReportsBecomeTheMappedCandidate) {
    Mesh mesh;
    auto owned = std::make_unique<FakeMapper>();
    FakeMapper* mapper = owned.get();
    LinkCore& a = mesh.add(1, 2, std::move(owned));
    EXPECT_EQ(mapper->asked, a.listeningPort());
    in_addr external{};
    inet_pton(AF_INET, "198.51.100.4", &external);
    const struct {
        const char* label;
        int error;
        std::uint32_t address;
        std::uint16_t port;
        std::optional<std::string> expected;
    } reports[] = {
        {"error", 3, external.s_addr, 5000, std::nullopt},
        {"no address", 0, 0, 5000, std::nullopt},
        {"no port", 0, external.s_addr, 0, std::nullopt},
        {"granted", 0, external.s_addr, 5000, "198.51.100.4#5000"},
        {"a later error keeps it", 1, 0, 0, "198.51.100.4#5000"},
        {"changed", 0, external.s_addr, 5001, "198.51.100.4#5001"},
    };
    for (const auto& r : reports) {
        mapper->report(r.error, r.address, r.port);
        EXPECT_EQ(a.mapped(), r.expected) << r.label;
    }
    EXPECT_EQ(a.endpoint().candidates.back(), "198.51.100.4#5001");
    a.stop();
    EXPECT_EQ(mapper->stops, 1);
}

// A NAT-PMP gateway on a loopback address of its own (port 5351 is fixed by the protocol).
struct FakeGateway : Socket {
    in_addr_t address = 0;
    std::vector<Bytes> requests;
    bool bound = false;

    FakeGateway() {
        ::close(fd);
        std::mt19937 random(
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        for (int attempt = 0; attempt < 20 && !bound; ++attempt) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(5351);
            a.sin_addr.s_addr = htonl((127u << 24) | (random() & 0xFFFF00) | 2);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
                bound = true;
                address = a.sin_addr.s_addr;
            }
        }
    }

    // Answers one request if one comes within `ms`.
    void serve(int ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return;
        Bytes buffer(64);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 2)
            return;
        buffer.resize(static_cast<std::size_t>(n));
        requests.push_back(buffer);
        Bytes answer{0, std::uint8_t(128 + buffer[1]), 0, 0, 0, 0, 0, 9};
        if (buffer[1] == 0) {
            answer.insert(answer.end(), {198, 51, 100, 9});
        } else {
            answer.insert(answer.end(), buffer.begin() + 4, buffer.begin() + 6); // internal port
            answer.push_back(0xC3);                                              // external 50000
            answer.push_back(0x50);
            answer.insert(answer.end(), buffer.begin() + 8, buffer.begin() + 12); // lifetime as asked
        }
        ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), size);
    }
};

TEST(LiveDiscovery, NatPmpMapsTheLinkPortForTwoHoursAndRemovesTheMappingAtStop) {
    FakeGateway gateway;
    ASSERT_TRUE(gateway.bound);
    std::mutex lock;
    std::vector<std::function<void()>> posted;
    GatewayOptions options;
    options.gateway = gateway.address;
    options.tryUPnP = false;
    options.answerWithin = 0.3;
    auto mapper = makeGatewayMapper(
        [&](std::function<void()> work) {
            const std::lock_guard guard(lock);
            posted.push_back(std::move(work));
        },
        options);
    std::vector<std::tuple<int, std::uint32_t, std::uint16_t>> reports;
    mapper->start(41000, [&](int e, std::uint32_t a, std::uint16_t p) { reports.emplace_back(e, a, p); });
    for (int i = 0; i < 50 && reports.empty(); ++i) {
        gateway.serve(100);
        const std::lock_guard guard(lock);
        for (auto& work : posted)
            work();
        posted.clear();
    }
    ASSERT_EQ(reports.size(), 1u);
    in_addr expected{};
    inet_pton(AF_INET, "198.51.100.9", &expected);
    EXPECT_EQ(reports[0], (std::tuple<int, std::uint32_t, std::uint16_t>{0, expected.s_addr, 50000}));
    ASSERT_GE(gateway.requests.size(), 2u);
    const Bytes& map = gateway.requests[1];
    ASSERT_EQ(map.size(), 12u);
    EXPECT_EQ(map[1], 1) << "a UDP mapping";
    EXPECT_EQ(readU32(map.data() + 8), 7200u) << "never the lifetime 0, which deletes";
    EXPECT_EQ((map[4] << 8) | map[5], 41000);

    mapper->stop();
    // The deletion goes out from the mapper's own thread after stop has returned.
    gateway.serve(10000);
    const Bytes& last = gateway.requests.back();
    ASSERT_EQ(last.size(), 12u);
    EXPECT_EQ(last[1], 1);
    EXPECT_EQ(readU32(last.data() + 8), 0u) << "the mapping is deleted at stop";
    EXPECT_TRUE(waitForGatewayMappers(10));
}

// A tab's link stops on the main thread as the tab closes: the mapping's deletion must not hold it
// while a gateway that granted the mapping has gone silent. Stop returns with the deletion still
// waiting for its answer; it goes out and ends on its own, and the quit can wait for it.
TEST(LiveDiscovery, StoppingReturnsWhileASilentGatewayStillHasTheDeletionToAnswer) {
    ASSERT_TRUE(waitForGatewayMappers(10)) << "mappers of earlier tests still running";
    FakeGateway gateway;
    ASSERT_TRUE(gateway.bound);
    std::mutex lock;
    std::vector<std::function<void()>> posted;
    GatewayOptions options;
    options.gateway = gateway.address;
    options.tryUPnP = false;
    options.answerWithin = 120; // silent for longer than any test may take
    auto mapper = makeGatewayMapper(
        [&](std::function<void()> work) {
            const std::lock_guard guard(lock);
            posted.push_back(std::move(work));
        },
        options);
    bool mapped = false;
    mapper->start(41001, [&](int, std::uint32_t, std::uint16_t) { mapped = true; });
    for (int i = 0; i < 50 && !mapped; ++i) {
        gateway.serve(100);
        const std::lock_guard guard(lock);
        for (auto& work : posted)
            work();
        posted.clear();
    }
    ASSERT_TRUE(mapped);
    const std::size_t before = gateway.requests.size();

    mapper->stop();
    mapper.reset();
    EXPECT_EQ(gatewayMappersRunning(), 1) << "the deletion waits for its answer on the mapper's thread";
    EXPECT_EQ(gateway.requests.size(), before) << "the silent gateway has answered nothing more";
    gateway.serve(10000);
    ASSERT_EQ(gateway.requests.size(), before + 1);
    EXPECT_EQ(readU32(gateway.requests.back().data() + 8), 0u) << "the deletion";
    EXPECT_TRUE(waitForGatewayMappers(10));
}

TEST(LiveDiscovery, NoGatewayMeansNoMappedCandidate) {
    GatewayOptions options;
    in_addr nobody{};
    inet_pton(AF_INET, "127.0.0.3", &nobody);
    options.gateway = nobody.s_addr;
    options.tryUPnP = false;
    options.answerWithin = 0.2;
    int posts = 0;
    auto mapper = makeGatewayMapper([&](std::function<void()>) { ++posts; }, options);
    mapper->start(41000, [](int, std::uint32_t, std::uint16_t) {});
    mapper->stop();
    EXPECT_TRUE(waitForGatewayMappers(10));
    EXPECT_EQ(posts, 0);
}

} // namespace discoverytest
