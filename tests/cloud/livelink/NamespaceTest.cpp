// Peers behind NAT routers, in network namespaces the test makes itself and removes at the end: two
// peers each behind an nftables masquerading router, and a helper with a STUN responder on the
// "public" side. With endpoint-independent mappings the peers reach each other directly at their
// reflexive candidates; with random ports those candidates are useless and they meet through the
// helper. Needs root, ip and nft; skipped with its reason otherwise. No traffic leaves the namespaces.

#include "cloud/livelink/GatewayMapper.h"
#include "cloud/livelink/LinkCore.h"

#include "../../NetNamespaces.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace namespacetest {

using namespace pelto;
using namespace pelto::livelink;
using Bytes = pelto::livelink::Bytes;

using netnstesting::run;

bool available(std::string& why) {
    why = netnstesting::whyUnavailable({{"nft", "nftables"}});
    return why.empty();
}

// The namespaces of one scenario, removed by the destructor.
struct Topology : netnstesting::Namespaces {
    explicit Topology(bool randomPorts) : Namespaces("ll") {
        for (const char* role : {"pub", "ra", "rb", "a", "b", "h"})
            add(role);
        in("pub", "ip link add br0 type bridge");
        in("pub", "ip link set br0 up");
        const auto router = [&](const std::string& r, const std::string& peer, const std::string& lan,
                                const std::string& wan) {
            sh("ip link add eth0 netns " + ns(peer) + " type veth peer name lan0 netns " + ns(r));
            in(peer, "ip addr add " + lan + ".2/24 dev eth0");
            in(peer, "ip link set eth0 up");
            in(peer, "ip route add default via " + lan + ".1");
            in(r, "ip addr add " + lan + ".1/24 dev lan0");
            in(r, "ip link set lan0 up");
            sh("ip link add wan0 netns " + ns(r) + " type veth peer name " + r + "0 netns " + ns("pub"));
            in(r, "ip addr add " + wan + "/24 dev wan0");
            in(r, "ip link set wan0 up");
            in("pub", "ip link set " + r + "0 master br0");
            in("pub", "ip link set " + r + "0 up");
            in(r, "sysctl -qw net.ipv4.ip_forward=1");
            in(r, "nft add table ip nat");
            in(r, "nft 'add chain ip nat post { type nat hook postrouting priority 100 ; }'");
            if (randomPorts) {
                in(r, "nft add rule ip nat post oifname wan0 masquerade fully-random");
                return;
            }
            // Endpoint-independent mapping and filtering: the source port is kept, and whatever
            // reaches the router's mapped ports goes to its one host (Linux's conntrack alone would
            // refuse the first punch and move the port of the answer).
            in(r, "nft add rule ip nat post oifname wan0 masquerade");
            in(r, "nft 'add chain ip nat pre { type nat hook prerouting priority -100 ; }'");
            in(r, "nft add rule ip nat pre iifname wan0 udp dport 1024-65535 dnat to " + lan + ".2");
        };
        router("ra", "a", "10.0.1", "203.0.113.1");
        router("rb", "b", "10.0.2", "203.0.113.2");
        sh("ip link add eth0 netns " + ns("h") + " type veth peer name h0 netns " + ns("pub"));
        in("h", "ip addr add 203.0.113.10/24 dev eth0");
        in("h", "ip link set eth0 up");
        in("pub", "ip link set h0 master br0");
        in("pub", "ip link set h0 up");
    }
};

// Runs `work` with the calling thread in a namespace; sockets made there stay in it.
template <class F> void inNamespace(const std::string& name, F work) {
    const int home = ::open("/proc/self/ns/net", O_RDONLY);
    const int there = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY);
    ASSERT_GE(home, 0);
    ASSERT_GE(there, 0);
    ASSERT_EQ(::setns(there, CLONE_NEWNET), 0);
    work();
    ASSERT_EQ(::setns(home, CLONE_NEWNET), 0);
    ::close(there);
    ::close(home);
}

struct Scenario {
    double now = 1000;
    std::vector<std::unique_ptr<LinkCore>> links;
    int stunFd = -1;

    ~Scenario() {
        if (stunFd >= 0)
            ::close(stunFd);
    }

    LinkCore& add(const std::string& ns, std::uint32_t client) {
        LinkEnvironment env;
        env.now = [this] { return now; };
        links.push_back(std::make_unique<LinkCore>(client, 2, std::move(env)));
        LinkCore& link = *links.back();
        link.stunServer = StunServer{"203.0.113.10", "3478"};
        inNamespace(ns, [&] { EXPECT_TRUE(link.start()); });
        return link;
    }

    void startStun(const std::string& ns) {
        inNamespace(ns, [&] {
            stunFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(3478);
            ASSERT_EQ(::bind(stunFd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        });
    }

    void answerStun() {
        std::uint8_t buffer[512];
        for (;;) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n =
                ::recvfrom(stunFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (n < 0)
                return;
            if (n != 20)
                continue;
            Bytes answer{0x01, 0x01, 0, 12, 0x21, 0x12, 0xA4, 0x42};
            answer.insert(answer.end(), buffer + 8, buffer + 20);
            const std::uint16_t port = ntohs(from.sin_port) ^ 0x2112;
            std::uint8_t ip[4];
            std::memcpy(ip, &from.sin_addr, 4);
            answer.insert(answer.end(), {0x00, 0x20, 0, 8, 0, 1, std::uint8_t(port >> 8), std::uint8_t(port),
                                         std::uint8_t(ip[0] ^ 0x21), std::uint8_t(ip[1] ^ 0x12),
                                         std::uint8_t(ip[2] ^ 0xA4), std::uint8_t(ip[3] ^ 0x42)});
            ::sendto(stunFd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), size);
        }
    }

    // Datagrams cross veths, a bridge and NAT asynchronously: wait (bounded) until all is quiet.
    void settle(int quietMs = 20) {
        for (int round = 0; round < 200; ++round) {
            std::vector<pollfd> fds;
            for (const auto& l : links)
                fds.push_back({l->socket(), POLLIN, 0});
            fds.push_back({stunFd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), quietMs) <= 0)
                return;
            for (const auto& l : links)
                l->receiveAll();
            answerStun();
        }
    }

    void runFor(double seconds) {
        for (double t = 0; t < seconds; t += 0.25) {
            now += 0.25;
            for (const auto& l : links) {
                l->runDue();
                l->tick();
            }
            settle();
        }
    }
};

void scenario(bool randomPorts, const std::optional<LivePath>& expected) {
    std::string why;
    if (!available(why))
        GTEST_SKIP() << why;
    Topology net(randomPorts);
    ASSERT_TRUE(net.ok);
    Scenario s;
    s.startStun(net.ns("h"));
    LinkCore& a = s.add(net.ns("a"), 1);
    LinkCore& b = s.add(net.ns("b"), 2);
    LinkCore& h = s.add(net.ns("h"), 3);
    // The first requests may go out while the new links still resolve their neighbours: ask again.
    for (int i = 0; i < 20 && !(a.reflexive() && b.reflexive()); ++i) {
        for (LinkCore* l : {&a, &b})
            if (!l->reflexive())
                l->networkChanged();
        s.settle(100);
    }
    ASSERT_TRUE(a.reflexive() && b.reflexive());
    EXPECT_EQ(a.reflexive()->rfind("203.0.113.1#", 0), 0u) << *a.reflexive();
    for (LinkCore* x : {&a, &b, &h})
        for (LinkCore* y : {&a, &b, &h})
            if (x != y)
                x->setRemote(y->client(), y->endpoint(), false);
    s.settle();
    for (int i = 0; i < 60 && (a.path(2) != expected || b.path(1) != expected); ++i)
        s.runFor(0.25);
    EXPECT_EQ(a.path(2), expected);
    EXPECT_EQ(b.path(1), expected);
    EXPECT_EQ(a.path(3), LivePath::direct());
    // Presence crosses whichever path was elected.
    std::optional<PresenceState> got;
    b.callbacks.onState = [&](std::uint32_t from, const PresenceState& state) {
        if (from == 1)
            got = state;
    };
    PresenceState ada;
    ada.name = "Ada behind a NAT";
    a.update(ada);
    s.runFor(0.5);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, "Ada behind a NAT");
}

// A root that can make namespaces but not enter them (a chroot: entering remounts /sys) has none for
// these tests: they run every command inside one. An `ip` that makes but never enters stands in.
TEST(LiveNamespaces, NamespacesThatCannotBeEnteredAreNotAvailable) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the probe is only reached as root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fake = dir.filePath(QStringLiteral("ip")).toStdString();
    std::ofstream(fake) << "#!/bin/sh\ncase \"$1 $2\" in \"netns exec\") exit 1 ;; esac\nexit 0\n";
    ASSERT_TRUE(run("chmod +x " + fake));
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.path().toStdString() + ":" + path).c_str(), 1);
    const std::string why = netnstesting::whyUnavailable();
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_NE(why.find("cannot enter network namespaces"), std::string::npos) << why;
}

TEST(LiveNamespaces, EndpointIndependentNatsLetThePeersReachEachOtherDirectly) {
    scenario(false, LivePath::direct());
}

TEST(LiveNamespaces, RandomPortNatsMakeThePeersMeetThroughTheHelper) {
    scenario(true, LivePath::via(3));
}

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// A peer behind a router that runs miniupnpd with NAT-PMP: the link's port is mapped on the router
// (its nftables rules name the port) and the mapping is gone once the link stops.
TEST(LiveNamespaces, NatPmpThroughMiniupnpdMapsThePortAndRemovesItAtStop) {
    std::string why;
    if (!available(why))
        GTEST_SKIP() << why;
    if (!run("command -v miniupnpd"))
        GTEST_SKIP() << "needs miniupnpd (miniupnpd-nftables)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string suffix = std::to_string(getpid() % 100000);
    const std::string a = "llmpa" + suffix, r = "llmpr" + suffix, p = "llmpp" + suffix;
    struct Cleanup {
        std::vector<std::string> names;
        ~Cleanup() {
            for (const auto& n : names)
                run("ip netns del " + n);
        }
    } cleanup{{a, r, p}};
    for (const auto& n : cleanup.names)
        ASSERT_TRUE(run("ip netns add " + n) && run("ip -n " + n + " link set lo up"));
    // miniupnpd refuses reserved external addresses, so the isolated "public" side uses 11.0.0.0/24.
    for (const std::string& c :
         {"ip link add eth0 netns " + a + " type veth peer name lan0 netns " + r,
          "ip -n " + a + " addr add 10.0.1.2/24 dev eth0", "ip -n " + a + " link set eth0 up",
          "ip -n " + a + " route add default via 10.0.1.1", "ip -n " + r + " addr add 10.0.1.1/24 dev lan0",
          "ip -n " + r + " link set lan0 up",
          "ip link add wan0 netns " + r + " type veth peer name x0 netns " + p,
          "ip -n " + r + " addr add 11.0.0.1/24 dev wan0", "ip -n " + r + " link set wan0 up",
          "ip -n " + p + " link set x0 up"})
        ASSERT_TRUE(run(c)) << c;
    const std::string rules = dir.filePath(QStringLiteral("rules.nft")).toStdString();
    std::ofstream(rules)
        << "table inet miniupnpd {\n"
           "  chain forward_miniupnpd { }\n  chain prerouting_miniupnpd { }\n"
           "  chain postrouting_miniupnpd { }\n"
           "  chain forward { type filter hook forward priority 0; policy accept; jump forward_miniupnpd; }\n"
           "  chain prerouting { type nat hook prerouting priority -100; policy accept; jump "
           "prerouting_miniupnpd; }\n"
           "  chain postrouting { type nat hook postrouting priority 100; policy accept; jump "
           "postrouting_miniupnpd; }\n"
           "}\n";
    ASSERT_TRUE(run("ip netns exec " + r + " nft -f " + rules));
    const std::string config = dir.filePath(QStringLiteral("miniupnpd.conf")).toStdString();
    std::ofstream(config)
        << "ext_ifname=wan0\nlistening_ip=lan0\nenable_natpmp=yes\nenable_upnp=no\nsecure_mode=yes\n"
           "upnp_table_name=miniupnpd\nupnp_nat_table_name=miniupnpd\n"
           "upnp_forward_chain=forward_miniupnpd\nupnp_nat_chain=prerouting_miniupnpd\n"
           "upnp_nat_postrouting_chain=postrouting_miniupnpd\n"
           "lease_file=" +
               dir.filePath(QStringLiteral("leases")).toStdString() +
               "\n"
               "allow 1024-65535 10.0.1.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n";
    QProcess daemon;
    daemon.start(QStringLiteral("ip"),
                 {QStringLiteral("netns"), QStringLiteral("exec"), QString::fromStdString(r),
                  QStringLiteral("miniupnpd"), QStringLiteral("-d"), QStringLiteral("-f"),
                  QString::fromStdString(config), QStringLiteral("-P"),
                  dir.filePath(QStringLiteral("miniupnpd.pid"))});
    ASSERT_TRUE(daemon.waitForStarted());
    struct Stop {
        QProcess& process;
        ~Stop() {
            process.terminate();
            if (!process.waitForFinished(10000))
                process.kill();
            process.waitForFinished(10000);
        }
    } stopDaemon{daemon};

    // Wait (bounded) until the daemon answers NAT-PMP.
    bool answering = false;
    inNamespace(a, [&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in gw{};
        gw.sin_family = AF_INET;
        gw.sin_port = htons(5351);
        inet_pton(AF_INET, "10.0.1.1", &gw.sin_addr);
        const std::uint8_t ask[2] = {0, 0};
        for (int i = 0; i < 50 && !answering; ++i) {
            ::sendto(fd, ask, 2, 0, reinterpret_cast<const sockaddr*>(&gw), sizeof gw);
            pollfd pfd{fd, POLLIN, 0};
            std::uint8_t reply[16];
            answering = ::poll(&pfd, 1, 200) > 0 && ::recv(fd, reply, sizeof reply, 0) == 12;
        }
        ::close(fd);
    });
    ASSERT_TRUE(answering) << daemon.readAll().toStdString();

    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::function<void()>> posted;
    GatewayOptions options;
    in_addr gateway{};
    inet_pton(AF_INET, "10.0.1.1", &gateway);
    options.gateway = gateway.s_addr;
    options.tryUPnP = false;
    LinkEnvironment env;
    double now = 1;
    env.now = [&now] { return now; };
    env.portMapper = makeGatewayMapper(
        [&](std::function<void()> work) {
            const std::lock_guard guard(lock);
            posted.push_back(std::move(work));
            arrived.notify_all();
        },
        options);
    LinkCore link(1, 2, std::move(env));
    inNamespace(a, [&] { ASSERT_TRUE(link.start()); }); // the mapper's thread starts in the namespace too
    const std::string expected = "11.0.0.1#" + std::to_string(link.listeningPort());
    // The mapper reports through the queue: wait for its reports (bounded) and run them here.
    for (int i = 0; i < 20 && link.mapped() != expected; ++i) {
        std::unique_lock guard(lock);
        arrived.wait_for(guard, std::chrono::milliseconds(500), [&] { return !posted.empty(); });
        for (auto& work : posted)
            work();
        posted.clear();
    }
    ASSERT_EQ(link.mapped(), expected);
    EXPECT_EQ(link.endpoint().candidates.back(), expected);
    const std::string port = "dport " + std::to_string(link.listeningPort());
    EXPECT_NE(output("ip netns exec " + r + " nft list ruleset").find(port), std::string::npos);
    link.stop();
    // The mapper's thread removes it after stop has returned.
    EXPECT_TRUE(waitForGatewayMappers(20));
    EXPECT_EQ(output("ip netns exec " + r + " nft list ruleset").find(port), std::string::npos)
        << "the mapping is removed at stop";
}

} // namespace namespacetest
