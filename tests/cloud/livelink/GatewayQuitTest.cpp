// What the program's quit waits for among the port mappers' threads: those that hold a mapping to
// remove. A mapper still looking for a UPnP gateway holds none and makes none once stopped, and its
// search cannot be cut short (it waits seconds for answers where no gateway gives any), so the quit
// does not wait for it.

#include "cloud/livelink/GatewayMapper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace pelto::gatewayquittest {

using namespace livelink;

/// Hears the UPnP gateway searches (SSDP's M-SEARCH) this machine sends, as a gateway would.
class SearchListener {
public:
    SearchListener() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(1900);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ip_mreq group{};
        group.imr_multiaddr.s_addr = inet_addr("239.255.255.250");
        group.imr_interface.s_addr = htonl(INADDR_ANY);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
                     ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0;
    }
    ~SearchListener() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] bool listening() const { return listening_; }
    /// Whether a search arrived within `limitMs` (a bound for a machine that sends none).
    bool heard(int limitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[2048];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0 &&
                std::string(buffer, static_cast<std::size_t>(n)).find("M-SEARCH") != std::string::npos)
                return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    bool listening_ = false;
};

TEST(GatewayMapperQuit, AStoppedMapperStillLookingForAUPnPGatewayIsNotWaitedFor) {
    ASSERT_TRUE(waitForGatewayMappers(10)) << "mappers of earlier tests still running";
    SearchListener gateways;
    if (!gateways.listening())
        GTEST_SKIP() << "the gateway searches cannot be heard here";
    // No NAT-PMP gateway answers at this address, so the mapper goes on to look for a UPnP one.
    GatewayOptions options;
    options.gateway = inet_addr("127.0.0.3");
    options.answerWithin = 0.2;
    auto mapper = makeGatewayMapper([](std::function<void()>) {}, options);
    mapper->start(41003, [](int, std::uint32_t, std::uint16_t) {});
    if (!gateways.heard(20000)) {
        mapper->stop();
        GTEST_SKIP() << "no UPnP gateway search left this machine";
    }
    // The tab's link stops while the search goes on, as the quit then waits for the mappers.
    mapper->stop();
    mapper.reset();
    EXPECT_EQ(gatewayMappersRunning(), 0) << "the quit would wait for a search that maps nothing";
    EXPECT_TRUE(waitForGatewayMappers(0));
}

} // namespace pelto::gatewayquittest
