#include "interaction/PrototypeConnections.h"

#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "interaction/HitTesting.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelto {

// ---- Routes

Point ConnectionRoute::point(double t) const {
    const double u = 1 - t;
    const double w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u, w3 = t * t * t;
    return {w0 * start.x + w1 * c1.x + w2 * c2.x + w3 * end.x,
            w0 * start.y + w1 * c1.y + w2 * c2.y + w3 * end.y};
}

Point ConnectionRoute::endDirection() const {
    Point d = end - c2;
    if (std::abs(d.x) < 0.001 && std::abs(d.y) < 0.001)
        d = end - start;
    return d * (1 / std::max(d.length(), 0.0001));
}

double ConnectionRoute::distance(Point p, int samples) const {
    double best = std::numeric_limits<double>::infinity();
    Point a = point(0);
    for (int i = 1; i <= samples; ++i) {
        const Point b = point(static_cast<double>(i) / samples);
        const Point v = b - a;
        const double lengthSquared = v.x * v.x + v.y * v.y;
        double t = 0;
        if (lengthSquared > 0)
            t = std::clamp(((p.x - a.x) * v.x + (p.y - a.y) * v.y) / lengthSquared, 0.0, 1.0);
        best = std::min(best, p.distance(a + v * t));
        a = b;
    }
    return best;
}

ConnectionRoute ConnectionRoute::between(const Rect& s, const Rect& d, double minHandle) {
    Point start, end;
    double leave = 0, arrive = 0,
           vertical = 0; // I, H and w: the horizontal directions and the shared vertical one
    const double midY = std::clamp(s.midY(), d.minY(), d.maxY());
    const double midX = std::clamp(s.midX(), d.minX(), d.maxX());
    if (d.minX() >= s.maxX()) {
        start = {s.maxX(), s.midY()};
        end = {d.minX(), midY};
        leave = arrive = 1;
    } else if (d.maxX() <= s.minX()) {
        start = {s.minX(), s.midY()};
        end = {d.maxX(), midY};
        leave = arrive = -1;
    } else if (d.minY() >= s.maxY()) {
        start = {s.midX(), s.maxY()};
        end = {midX, d.minY()};
        vertical = 1;
    } else if (d.maxY() <= s.minY()) {
        start = {s.midX(), s.minY()};
        end = {midX, d.maxY()};
        vertical = -1;
    } else {
        start = {s.maxX(), s.midY()};
        end = {d.maxX(), midY};
        leave = 1;
        arrive = -1;
    }
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double handle = std::max(minHandle, (leave != 0 ? std::abs(dx) : std::abs(dy)) / 2);
    const bool straight = (leave != 0 && std::abs(dy) < 0.5 && dx * leave > 0 && arrive == leave) ||
                          (vertical != 0 && std::abs(dx) < 0.5 && dy * vertical > 0);
    if (straight)
        return {start, start + Point{dx / 3, dy / 3}, end - Point{dx / 3, dy / 3}, end};
    return {start,
            {start.x + leave * handle, start.y + vertical * handle},
            {end.x - arrive * handle, end.y - vertical * handle},
            end};
}

ConnectionRoute ConnectionRoute::toPoint(Point from, Side side, Point to, double minHandle) {
    const bool horizontal = side == Side::left || side == Side::right;
    const Point out = side == Side::left    ? Point{-1, 0}
                      : side == Side::right ? Point{1, 0}
                      : side == Side::top   ? Point{0, -1}
                                            : Point{0, 1};
    const double dx = to.x - from.x, dy = to.y - from.y;
    Point arrival; // the direction of travel at the end
    if (horizontal)
        arrival = from.x > to.x ? Point{-1, 0} : Point{1, 0}; // entered from the right or the left side
    else
        arrival = from.y <= to.y ? Point{0, 1} : Point{0, -1}; // from the top or the bottom side
    const double handle = std::max(minHandle, (horizontal ? std::abs(dx) : std::abs(dy)) / 2);
    const bool straight = horizontal ? std::abs(dy) < 0.5 && dx * out.x > 0 && arrival.x == out.x
                                     : std::abs(dx) < 0.5 && dy * out.y > 0 && arrival.y == out.y;
    if (straight)
        return {from, from + Point{dx / 3, dy / 3}, to - Point{dx / 3, dy / 3}, to};
    return {from, from + out * handle, to - arrival * handle, to};
}

// ---- Index

namespace {

bool hasDestination(const Node& node) {
    for (const Reaction& reaction : *node.reactions)
        for (const ProtoAction& action : reaction.actions)
            if (action.destination)
                return true;
    return false;
}

} // namespace

PrototypeIndex::PrototypeIndex(Editor& editor) : editor_(&editor) {
    subscription_ = QObject::connect(&editor, &Editor::documentChanged,
                                     [this](const DocumentChange& change) { apply(change); });
}

PrototypeIndex::~PrototypeIndex() {
    QObject::disconnect(subscription_);
}

void PrototypeIndex::apply(const DocumentChange& change) {
    if (!valid_)
        return;
    if (!change.ids.empty()) {
        for (const NodeID id : change.ids)
            update(id, change.current);
        return;
    }
    if (change.metaChanged) {
        valid_ = false;
        cache_.reset();
    }
}

void PrototypeIndex::update(NodeID id, const Document& document) {
    const Node* node = document.find(id);
    const bool source = node && hasDestination(*node);
    if (source ? sources_.insert(id).second : sources_.erase(id) > 0)
        ++version_;
    if (!node) {
        if (flowFrames_.erase(id) > 0)
            ++version_;
        return;
    }
    if (node->flowName ? flowFrames_.insert(id).second : flowFrames_.erase(id) > 0)
        ++version_;
}

void PrototypeIndex::ensure() {
    if (valid_ || !editor_)
        return;
    sources_.clear();
    flowFrames_.clear();
    const Document& doc = editor_->document();
    for (const NodeID id : doc.allNodeIDs()) {
        const Node* node = doc.find(id);
        if (!node)
            continue;
        if (hasDestination(*node))
            sources_.insert(id);
        if (node->flowName)
            flowFrames_.insert(id);
    }
    valid_ = true;
    ++version_;
    cache_.reset();
}

const PrototypeIndex::Cache& PrototypeIndex::refresh() {
    ensure();
    if (!editor_)
        return empty_;
    const Document& doc = editor_->document();
    const NodeID page = editor_->currentPage();
    const std::uint64_t stamp = doc.subtreeStamp(page);
    if (cache_ && cache_->page == page && cache_->stamp == stamp && cache_->version == version_)
        return *cache_;
    Cache fresh{page, stamp, version_, {}, {}};
    const std::vector<NodeID> ordered(sources_.begin(), sources_.end());
    for (const NodeID id : doc.sortedInDocumentOrder(ordered)) {
        const Node* node = doc.find(id);
        if (!node || !node->visible || doc.page(id) != page)
            continue;
        const std::vector<Reaction>& reactions = *node->reactions;
        for (std::size_t r = 0; r < reactions.size(); ++r)
            for (std::size_t a = 0; a < reactions[r].actions.size(); ++a) {
                const std::optional<NodeID> to = reactions[r].actions[a].destination;
                if (to && *to != id && doc.contains(*to) && doc.page(*to) == page)
                    fresh.connections.push_back(
                        {id, static_cast<std::int64_t>(r), static_cast<std::int64_t>(a), *to});
            }
    }
    const std::vector<NodeID> flows(flowFrames_.begin(), flowFrames_.end());
    for (const NodeID id : doc.sortedInDocumentOrder(flows)) {
        const Node* node = doc.find(id);
        if (node && node->visible && doc.page(id) == page)
            fresh.flows.push_back(id);
    }
    cache_ = std::move(fresh);
    return *cache_;
}

std::vector<PrototypeConnection> PrototypeIndex::connections() {
    return refresh().connections;
}

std::vector<NodeID> PrototypeIndex::flowStarts() {
    return refresh().flows;
}

bool PrototypeIndex::hasAnyFlow() {
    ensure();
    return !flowFrames_.empty();
}

// ---- Editor operations

namespace prototype {

namespace {

/// A layer with a flow name among `parent`'s children, looking into sections as well.
bool hasFlowStart(const Document& doc, NodeID parent) {
    for (const NodeID id : doc.children(parent)) {
        const Node* node = doc.find(id);
        if (!node)
            continue;
        if (node->flowName)
            return true;
        if (node->kind == NodeKind::section && hasFlowStart(doc, id))
            return true;
    }
    return false;
}

} // namespace

std::optional<NodeID> prototypeTarget(const Editor& editor, Point at, NodeID source) {
    const Document& doc = editor.document();
    const std::vector<NodeID> path = hits::hitPath(editor, at, 0.0);
    std::vector<NodeID> excluded = doc.ancestors(source);
    excluded.push_back(source);
    for (const NodeID id : path) {
        const Node* node = doc.find(id);
        if (!node || !isFrameLike(node->kind))
            continue;
        if (std::find(excluded.begin(), excluded.end(), id) != excluded.end())
            return std::nullopt;
        return id;
    }
    return std::nullopt;
}

std::optional<NodeID> topLevelFrame(const Editor& editor, NodeID id) {
    const Document& doc = editor.document();
    std::optional<NodeID> outermost;
    std::optional<NodeID> at = id;
    // A damaged tree may loop; no walk up is longer than the layers there are.
    for (std::int64_t guard = doc.nodeCount(); at && guard >= 0; --guard) {
        const Node* node = doc.find(*at);
        if (!node || node->kind == NodeKind::page)
            break;
        if (isFrameLike(node->kind))
            outermost = node->id;
        if (node->kind == NodeKind::section || !node->parent)
            break;
        at = node->parent;
    }
    return outermost;
}

std::optional<std::int64_t> addPrototypeConnection(Editor& editor, NodeID source, NodeID destination) {
    const Document& doc = editor.document();
    const Node* node = doc.find(source);
    if (!node || !doc.contains(destination) || source == destination)
        return std::nullopt;
    const auto index = static_cast<std::int64_t>(node->reactions->size());
    std::optional<NodeID> candidate;
    const std::optional<NodeID> page = doc.page(source);
    if (!page || !hasFlowStart(doc, *page))
        candidate = topLevelFrame(editor, source);
    // A view-only editor refuses the step (counted and announced as every edit) without running it:
    // no reaction is added, so there is no index to report.
    bool added = false;
    editor.perform("Add interaction", [&](Document& d) {
        added = d.mutate(source, [&](Node& n) {
            ProtoAction action;
            action.kind = ActionKind::navigate;
            action.destination = destination;
            action.preserveScroll = true;
            Reaction reaction;
            reaction.actions = {action};
            n.reactions.write().push_back(std::move(reaction));
        });
        if (candidate)
            if (const Node* frame = d.find(*candidate); frame && !frame->flowName)
                d.mutate(*candidate, [](Node& n) { n.flowName = "Flow 1"; });
    });
    if (!added)
        return std::nullopt;
    return index;
}

void retargetPrototypeConnection(Editor& editor, NodeID source, std::int64_t reaction, std::int64_t action,
                                 NodeID destination) {
    const Node* node = editor.document().find(source);
    if (!node || destination == source || reaction < 0 ||
        static_cast<std::size_t>(reaction) >= node->reactions->size() || action < 0 ||
        static_cast<std::size_t>(action) >=
            (*node->reactions)[static_cast<std::size_t>(reaction)].actions.size())
        return;
    editor.perform("Change destination", [&](Document& d) {
        d.mutate(source, [&](Node& n) {
            n.reactions.write()[static_cast<std::size_t>(reaction)]
                .actions[static_cast<std::size_t>(action)]
                .destination = destination;
        });
    });
}

void removePrototypeReaction(Editor& editor, NodeID source, std::int64_t reaction) {
    const Node* node = editor.document().find(source);
    if (!node || reaction < 0 || static_cast<std::size_t>(reaction) >= node->reactions->size())
        return;
    editor.perform("Remove interaction", [&](Document& d) {
        d.mutate(source, [&](Node& n) {
            std::vector<Reaction>& reactions = n.reactions.write();
            reactions.erase(reactions.begin() + reaction);
        });
    });
}

} // namespace prototype

} // namespace pelto
