// AI agents shown as peers: their records, cursor tours over the layers they changed, fading
// outlines, idle removal and following.

#include "editor/Editor.h"

#include "render/geometry/LayerBounds.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace pelto {

namespace {

// Equal apart from the children list: a layer that only gained or lost children is not shown.
bool sameExceptChildren(const Node& a, const Node& b) {
    Node copy = a;
    copy.children = b.children;
    return copy == b;
}

std::vector<AgentVisit> withoutNodes(std::vector<AgentVisit> stops) {
    for (AgentVisit& v : stops)
        v.node.reset();
    return stops;
}

} // namespace

std::vector<AgentVisit> Editor::agentVisits(const Document& document, const std::set<NodeID>& changed) {
    struct Note {
        std::int64_t depth;
        Rect bounds;
        NodeID page;
        NodeID id;
    };
    std::vector<Note> notes;
    for (NodeID id : changed) {
        const Node* n = document.find(id);
        if (!n || n->kind == NodeKind::page)
            continue;
        const std::optional<NodeID> page = document.page(id);
        if (!page)
            continue;
        const Rect bounds = Geometry::renderBounds(id, document);
        if (bounds.isNull())
            continue;
        notes.push_back({document.depth(id), bounds, *page, id});
    }
    std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        return std::tuple(a.depth, a.bounds.minY(), a.bounds.minX(), a.id.raw) <
               std::tuple(b.depth, b.bounds.minY(), b.bounds.minX(), b.id.raw);
    });
    std::vector<AgentVisit> stops;
    for (const Note& n : notes)
        stops.push_back({n.page,
                         {n.bounds.minX() + std::min(n.bounds.width() / 2, 24.0),
                          n.bounds.minY() + std::min(n.bounds.height() / 2, 24.0)},
                         n.id});
    return stops;
}

void Editor::agentWorked(const std::string& key, const std::string& name,
                         const std::optional<std::string>& step, const Document* before,
                         const std::set<NodeID>& changed, const std::vector<NodeID>& looked,
                         std::optional<AgentPoint> point, double now) {
    std::set<NodeID> shown;
    std::set<NodeID> removed;
    for (NodeID id : changed) {
        const Node* current = document_.find(id);
        const Node* old = before ? before->find(id) : nullptr;
        if (current && (!before || !old || !sameExceptChildren(*old, *current)))
            shown.insert(shown.end(), id); // `changed` ascends: each goes last
        if (!current && old)
            removed.insert(removed.end(), id);
    }
    std::vector<AgentVisit> stops = agentVisits(document_, shown);
    if (stops.empty() && !removed.empty())
        stops = withoutNodes(agentVisits(*before, removed));
    if (stops.empty())
        stops = withoutNodes(agentVisits(document_, std::set<NodeID>(looked.begin(), looked.end())));
    if (stops.empty() && point)
        stops.push_back({point->page, point->at, std::nullopt});
    std::vector<NodeID> marked;
    for (const AgentVisit& v : stops)
        if (v.node)
            marked.push_back(*v.node);

    std::optional<AgentPeer> record;
    for (const AgentPeer& a : presence_->agents())
        if (a.key == key)
            record = a;
    if (!record) {
        const std::optional<int> slot = presence_->agentSlot(key);
        if (!slot)
            return; // every agent slot belongs to an agent on screen
        record = AgentPeer{AgentPeer::firstID + static_cast<std::uint32_t>(*slot),
                           key,
                           name,
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           {},
                           now};
    }
    record->name = name;
    if (step)
        record->step = step;
    record->lastActive = now;
    if (!changed.empty())
        record->outline.clear();
    presence_->putAgent(*record);

    const std::uint32_t id = record->id;
    AgentTour& tour = presence_->tour(id);
    if (!marked.empty() || !changed.empty()) {
        ++tour.generation;
        const std::size_t count = std::min<std::size_t>(stops.size(), AgentSettings::maxStops);
        tour.pending.assign(stops.begin(), stops.begin() + static_cast<std::ptrdiff_t>(count));
        tour.rest.clear();
        for (NodeID m : marked)
            if (std::none_of(tour.pending.begin(), tour.pending.end(),
                             [&](const AgentVisit& v) { return v.node == m; }))
                tour.rest.push_back(m);
        if (!tour.running)
            advanceAgentTour(id);
    } else if (stops.empty()) {
        if (!tour.running)
            fadeAgentLater(id);
    } else {
        if (tour.pending.empty() || !(tour.pending.back() == stops.front()))
            tour.pending.push_back(stops.front());
        if (!tour.running)
            advanceAgentTour(id);
    }
    scheduleAgentPrune();
}

void Editor::advanceAgentTour(std::uint32_t id) {
    std::optional<AgentPeer> agent = presence_->agent(id);
    AgentTour& tour = presence_->tour(id);
    if (!agent) {
        tour.running = false;
        return;
    }
    if (!tour.pending.empty()) {
        tour.running = true;
        const AgentVisit stop = tour.pending.front();
        tour.pending.erase(tour.pending.begin());
        agent->page = stop.page;
        agent->cursor = stop.point;
        if (stop.node &&
            std::find(agent->outline.begin(), agent->outline.end(), *stop.node) == agent->outline.end())
            agent->outline.push_back(*stop.node);
        presence_->putAgent(*agent);
        if (presence_->following() == id)
            followAgentPoint(stop);
        const double interval = presence_->agentSettings.stopInterval;
        if (interval <= 0)
            advanceAgentTour(id);
        else
            clock_->schedule(interval, this, [this, id] { advanceAgentTour(id); });
        return;
    }
    tour.running = false;
    if (!tour.rest.empty()) {
        // After a call that made a hundred thousand layers, a search of the growing outline for each
        // of them would take billions of steps.
        std::set<NodeID> shown(agent->outline.begin(), agent->outline.end());
        for (NodeID n : tour.rest)
            if (shown.insert(n).second)
                agent->outline.push_back(n);
        tour.rest.clear();
        presence_->putAgent(*agent);
    }
    fadeAgentLater(id);
}

void Editor::fadeAgentLater(std::uint32_t id) {
    const std::int64_t generation = presence_->tour(id).generation;
    const auto fade = [this, id, generation] {
        std::optional<AgentPeer> agent = presence_->agent(id);
        if (!agent)
            return;
        const AgentTour& tour = presence_->tour(id);
        if (tour.generation != generation || tour.running)
            return;
        agent->outline.clear();
        agent->step.reset();
        presence_->putAgent(*agent);
    };
    const double hold = presence_->agentSettings.outlineHold;
    if (hold <= 0)
        fade();
    else
        clock_->schedule(hold, this, fade);
}

void Editor::scheduleAgentPrune() {
    const double timeout = presence_->agentSettings.idleTimeout;
    if (presence_->agentPruneArmed || timeout <= 0)
        return;
    presence_->agentPruneArmed = true;
    const double now = clock_->now();
    double delay = timeout;
    if (!presence_->agents().empty()) {
        double earliest = presence_->agents().front().lastActive;
        for (const AgentPeer& a : presence_->agents())
            earliest = std::min(earliest, a.lastActive);
        delay = earliest + timeout - now;
    }
    clock_->schedule(std::max(delay, 1.0), this, [this] {
        presence_->agentPruneArmed = false;
        pruneAgents(clock_->now());
        if (!presence_->agents().empty())
            scheduleAgentPrune();
    });
}

void Editor::pruneAgents(double now) {
    const double timeout = presence_->agentSettings.idleTimeout;
    std::vector<std::uint32_t> idle;
    for (const AgentPeer& a : presence_->agents())
        if (now - a.lastActive >= timeout)
            idle.push_back(a.id);
    for (std::uint32_t id : idle)
        presence_->removeAgent(id);
}

void Editor::toggleFollow(const AgentPeer& agent) {
    if (presence_->following() == agent.id) {
        presence_->setFollowing(std::nullopt);
        return;
    }
    presence_->setFollowing(agent.id);
    if (agent.cursor) {
        PresenceState state;
        state.name = agent.name;
        state.page = agent.page;
        state.cursor = agent.cursor;
        follow(state);
    }
}

void Editor::followAgentPoint(const AgentVisit& stop) {
    const double width = viewSize_.width / viewport_.zoom;
    const double height = viewSize_.height / viewport_.zoom;
    const double left = viewport_.origin.x + width * 0.15;
    const double right = viewport_.origin.x + width * 0.85;
    const double top = viewport_.origin.y + height * 0.15;
    const double bottom = viewport_.origin.y + height * 0.85;
    if (stop.page == currentPage_ && stop.point.x >= left && stop.point.x <= right && stop.point.y >= top &&
        stop.point.y <= bottom)
        return;
    PresenceState state;
    state.page = stop.page;
    state.cursor = stop.point;
    follow(state);
}

} // namespace pelto
