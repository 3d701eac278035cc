// Own candidates: local addresses, the STUN reflexive address and the NAT port mapping, and the
// publication of the endpoint that carries them.

#include "cloud/livelink/LinkCore.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>

namespace pelto::livelink {

void LinkCore::refreshLocal() {
    local_.clear();
    std::vector<std::string> hosts =
        env_.policy.loopbackPeers ? std::vector<std::string>{"127.0.0.1"} : env_.localAddresses();
    for (const std::string& host : hosts)
        local_.push_back(host + "#" + std::to_string(port_));
}

void LinkCore::checkAddresses() {
    if (fd_ < 0 || env_.policy.loopbackPeers)
        return;
    const std::vector<std::string> before = local_;
    refreshLocal();
    if (local_ != before)
        networkChanged();
}

void LinkCore::askStun() {
    lastStun_ = now();
    if (!stunServer || fd_ < 0)
        return;
    if (stunAddresses_.empty()) {
        if (resolvingStun_)
            return;
        resolvingStun_ = true;
        const std::weak_ptr<bool> alive = alive_;
        auto done = [this, alive](std::vector<sockaddr_in6> addresses) {
            if (const auto a = alive.lock(); a && *a)
                stunResolved(std::move(addresses));
        };
        if (env_.resolve)
            env_.resolve(stunServer->host, stunServer->port, std::move(done));
        else
            done(resolve(stunServer->host, stunServer->port));
        return;
    }
    std::array<std::uint8_t, 12> id{};
    if (!secureRandom(id))
        return;
    stunTransaction_ = id;
    stunAsked_ = true;
    const Bytes request = stun::bindingRequest(id);
    for (const sockaddr_in6& to : stunAddresses_)
        [[maybe_unused]] const ssize_t sent = ::sendto(fd_, request.data(), request.size(), 0,
                                                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void LinkCore::stunResolved(std::vector<sockaddr_in6> addresses) {
    resolvingStun_ = false;
    stunAddresses_ = std::move(addresses);
    if (stunAddresses_.size() > 1)
        stunAddresses_.resize(1);
    if (!stunAddresses_.empty())
        askStun();
}

void LinkCore::handleStun(std::span<const std::uint8_t> data) {
    if (!stunAsked_)
        return;
    if (auto text = stun::reflexiveAddress(data, stunTransaction_)) {
        reflexive_ = std::move(*text);
        publishEndpoint(false);
    }
}

void LinkCore::mapPort() {
    if (!env_.portMapper || mapping_)
        return;
    mapping_ = true;
    // Reports come through the owner's queue and may arrive after this core is gone.
    const std::weak_ptr<bool> alive = alive_;
    env_.portMapper->start(port_, [this, alive](int error, std::uint32_t address, std::uint16_t port) {
        if (const auto a = alive.lock(); a && *a)
            mappingReport(error, address, port);
    });
}

void LinkCore::setPortMapper(std::unique_ptr<PortMapper> mapper) {
    if (fd_ >= 0)
        return;
    if (env_.portMapper && mapping_)
        env_.portMapper->stop();
    mapping_ = false;
    env_.portMapper = std::move(mapper);
}

void LinkCore::mappingReport(int error, std::uint32_t externalAddress, std::uint16_t externalPort) {
    if (error != 0 || externalAddress == 0 || externalPort == 0)
        return;
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = externalAddress;
    inet_ntop(AF_INET, &a, text, sizeof text);
    mapped_ = std::string(text) + "#" + std::to_string(externalPort);
    publishEndpoint(false);
}

void LinkCore::publishEndpoint(bool force) {
    std::vector<std::string> list = local_;
    for (const auto* extra : {&mapped_, &reflexive_})
        if (*extra && std::find(list.begin(), list.end(), **extra) == list.end())
            list.push_back(**extra);
    if (!force && list == endpoint_.candidates)
        return;
    endpoint_.candidates = std::move(list);
    if (callbacks.onEndpoint)
        callbacks.onEndpoint(endpoint_);
}

void LinkCore::networkChanged() {
    if (fd_ < 0)
        return;
    refreshLocal();
    reflexive_.reset();
    publishEndpoint(false);
    askStun();
    const double t = now();
    for (auto& entry : remotes_)
        entry.second.tryUntil = t + tryFor;
}

} // namespace pelto::livelink
