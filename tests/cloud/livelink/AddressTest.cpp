// Candidates, the private-network classification, the worth-trying filter (with the loopback and
// mapped-address fault mended), STUN parsing, and the relay table's rules and budgets.

#include "cloud/livelink/Candidates.h"
#include "cloud/livelink/RelayTable.h"
#include "cloud/livelink/Stun.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

namespace addresstest {

using namespace pelto::livelink;
using Bytes = pelto::livelink::Bytes;

TEST(LiveCandidates, ParseTable) {
    const struct {
        const char* text;
        const char* host; // nullptr: refused
        unsigned port;
    } cases[] = {
        {"[2001:db8::1]#4000", "2001:db8::1", 4000},
        {"192.168.1.5#50000", "192.168.1.5", 50000},
        {"192.168.1.5#70000", nullptr, 0},
        {"192.168.1.5#", nullptr, 0},
        {"192.168.1.5", nullptr, 0},
        {"host#80", nullptr, 0},
        {"10.0.0.1#0", "10.0.0.1", 0},
        {"2001:db8::5#1#2", nullptr, 0},
        {"fe80::1#9#10", nullptr, 0},
        {"2001:db8::5#-1", nullptr, 0},
        {"2001:db8::5#+1", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto a = parseCandidate(c.text);
        if (!c.host) {
            EXPECT_FALSE(a) << c.text;
            continue;
        }
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(hostText(*a), c.host) << c.text;
        EXPECT_EQ(ntohs(a->sin6_port), c.port) << c.text;
    }
    const auto mapped = parseCandidate("192.168.1.5#50000");
    EXPECT_TRUE(IN6_IS_ADDR_V4MAPPED(&mapped->sin6_addr));
    EXPECT_EQ(candidateText(*mapped), "192.168.1.5#50000");
}

TEST(LiveCandidates, PrivateKindTable) {
    using F = PrivateKind::Family;
    const struct {
        const char* host;
        std::optional<PrivateKind> expected;
    } cases[] = {
        {"100.64.0.1", PrivateKind{F::ipv4, "100.64.0"}},
        {"100.63.255.1", std::nullopt},
        {"172.32.0.1", std::nullopt},
        {"172.16.9.1", PrivateKind{F::ipv4, "172.16.9"}},
        {"10.1.2", std::nullopt},
        {"192.168.1.7", PrivateKind{F::ipv4, "192.168.1"}},
        {"FD12:3456:789A::1", PrivateKind{F::ipv6, "fd12:3456:789a"}},
        {"fd00::1", PrivateKind{F::ipv6, "fd00:1"}},
        {"fe80::1", std::nullopt},
        {"8.8.8.8", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(privateKind(c.host), c.expected) << c.host;
}

// Loopback, unspecified, multicast and broadcast addresses and port 0 are never probed, whichever
// text names them; a private address only from the same private network.
TEST(LiveCandidates, WorthTryingClassifiesTheParsedAddress) {
    const std::vector<std::string> onTen{"10.1.2.7#60000"};
    const std::vector<std::string> onHome{"192.168.1.7#60000"};
    const struct {
        const char* candidate;
        const std::vector<std::string>* local;
        bool expected;
    } cases[] = {
        {"10.1.2.9#50000", &onTen, true},
        {"10.1.2.9#50000", &onHome, false},
        {"127.0.0.1#5000", &onTen, false},
        {"::1#5000", &onTen, false},
        {"203.0.113.9", &onTen, false},
        {"203.0.113.9#5000", &onHome, true},
        {"[2001:db8::9]#5000", &onHome, true},
        // Texts that named loopback or private addresses in other spellings.
        {"::ffff:127.0.0.1#53", &onTen, false},
        {"0:0:0:0:0:0:0:1#631", &onTen, false},
        {"[::1]#22", &onTen, false},
        {"127.1.2.3#80", &onTen, false},
        {"::ffff:10.1.2.9#50000", &onHome, false},
        {"::ffff:10.1.2.9#50000", &onTen, true},
        {"::FFFF:7f00:1#53", &onTen, false},
        // Addresses that reach no single peer.
        {"0.0.0.0#5000", &onTen, false},
        {"::#5000", &onTen, false},
        {"224.0.0.251#5353", &onTen, false},
        {"ff02::1#5000", &onTen, false},
        {"255.255.255.255#5000", &onTen, false},
        {"203.0.113.9#0", &onTen, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWorthTrying(c.candidate, *c.local), c.expected) << c.candidate;
    EXPECT_TRUE(isWorthTrying("127.0.0.1#5000", onTen, AddressPolicy{true})) << "the test seam";
}

TEST(LiveCandidates, LocalAddressesLeaveOutLoopbackAndLinkLocal) {
    for (const std::string& a : localAddresses()) {
        EXPECT_NE(a.rfind("127.", 0), 0u) << a;
        EXPECT_NE(a, "::1");
        EXPECT_NE(a.rfind("fe80", 0), 0u) << a;
    }
}

TEST(LiveCandidates, ResolveGivesOneMappedAddress) {
    const auto found = resolve("127.0.0.1", "3478");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(candidateText(found[0]), "127.0.0.1#3478");
    EXPECT_TRUE(resolve("", "x").empty());
}

// ---- STUN

stun::TransactionID tid(std::uint8_t fill) {
    stun::TransactionID id;
    id.fill(fill);
    return id;
}

Bytes answer(const stun::TransactionID& id, const std::vector<Bytes>& attributes, std::uint8_t type0 = 1,
             std::uint8_t type1 = 1) {
    Bytes b{type0, type1, 0, 0, 0x21, 0x12, 0xA4, 0x42};
    b.insert(b.end(), id.begin(), id.end());
    for (const Bytes& a : attributes)
        b.insert(b.end(), a.begin(), a.end());
    return b;
}

// XOR-MAPPED-ADDRESS of 203.0.113.5:50000.
Bytes xorV4() {
    const unsigned port = 50000 ^ 0x2112;
    return Bytes{
        0x00,       0x20,     0,          8,       0, 0x01, std::uint8_t(port >> 8), std::uint8_t(port),
        203 ^ 0x21, 0 ^ 0x12, 113 ^ 0xA4, 5 ^ 0x42};
}
Bytes xorV6() {
    Bytes b{0x00, 0x20, 0, 20, 0, 0x02, 0, 1};
    b.resize(24, 7);
    return b;
}
Bytes mappedOnly() {
    return Bytes{0x00, 0x01, 0, 8, 0, 0x01, 0, 80, 1, 2, 3, 4};
}
Bytes oddSoftware() {
    return Bytes{0x80, 0x22, 0, 3, 'a', 'b', 'c', 0};
}

TEST(LiveStun, RequestAndTest) {
    const Bytes r = stun::bindingRequest(tid(9));
    EXPECT_EQ(r.size(), 20u);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 8), (Bytes{0, 1, 0, 0, 0x21, 0x12, 0xA4, 0x42}));
    EXPECT_TRUE(stun::isStun(r));
    EXPECT_FALSE(stun::isStun(std::span(r).first(19)));
    Bytes high = r;
    high[0] = 0x40;
    EXPECT_FALSE(stun::isStun(high));
    const Bytes live{'P', 'L', 'L', '1', 0x21, 0x12, 0xA4, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(stun::isStun(live));
}

TEST(LiveStun, AnswersTable) {
    const auto id = tid(5);
    Bytes truncated = answer(id, {xorV4()});
    truncated.resize(truncated.size() - 1);
    Bytes lyingLength = answer(id, {Bytes{0x00, 0x20, 0xFF, 0xFF, 0, 1, 0, 0}});
    const struct {
        const char* label;
        Bytes data;
        std::optional<std::string> expected;
    } cases[] = {
        {"IPv4 XOR-MAPPED", answer(id, {xorV4()}), "203.0.113.5#50000"},
        {"after an odd-length attribute", answer(id, {oddSoftware(), xorV4()}), "203.0.113.5#50000"},
        {"IPv6 then IPv4", answer(id, {xorV6(), xorV4()}), "203.0.113.5#50000"},
        {"IPv6 only", answer(id, {xorV6()}), std::nullopt},
        {"MAPPED-ADDRESS only", answer(id, {mappedOnly()}), std::nullopt},
        {"other transaction", answer(tid(6), {xorV4()}), std::nullopt},
        {"error response", answer(id, {xorV4()}, 0x01, 0x11), std::nullopt},
        {"value cut short", truncated, std::nullopt},
        {"length beyond the datagram", lyingLength, std::nullopt},
        {"header only", answer(id, {}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stun::reflexiveAddress(c.data, id), c.expected) << c.label;
}

// ---- relay table

RelayTable::Route routeOf(std::uint8_t n) {
    RelayTable::Route r{};
    r.fill(n);
    return r;
}

TEST(LiveRelayTable, RegistrationRules) {
    RelayTable t;
    EXPECT_FALSE(t.registerRoute(Bytes(7, 1), 1, 0)) << "7-byte id";
    EXPECT_TRUE(t.registerRoute(routeOf(1), 1, 0));
    EXPECT_TRUE(t.registerRoute(routeOf(1), 2, 0));
    EXPECT_TRUE(t.registerRoute(routeOf(1), 2, 1)) << "a member refreshes";
    EXPECT_FALSE(t.registerRoute(routeOf(1), 3, 1)) << "a third member";

    RelayTable full;
    for (int i = 0; i < 256; ++i) {
        RelayTable::Route r{};
        r[0] = static_cast<std::uint8_t>(i);
        r[1] = 1;
        ASSERT_TRUE(full.registerRoute(r, 1000 + i, 0));
    }
    EXPECT_FALSE(full.registerRoute(routeOf(99), 5, 0)) << "the 257th route";
    RelayTable::Route existing{};
    existing[1] = 1;
    EXPECT_TRUE(full.registerRoute(existing, 5, 0)) << "joining an existing route";

    RelayTable perClient;
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(perClient.registerRoute(routeOf(static_cast<std::uint8_t>(i)), 7, 0));
    EXPECT_FALSE(perClient.registerRoute(routeOf(200), 7, 0)) << "a 33rd route";
    EXPECT_TRUE(perClient.registerRoute(routeOf(3), 7, 1)) << "refreshing one of its 32";
}

TEST(LiveRelayTable, MembersCountFor30Seconds) {
    RelayTable t;
    t.registerRoute(routeOf(1), 1, 0);
    t.registerRoute(routeOf(1), 2, 0);
    EXPECT_EQ(t.forward(routeOf(1), 1, 100, 30.0), 2u);
    EXPECT_FALSE(t.forward(routeOf(1), 1, 100, 30.25));
    EXPECT_FALSE(t.forward(routeOf(1), 3, 100, 1)) << "not a member";
    t.expire(30.25);
    EXPECT_EQ(t.count(), 0);
}

TEST(LiveRelayTable, BudgetsPerRouteAndInAll) {
    RelayTable t;
    for (std::uint8_t r = 1; r <= 3; ++r) {
        t.registerRoute(routeOf(r), r * 10, 0);
        t.registerRoute(routeOf(r), r * 10 + 1, 0);
    }
    const struct {
        std::uint8_t route;
        int expectedForwarded;
    } rounds[] = {{1, 25}, {2, 25}, {3, 12}};
    double now = 1.0;
    for (const auto& round : rounds) {
        int forwarded = 0;
        for (int i = 0; i < 30; ++i)
            forwarded += t.forward(routeOf(round.route), round.route * 10, 12000, now).has_value();
        EXPECT_EQ(forwarded, round.expectedForwarded) << int(round.route);
    }
    EXPECT_FALSE(t.forward(routeOf(1), 10, 12000, 1.99)) << "still the same window";
    EXPECT_TRUE(t.forward(routeOf(1), 10, 12000, 2.0)) << "a new window a second later";
    t.remove(10);
    EXPECT_FALSE(t.forward(routeOf(1), 11, 10, 2.0)) << "its only other member was removed";
}

} // namespace addresstest
