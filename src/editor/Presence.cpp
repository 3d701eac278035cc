#include "editor/Presence.h"

#include "core/model/UnicodeText.h"
#include "editor/PeerColors.h"

#include <algorithm>

namespace pelto {

std::string Peer::colorKey() const {
    return PeerColors::key(state.user, id);
}
std::string Peer::initial() const {
    return unicode::shownInitial(state.name);
}

std::string AgentPeer::initial() const {
    return unicode::shownInitial(name);
}
std::string AgentPeer::label() const {
    return step ? name + " \u00B7 " + *step : name;
}

Presence::Presence(QObject* parent) : QObject(parent) {
    ownSlot_ = PeerColors::preferred(ownColorKey());
}

std::string Presence::ownColorKey() const {
    return PeerColors::key(ownUser_, ownID_);
}

void Presence::assignColors(std::vector<Peer>& list) {
    std::set<std::string> keys{ownColorKey()};
    for (const Peer& p : list)
        keys.insert(p.colorKey());
    keys.insert(memberUsers_.begin(), memberUsers_.end());
    // Run at every presence update: each key is measured (normalised) once while it is in use.
    const std::map<std::string, int> assigned = colorKeys_.assign(keys);
    for (Peer& p : list) {
        const auto it = assigned.find(p.colorKey());
        p.slot = it == assigned.end() ? 0 : it->second;
    }
    if (assigned != colors_) {
        colors_ = assigned;
        Q_EMIT colorsPublished(colors_);
    }
    const auto own = assigned.find(ownColorKey());
    const int slot = own == assigned.end() ? 0 : own->second;
    if (slot != ownSlot_) {
        ownSlot_ = slot;
        Q_EMIT ownSlotPublished(ownSlot_);
    }
}

void Presence::recolor() {
    std::vector<Peer> copy = peers_;
    assignColors(copy);
    if (copy != peers_) {
        peers_ = std::move(copy);
        Q_EMIT peersPublished(peers_);
        Q_EMIT peersChanged();
    }
}

void Presence::setOwnID(std::uint32_t id) {
    if (id == ownID_)
        return;
    ownID_ = id;
    recolor();
}

void Presence::setOwnUser(std::optional<std::string> user) {
    if (user == ownUser_)
        return;
    ownUser_ = std::move(user);
    recolor();
}

void Presence::setMemberUsers(std::set<std::string> users) {
    if (users == memberUsers_)
        return;
    memberUsers_ = std::move(users);
    recolor();
}

void Presence::setFollowing(std::optional<std::uint32_t> id) {
    if (id == following_)
        return;
    following_ = id;
    Q_EMIT followingPublished(following_);
}

void Presence::update(std::vector<Peer> incoming) {
    std::vector<Peer> result;
    std::set<std::uint32_t> ids;
    for (const Peer& known : peers_) {
        const auto it =
            std::find_if(incoming.begin(), incoming.end(), [&](const Peer& p) { return p.id == known.id; });
        if (it != incoming.end() && ids.insert(it->id).second)
            result.push_back(*it);
    }
    for (const Peer& p : incoming)
        if (ids.insert(p.id).second)
            result.push_back(p);
    assignColors(result);
    bool directChanged = false;
    for (auto it = live_.begin(); it != live_.end();) {
        if (ids.contains(it->first)) {
            ++it;
            continue;
        }
        directChanged |= direct_.erase(it->first) > 0;
        it = live_.erase(it);
    }
    if (directChanged)
        Q_EMIT directPublished(direct_);
    const std::size_t pathCount = paths_.size();
    std::erase_if(paths_, [&](const auto& entry) { return !ids.contains(entry.first); });
    if (paths_.size() != pathCount)
        Q_EMIT pathsPublished(paths_);
    if (following_ && !ids.contains(*following_) && !agent(*following_))
        setFollowing(std::nullopt);
    if (result != peers_) {
        peers_ = std::move(result);
        Q_EMIT peersPublished(peers_);
        Q_EMIT peersChanged();
    }
}

void Presence::setLive(std::uint32_t client, std::optional<PresenceState> state) {
    const bool given = state.has_value();
    if (state)
        live_[client] = std::move(*state);
    else
        live_.erase(client);
    if (given && !direct_.contains(client)) {
        direct_.insert(client);
        Q_EMIT directPublished(direct_);
    } else if (!given && direct_.contains(client)) {
        direct_.erase(client);
        Q_EMIT directPublished(direct_);
    }
    Q_EMIT liveChanged(client);
}

void Presence::setPath(std::uint32_t client, std::optional<LivePath> path) {
    const auto it = paths_.find(client);
    const std::optional<LivePath> current = it == paths_.end() ? std::nullopt : std::optional(it->second);
    if (current == path)
        return;
    if (path)
        paths_[client] = *path;
    else
        paths_.erase(client);
    Q_EMIT pathsPublished(paths_);
}

void Presence::setPointer(std::optional<Point> point) {
    if (point.has_value() == pointer_.has_value() &&
        (!point || (point->x == pointer_->x && point->y == pointer_->y)))
        return;
    pointer_ = point;
    Q_EMIT localChanged();
}

PresenceState Presence::state(const Peer& peer) const {
    const auto it = live_.find(peer.id);
    return it == live_.end() ? peer.state : it->second;
}

std::optional<int> Presence::colorIndex(const std::optional<std::string>& user) const {
    if (!user || user->empty())
        return std::nullopt;
    if (const auto it = colors_.find(*user); it != colors_.end())
        return it->second;
    return PeerColors::preferred(*user);
}

// ---- Agents

std::optional<AgentPeer> Presence::agent(std::optional<std::uint32_t> id) const {
    if (!id)
        return std::nullopt;
    for (const AgentPeer& a : agents_)
        if (a.id == *id)
            return a;
    return std::nullopt;
}

std::optional<int> Presence::agentSlot(const std::string& key) {
    const auto found = std::find(agentKeys_.begin(), agentKeys_.end(), key);
    if (found != agentKeys_.end())
        return static_cast<int>(found - agentKeys_.begin());
    if (agentKeys_.size() < static_cast<std::size_t>(AgentPeer::maxSlots)) {
        agentKeys_.push_back(key);
        return static_cast<int>(agentKeys_.size() - 1);
    }
    // Every slot was given out once: reuse the first one whose agent is no longer shown, so ids stay
    // distinct from each other and never run past the range kept for agents.
    for (std::size_t slot = 0; slot < agentKeys_.size(); ++slot) {
        if (!agent(AgentPeer::firstID + static_cast<std::uint32_t>(slot))) {
            agentKeys_[slot] = key;
            agentTours_.erase(AgentPeer::firstID + static_cast<std::uint32_t>(slot));
            return static_cast<int>(slot);
        }
    }
    return std::nullopt;
}

AgentTour& Presence::tour(std::uint32_t id) {
    std::shared_ptr<AgentTour>& t = agentTours_[id];
    if (!t)
        t = std::make_shared<AgentTour>();
    return *t;
}

void Presence::removeAgent(std::uint32_t id) {
    if (!agent(id))
        return;
    std::erase_if(agents_, [&](const AgentPeer& a) { return a.id == id; });
    agentTours_.erase(id);
    if (following_ == id)
        setFollowing(std::nullopt);
    Q_EMIT agentsPublished(agents_);
    Q_EMIT peersChanged();
}

void Presence::putAgent(const AgentPeer& updated) {
    std::vector<AgentPeer> next = agents_;
    const auto it =
        std::find_if(next.begin(), next.end(), [&](const AgentPeer& a) { return a.id == updated.id; });
    if (it != next.end())
        *it = updated;
    else
        next.push_back(updated);
    if (next == agents_)
        return;
    agents_ = std::move(next);
    Q_EMIT agentsPublished(agents_);
    Q_EMIT peersChanged();
}

} // namespace pelto
