#include "app/sharing/PresenceSync.h"

#include "cloud/CloudSharing.h"
#include "cloud/livelink/LiveLink.h"
#include "cloud/store/CloudTypes.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/coding/Record.h"
#include "editor/CollaborationSession.h"
#include "editor/Editor.h"
#include "services/SettingsStore.h"

#include <QNetworkInformation>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pelto {

namespace {

livelink::Bytes eventBytes(const LiveEvent& event) {
    const std::string text = encodeLiveEvent(event);
    return livelink::Bytes(text.begin(), text.end());
}

} // namespace

PresenceSync::PresenceSync(Editor& editor, std::shared_ptr<CloudTransport> transport,
                           CollaborationSession& session, Environment environment)
    : editor_(&editor), transport_(std::move(transport)), session_(&session), env_(std::move(environment)),
      client_(editor.document().clientID()), name_(env_.name ? env_.name() : std::string()) {
    if (env_.makeLink)
        link_ = env_.makeLink(client_);
    editor.presence().setOwnID(client_);
    editor.presence().setOwnUser(ownUser());
    // A member's last known right holds until the share is read again, so a viewer does not get an
    // editable document for the seconds that takes. The owner always may write.
    if (!transport_->ref().isOwner) {
        if (auto stored = env_.settings.boolean(canEditKey + transport_->ref().zoneName)) {
            canWrite_ = *stored;
            editor.setCanEdit(*stored);
            transport_->setWritable(*stored);
        }
    }
}

PresenceSync::~PresenceSync() {
    *alive_ = false;
    for (auto& c : bag_)
        disconnect(c);
}

void PresenceSync::start() {
    if (started_ || stopped_ || !editor_)
        return;
    started_ = true;
    Editor& e = *editor_;
    transport_->onPresence = [this, alive = std::weak_ptr<bool>(alive_)](
                                 std::vector<CloudPresenceEntry> records, std::vector<std::uint32_t> removed) {
        if (alive.lock())
            received(records, removed);
    };
    if (link_) {
        wireLink();
        watchNetwork();
        link_->start();
    } else {
        applyRelaying();
    }
    bag_.push_back(connect(&e, &Editor::outgoing, this, [this](const SyncBatch& batch) {
        if (stopped_ || !link_)
            return;
        try {
            link_->sendEvent(eventBytes(LiveEvent{batch}));
        } catch (const std::exception&) {
            // A batch that cannot be encoded still travels through the transport.
        }
    }));
    bag_.push_back(connect(&e, &Editor::previewEnded, this, [this](std::optional<SyncStamp> stamp) {
        if (stopped_ || !link_)
            return;
        try {
            link_->sendEvent(eventBytes(LiveEvent{LiveEvent::PreviewEnd{stamp}}));
        } catch (const std::exception&) {
        }
    }));
    bag_.push_back(connect(&e, &Editor::previewChanged, this, [this] { schedulePreview(); }));
    bag_.push_back(connect(&e.presence(), &Presence::localChanged, this, [this] { send(false); }));
    auto later = [this] {
        QMetaObject::invokeMethod(this, [this] { send(false); }, Qt::QueuedConnection);
    };
    bag_.push_back(connect(&e.presence(), &Presence::followingPublished, this, later));
    bag_.push_back(connect(&e, &Editor::selectionPublished, this, later));
    bag_.push_back(connect(&e, &Editor::currentPagePublished, this, later));
    bag_.push_back(connect(&e, &Editor::viewportChanged, this, [this] {
        // A view of another size re-fits the followed person's view.
        if (editor_ && !stopped_)
            if (const auto followed = editor_->presence().following()) {
                const auto& peers = editor_->presence().peers();
                const auto peer = std::find_if(peers.begin(), peers.end(),
                                               [&](const Peer& p) { return p.id == *followed; });
                if (peer != peers.end())
                    editor_->follow(editor_->presence().state(*peer));
            }
        send(false);
    }));
    bag_.push_back(connect(&e, &Editor::editBlocked, this, [this] { editBlocked(); }));
    if (env_.timers) {
        heartbeatTimer_ = new QTimer(this);
        heartbeatTimer_->setInterval(static_cast<int>(heartbeatInterval * 1000));
        connect(heartbeatTimer_, &QTimer::timeout, this, &PresenceSync::heartbeat);
        heartbeatTimer_->start();
        previewTimer_ = new QTimer(this);
        previewTimer_->setInterval(static_cast<int>(previewTick * 1000));
        connect(previewTimer_, &QTimer::timeout, this, &PresenceSync::tickPreviews);
        previewTimer_->start();
    }
    send(false);
    readShare();
}

void PresenceSync::watchNetwork() {
    // This machine forwards others' datagrams only on a network that costs nothing to use. Without a
    // network information backend the network counts as free.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Metered)) {
        QNetworkInformation* info = QNetworkInformation::instance();
        metered_ = info->isMetered();
        bag_.push_back(connect(info, &QNetworkInformation::isMeteredChanged, this, [this](bool metered) {
            if (stopped_ || !link_)
                return;
            metered_ = metered;
            applyRelaying();
            link_->networkChanged();
        }));
    }
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        bag_.push_back(connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                               [this] {
                                   if (!stopped_ && link_)
                                       link_->networkChanged();
                               }));
    }
    applyRelaying();
}

void PresenceSync::applyRelaying() {
    // Forwarding others' datagrams costs this machine: not on a metered network, nor while the system
    // saves power.
    relaying_ = !metered_ && !(env_.lowPower && env_.lowPower());
    if (link_)
        link_->setRelaying(relaying_);
}

void PresenceSync::powerChanged() {
    if (!stopped_)
        applyRelaying();
}

void PresenceSync::editBlocked() {
    if (stopped_ || !editor_ || editor_->canEdit())
        return;
    // The first refusal of each 4-second window speaks; the rest of the window is quiet.
    const double now = env_.now();
    if (now - lastBlockedToast_ < blockedToastGap)
        return;
    lastBlockedToast_ = now;
    if (env_.toast)
        env_.toast(*editor_, viewOnlyToast);
}

void PresenceSync::heartbeat() {
    if (stopped_)
        return;
    publish();
    ++beats_;
    pollGuests();
    if (beats_ % 4 == 0) {
        send(true);
        readShare();
    }
}

PresenceState PresenceSync::ownState(std::size_t selectionLimit) const {
    PresenceState s;
    if (!editor_)
        return s;
    const Editor& e = *editor_;
    s.name = name_;
    s.page = e.currentPage();
    s.cursor = e.presence().pointer();
    const auto& selection = e.selection();
    s.selection.assign(selection.begin(),
                       selection.begin() + static_cast<std::ptrdiff_t>(std::min(selection.size(), selectionLimit)));
    s.view = e.viewState();
    s.following = e.presence().following();
    // The others colour and name this person by the user, on every copy alike.
    s.user = ownUser();
    if (env_.identity.profileVersion)
        s.profile = env_.identity.profileVersion();
    return s;
}

std::optional<std::string> PresenceSync::ownUser() const {
    return env_.identity.ownUser ? env_.identity.ownUser() : std::nullopt;
}

std::optional<std::string> PresenceSync::userOf(const std::optional<std::string>& author) const {
    if (env_.identity.user)
        return env_.identity.user(author);
    if (author == cloud::kCurrentUserDefaultName)
        return ownUser();
    return author;
}

bool PresenceSync::nameChanged() {
    if (stopped_ || !env_.name)
        return false;
    std::string now = env_.name();
    if (now == name_)
        return false;
    name_ = std::move(now);
    send(true);
    return true;
}

void PresenceSync::identityChanged() {
    if (stopped_ || !editor_)
        return;
    editor_->presence().setOwnUser(ownUser());
    bool changed = false;
    for (auto& [id, peer] : others_) {
        const auto author = authors_.find(id);
        if (author == authors_.end())
            continue;
        std::optional<std::string> user = userOf(author->second);
        if (user && user != peer.state.user) {
            peer.state.user = std::move(user);
            changed = true;
        }
    }
    if (changed) {
        std::vector<Peer> peers;
        for (const auto& [id, peer] : others_)
            peers.push_back(peer);
        std::stable_sort(peers.begin(), peers.end(),
                         [](const Peer& a, const Peer& b) { return a.seen < b.seen; });
        editor_->presence().update(std::move(peers));
    }
    send(true);
}

void PresenceSync::send(bool heartbeat) {
    if (stopped_ || !editor_)
        return;
    if (link_) {
        // Who this person is travels in the presence record, whose author the store vouches for; a
        // state over the link could claim anyone.
        PresenceState live = ownState(liveSelection);
        live.user.reset();
        live.profile.reset();
        link_->update(live);
    }
    if (!canWrite_) {
        // A viewer may not write presence records: its sealed guest record stands in.
        saveGuest(heartbeat);
        return;
    }
    const double now = env_.now();
    const bool allLive = std::all_of(others_.begin(), others_.end(), [&](const auto& entry) {
        auto seen = liveSeen_.find(entry.first);
        return seen != liveSeen_.end() && now - seen->second < 3;
    });
    if (!hasViewers_ && allLive && !heartbeat && endpoint_ == savedEndpoint_) {
        cloudBehind_ = true;
        return;
    }
    cloudBehind_ = false;
    savedEndpoint_ = endpoint_;
    PresenceState state = ownState(recordSelection);
    state.live = endpoint_;
    transport_->sendPresence(state, client_);
}

bool PresenceSync::authorWrites(const std::string& author) const {
    // The store names this account's own records by the placeholder: the same person on another
    // machine has this user's right.
    if (author == cloud::kCurrentUserDefaultName)
        return canWrite_;
    return writerUsers_.contains(author);
}

bool PresenceSync::isGuestRemote(std::uint32_t client) const {
    if (!rolesKnown_ || anyoneCanEdit_)
        return false;
    auto author = authors_.find(client);
    return author == authors_.end() || !authorWrites(author->second);
}

bool PresenceSync::knownWriter(std::uint32_t client) const {
    if (!rolesKnown_ || !others_.contains(client) || guests_.contains(client))
        return false;
    if (anyoneCanEdit_)
        return true;
    auto author = authors_.find(client);
    return author != authors_.end() && authorWrites(author->second);
}

void PresenceSync::received(const std::vector<CloudPresenceEntry>& records,
                            const std::vector<std::uint32_t>& removed) {
    if (!editor_)
        return;
    for (const auto& record : records) {
        if (record.client == client_)
            continue;
        PresenceState state = record.state;
        double seen = record.written;
        if (auto known = others_.find(record.client); known != others_.end()) {
            seen = std::max(known->second.seen, record.written);
            std::optional<double> live;
            if (auto l = liveSeen_.find(record.client); l != liveSeen_.end())
                live = l->second;
            else if (auto last = lastLive_.find(record.client); last != lastLive_.end())
                live = last->second;
            if (live && record.written < *live) {
                // The link already told us more recent things than this record.
                state = known->second.state;
                state.live = record.state.live;
            }
        }
        state.user = userOf(record.author);
        state.profile = record.state.profile;
        if (env_.identity.want)
            env_.identity.want(state.user, state.profile);
        // The same person on another computer: its profile may be newer than this one's.
        if (state.user && state.user == ownUser() && env_.identity.noticed)
            env_.identity.noticed(state.profile);
        others_[record.client] = Peer{record.client, state, seen, 0};
        guests_.erase(record.client);
        if (record.author)
            authors_[record.client] = *record.author;
        else
            authors_.erase(record.client);
        if (link_ && state.live)
            link_->setRemote(record.client, *state.live, isGuestRemote(record.client));
        if (editor_->presence().following() == record.client && !editor_->presence().live().contains(record.client))
            editor_->follow(state);
    }
    for (std::uint32_t gone : removed) {
        others_.erase(gone);
        liveSeen_.erase(gone);
        lastLive_.erase(gone);
        if (link_)
            link_->removeRemote(gone);
        if (session_)
            session_->peerLeft(gone);
    }
    publish();
    if (cloudBehind_)
        send(false);
}

void PresenceSync::receivedLive(std::uint32_t client, const PresenceState& state) {
    auto peer = others_.find(client);
    if (peer == others_.end() || stopped_ || !editor_)
        return;
    const double now = env_.now();
    peer->second.seen = now;
    if (peer->second.state.name != state.name) {
        peer->second.state.name = state.name;
        publish();
    }
    liveSeen_[client] = now;
    // Who the peer is comes from its presence record's author, never from what the link claims.
    PresenceState live = state;
    live.user = peer->second.state.user;
    live.profile = peer->second.state.profile;
    editor_->presence().setLive(client, live);
    if (editor_->presence().following() == client)
        editor_->follow(live);
}

void PresenceSync::receivedMessage(std::uint32_t client, std::uint8_t kind,
                                   const std::vector<std::uint8_t>& payload) {
    if (stopped_ || !session_ || !others_.contains(client))
        return;
    try {
        if (kind == static_cast<std::uint8_t>(livelink::Kind::preview)) {
            if (guests_.contains(client))
                return;
            // Only the newest waits; it is decoded when shown, so a superseded one costs nothing.
            waitingPreviews_[client] = payload;
            previewDeadline_[client] = env_.now() + 10;
            showWaitingPreviews();
        } else if (kind == static_cast<std::uint8_t>(livelink::Kind::event)) {
            const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
            LiveEvent event = decodeLiveEvent(text);
            if (auto* batch = std::get_if<SyncBatch>(&event.value)) {
                if (!knownWriter(client)) {
                    ++refusedBatches_;
                    return;
                }
                // A preview still waiting is obsolete once its gesture's batch came.
                if (batch->stamp.client == client)
                    waitingPreviews_.erase(client);
                session_->receiveLive(ReceivedBatch{client, std::move(*batch)});
            } else {
                // A preview still waiting is shown before it ends.
                flushPreview(client);
                if (stopped_ || !session_)
                    return;
                previewDeadline_[client] = env_.now() + 60;
                session_->receivePreviewEnd(client, std::get<LiveEvent::PreviewEnd>(event.value).stamp);
            }
        }
    } catch (const std::exception&) {
        // A payload that does not decode is dropped like any other damaged datagram.
    }
}

void PresenceSync::connectionChanged(std::uint32_t client, bool connected) {
    if (connected || stopped_ || !editor_)
        return;
    liveLost(client);
    send(false);
}

void PresenceSync::liveLost(std::uint32_t client) {
    Presence& presence = editor_->presence();
    if (auto peer = others_.find(client); peer != others_.end() && presence.live().contains(client)) {
        PresenceState last = presence.state(peer->second);
        last.live = peer->second.state.live;
        peer->second.state = last;
        publish();
    }
    if (auto seen = liveSeen_.find(client); seen != liveSeen_.end())
        lastLive_[client] = seen->second;
    else
        lastLive_.erase(client);
    liveSeen_.erase(client);
    presence.setLive(client, std::nullopt);
    presence.setPath(client, std::nullopt);
}

void PresenceSync::publish(std::optional<double> at) {
    if (!editor_)
        return;
    const double now = std::max(env_.now(), at.value_or(-1e300));
    for (auto it = others_.begin(); it != others_.end();) {
        // Written as the expiry's own sum, so the call arranged for that moment always finds it due.
        if (it->second.seen + silenceLimit <= now) {
            if (link_)
                link_->removeRemote(it->first);
            it = others_.erase(it);
        } else {
            ++it;
        }
    }
    auto keepKnown = [this](auto& table) {
        std::erase_if(table, [this](const auto& entry) { return !others_.contains(entry.first); });
    };
    keepKnown(liveSeen_);
    keepKnown(lastLive_);
    keepKnown(authors_);
    std::erase_if(guests_, [this](std::uint32_t c) { return !others_.contains(c); });
    std::vector<Peer> peers;
    for (const auto& [id, peer] : others_)
        peers.push_back(peer);
    std::stable_sort(peers.begin(), peers.end(), [](const Peer& a, const Peer& b) { return a.seen < b.seen; });
    editor_->presence().update(std::move(peers));
    transport_->setOthersPresent(!others_.empty());
    scheduleExpiry();
}

void PresenceSync::scheduleExpiry() {
    if (stopped_ || others_.empty())
        return;
    double earliest = others_.begin()->second.seen;
    for (const auto& [id, peer] : others_)
        earliest = std::min(earliest, peer.seen);
    const double due = earliest + silenceLimit;
    // One call pending at a time, for the earliest expiry; a later one is arranged when it runs.
    if (expiryAt_ && *expiryAt_ <= due)
        return;
    expiryAt_ = due;
    auto expire = [this, alive = std::weak_ptr<bool>(alive_), due] {
        if (!alive.lock() || stopped_ || expiryAt_ != due)
            return;
        expiryAt_.reset();
        publish(due);
    };
    const double wait = std::max(0.0, due - env_.now());
    if (env_.later) {
        env_.later(wait, std::move(expire));
    } else if (env_.timers) {
        // Rounded up: a call a millisecond early would find the peer not quite silent long enough.
        QTimer::singleShot(static_cast<int>(std::ceil(wait * 1000)) + 1, this, std::move(expire));
    } else {
        expiryAt_.reset();
    }
}

void PresenceSync::readShare() {
    if (stopped_)
        return;
    const CloudProjectRef ref = transport_->ref();
    CloudSharing& sharing = env_.sharing;
    sharing.run([&sharing, ref] { return sharing.me(ref); },
                [this, alive = std::weak_ptr<bool>(alive_), ref](std::optional<CloudShareStanding> standing,
                                                                   std::exception_ptr error) {
                    if (!alive.lock() || stopped_ || error || !standing || !editor_)
                        return;
                    canWrite_ = standing->canWrite;
                    hasViewers_ = standing->hasViewers;
                    editor_->setCanEdit(standing->canWrite);
                    transport_->setWritable(standing->canWrite);
                    if (!rolesKnown_ || standing->writers != writerUsers_ ||
                        standing->anyoneCanEdit != anyoneCanEdit_) {
                        rolesKnown_ = true;
                        writerUsers_ = standing->writers;
                        anyoneCanEdit_ = standing->anyoneCanEdit;
                        if (link_)
                            for (const auto& [id, peer] : others_)
                                if (!guests_.contains(id) && peer.state.live)
                                    link_->setRemote(id, *peer.state.live, isGuestRemote(id));
                    }
                    env_.settings.set(canEditKey + ref.zoneName, SettingValue(standing->canWrite));
                    if (!nameChanged())
                        send(false);
                    readGuests(standing->canWrite, standing->hasViewers);
                });
}

bool PresenceSync::halt() {
    if (stopped_)
        return false;
    stopped_ = true;
    waitingPreviews_.clear();
    if (heartbeatTimer_)
        heartbeatTimer_->stop();
    if (previewTimer_)
        previewTimer_->stop();
    for (auto& c : bag_)
        disconnect(c);
    bag_.clear();
    if (link_)
        link_->stop();
    transport_->onPresence = nullptr;
    return true;
}

void PresenceSync::stop() {
    if (!halt())
        return;
    transport_->removePresence(client_);
    if (ownGuest_) {
        CloudSharing& sharing = env_.sharing;
        sharing.run(
            [&sharing, name = *ownGuest_] {
                Guests::deleteGuest(sharing, name);
                return true;
            },
            [](bool, std::exception_ptr) {});
    }
    others_.clear();
    guests_.clear();
    if (editor_)
        editor_->presence().update({});
}

void PresenceSync::stopForQuit(QuitWork& quit) {
    if (!halt())
        return;
    transport_->removePresenceAtQuit(client_, quit);
    if (ownGuest_)
        Guests::deleteGuestAtQuit(env_.sharing, *ownGuest_, quit);
}

} // namespace pelto
