// Guest presence: a participant who may only view cannot write the project's presence record, so it
// publishes a sealed record of its own in the public database, under a name and with a key only the
// share's participants can derive from the room secret; everyone else reads those records every
// heartbeat and shows the guest like any other peer (over the link as a guest remote).

#include "app/sharing/PresenceSync.h"

#include "cloud/CloudSharing.h"
#include "cloud/Guests.h"
#include "cloud/livelink/LiveLink.h"
#include "editor/CollaborationSession.h"
#include "editor/Editor.h"

namespace pelto {

void PresenceSync::readGuests(bool canWrite, bool hasViewers) {
    CloudSharing& sharing = env_.sharing;
    if (!hasViewers && canWrite) {
        guestNames_.clear();
        if (ownGuest_) {
            const std::string name = *ownGuest_;
            sharing.run(
                [&sharing, name] {
                    Guests::deleteGuest(sharing, name);
                    return true;
                },
                [](bool, std::exception_ptr) {});
        }
        ownGuest_.reset();
        return;
    }
    const CloudProjectRef ref = transport_->ref();
    auto alive = std::weak_ptr<bool>(alive_);
    auto withSecret = [this, alive, ref, &sharing] {
        if (!alive.lock() || stopped_ || !secret_)
            return;
        const std::string secret = *secret_;
        sharing.run([&sharing, ref, secret] { return Guests::guestNames(sharing, ref, secret); },
                    [this, alive, &sharing](std::optional<Guests::GuestNames> names, std::exception_ptr error) {
                        if (!alive.lock() || stopped_ || error || !names)
                            return;
                        if (ownGuest_ && names->own != ownGuest_) {
                            const std::string old = *ownGuest_;
                            sharing.run(
                                [&sharing, old] {
                                    Guests::deleteGuest(sharing, old);
                                    return true;
                                },
                                [](bool, std::exception_ptr) {});
                        }
                        ownGuest_ = names->own;
                        guestNames_ = names->others;
                        saveGuest(true);
                        pollGuests();
                    });
    };
    if (secret_) {
        withSecret();
        return;
    }
    // Only a member may make the room record; a guest waits for one to exist.
    sharing.run([&sharing, ref, canWrite] { return Guests::roomSecret(sharing, ref, canWrite); },
                [this, alive, withSecret](std::optional<std::string> secret, std::exception_ptr error) {
                    if (!alive.lock() || error)
                        return;
                    secret_ = secret;
                    withSecret();
                });
}

void PresenceSync::saveGuest(bool force) {
    if (canWrite_ || stopped_ || !secret_ || !ownGuest_)
        return;
    if (!force && endpoint_ == savedGuestEndpoint_)
        return;
    savedGuestEndpoint_ = endpoint_;
    PresenceState state = ownState(recordSelection);
    state.live = endpoint_;
    auto sealed = Guests::sealGuest(client_, state, *secret_);
    if (!sealed)
        return;
    CloudSharing& sharing = env_.sharing;
    const std::string name = *ownGuest_;
    sharing.run(
        [&sharing, data = *sealed, name] {
            Guests::saveGuest(sharing, data, name);
            return true;
        },
        [](bool, std::exception_ptr) {});
}

void PresenceSync::pollGuests() {
    if (stopped_ || pollingGuests_ || !secret_ || guestNames_.empty())
        return;
    pollingGuests_ = true;
    CloudSharing& sharing = env_.sharing;
    const std::vector<std::string> names = guestNames_;
    sharing.run([&sharing, names] { return Guests::fetchGuests(sharing, names); },
                [this, alive = std::weak_ptr<bool>(alive_)](std::optional<std::vector<Guests::GuestRecord>> records,
                                                            std::exception_ptr error) {
                    if (!alive.lock())
                        return;
                    pollingGuests_ = false;
                    if (stopped_ || error || !records || !secret_)
                        return;
                    receivedGuests(*records);
                });
}

void PresenceSync::receivedGuests(const std::vector<Guests::GuestRecord>& records) {
    // Nothing opens before the room's secret is known.
    if (!secret_)
        return;
    const double now = env_.now();
    std::set<std::uint32_t> found;
    for (const auto& record : records) {
        if (now - record.written >= silenceLimit)
            continue;
        auto opened = Guests::openGuest(record.data, *secret_);
        if (!opened || opened->client == client_)
            continue;
        const std::uint32_t client = opened->client;
        auto known = others_.find(client);
        // A participant known through its presence record stays a member.
        if (known != others_.end() && !guests_.contains(client))
            continue;
        PresenceState state = opened->state;
        double seen = record.written;
        if (known != others_.end()) {
            seen = std::max(known->second.seen, record.written);
            std::optional<double> live;
            if (auto l = liveSeen_.find(client); l != liveSeen_.end())
                live = l->second;
            else if (auto last = lastLive_.find(client); last != lastLive_.end())
                live = last->second;
            if (live && record.written < *live) {
                const auto endpoint = state.live;
                state = known->second.state;
                state.live = endpoint;
            }
        }
        // The writer's account names the guest, as for a presence record: the same account on another
        // computer is this user; the directory then names and pictures the guest.
        state.user = userOf(record.author);
        state.profile = opened->state.profile;
        if (env_.identity.want)
            env_.identity.want(state.user, state.profile);
        found.insert(client);
        guests_.insert(client);
        others_[client] = Peer{client, state, seen, 0};
        if (link_ && state.live)
            link_->setRemote(client, *state.live, true);
    }
    for (auto it = guests_.begin(); it != guests_.end();) {
        if (found.contains(*it)) {
            ++it;
            continue;
        }
        others_.erase(*it);
        liveSeen_.erase(*it);
        lastLive_.erase(*it);
        if (link_)
            link_->removeRemote(*it);
        it = guests_.erase(it);
    }
    publish();
}

} // namespace pelto
