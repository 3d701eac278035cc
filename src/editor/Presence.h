#pragma once

// Everything one open document knows about the other people and the AI agents with it: the peers of
// a shared document, their newer live states and link paths, whom this user follows, this user's
// pointer and colour slot, and the agents shown as peers. No networking: the presence sync feeds it.
//
// Published properties announce a real change with a signal named after the property and
// "Published", carrying the new value, emitted after the value is stored (the same rule as the
// editor's). The event subjects (`peersChanged`, `localChanged`, `liveChanged`) carry what they say.

#include "editor/PeerColors.h"
#include "editor/PresenceState.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pelto {

struct Peer {
    std::uint32_t id = 0;
    PresenceState state;
    double seen = 0; ///< when the state was received, on the feeder's clock
    int slot = 0;

    [[nodiscard]] const std::string& name() const { return state.name; }
    [[nodiscard]] std::string colorKey() const;
    /// The first character of the name that shows, upper-cased (`unicode::shownInitial`); "?" when none.
    [[nodiscard]] std::string initial() const;
    [[nodiscard]] int colorIndex(int count) const { return count <= 0 ? 0 : slot % count; }
    bool operator==(const Peer&) const = default;
};

/// An AI agent shown as a peer; exists only in this copy of the program.
struct AgentPeer {
    static constexpr std::uint32_t firstID = 0xFFFFFF00u;
    /// Agent ids are firstID + slot and must stay above every client number: at most this many slots.
    static constexpr int maxSlots = 256;

    std::uint32_t id = firstID;
    std::string key;
    std::string name;
    std::optional<std::string> step;
    std::optional<NodeID> page;
    std::optional<Point> cursor;
    std::vector<NodeID> outline;
    double lastActive = 0;

    /// The first character of the name that shows, upper-cased (`unicode::shownInitial`); "?" when none.
    [[nodiscard]] std::string initial() const;
    [[nodiscard]] std::string label() const;
    bool operator==(const AgentPeer&) const = default;
};

/// One stop of an agent's cursor tour.
struct AgentVisit {
    NodeID page;
    Point point;
    std::optional<NodeID> node;
    bool operator==(const AgentVisit&) const = default;
};

struct AgentTour {
    std::vector<AgentVisit> pending;
    std::vector<NodeID> rest;
    std::int64_t generation = 0;
    bool running = false;
};

/// Timing of agent tours; a self-test may change them.
struct AgentSettings {
    double idleTimeout = 60;
    double stopInterval = 0.24;
    static constexpr int maxStops = 8;
    double outlineHold = 2;
};

class Presence final : public QObject {
    Q_OBJECT
public:
    explicit Presence(QObject* parent = nullptr);

    // ---- Peers
    [[nodiscard]] const std::vector<Peer>& peers() const { return peers_; }
    void update(std::vector<Peer> incoming);
    void setLive(std::uint32_t client, std::optional<PresenceState> state);
    void setPath(std::uint32_t client, std::optional<LivePath> path);
    [[nodiscard]] const std::map<std::uint32_t, PresenceState>& live() const { return live_; }
    [[nodiscard]] const std::set<std::uint32_t>& direct() const { return direct_; }
    [[nodiscard]] const std::map<std::uint32_t, LivePath>& paths() const { return paths_; }
    [[nodiscard]] PresenceState state(const Peer& peer) const;

    // ---- This user
    [[nodiscard]] std::optional<Point> pointer() const { return pointer_; }
    void setPointer(std::optional<Point> point);
    [[nodiscard]] std::uint32_t ownID() const { return ownID_; }
    void setOwnID(std::uint32_t id);
    [[nodiscard]] const std::optional<std::string>& ownUser() const { return ownUser_; }
    void setOwnUser(std::optional<std::string> user);
    [[nodiscard]] const std::set<std::string>& memberUsers() const { return memberUsers_; }
    void setMemberUsers(std::set<std::string> users);
    [[nodiscard]] int ownSlot() const { return ownSlot_; }
    [[nodiscard]] const std::map<std::string, int>& colors() const { return colors_; }
    /// The colour keys of the people present and the members, each measured once while it is in use.
    [[nodiscard]] const PeerColors::Measured& colorKeys() const { return colorKeys_; }
    [[nodiscard]] std::optional<int> colorIndex(const std::optional<std::string>& user) const;

    [[nodiscard]] std::optional<std::uint32_t> following() const { return following_; }
    void setFollowing(std::optional<std::uint32_t> id);

    // ---- Agents
    [[nodiscard]] const std::vector<AgentPeer>& agents() const { return agents_; }
    [[nodiscard]] std::optional<AgentPeer> agent(std::optional<std::uint32_t> id) const;
    /// The agent key's slot. A key seen before keeps its slot; a new key takes the next slot, or,
    /// once all `AgentPeer::maxSlots` are given out, the slot of an agent no longer shown (whose key
    /// is then forgotten). None when every slot belongs to a shown agent.
    [[nodiscard]] std::optional<int> agentSlot(const std::string& key);
    [[nodiscard]] AgentTour& tour(std::uint32_t id);
    void removeAgent(std::uint32_t id);
    /// Replaces or appends the agent with that id; publishes and sends `peersChanged` when the list
    /// changed.
    void putAgent(const AgentPeer& agent);
    [[nodiscard]] const std::vector<std::string>& agentKeys() const { return agentKeys_; }
    bool agentPruneArmed = false;
    AgentSettings agentSettings;

Q_SIGNALS:
    void peersPublished(const std::vector<Peer>& peers);
    void ownSlotPublished(int slot);
    void colorsPublished(const std::map<std::string, int>& colors);
    void followingPublished(std::optional<std::uint32_t> following);
    void agentsPublished(const std::vector<AgentPeer>& agents);
    void directPublished(const std::set<std::uint32_t>& direct);
    void pathsPublished(const std::map<std::uint32_t, LivePath>& paths);
    void liveChanged(std::uint32_t client);
    void localChanged();
    void peersChanged();

private:
    [[nodiscard]] std::string ownColorKey() const;
    void assignColors(std::vector<Peer>& list);
    void recolor();

    std::vector<Peer> peers_;
    std::optional<Point> pointer_;
    std::uint32_t ownID_ = 0;
    std::optional<std::string> ownUser_;
    int ownSlot_ = 0;
    std::set<std::string> memberUsers_;
    std::map<std::string, int> colors_;
    PeerColors::Measured colorKeys_;
    std::map<std::uint32_t, PresenceState> live_;
    std::optional<std::uint32_t> following_;
    std::vector<AgentPeer> agents_;
    std::map<std::uint32_t, std::shared_ptr<AgentTour>> agentTours_;
    std::vector<std::string> agentKeys_;
    std::set<std::uint32_t> direct_;
    std::map<std::uint32_t, LivePath> paths_;
};

} // namespace pelto
