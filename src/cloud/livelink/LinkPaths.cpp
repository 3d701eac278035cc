// Path probing and election: punching a peer's candidates, encrypted pings with a nonce per probe,
// the election of the best path, and the per-peer work of every tick.

#include "cloud/livelink/LinkCore.h"

namespace pelto::livelink {

// Named rather than anonymous: the library is compiled in batches that share one unit.
namespace linkpathsfile {

constexpr double probeLength = 1.0;
constexpr double stalePathAge = 30.0;
constexpr double newRelayedProbing = 5.0;
constexpr double bestInterval = 0.5;
constexpr double settlingInterval = 0.25;
constexpr double settledInterval = 1.0;
constexpr double pingSlack = 0.02;
constexpr int switchToDirect = 3;
constexpr double wideSearch = 5.0;
constexpr double stateRefresh = 1.0;

LivePath reportValue(const PathID& id) {
    return id.via ? LivePath::via(*id.via) : LivePath::direct();
}

} // namespace linkpathsfile
using namespace linkpathsfile;

bool LinkCore::fresh(const Path& p, double t) const {
    return p.validated && t - p.lastHeard <= switchAfter &&
           (!p.unanswered || t - *p.unanswered <= answerWithin);
}

bool LinkCore::alive(const Path& p, double t) const {
    return p.validated && t - p.lastHeard <= timeout && (!p.unanswered || t - *p.unanswered <= timeout);
}

bool LinkCore::hasDirect(const Remote& remote) {
    for (const auto& [id, p] : remote.paths)
        if (id.isDirect() && p.validated)
            return true;
    return false;
}

std::optional<PathID> LinkCore::bestDirect(const Remote& remote) const {
    if (remote.best && remote.best->isDirect()) {
        const auto it = remote.paths.find(*remote.best);
        if (it != remote.paths.end() && it->second.validated)
            return remote.best;
    }
    std::optional<PathID> found;
    double heard = 0;
    for (const auto& [id, p] : remote.paths)
        if (id.isDirect() && p.validated && (!found || p.lastHeard > heard)) {
            found = id;
            heard = p.lastHeard;
        }
    return found;
}

void LinkCore::ping(std::uint32_t peer, const PathID& pathID, double t) {
    const auto r = remotes_.find(peer);
    if (r == remotes_.end())
        return;
    const auto it = r->second.paths.find(pathID);
    if (it == r->second.paths.end())
        return;
    Path& p = it->second;
    if (!(p.awaiting && t - p.pingStarted < probeLength)) {
        if (p.awaiting)
            p.good = 0;
        std::array<std::uint8_t, 8> random{};
        if (!secureRandom(random))
            return;
        p.nonce = readU64(random.data()) % ~std::uint64_t(0) + 1;
        p.awaiting = true;
        p.pingStarted = t;
    }
    if (!p.unanswered)
        p.unanswered = t;
    p.lastPing = t;
    Bytes payload;
    putU64(payload, p.nonce);
    if (const auto sealed = sealFor(Kind::ping, payload, r->second.key))
        deliver(*sealed, peer, pathID);
}

void LinkCore::punch(std::uint32_t peer, double t) {
    const auto r = remotes_.find(peer);
    if (r == remotes_.end() || r->second.version < 2)
        return;
    Remote& remote = r->second;
    for (const sockaddr_in6& address : remote.candidates) {
        const PathID id = PathID::direct(addressKey(address));
        if (!remote.paths.count(id)) {
            Path p;
            p.address = address;
            p.added = t;
            remote.paths.emplace(id, p);
        }
    }
    remote.lastTry = t;
    std::vector<PathID> toPing;
    for (const auto& [id, p] : remote.paths)
        if (id.isDirect() && !p.validated)
            toPing.push_back(id);
    for (const PathID& id : toPing)
        ping(peer, id, t);
}

void LinkCore::elect(std::uint32_t peer, double t) {
    const auto r = remotes_.find(peer);
    if (r == remotes_.end())
        return;
    Remote& remote = r->second;
    const std::optional<PathID> current = remote.best;

    const auto pick = [&](bool wantFresh, const std::optional<PathID>& excluded) -> std::optional<PathID> {
        std::optional<PathID> found;
        const Path* foundPath = nullptr;
        for (const auto& [id, p] : remote.paths) {
            if (excluded && id == *excluded)
                continue;
            if (!(wantFresh ? fresh(p, t) : alive(p, t)))
                continue;
            const bool better = !found || (id.isDirect() && !found->isDirect()) ||
                                (id.isDirect() == found->isDirect() && p.lastHeard > foundPath->lastHeard);
            if (better) {
                found = id;
                foundPath = &p;
            }
        }
        return found;
    };

    std::optional<PathID> winner;
    const auto currentPath = current ? remote.paths.find(*current) : remote.paths.end();
    if (current && currentPath != remote.paths.end() && alive(currentPath->second, t)) {
        winner = current;
        if (fresh(currentPath->second, t)) {
            if (!current->isDirect())
                for (const auto& [id, p] : remote.paths)
                    if (id.isDirect() && fresh(p, t) && p.good >= switchToDirect) {
                        winner = id;
                        break;
                    }
        } else if (const auto other = pick(true, current)) {
            winner = other;
        }
    } else {
        winner = pick(true, std::nullopt);
        if (!winner)
            winner = pick(false, std::nullopt);
    }
    if (winner == current)
        return;

    remote.best = winner;
    remote.connected = winner.has_value();
    const std::optional<LivePath> value = winner ? std::optional(reportValue(*winner)) : std::nullopt;
    const bool changed = value != remote.reported;
    remote.reported = value;
    const std::optional<PresenceState> state = remote.state;

    if (!current) {
        report(peer, true);
        if (state)
            postState(peer, *state);
    }
    if (changed)
        reportPath(peer, value);
    if (!winner)
        report(peer, false);
    else
        sendPresence(peer, t, true);
}

void LinkCore::tickNew(std::uint32_t peer, double t) {
    auto r = remotes_.find(peer);
    if (r == remotes_.end())
        return;
    {
        Remote& remote = r->second;
        std::set<AddressKey> candidateAddrs;
        for (const sockaddr_in6& a : remote.candidates)
            candidateAddrs.insert(addressKey(a));

        for (auto it = remote.paths.begin(); it != remote.paths.end();) {
            Path& p = it->second;
            const PathID& id = it->first;
            if (p.validated) {
                if (!alive(p, t)) {
                    p.validated = false;
                    p.good = 0;
                    p.awaiting = false;
                    p.unanswered.reset();
                    if (!id.isDirect()) {
                        remote.registeredAt.erase(*id.via);
                        it = remote.paths.erase(it);
                        continue;
                    }
                }
            } else if (t - p.added > stalePathAge && !(id.isDirect() && candidateAddrs.count(id.addr))) {
                if (!id.isDirect())
                    remote.registeredAt.erase(*id.via);
                it = remote.paths.erase(it);
                continue;
            }
            ++it;
        }
    }

    bool foundFresh = false;
    for (const auto& [id, p] : r->second.paths)
        if (id.isDirect() && fresh(p, t))
            foundFresh = true;
    double delay = 0;
    std::optional<double> noDirectSince;
    double tryUntil = 0;
    {
        Remote& remote = r->second;
        if (foundFresh) {
            remote.noDirectSince.reset();
            remote.hadDirect = true;
        } else {
            if (!remote.noDirectSince) {
                remote.noDirectSince = t;
                if (remote.hadDirect)
                    remote.tryUntil = t + tryFor;
            }
            delay = remote.hadDirect ? 0 : relayAfter;
        }
        noDirectSince = remote.noDirectSince;
        tryUntil = remote.tryUntil;
    }
    const double lastTry = r->second.lastTry;

    elect(peer, t);

    if (!foundFresh) {
        if (t < tryUntil || t - lastTry >= retryInterval)
            punch(peer, t);
        if (t - *noDirectSince >= delay) {
            r = remotes_.find(peer);
            if (r == remotes_.end())
                return;
            bool relayedValid = false;
            for (const auto& [id, p] : r->second.paths)
                if (!id.isDirect() && p.validated)
                    relayedValid = true;
            askHelpers(peer, t, !relayedValid && t - *noDirectSince >= delay + wideSearch);
        }
    }

    r = remotes_.find(peer);
    if (r == remotes_.end())
        return;
    std::vector<PathID> due;
    for (const auto& [id, p] : r->second.paths) {
        if (!p.validated && id.isDirect())
            continue;
        double interval;
        if (r->second.best == id)
            interval = bestInterval;
        else if (p.validated)
            interval = p.good <= 2 ? settlingInterval : settledInterval;
        else
            interval = t - p.added < newRelayedProbing ? settlingInterval : settledInterval;
        if (t - p.lastPing >= interval - pingSlack)
            due.push_back(id);
    }
    for (const PathID& id : due)
        ping(peer, id, t);

    r = remotes_.find(peer);
    if (r != remotes_.end() && r->second.best && t - r->second.lastStateSent >= stateRefresh)
        sendPresence(peer, t, false);
}

void LinkCore::tickOld(std::uint32_t peer, double t) {
    const auto r = remotes_.find(peer);
    if (r == remotes_.end())
        return;
    Remote& remote = r->second;
    if (remote.best) {
        const auto p = remote.paths.find(*remote.best);
        if (p != remote.paths.end() && t - p->second.lastHeard > timeout) {
            remote.paths.clear();
            remote.best.reset();
            remote.connected = false;
            remote.reported.reset();
            remote.tryUntil = t + tryFor;
            report(peer, false);
            reportPath(peer, std::nullopt);
        }
    }
    const auto again = remotes_.find(peer);
    if (again == remotes_.end())
        return;
    if (again->second.best) {
        if (t - again->second.lastStateSent > stateRefresh)
            sendPresence(peer, t, false);
    } else {
        sendPresence(peer, t, false);
    }
}

} // namespace pelto::livelink
