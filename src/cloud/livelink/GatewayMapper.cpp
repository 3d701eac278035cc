#include "cloud/livelink/GatewayMapper.h"

#include <arpa/inet.h>
#include <natpmp.h>
#include <sys/select.h>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <algorithm>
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

// Mapper threads that have not ended yet, stopped ones included (they still remove their mapping).
// Never destroyed: a thread let go may end while the program's statics are being destroyed.
struct Running {
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
};

Running& running() {
    static auto* threads = new Running;
    return *threads;
}

/// Adds `by` to the threads a quit waits for.
void countRunning(int by) {
    Running& threads = running();
    const std::lock_guard guard(threads.lock);
    threads.count += by;
    threads.ended.notify_all();
}

// What one mapping request's thread works on. The thread holds it, so a stopped mapper (or its link)
// may go while the thread still removes the mapping.
class Request {
public:
    Request(std::function<void(std::function<void()>)> post, GatewayOptions options, std::uint16_t port,
            PortMapper::Report report)
        : post_(std::move(post)), options_(options), port_(port), report_(std::move(report)) {}

    void stop() {
        {
            const std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
    }

    /// The thread's last step: it no longer counts among those a quit waits for.
    void ended() {
        if (counted_)
            countRunning(-1);
        counted_ = false;
    }

    void run() {
        if (auto mapping = natpmpMap(options_.lifetime)) {
            std::optional<Mapping> told;
            while (true) {
                if (mapping && mapping != told) {
                    tell(*mapping);
                    told = mapping;
                }
                const double wait = mapping ? std::max<double>(mapping->lifetime, 2) / 2 : 60;
                if (!pause(wait))
                    break;
                mapping = natpmpMap(options_.lifetime);
            }
            natpmpresp_t ignored{};
            natpmpExchange(false, 0, ignored, true);
            return;
        }
        if (options_.tryUPnP && !stopping())
            runUPnP();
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
    bool natpmpExchange(bool publicAddress, std::uint32_t lifetime, natpmpresp_t& response,
                        bool evenWhenStopping = false) {
        natpmp_t n{};
        if (initnatpmp(&n, options_.gateway ? 1 : 0, options_.gateway.value_or(0)) < 0)
            return false;
        const int sent = publicAddress
                             ? sendpublicaddressrequest(&n)
                             : sendnewportmappingrequest(&n, NATPMP_PROTOCOL_UDP, port_, port_, lifetime);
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

    std::optional<Mapping> natpmpMap(std::uint32_t lifetime) {
        natpmpresp_t address{}, mapping{};
        if (!natpmpExchange(true, 0, address) || address.type != NATPMP_RESPTYPE_PUBLICADDRESS)
            return std::nullopt;
        if (!natpmpExchange(false, lifetime, mapping) || mapping.type != NATPMP_RESPTYPE_UDPPORTMAPPING)
            return std::nullopt;
        return Mapping{address.pnu.publicaddress.addr.s_addr, mapping.pnu.newportmapping.mappedpublicport,
                       mapping.pnu.newportmapping.lifetime};
    }

    void tell(const Mapping& m) {
        post_([report = report_, m] { report(0, m.address, m.port); });
    }

    void runUPnP() {
        int error = 0;
        // Discovery cannot be cut short and, where no gateway answers, lasts seconds; it holds no
        // mapping, so a quit does not wait for it, nor for the rest of a thread stopped meanwhile.
        ended();
        UPNPDev* devices = upnpDiscover(1000, nullptr, nullptr, 0, 0, 2, &error);
        if (!devices)
            return;
        if (stopping()) {
            freeUPNPDevlist(devices);
            return;
        }
        countRunning(+1);
        counted_ = true;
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
        const std::string portText = std::to_string(port_);
        const std::string lease = std::to_string(options_.lifetime);
        std::optional<Mapping> told;
        do {
            // Stopped while the gateway was being found: nothing was mapped, and nothing is.
            if (stopping())
                break;
            char external[40] = {};
            in_addr address{};
            if (UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, external) == 0 &&
                inet_pton(AF_INET, external, &address) == 1 &&
                UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, portText.c_str(),
                                    portText.c_str(), lan, "Pelto live link", "UDP", nullptr,
                                    lease.c_str()) == 0) {
                const Mapping m{address.s_addr, port_, options_.lifetime};
                if (m != told) {
                    tell(m);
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
    std::uint16_t port_;
    PortMapper::Report report_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    /// Whether the thread counts among those a quit waits for; the thread's own.
    bool counted_ = true;
};

// Stopping never waits for the thread: it may sit 1.5 s on a silent NAT-PMP gateway or 1 s in UPnP
// discovery, and the link stops on the way to closing a tab. The thread removes the mapping and ends
// on its own; whoever must know it is gone (the quit, within its one limit) waits for `running()`.
class GatewayMapper final : public PortMapper {
public:
    GatewayMapper(std::function<void(std::function<void()>)> post, GatewayOptions options)
        : post_(std::move(post)), options_(options) {}
    ~GatewayMapper() override { stop(); }

    void start(std::uint16_t port, Report report) override {
        stop();
        request_ = std::make_shared<Request>(post_, options_, port, std::move(report));
        {
            const std::lock_guard guard(running().lock);
            ++running().count;
        }
        std::thread([request = request_] {
            request->run();
            request->ended();
        }).detach();
    }

    void stop() override {
        if (request_)
            request_->stop();
        request_.reset();
    }

private:
    std::function<void(std::function<void()>)> post_;
    GatewayOptions options_;
    std::shared_ptr<Request> request_;
};

} // namespace gatewaymapperfile

std::unique_ptr<PortMapper> makeGatewayMapper(std::function<void(std::function<void()>)> postToLink,
                                              GatewayOptions options) {
    return std::make_unique<gatewaymapperfile::GatewayMapper>(std::move(postToLink), options);
}

bool waitForGatewayMappers(double timeout) {
    gatewaymapperfile::Running& threads = gatewaymapperfile::running();
    std::unique_lock guard(threads.lock);
    return threads.ended.wait_for(guard, std::chrono::duration<double>(std::max(timeout, 0.0)),
                                  [&threads] { return threads.count == 0; });
}

int gatewayMappersRunning() {
    gatewaymapperfile::Running& threads = gatewaymapperfile::running();
    const std::lock_guard guard(threads.lock);
    return threads.count;
}

} // namespace pelto::livelink
