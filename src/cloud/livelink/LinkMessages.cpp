// The application messages: the own presence as full states (on a core change, at least once a
// second) and small pointer messages in between, previews paced to the link's rate, and events sent
// twice (the repeat over a spare path when there is one).

#include "cloud/livelink/LinkCore.h"

namespace pelto::livelink {

// Named rather than anonymous: the library is compiled in batches that share one unit.
namespace linkmessagesfile {

constexpr double heartbeat = 1.0;
constexpr double rateSlack = 0.002;
constexpr double eventRepeat = 0.03;

bool isRelayed(const Remote& r) {
    return r.best && !r.best->isDirect();
}

} // namespace linkmessagesfile
using namespace linkmessagesfile;

bool LinkCore::pointerRelevant(std::uint32_t peer, const Remote& remote) const {
    if (!remote.state || !latestState_)
        return true;
    return latestState_->page == remote.state->page || latestState_->following == peer ||
           remote.state->following == client_;
}

void LinkCore::update(PresenceState state) {
    state.live.reset();
    PresenceState core = state;
    core.cursor.reset();
    core.view.reset();
    if (!latestCore_ || core != *latestCore_) {
        latestCore_ = std::move(core);
        ++epoch_;
    }
    if (!latestState_ || state != *latestState_)
        encodedState_.reset();
    latestState_ = std::move(state);
    const double d = 1 / maxRate - (now() - lastSend_);
    if (d <= 0) {
        sendAll();
    } else if (!sendScheduled_) {
        sendScheduled_ = true;
        schedule(d, [this] {
            sendScheduled_ = false;
            sendAll();
        });
    }
}

void LinkCore::sendAll() {
    const double t = now();
    lastSend_ = t;
    std::vector<std::uint32_t> peers;
    for (const auto& [c, r] : remotes_)
        if (r.best)
            peers.push_back(c);
    for (const std::uint32_t c : peers)
        sendPresence(c, t, false);
}

std::optional<Bytes> LinkCore::encodedState() {
    if (encodedState_)
        return encodedState_;
    if (!latestState_)
        return std::nullopt;
    encodedState_ = stateData(*latestState_, epoch_);
    return encodedState_;
}

void LinkCore::sendPresence(std::uint32_t peer, double t, bool whole) {
    if (fd_ < 0 || !latestState_)
        return;
    const auto r = remotes_.find(peer);
    if (r == remotes_.end())
        return;
    Remote& remote = r->second;
    const bool relevant = pointerRelevant(peer, remote);
    const double since = t - remote.lastStateSent;

    if (remote.version >= 2) {
        if (!remote.best)
            return;
        if (whole || since >= heartbeat || remote.repeatState || remote.sentEpoch != epoch_) {
            const auto payload = encodedState();
            if (!payload)
                return;
            const auto sealed = sealFor(Kind::state, *payload, remote.key);
            if (!sealed)
                return;
            remote.repeatState = remote.sentEpoch >= 0 && remote.sentEpoch != epoch_;
            remote.lastStateSent = t;
            remote.lastPointerSent = t;
            remote.sentEpoch = epoch_;
            remote.pointerPending = false;
            const bool repeat = remote.repeatState;
            deliver(*sealed, peer, *remote.best);
            if (repeat)
                schedulePending();
            return;
        }
        if (!relevant)
            return;
        if (isRelayed(remote) && t - remote.lastPointerSent < 1 / relayedPointerRate - rateSlack) {
            remote.pointerPending = true;
            schedulePending();
            return;
        }
        const Bytes payload = pointerPayload(epoch_, latestState_->cursor, latestState_->view);
        const auto sealed = sealFor(Kind::pointer, payload, remote.key);
        if (!sealed)
            return;
        remote.lastPointerSent = t;
        remote.pointerPending = false;
        deliver(*sealed, peer, *remote.best);
        return;
    }

    std::vector<sockaddr_in6> to;
    const auto bestPath = remote.best ? remote.paths.find(*remote.best) : remote.paths.end();
    if (bestPath != remote.paths.end()) {
        if (!(relevant || since >= heartbeat || whole))
            return;
        to.push_back(bestPath->second.address);
    } else {
        if (!(t < remote.tryUntil) && !(t - remote.lastTry >= retryInterval))
            return;
        remote.lastTry = t;
        to = remote.candidates;
    }
    const auto payload = encodedState();
    if (!payload)
        return;
    const auto sealed = sealFor(Kind::state, *payload, remote.key);
    if (!sealed)
        return;
    remote.lastStateSent = t;
    transmit(*sealed, to);
}

void LinkCore::schedulePending() {
    if (pendingScheduled_)
        return;
    pendingScheduled_ = true;
    schedule(1 / relayedPointerRate, [this] {
        pendingScheduled_ = false;
        const double t = now();
        std::vector<std::uint32_t> peers;
        for (const auto& [c, r] : remotes_)
            if (r.pointerPending || r.repeatState)
                peers.push_back(c);
        for (const std::uint32_t c : peers)
            sendPresence(c, t, false);
    });
}

bool LinkCore::sendPreview(Bytes data) {
    if (data.size() > maxPayload)
        return false;
    latestPreview_ = std::move(data);
    const double d = 1 / maxRate - (now() - lastPreviewSend_);
    if (d <= 0) {
        flushPreview();
    } else if (!previewScheduled_) {
        previewScheduled_ = true;
        schedule(d, [this] {
            previewScheduled_ = false;
            flushPreview();
        });
    }
    return true;
}

void LinkCore::flushPreview() {
    if (!latestPreview_)
        return;
    const Bytes preview = std::move(*latestPreview_);
    latestPreview_.reset();
    const double t = now();
    lastPreviewSend_ = t;
    std::vector<std::uint32_t> peers;
    for (const auto& entry : remotes_)
        peers.push_back(entry.first);
    for (const std::uint32_t c : peers) {
        const auto r = remotes_.find(c);
        if (r == remotes_.end() || !r->second.best)
            continue;
        Remote& remote = r->second;
        if (latestState_ && remote.state && !pointerRelevant(c, remote))
            continue;
        if (isRelayed(remote) && t - remote.lastPreviewSent < 1 / relayedPreviewRate - rateSlack)
            continue;
        const auto sealed = sealFor(Kind::preview, preview, remote.key);
        if (!sealed)
            continue;
        remote.lastPreviewSent = t;
        deliver(*sealed, c, *remote.best);
    }
}

bool LinkCore::sendEvent(Bytes data) {
    if (data.size() > maxPayload)
        return false;
    if (latestPreview_)
        flushPreview();
    std::vector<std::pair<std::uint32_t, Bytes>> sent;
    std::vector<std::uint32_t> peers;
    for (const auto& [c, r] : remotes_)
        if (r.best)
            peers.push_back(c);
    for (const std::uint32_t c : peers) {
        const Remote& remote = remotes_.at(c);
        auto sealed = sealFor(Kind::event, data, remote.key);
        if (!sealed)
            continue;
        deliver(*sealed, c, *remote.best);
        sent.emplace_back(c, std::move(*sealed));
    }
    schedule(eventRepeat, [this, sent = std::move(sent)] {
        const double t = now();
        for (const auto& [c, datagram] : sent) {
            const auto r = remotes_.find(c);
            if (r == remotes_.end())
                continue;
            const auto over = spare(r->second, t);
            if (over)
                deliver(datagram, c, *over);
            else if (r->second.best)
                deliver(datagram, c, *r->second.best);
        }
    });
    return true;
}

void LinkCore::hand(std::uint32_t sender, std::uint8_t kind, const Bytes& payload,
                    const std::optional<PresenceState>& state) {
    if (kind == static_cast<std::uint8_t>(Kind::preview) || kind == static_cast<std::uint8_t>(Kind::event)) {
        if (callbacks.onMessage)
            callbacks.onMessage(sender, kind, payload);
    } else if (kind == static_cast<std::uint8_t>(Kind::state) && state) {
        postState(sender, *state);
    }
}

} // namespace pelto::livelink
