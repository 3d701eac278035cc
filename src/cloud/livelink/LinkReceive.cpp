// Acting on a direct datagram that opened: which senders may send which kinds, how pings, pongs and
// route registrations change the paths and the relay table, how states and pointers combine, and when
// the owner is told. Every refusal is silent.

#include "cloud/livelink/LinkCore.h"

namespace pelto::livelink {

// Named rather than anonymous: the library is compiled in batches that share one unit.
namespace linkreceivefile {

constexpr std::size_t maxPathsFromPings = 16;
constexpr std::size_t maxRouteBytes = 64;
constexpr double pingBackAfter = 0.2;

bool guestRefused(std::uint8_t kind) {
    return kind == static_cast<std::uint8_t>(Kind::preview) ||
           kind == static_cast<std::uint8_t>(Kind::event) ||
           kind == static_cast<std::uint8_t>(Kind::register_);
}

} // namespace linkreceivefile
using namespace linkreceivefile;

void LinkCore::handleOpened(Opened opened, Remote remote, const PathID& path, const sockaddr_in6& from) {
    const std::string senderKey = SequenceRecords::senderKey(opened.sender, remote.publicKey);
    const double t = now();
    if (remote.guest && guestRefused(opened.kind))
        return;
    if (remote.version > 1)
        handleCurrent(opened, remote, path, from, senderKey, t);
    else
        handleOlder(opened, remote, path, from, senderKey, t);
}

void LinkCore::handleCurrent(Opened& o, Remote& remote, const PathID& pathID, const sockaddr_in6& from,
                             const std::string& senderKey, double t) {
    const std::uint32_t sender = o.sender;
    switch (o.kind) {
    case static_cast<std::uint8_t>(Kind::register_): {
        if (!relaying_ || !pathID.isDirect())
            return;
        const auto p = remote.paths.find(pathID);
        if (p == remote.paths.end() || !p->second.validated)
            return;
        if (o.payload.empty() || o.payload.size() % routeIdSize != 0)
            return;
        const std::size_t n = std::min(o.payload.size(), maxRouteBytes);
        for (std::size_t at = 0; at < n; at += routeIdSize)
            relayTable_.registerRoute(std::span(o.payload).subspan(at, routeIdSize), sender, t);
        return;
    }
    case static_cast<std::uint8_t>(Kind::pong): {
        if (o.payload.size() != 8)
            return;
        const auto p = remote.paths.find(pathID);
        if (p == remote.paths.end())
            return;
        Path& path = p->second;
        if (!path.awaiting || readU64(o.payload.data()) != path.nonce)
            return;
        path.awaiting = false;
        path.unanswered.reset();
        path.validated = true;
        ++path.good;
        path.lastHeard = t;
        remotes_[sender] = std::move(remote);
        elect(sender, t);
        return;
    }
    case static_cast<std::uint8_t>(Kind::ping): {
        if (o.payload.size() != 8)
            return;
        if (!remote.paths.count(pathID) && pathID.isDirect() && o.seq > records_.lastPing(senderKey) &&
            remote.paths.size() < maxPathsFromPings) {
            Path fresh;
            fresh.address = from;
            fresh.added = t;
            remote.paths.emplace(pathID, fresh);
        }
        records_.notePing(senderKey, o.seq);
        const auto p = remote.paths.find(pathID);
        if (p == remote.paths.end())
            return;
        if (p->second.validated)
            p->second.lastHeard = t;
        const bool validated = p->second.validated;
        const double lastPing = p->second.lastPing;
        const SymmetricKey key = remote.key;
        remotes_[sender] = std::move(remote);
        if (const auto pong = sealFor(Kind::pong, o.payload, key))
            deliver(*pong, sender, pathID);
        if (!validated && t - lastPing >= pingBackAfter)
            ping(sender, pathID, t);
        return;
    }
    default:
        break;
    }

    if (!records_.isNew(o.kind, o.seq, senderKey))
        return;
    if (const auto p = remote.paths.find(pathID); p != remote.paths.end() && p->second.validated)
        p->second.lastHeard = t;
    std::optional<PresenceState> toHand;
    if (o.kind == static_cast<std::uint8_t>(Kind::pointer)) {
        if (const auto record = readPointer(o.payload)) {
            remote.pointer = ReceivedPointer{o.seq, *record};
            const std::uint64_t lastState = records_.last(senderKey, "0");
            if (remote.stateEpoch && *remote.stateEpoch == record->epoch && lastState < o.seq &&
                remote.state) {
                remote.state->cursor = record->cursor;
                remote.state->view = record->view;
                toHand = remote.state;
            }
        }
    } else if (o.kind == static_cast<std::uint8_t>(Kind::state)) {
        if (auto decoded = readState(o.payload)) {
            if (remote.pointer && remote.pointer->seq > o.seq &&
                remote.pointer->record.epoch == decoded->epoch) {
                decoded->state.cursor = remote.pointer->record.cursor;
                decoded->state.view = remote.pointer->record.view;
            }
            remote.state = decoded->state;
            remote.stateEpoch = decoded->epoch;
            toHand = std::move(decoded->state);
        }
    }
    const bool connected = remote.connected;
    remotes_[sender] = std::move(remote);
    if (o.kind == static_cast<std::uint8_t>(Kind::preview) ||
        o.kind == static_cast<std::uint8_t>(Kind::event)) {
        if (callbacks.onMessage)
            callbacks.onMessage(sender, o.kind, o.payload);
    } else if ((o.kind == static_cast<std::uint8_t>(Kind::state) ||
                o.kind == static_cast<std::uint8_t>(Kind::pointer)) &&
               connected && toHand) {
        postState(sender, *toHand);
    }
}

void LinkCore::handleOlder(Opened& o, Remote& remote, const PathID& pathID, const sockaddr_in6& from,
                           const std::string& senderKey, double t) {
    if (!pathID.isDirect())
        return;
    if (!records_.isNew(o.kind, o.seq, senderKey))
        return;
    const bool wasConnected = remote.connected;
    Path path;
    path.address = from;
    path.added = t;
    path.validated = true;
    path.lastHeard = t;
    remote.paths.clear();
    remote.paths.emplace(pathID, path);
    remote.best = pathID;
    remote.connected = true;
    remote.reported = LivePath::direct();
    std::optional<PresenceState> state;
    if (o.kind == static_cast<std::uint8_t>(Kind::state))
        if (auto decoded = readState(o.payload)) {
            remote.state = decoded->state;
            state = std::move(decoded->state);
        }
    const std::uint32_t sender = o.sender;
    remotes_[sender] = std::move(remote);
    if (!wasConnected) {
        report(sender, true);
        reportPath(sender, LivePath::direct());
        sendPresence(sender, t, true);
    }
    hand(sender, o.kind, o.payload, state);
}

} // namespace pelto::livelink
