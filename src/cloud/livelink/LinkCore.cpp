#include "cloud/livelink/LinkCore.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pelto::livelink {

// Named rather than anonymous: the library is compiled in batches that share one unit.
namespace linkcorefile {

constexpr std::size_t receiveBuffer = 65536;

} // namespace linkcorefile
using namespace linkcorefile;

LinkCore::LinkCore(std::uint32_t client, int version, LinkEnvironment environment)
    : client_(client), version_(version), env_(std::move(environment)) {
    if (!env_.now)
        throw std::invalid_argument("LinkCore needs a clock");
    if (!env_.localAddresses)
        env_.localAddresses = [] { return livelink::localAddresses(); };
    endpoint_.key = privateKey_.publicKeyText();
    if (version >= 2) {
        endpoint_.v = version;
        endpoint_.caps = 1;
    }
}

LinkCore::~LinkCore() {
    *alive_ = false;
    if (env_.portMapper && mapping_)
        env_.portMapper->stop();
    if (fd_ >= 0)
        ::close(fd_);
}

// ---- lifecycle

bool LinkCore::start() {
    if (fd_ >= 0)
        return true;
    const int fd = ::socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0)
        return false;
    const int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    const sockaddr_in6 bindTo = env_.bindAddress.value_or(any);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bindTo), sizeof bindTo) != 0) {
        ::close(fd);
        return false;
    }
    sockaddr_in6 bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin6_port);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    fd_ = fd;
    refreshLocal();
    publishEndpoint(false);
    mapPort();
    askStun();
    return true;
}

void LinkCore::stop() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (env_.portMapper && mapping_)
        env_.portMapper->stop();
    mapping_ = false;
    for (const auto& [client, remote] : remotes_)
        if (remote.connected)
            report(client, false);
    remotes_.clear();
    routeOwners_.clear();
    relayTable_.removeAll();
}

void LinkCore::receiveAll() {
    buffer_.resize(receiveBuffer);
    while (fd_ >= 0) {
        sockaddr_in6 from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buffer_.data(), buffer_.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 1)
            return;
        if (from.sin6_family != AF_INET6)
            continue;
        receive(std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(n)), from);
    }
}

void LinkCore::receive(std::span<const std::uint8_t> data, const sockaddr_in6& from) {
    if (!blockedPorts_.empty() && blockedPorts_.count(ntohs(from.sin6_port)))
        return;
    if (stun::isStun(data))
        handleStun(data);
    else if (isRelayFrame(data))
        handleFrame(data, from);
    else
        handlePacket(data, PathID::direct(addressKey(from)), from, std::nullopt);
}

void LinkCore::tick() {
    const double t = now();
    std::vector<std::uint32_t> clients;
    for (const auto& entry : remotes_)
        clients.push_back(entry.first);
    for (const std::uint32_t c : clients) {
        const auto it = remotes_.find(c);
        if (it == remotes_.end())
            continue;
        if (it->second.version > 1)
            tickNew(c, t);
        else
            tickOld(c, t);
    }
    relayTable_.expire(t);
    if (t - lastAddressCheck_ >= addressCheckInterval) {
        lastAddressCheck_ = t;
        checkAddresses();
    }
    if (t - lastStun_ > 60)
        askStun();
}

void LinkCore::schedule(double delay, std::function<void()> action) {
    timers_.emplace(now() + delay, std::move(action));
}

void LinkCore::runDue() {
    const double t = now();
    while (!timers_.empty() && timers_.begin()->first <= t) {
        auto action = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
        action();
    }
}

std::optional<double> LinkCore::nextDue() const {
    if (timers_.empty())
        return std::nullopt;
    return timers_.begin()->first;
}

// ---- sealing and sending

std::optional<Bytes> LinkCore::sealFor(Kind kind, std::span<const std::uint8_t> payload,
                                       const SymmetricKey& key) {
    ++seq_;
    return seal(client_, seq_, static_cast<std::uint8_t>(kind), payload, key);
}

void LinkCore::transmit(std::span<const std::uint8_t> data, const std::vector<sockaddr_in6>& addresses) {
    if (fd_ < 0)
        return;
    for (const sockaddr_in6& to : addresses) {
        ++sentPackets_;
        sentBytes_ += static_cast<std::int64_t>(data.size());
        // A datagram the system refuses is simply lost; it has been counted.
        [[maybe_unused]] const ssize_t sent =
            ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

bool LinkCore::deliver(std::span<const std::uint8_t> data, std::uint32_t to, const PathID& pathID) {
    const auto remote = remotes_.find(to);
    if (remote == remotes_.end())
        return false;
    const auto path = remote->second.paths.find(pathID);
    if (path == remote->second.paths.end())
        return false;
    if (pathID.isDirect()) {
        transmit(data, {path->second.address});
        return true;
    }
    const auto helper = remotes_.find(*pathID.via);
    if (helper == remotes_.end())
        return false;
    const auto address = directAddress(helper->second);
    const auto routeId = remote->second.routes.find(*pathID.via);
    if (!address || routeId == remote->second.routes.end())
        return false;
    transmit(wrapFrame(routeId->second, data), {*address});
    return true;
}

void LinkCore::handlePacket(std::span<const std::uint8_t> packet, const PathID& path,
                            const sockaddr_in6& from, std::optional<std::uint32_t> expecting) {
    // Size, magic and a known sender first: a stranger costs no crypto.
    const auto sender = peekSender(packet);
    if (!sender || (expecting && *expecting != *sender))
        return;
    const auto remote = remotes_.find(*sender);
    if (remote == remotes_.end())
        return;
    auto opened = open(packet, remote->second.key);
    if (!opened)
        return;
    handleOpened(std::move(*opened), remote->second, path, from);
}

// ---- peers

void LinkCore::setRemote(std::uint32_t peer, const LiveEndpoint& endpoint, bool guest) {
    if (peer == client_)
        return;
    const auto key = deriveSharedKey(privateKey_, client_, endpoint.key, peer);
    if (!key)
        return;
    const int peerVersion = static_cast<int>(std::min<std::int64_t>(endpoint.v.value_or(1), version_));
    const bool relays = peerVersion >= 2 && endpoint.caps && (*endpoint.caps & 1);

    const double t = now();
    std::vector<sockaddr_in6> candidates;
    for (const std::string& text : endpoint.candidates)
        if (isWorthTrying(text, local_, env_.policy))
            if (const auto address = parseCandidate(text))
                candidates.push_back(*address);

    const auto existing = remotes_.find(peer);
    if (existing != remotes_.end() && existing->second.publicKey == endpoint.key &&
        existing->second.version == peerVersion) {
        Remote& r = existing->second;
        r.relays = relays && !guest;
        r.guest = guest;
        if (same(candidates, r.candidates))
            return;
        r.candidates = std::move(candidates);
        if (!hasDirect(r))
            r.tryUntil = t + tryFor;
    } else {
        forget(peer);
        records_.forgetOtherKeys(peer, endpoint.key);
        Remote r;
        r.key = *key;
        r.publicKey = endpoint.key;
        r.version = peerVersion;
        r.relays = relays && !guest;
        r.guest = guest;
        r.candidates = std::move(candidates);
        r.tryUntil = t + tryFor;
        remotes_[peer] = std::move(r);
    }
    if (remotes_[peer].version >= 2)
        punch(peer, t);
    else
        sendPresence(peer, t, false);
}

void LinkCore::forget(std::uint32_t peer) {
    const auto it = remotes_.find(peer);
    if (it == remotes_.end())
        return;
    const Remote removed = std::move(it->second);
    remotes_.erase(it);
    if (removed.connected) {
        report(peer, false);
        if (removed.reported)
            reportPath(peer, std::nullopt);
    }
    relayTable_.remove(peer);
    std::erase_if(routeOwners_,
                  [&](const auto& e) { return e.second.remote == peer || e.second.helper == peer; });
    const double t = now();
    std::vector<std::uint32_t> clients;
    for (const auto& entry : remotes_)
        clients.push_back(entry.first);
    const PathID through = PathID::relayed(peer);
    for (const std::uint32_t c : clients) {
        Remote& r = remotes_[c];
        if (!r.paths.count(through) && !r.routes.count(peer))
            continue;
        r.paths.erase(through);
        r.registeredAt.erase(peer);
        r.routes.erase(peer);
        elect(c, t);
    }
}

std::optional<LivePath> LinkCore::path(std::uint32_t peer) const {
    const auto it = remotes_.find(peer);
    return it == remotes_.end() ? std::nullopt : it->second.reported;
}

void LinkCore::report(std::uint32_t peer, bool connected) {
    if (callbacks.onConnection)
        callbacks.onConnection(peer, connected);
}

void LinkCore::reportPath(std::uint32_t peer, const std::optional<LivePath>& value) {
    if (callbacks.onPath)
        callbacks.onPath(peer, value);
}

void LinkCore::postState(std::uint32_t peer, const PresenceState& state) {
    if (callbacks.onState)
        callbacks.onState(peer, state);
}

} // namespace pelto::livelink
