#include "cloud/livelink/GatewayMapper.h"

#include <arpa/inet.h>
#include <natpmp.h>
#include <sys/select.h>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace pelto::livelink {

namespace gatewaymapperfile {

struct Mapping {
    std::uint32_t address = 0; ///< network order
    std::uint16_t port = 0;    ///< host order
    std::uint32_t lifetime = 0;
    bool operator==(const Mapping&) const = default;
};

class GatewayMapper final : public PortMapper {
public:
    GatewayMapper(std::function<void(std::function<void()>)> post, GatewayOptions options)
        : post_(std::move(post)), options_(options) {}
    ~GatewayMapper() override { stop(); }

    void start(std::uint16_t port, Report report) override {
        stop();
        stopping_ = false;
        thread_ = std::thread([this, port, report = std::move(report)] { run(port, report); });
    }

    void stop() override {
        {
            const std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    // Waits up to `seconds`; false once stop was asked for.
    bool pause(double seconds) {
        std::unique_lock guard(lock_);
        return !wake_.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return stopping_; });
    }
    bool stopping() {
        const std::lock_guard guard(lock_);
        return stopping_;
    }

    // One NAT-PMP exchange with the gateway, bounded by `answerWithin`.
    bool natpmpExchange(bool publicAddress, std::uint16_t port, std::uint32_t lifetime,
                        natpmpresp_t& response, bool evenWhenStopping = false) {
        natpmp_t n{};
        if (initnatpmp(&n, options_.gateway ? 1 : 0, options_.gateway.value_or(0)) < 0)
            return false;
        const int sent = publicAddress
                             ? sendpublicaddressrequest(&n)
                             : sendnewportmappingrequest(&n, NATPMP_PROTOCOL_UDP, port, port, lifetime);
        bool ok = false;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(options_.answerWithin);
        // A stop does not wait out a silent gateway, except for the final deletion, which must go.
        while (sent >= 0 && std::chrono::steady_clock::now() < deadline &&
               (evenWhenStopping || !stopping())) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(n.s, &fds);
            timeval timeout{};
            getnatpmprequesttimeout(&n, &timeout);
            if (timeout.tv_sec > 0 || timeout.tv_usec > 100000)
                timeout = timeval{0, 100000};
            select(n.s + 1, &fds, nullptr, nullptr, &timeout);
            const int r = readnatpmpresponseorretry(&n, &response);
            if (r == NATPMP_TRYAGAIN)
                continue;
            ok = r >= 0 && response.resultcode == 0;
            break;
        }
        closenatpmp(&n);
        return ok;
    }

    std::optional<Mapping> natpmpMap(std::uint16_t port, std::uint32_t lifetime) {
        natpmpresp_t address{}, mapping{};
        if (!natpmpExchange(true, port, 0, address) || address.type != NATPMP_RESPTYPE_PUBLICADDRESS)
            return std::nullopt;
        if (!natpmpExchange(false, port, lifetime, mapping) || mapping.type != NATPMP_RESPTYPE_UDPPORTMAPPING)
            return std::nullopt;
        return Mapping{address.pnu.publicaddress.addr.s_addr, mapping.pnu.newportmapping.mappedpublicport,
                       mapping.pnu.newportmapping.lifetime};
    }

    void tell(const Report& report, const Mapping& m) {
        post_([report, m] { report(0, m.address, m.port); });
    }

    void run(std::uint16_t port, const Report& report) {
        if (auto mapping = natpmpMap(port, options_.lifetime)) {
            std::optional<Mapping> told;
            while (true) {
                if (mapping && mapping != told) {
                    tell(report, *mapping);
                    told = mapping;
                }
                const double wait = mapping ? std::max<double>(mapping->lifetime, 2) / 2 : 60;
                if (!pause(wait))
                    break;
                mapping = natpmpMap(port, options_.lifetime);
            }
            natpmpresp_t ignored{};
            natpmpExchange(false, port, 0, ignored, true);
            return;
        }
        if (options_.tryUPnP && !stopping())
            runUPnP(port, report);
    }

    void runUPnP(std::uint16_t port, const Report& report) {
        int error = 0;
        UPNPDev* devices = upnpDiscover(1000, nullptr, nullptr, 0, 0, 2, &error);
        if (!devices)
            return;
        UPNPUrls urls{};
        IGDdatas data{};
        char lan[64] = {};
        const int found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
        freeUPNPDevlist(devices);
        if (found != 1) {
            if (found > 0)
                FreeUPNPUrls(&urls);
            return;
        }
        const std::string portText = std::to_string(port);
        const std::string lease = std::to_string(options_.lifetime);
        std::optional<Mapping> told;
        do {
            char external[40] = {};
            in_addr address{};
            if (UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, external) == 0 &&
                inet_pton(AF_INET, external, &address) == 1 &&
                UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, portText.c_str(),
                                    portText.c_str(), lan, "Pelto live link", "UDP", nullptr,
                                    lease.c_str()) == 0) {
                const Mapping m{address.s_addr, port, options_.lifetime};
                if (m != told) {
                    tell(report, m);
                    told = m;
                }
            }
        } while (pause(std::max<double>(options_.lifetime, 2) / 2));
        if (told)
            UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype, portText.c_str(), "UDP", nullptr);
        FreeUPNPUrls(&urls);
    }

    std::function<void(std::function<void()>)> post_;
    GatewayOptions options_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

} // namespace gatewaymapperfile

std::unique_ptr<PortMapper> makeGatewayMapper(std::function<void(std::function<void()>)> postToLink,
                                              GatewayOptions options) {
    return std::make_unique<gatewaymapperfile::GatewayMapper>(std::move(postToLink), options);
}

} // namespace pelto::livelink
