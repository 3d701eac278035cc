// Moving a writer's unconfirmed batches, and its own document with them, to a client number of its
// own.

#include "core/document/sync/ClientMove.h"

#include "core/coding/Coder.h"
#include "core/coding/CodingError.h"
#include "core/coding/Json.h"
#include "core/document/sync/DocumentSync_p.h"
#include "core/document/sync/HeldChanges.h"
#include "core/document/sync/NodeSync.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

namespace {

bool moveID(NodeID& id, const ClientMove& move) {
    const NodeID moved = move.id(id);
    if (moved == id)
        return false;
    id = moved;
    return true;
}

bool moveID(std::optional<NodeID>& id, const ClientMove& move) {
    return id && moveID(*id, move);
}

bool moveValue(PropValue& value, const ClientMove& move) {
    const NodeID* id = value.nodeValue();
    if (!id || move.id(*id) == *id)
        return false;
    value = PropValue::makeNode(move.id(*id));
    return true;
}

bool movePaints(std::vector<Paint>& paints, const ClientMove& move) {
    bool changed = false;
    for (Paint& paint : paints)
        changed |= moveID(paint.patternSource, move);
    return changed;
}

bool moveReactions(std::vector<Reaction>& reactions, const ClientMove& move) {
    bool changed = false;
    for (Reaction& reaction : reactions)
        for (ProtoAction& action : reaction.actions)
            changed |= moveID(action.destination, move);
    return changed;
}

bool moveValues(std::map<std::string, PropValue>& values, const ClientMove& move) {
    bool changed = false;
    for (auto& [property, value] : values)
        changed |= moveValue(value, move);
    return changed;
}

bool moveDefinitions(std::vector<ComponentPropertyDef>& definitions, const ClientMove& move) {
    bool changed = false;
    for (ComponentPropertyDef& definition : definitions) {
        changed |= moveValue(definition.defaultValue, move);
        changed |= DocumentSync::moveIDs(definition.preferred, move);
    }
    return changed;
}

/// Writes a copy of the shared value back only when the move changed it, so that layers it leaves
/// alone keep sharing their storage.
template <class T, class Move> bool moveShared(Cow<T>& shared, const ClientMove& move, Move&& moveIn) {
    T copy = *shared;
    if (!moveIn(copy, move))
        return false;
    shared = Cow<T>(std::move(copy));
    return true;
}

/// Rewrites one field of a change's JSON values through its typed form; leaves the text of every field
/// the move does not touch as it was.
template <class T, class Move>
bool moveField(Json& values, const char* key, const ClientMove& move, Move&& moveIn) {
    const auto it = values.find(key);
    if (it == values.end())
        return false;
    try {
        T value = decodeJson<T>(*it);
        if (!moveIn(value, move))
            return false;
        *it = encodeJson(value);
        return true;
    } catch (const Error& error) {
        // A field this program cannot read names nothing it could have made.
        detail::logSync(std::string("left the field ") + key +
                        " of a moved change as it was: " + error.what());
        return false;
    }
}

Bytes moveValues(const Bytes& bytes, const ClientMove& move) {
    if (bytes.data.empty() || move.ids.empty())
        return bytes;
    Json values;
    try {
        values =
            parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data.data()), bytes.data.size()));
    } catch (const DecodingError&) {
        return bytes;
    }
    if (!values.is_object())
        return bytes;
    bool changed = false;
    for (const char* key : {"id", "parent", "componentID", "sourceID"})
        changed |= moveField<std::optional<NodeID>>(
            values, key, move, [](std::optional<NodeID>& id, const ClientMove& m) { return moveID(id, m); });
    changed |= moveField<std::vector<Paint>>(values, "fills", move, movePaints);
    changed |= moveField<std::vector<Paint>>(values, "strokes", move, movePaints);
    changed |= moveField<std::vector<Reaction>>(values, "reactions", move, moveReactions);
    changed |= moveField<std::map<std::string, PropValue>>(
        values, "propValues", move, [](auto& v, const ClientMove& m) { return moveValues(v, m); });
    changed |= moveField<std::vector<ComponentPropertyDef>>(values, "propDefs", move, moveDefinitions);
    if (!changed)
        return bytes;
    const std::string text = writeJson(values);
    return Bytes{std::vector<std::uint8_t>(text.begin(), text.end())};
}

bool moveThread(CommentThread& thread, const ClientMove& move) {
    bool changed = moveID(thread.page, move);
    changed |= moveID(thread.anchor, move);
    return changed;
}

/// Whether the move changes any of a layer's stamps or their keys.
bool movesStamps(const GroupStamps& stamps, const ClientMove& move) {
    for (const auto& [key, stamp] : stamps) {
        if (move.stamps.contains(stamp))
            return true;
        if (const std::optional<NodeID> component = NodeSync::sentComponentOfKey(key);
            component && move.ids.contains(*component))
            return true;
    }
    return false;
}

/// The stamps of one layer under the move: the moved batches' stamps, and the key naming a component
/// that moved.
GroupStamps moveStamps(const GroupStamps& stamps, const ClientMove& move) {
    GroupStamps out;
    for (const auto& [key, stamp] : stamps) {
        const std::optional<NodeID> component = NodeSync::sentComponentOfKey(key);
        out[component ? NodeSync::sentComponentKey(move.id(*component)) : key] = move.stamp(stamp);
    }
    return out;
}

template <class Value> void moveKeys(std::map<NodeID, Value>& map, const ClientMove& move) {
    std::map<NodeID, Value> out;
    for (auto& [id, value] : map)
        out.emplace(move.id(id), std::move(value));
    map = std::move(out);
}

} // namespace

namespace DocumentSync {

bool moveIDs(std::vector<NodeID>& ids, const ClientMove& move) {
    bool changed = false;
    for (NodeID& id : ids)
        changed |= moveID(id, move);
    return changed;
}

void moveComments(Document::CommentTable& comments, const ClientMove& move) {
    std::vector<std::pair<std::string, CommentThread>> threads;
    for (const auto& [key, thread] : comments.get()) {
        CommentThread moved = thread;
        if (moveThread(moved, move))
            threads.emplace_back(key, std::move(moved));
    }
    for (auto& [key, thread] : threads)
        comments.write().insert_or_assign(key, std::move(thread));
}

ClientMove planClientMove(Document& doc, std::span<const SyncBatch> batches) {
    ClientMove move;
    const std::uint32_t client = doc.clientID();
    for (const SyncBatch& batch : batches) {
        move.stamps[batch.stamp] = SyncStamp{batch.stamp.counter, client};
        for (const SyncChange& change : batch.changes) {
            const NodeChange* node = change.nodeChange();
            if (!node || node->kind != NodeChange::Kind::create || node->ref.isInstanceLayer() ||
                node->ref.root.client() != batch.stamp.client || move.ids.contains(node->ref.root))
                continue;
            move.ids.emplace(node->ref.root, doc.newID());
        }
    }
    // The layers inside instances were drawn by this copy alone (each copy builds its own, and no
    // batch names them by id): under the old number the other writer makes layers with those very ids,
    // which would take their places.
    std::set<std::uint32_t> old;
    for (const SyncBatch& batch : batches)
        old.insert(batch.stamp.client);
    std::vector<NodeID> mirrors;
    for (const auto& entry : doc.nodes())
        if (entry.value->node.mirrorsComponent() && old.contains(entry.key.client()) &&
            !move.ids.contains(entry.key))
            mirrors.push_back(entry.key);
    for (const NodeID mirror : mirrors)
        move.ids.emplace(mirror, doc.newID());
    return move;
}

ClientMove composeMoves(const ClientMove& earlier, const ClientMove& later) {
    ClientMove out = later;
    for (const auto& [from, to] : earlier.stamps)
        out.stamps[from] = later.stamp(to);
    for (const auto& [from, to] : earlier.ids)
        out.ids[from] = later.id(to);
    return out;
}

std::string encodeMove(const ClientMove& move) {
    Json stamps = Json::array(), ids = Json::array();
    for (const auto& [from, to] : move.stamps)
        stamps.push_back(Json::array({encodeJson(from), encodeJson(to)}));
    for (const auto& [from, to] : move.ids)
        ids.push_back(Json::array({from.raw, to.raw}));
    return writeJson(Json{{"stamps", std::move(stamps)}, {"ids", std::move(ids)}});
}

std::optional<ClientMove> decodeMove(std::string_view text) {
    try {
        const Json json = parseJson(text);
        ClientMove move;
        for (const Json& pair : json.at("stamps"))
            move.stamps[decodeJson<SyncStamp>(pair.at(0))] = decodeJson<SyncStamp>(pair.at(1));
        for (const Json& pair : json.at("ids"))
            move.ids[NodeID(pair.at(0).get<std::uint64_t>())] = NodeID(pair.at(1).get<std::uint64_t>());
        return move;
    } catch (const std::exception& error) {
        detail::logSync(std::string("a remembered client move could not be read: ") + error.what());
        return std::nullopt;
    }
}

NodeChange moveChange(const NodeChange& change, const ClientMove& move) {
    NodeChange out = change;
    moveID(out.ref.root, move);
    moveIDs(out.ref.path, move);
    if (out.rootSwapSeen)
        out.rootSwapSeen = move.stamp(*out.rootSwapSeen);
    out.values = moveValues(change.values, move);
    return out;
}

SyncBatch moveBatch(const SyncBatch& batch, const ClientMove& move) {
    SyncBatch out;
    out.stamp = move.stamp(batch.stamp);
    out.changes.reserve(batch.changes.size());
    for (const SyncChange& change : batch.changes) {
        if (const NodeChange* node = change.nodeChange()) {
            out.changes.push_back(SyncChange::node(moveChange(*node, move)));
        } else if (const auto* comment = std::get_if<SyncEntry<CommentThread>>(&change.value);
                   comment && comment->value) {
            CommentThread thread = *comment->value;
            moveThread(thread, move);
            out.changes.push_back(SyncChange::comment(comment->id, std::move(thread)));
        } else {
            out.changes.push_back(change);
        }
    }
    return out;
}

bool moveReferences(Node& node, const ClientMove& move) {
    if (move.ids.empty())
        return false;
    bool changed = moveID(node.id, move);
    changed |= moveID(node.parent, move);
    changed |= moveShared(node.children, move, moveIDs);
    changed |= moveID(node.componentID, move);
    changed |= moveID(node.sourceID, move);
    changed |= moveShared(node.fills, move, movePaints);
    changed |= moveShared(node.strokes, move, movePaints);
    changed |= moveShared(node.reactions, move, moveReactions);
    changed |= moveShared(node.propValues, move,
                          [](auto& values, const ClientMove& m) { return moveValues(values, m); });
    changed |= moveShared(node.propDefs, move, moveDefinitions);
    return changed;
}

namespace {

void moveLayers(Document& doc, const ClientMove& move) {
    std::map<NodeID, NodeBox::Ptr> boxes;
    for (const auto& entry : doc.nodes()) {
        Node node = entry.value->node;
        if (!moveReferences(node, move))
            continue;
        if (node.id != entry.key)
            boxes[entry.key] = nullptr;
        const NodeID id = node.id;
        boxes[id] = NodeBox::make(std::move(node));
    }
    if (!boxes.empty())
        doc.restore(boxes);
    std::vector<NodeID> pages = doc.pages();
    if (moveIDs(pages, move))
        doc.setPages(std::move(pages));
    moveComments(doc.comments, move);
}

void moveSyncState(Document& doc, const ClientMove& move) {
    SyncState& state = doc.writeSync();
    // Only the layers the move reaches are written: the others keep sharing their stamps.
    std::vector<NodeID> gone;
    std::vector<std::pair<NodeID, GroupStamps>> moved;
    for (const auto [id, groups] : state.nodeStamps) {
        if (!move.ids.contains(id) && !movesStamps(groups, move))
            continue;
        if (move.id(id) != id)
            gone.push_back(id);
        moved.emplace_back(move.id(id), moveStamps(groups, move));
    }
    for (const NodeID id : gone)
        state.nodeStamps.erase(id);
    for (auto& [id, groups] : moved)
        state.nodeStamps.set(id, std::move(groups));
    for (auto& [key, stamp] : state.entryStamps)
        stamp = move.stamp(stamp);
    moveKeys(state.tombstones, move);
    for (auto& [root, parent] : state.tombstones)
        moveID(parent, move);
    moveKeys(state.heldValues, move);
    moveKeys(state.writtenLooks, move);
    if (!state.held.empty()) {
        std::vector<HeldChange> held = state.held.list();
        for (HeldChange& h : held) {
            h.change = moveChange(h.change, move);
            h.stamp = move.stamp(h.stamp);
        }
        state.held.assign(std::move(held));
    }
}

} // namespace

void moveClient(Document& doc, const ClientMove& move) {
    if (!move.ids.empty())
        moveLayers(doc, move);
    if (!move.ids.empty() || !move.stamps.empty())
        moveSyncState(doc, move);
}

} // namespace DocumentSync

} // namespace pelto
