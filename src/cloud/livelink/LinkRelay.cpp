// Relaying through peers: route ids, asking helpers, relayed frames forwarded for others or unwrapped
// for this link, and the two path queries other parts use (`directAddress`, `spare`).

#include "cloud/livelink/LinkCore.h"

#include <algorithm>

namespace pelto::livelink {

// Named rather than anonymous: the library is compiled in batches that share one unit.
namespace linkrelayfile {

constexpr double registerEvery = 10.0;
constexpr std::size_t helpersNarrow = 3;
constexpr std::size_t helpersWide = 12;

} // namespace linkrelayfile
using namespace linkrelayfile;

RelayTable::Route LinkCore::route(Remote& remote, std::uint32_t helper) {
    const auto it = remote.routes.find(helper);
    if (it != remote.routes.end())
        return it->second;
    const auto id = routeId(remote.key, helper);
    remote.routes[helper] = id;
    return id;
}

void LinkCore::askHelpers(std::uint32_t peer, double t, bool wide) {
    const auto r = remotes_.find(peer);
    if (r == remotes_.end())
        return;
    Remote copy = r->second;
    std::vector<std::pair<std::uint32_t, RelayTable::Route>> candidates;
    for (const auto& [helper, h] : remotes_) {
        if (helper == peer || h.version < 2 || !h.relays || !bestDirect(h))
            continue;
        candidates.emplace_back(helper, route(copy, helper));
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    if (candidates.size() > (wide ? helpersWide : helpersNarrow))
        candidates.resize(wide ? helpersWide : helpersNarrow);

    std::vector<std::pair<std::uint32_t, RelayTable::Route>> toSend;
    for (const auto& [helper, id] : candidates) {
        const auto at = copy.registeredAt.find(helper);
        const double last = at == copy.registeredAt.end() ? distantPast : at->second;
        if (t - last >= registerEvery) {
            copy.registeredAt[helper] = t;
            routeOwners_[id] = RouteOwner{peer, helper};
            toSend.emplace_back(helper, id);
        }
        const PathID relayed = PathID::relayed(helper);
        if (!copy.paths.count(relayed)) {
            Path p;
            p.added = t;
            copy.paths.emplace(relayed, p);
        }
    }
    remotes_[peer] = std::move(copy);

    for (const auto& [helper, id] : toSend) {
        const auto h = remotes_.find(helper);
        if (h == remotes_.end())
            continue;
        const auto via = bestDirect(h->second);
        if (!via)
            continue;
        if (const auto sealed = sealFor(Kind::register_, id, h->second.key))
            deliver(*sealed, helper, *via);
    }
}

void LinkCore::handleFrame(std::span<const std::uint8_t> data, const sockaddr_in6& from) {
    RelayTable::Route id{};
    std::copy_n(data.begin() + 4, id.size(), id.begin());
    const PathID source = PathID::direct(addressKey(from));
    const auto owner = routeOwners_.find(id);
    if (owner == routeOwners_.end()) {
        if (!relaying_)
            return;
        std::optional<std::uint32_t> sender;
        for (const auto& [c, r] : remotes_) {
            const auto p = r.paths.find(source);
            if (p != r.paths.end() && p->second.validated) {
                sender = c;
                break;
            }
        }
        if (!sender)
            return;
        const auto target = relayTable_.forward(id, *sender, static_cast<std::int64_t>(data.size()), now());
        if (!target)
            return;
        const auto t = remotes_.find(*target);
        if (t == remotes_.end())
            return;
        if (const auto address = directAddress(t->second))
            transmit(data, {*address});
        return;
    }
    const RouteOwner o = owner->second;
    const auto helper = remotes_.find(o.helper);
    if (helper == remotes_.end() || !helper->second.paths.count(source))
        return;
    handlePacket(data.subspan(relayHeaderSize), PathID::relayed(o.helper), from, o.remote);
}

std::optional<sockaddr_in6> LinkCore::directAddress(const Remote& remote) const {
    const auto id = bestDirect(remote);
    if (!id)
        return std::nullopt;
    const auto it = remote.paths.find(*id);
    if (it == remote.paths.end())
        return std::nullopt;
    return it->second.address;
}

std::optional<PathID> LinkCore::spare(const Remote& remote, double t) const {
    for (const auto& [id, p] : remote.paths) {
        if (remote.best && id == *remote.best)
            continue;
        if (fresh(p, t))
            return id;
    }
    return std::nullopt;
}

void LinkCore::setRelaying(bool on) {
    if (version_ < 2 || relaying_ == on)
        return;
    relaying_ = on;
    if (!on)
        relayTable_.removeAll();
    endpoint_.caps = on ? 1 : 0;
    publishEndpoint(true);
}

} // namespace pelto::livelink
