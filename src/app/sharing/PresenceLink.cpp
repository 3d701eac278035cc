// The document's live link as the presence sync holds it: what it delivers, and a new link when the
// document moves to another client number. The link speaks for one number, the peers' links know it
// by that number, and a batch's stamp must name the number it comes from: after a move, only a link
// of the new number gets this copy's batches and preview ends taken.

#include "app/sharing/PresenceSync.h"

#include "cloud/livelink/LiveLink.h"
#include "editor/Editor.h"

#include <memory>
#include <set>
#include <utility>

namespace pelto {

void PresenceSync::wireLink() {
    // An earlier link's callbacks may still be queued when its successor is in place: what it says is
    // of a number this copy gave up.
    LiveLink* const made = link_.get();
    auto current = [this, made, alive = std::weak_ptr<bool>(alive_)] {
        return alive.lock() && link_.get() == made;
    };
    link_->onEndpoint = [this, current](const LiveEndpoint& endpoint) {
        if (!current() || stopped_)
            return;
        endpoint_ = endpoint;
        send(false);
    };
    link_->onState = [this, current](std::uint32_t from, const PresenceState& s) {
        if (current())
            receivedLive(from, s);
    };
    link_->onConnection = [this, current](std::uint32_t from, bool connected) {
        if (current())
            connectionChanged(from, connected);
    };
    link_->onPath = [this, current](std::uint32_t from, const std::optional<LivePath>& path) {
        if (!current() || stopped_ || !editor_)
            return;
        if (path && !others_.contains(from))
            return;
        editor_->presence().setPath(from, path);
    };
    link_->onMessage = [this, current](std::uint32_t from, std::uint8_t kind,
                                       const livelink::Bytes& payload) {
        if (current())
            receivedMessage(from, kind, payload);
    };
}

void PresenceSync::clientMoved() {
    if (stopped_ || !editor_)
        return;
    const std::uint32_t fresh = editor_->document().clientID();
    if (fresh == client_)
        return;
    const std::uint32_t old = std::exchange(client_, fresh);
    editor_->presence().setOwnID(client_);
    if (link_)
        remakeLink();
    if (!started_)
        return;
    // Left in place, the old record would go on showing this person under a number it no longer writes
    // under, in the place of whoever else writes under it (who writes its own again with its next
    // presence).
    transport_->removePresence(old);
    // At once and whole: the peers take nothing from the new number before its record.
    send(true);
}

void PresenceSync::remakeLink() {
    std::shared_ptr<LiveLink> old(std::move(link_));
    if (started_) {
        old->stop();
        // Its own callback may be what moved the document (a batch it brought): it goes once that
        // returned.
        QMetaObject::invokeMethod(
            this, [old] {}, Qt::QueuedConnection);
        // Its connections ended with it; the peers meet the new link through the new record.
        endpoint_.reset();
        std::set<std::uint32_t> live;
        for (const auto& [client, seen] : liveSeen_)
            live.insert(client);
        for (const auto& [client, state] : editor_->presence().live())
            live.insert(client);
        for (const std::uint32_t client : live)
            liveLost(client);
    }
    link_ = env_.makeLink(client_);
    if (!started_ || !link_)
        return;
    wireLink();
    applyRelaying();
    link_->start();
    for (const auto& [id, peer] : others_)
        if (peer.state.live)
            link_->setRemote(id, *peer.state.live, guests_.contains(id) || isGuestRemote(id));
}

} // namespace pelto
