// Naming layers between peers and collecting a step's changes into a stamped batch.

#include "core/document/sync/DocumentSync.h"

#include "core/coding/CodingError.h"
#include "core/coding/Record.h"
#include "core/document/components/ComponentTombstones.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/sync/DocumentSync_p.h"
#include "core/document/sync/HeldChanges.h"
#include "core/document/sync/NodeSync.h"
#include "core/document/sync/SyncFieldCoding.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

namespace pelto {

namespace detail {

void logSync(std::string_view message) {
    std::fprintf(stderr, "Pelto sync: %.*s\n", static_cast<int>(message.size()), message.data());
}

void adoptDetached(Document& doc, const std::set<NodeID>& parents) {
    std::vector<NodeID> waiting;
    for (const auto& entry : doc.nodes()) {
        const Node& n = entry.value->node;
        if (!n.parent || !parents.contains(*n.parent))
            continue;
        const Node* p = doc.find(*n.parent);
        if (p && std::find(p->children->begin(), p->children->end(), entry.key) == p->children->end())
            waiting.push_back(entry.key);
    }
    for (NodeID id : waiting)
        doc.link(id);
}

void recordSwaps(Document& now, const Document& before, const std::set<NodeID>& ids, const SyncStamp& stamp) {
    for (NodeID id : ids) {
        const Node* n = now.find(id);
        const Node* old = before.find(id);
        if (!n || !old || n->kind != NodeKind::instance || old->kind != NodeKind::instance ||
            n->componentID == old->componentID)
            continue;
        SyncStamp& recorded = now.writeSync().nodeStamps[id][swapStampKey];
        recorded = std::max(recorded, stamp);
    }
}

std::optional<SyncStamp> swapStamp(const Document& doc, NodeID id) {
    const GroupStamps* stamps = doc.sync().nodeStamps.find(id);
    if (!stamps)
        return std::nullopt;
    const auto swap = stamps->find(swapStampKey);
    return swap != stamps->end() ? std::optional<SyncStamp>(swap->second) : std::nullopt;
}

bool holdsValueStamps(const GroupStamps& stamps) {
    const auto it = stamps.lower_bound(valueStampPrefix);
    return it != stamps.end() && it->first.starts_with(valueStampPrefix);
}

void recordValueStamps(GroupStamps& now, const GroupStamps* before, const NodeChange& change,
                       const std::vector<std::string>& won, const SyncStamp& stamp) {
    if (!change.followsComponent && !holdsValueStamps(now))
        return;
    for (const std::string& g : won) {
        if (!NodeSync::overridableGroups().contains(g))
            continue;
        const std::string key = valueStampPrefix + g;
        if (!change.follows(g)) {
            now.erase(key);
            continue;
        }
        // A second request to follow keeps the stamp of the value written before the first.
        if (now.contains(key))
            continue;
        SyncStamp written = SyncStamp::zero();
        if (before) {
            if (const auto it = before->find(g); it != before->end() && it->second < stamp)
                written = it->second;
        }
        now[key] = written;
    }
}

std::optional<SyncStamp> valueStamp(const GroupStamps& stamps, const std::string& group) {
    const auto it = stamps.find(valueStampPrefix + group);
    return it != stamps.end() ? std::optional<SyncStamp>(it->second) : std::nullopt;
}

namespace {

// Keeps, as `id`'s entry for `group` in `into`, the compact JSON object of the group's fields in `from`.
// A value that cannot be encoded is not kept, and an earlier one goes: the layer keeps what it shows,
// as a file without such values reads.
void keepGroupJson(std::map<NodeID, std::map<std::string, std::string>>& into, NodeID id,
                   const std::string& group, const Node& from, std::string_view what) {
    const Node fresh(from.id, from.kind, from.name);
    const std::vector<std::string> one{group};
    Json::object_t part;
    try {
        encodeFields(from, fresh, NodeSync::fieldNames(one), part);
    } catch (const EncodingError& error) {
        logSync("held back no " + std::string(what) + " of the group " + group + " of layer " +
                id.description() + ": " + error.what());
        if (const auto it = into.find(id); it != into.end())
            it->second.erase(group);
        return;
    }
    into[id][group] = writeJson(Json(std::move(part)));
}

} // namespace

void holdValue(SyncState& state, NodeID id, const std::string& group, const Node& from) {
    keepGroupJson(state.heldValues, id, group, from, "value");
}

void dropUnheldValues(SyncState& state, NodeID id) {
    const auto it = state.heldValues.find(id);
    if (it == state.heldValues.end())
        return;
    const GroupStamps* stamps = state.nodeStamps.find(id);
    std::erase_if(it->second, [&](const auto& held) {
        return !stamps || !stamps->contains(valueStampPrefix + held.first);
    });
    if (it->second.empty())
        state.heldValues.erase(it);
}

const std::string* heldValue(const SyncState& state, NodeID id, const std::string& group) {
    const auto it = state.heldValues.find(id);
    if (it == state.heldValues.end())
        return nullptr;
    const auto value = it->second.find(group);
    return value != it->second.end() ? &value->second : nullptr;
}

namespace {

// The groups an instance outside instances may take from its component, with their group.
const std::vector<std::pair<std::string, const SyncGroup*>>& takenGroups() {
    static const std::vector<std::pair<std::string, const SyncGroup*>> groups = [] {
        std::vector<std::pair<std::string, const SyncGroup*>> out;
        for (const SyncGroup& g : NodeSync::groups()) {
            if (groupsTakenUnlessOverridden().contains(g.name) || g.name == "vector" || g.name == "mask" ||
                g.name == "guides")
                out.emplace_back(std::string(g.name), &g);
        }
        return out;
    }();
    return groups;
}

void holdWrittenLook(SyncState& state, NodeID id, const std::string& group, const Node& from) {
    keepGroupJson(state.writtenLooks, id, group, from, "written value");
}

void dropWrittenLook(Document& doc, NodeID id, const std::string& group) {
    const auto it = doc.sync().writtenLooks.find(id);
    if (it == doc.sync().writtenLooks.end() || !it->second.contains(group))
        return;
    auto& looks = doc.writeSync().writtenLooks;
    looks[id].erase(group);
    if (looks[id].empty())
        looks.erase(id);
}

} // namespace

void keepWrittenLooks(Document& doc, const Document& before, const std::set<NodeID>& ids,
                      const std::map<NodeID, WrittenLook>& written) {
    for (NodeID id : ids) {
        const Node* now = doc.find(id);
        if (!now || now->kind != NodeKind::instance || Components::enclosingInstance(doc, id)) {
            if (doc.sync().writtenLooks.contains(id))
                doc.writeSync().writtenLooks.erase(id);
            continue;
        }
        const Node* old = before.find(id);
        const auto w = written.find(id);
        for (const auto& [name, group] : takenGroups()) {
            if (!instanceTakes(name, *now)) {
                // Overridden: it shows the value its latest write set.
                dropWrittenLook(doc, id, name);
                continue;
            }
            if (w != written.end() &&
                std::find(w->second.groups.begin(), w->second.groups.end(), name) != w->second.groups.end()) {
                if (group->differs(*now, w->second.values))
                    holdWrittenLook(doc.writeSync(), id, name, w->second.values);
                else
                    dropWrittenLook(doc, id, name);
                continue;
            }
            if (!old || !group->differs(*old, *now))
                continue;
            const auto held = doc.sync().writtenLooks.find(id);
            if (held == doc.sync().writtenLooks.end() || !held->second.contains(name))
                holdWrittenLook(doc.writeSync(), id, name, *old);
        }
    }
}

NodeValueReader::NodeValueReader() : session_(std::make_unique<DecodeSession>()) {}
NodeValueReader::~NodeValueReader() = default;

std::optional<NodeValueReader::Incoming> NodeValueReader::read(const NodeChange& change, Creates creates) {
    const std::vector<std::uint8_t>& bytes = change.values.data;
    Json tree;
    try {
        tree = parseJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
    if (!tree.is_object())
        return std::nullopt;
    const bool namesKind = tree.contains("kind");
    if (change.kind == NodeChange::Kind::create && creates == Creates::strictFirst) {
        try {
            return Incoming{decodeJson<Node>(tree), namesKind};
        } catch (const DecodingError&) {
            // Read tolerantly below, like any other change.
        }
    }
    try {
        return Incoming{
            Coder<Node>::decode(Decoder(tree, session_->defaults<Node>(), nullptr, session_.get())),
            namesKind};
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

void holdOtherChoice(SyncState& state, const NodeChange& change, const SyncStamp& stamp,
                     std::optional<NodeID> written,
                     const std::function<std::optional<NodeID>(const NodeChange&)>& chosen) {
    if (change.kind != NodeChange::Kind::update || !change.ref.isInstanceLayer() ||
        std::find(change.groups.begin(), change.groups.end(), "component") == change.groups.end())
        return;
    for (const HeldChange* u : heldAt(state.held, change.ref)) {
        if (u->stamp == stamp || std::find(u->change.groups.begin(), u->change.groups.end(), "component") ==
                                     u->change.groups.end())
            continue;
        if (chosen(u->change) == written)
            return;
        const SyncStamp other = std::min(u->stamp, stamp);
        NodeChange record{NodeChange::Kind::update, change.ref, {otherChoiceGroup}, Bytes{}};
        holdChange(state, record, other);
        return;
    }
}

} // namespace detail

namespace {

// A layer's values travel as JSON, which cannot hold a non-finite number. Values standing in for a
// field that cannot be written would overwrite the peers' layer with fresh-layer defaults (or, for a
// create, link in a layer without kind or place), so what cannot be written is left out and logged.

// The whole layer in its compact form, without children; none when it cannot be written.
std::optional<Bytes> createValues(const Node& node) {
    Node copy = node;
    copy.children = Cow<std::vector<NodeID>>();
    try {
        const std::string text = writeJson(encodeJson(copy));
        return Bytes{std::vector<std::uint8_t>(text.begin(), text.end())};
    } catch (const EncodingError& error) {
        detail::logSync("left out the new layer " + node.id.description() +
                        ", which cannot be written: " + error.what());
        return std::nullopt;
    }
}

// An update of `groups` (sorted ascending): the keys of their fields, written with sorted keys. A
// group that cannot be written stays out of the change; none when no group is left.
std::optional<NodeChange> makeUpdate(NodeRef ref, const Node& node, const std::set<std::string>& groups) {
    const Node fresh(node.id, node.kind, node.name);
    Json tree = Json::object();
    auto& object = tree.get_ref<Json::object_t&>();
    std::vector<std::string> sent;
    for (const std::string& name : groups) {
        const std::vector<std::string> one{name};
        Json::object_t part;
        try {
            detail::encodeFields(node, fresh, NodeSync::fieldNames(one), part);
        } catch (const EncodingError& error) {
            detail::logSync("left out the group " + name + " of layer " + node.id.description() +
                            ", which cannot be written: " + error.what());
            continue;
        }
        object.insert(part.begin(), part.end());
        sent.push_back(name);
    }
    if (sent.empty())
        return std::nullopt;
    const std::string text = writeJson(tree);
    return NodeChange{NodeChange::Kind::update, std::move(ref), std::move(sent),
                      Bytes{std::vector<std::uint8_t>(text.begin(), text.end())}, std::nullopt};
}

std::vector<std::string> allGroupNames() {
    std::vector<std::string> names;
    names.reserve(NodeSync::groups().size());
    for (const SyncGroup& g : NodeSync::groups())
        names.emplace_back(g.name);
    return names;
}

// The two passes over a map of entries: changed or new entries, then removed ones. An entry the two
// versions of a table still share is the same without comparing its value.
template <class Map, class Make>
void compareEntries(const Map& current, const Map& baseline, std::vector<SyncChange>& out, Make make) {
    for (const auto& [id, value] : current) {
        const auto old = baseline.find(id);
        if (old == baseline.end() || (&old->second != &value && !(old->second == value)))
            out.push_back(make(id, value));
    }
    for (const auto& [id, value] : baseline) {
        if (!current.contains(id))
            out.push_back(make(id, std::nullopt));
    }
}

std::map<std::string, VariableCollection> collectionsByID(const std::vector<VariableCollection>& list) {
    std::map<std::string, VariableCollection> out;
    for (const VariableCollection& c : list)
        out.try_emplace(c.id, c); // the first of a repeated id counts
    return out;
}

// A table the two documents still share, which a step that left it alone does, holds no change: it is
// skipped, so that a layer step does not compare every style, variable and thread.
void collectDocumentLevel(const Document& doc, const Document& since, std::vector<SyncChange>& out) {
    if (doc.name != since.name)
        out.push_back(SyncChange::documentName(doc.name));
    if (!doc.styles.sharesStorageWith(since.styles))
        compareEntries(doc.styles, since.styles, out, [](const std::string& id, std::optional<Style> s) {
            return SyncChange::style(id, std::move(s));
        });
    if (!doc.collections.sharesStorageWith(since.collections))
        compareEntries(collectionsByID(doc.collections), collectionsByID(since.collections), out,
                       [](const std::string& id, std::optional<VariableCollection> c) {
                           return SyncChange::collection(id, std::move(c));
                       });
    if (!doc.variables.sharesStorageWith(since.variables))
        compareEntries(doc.variables, since.variables, out,
                       [](const std::string& id, std::optional<Variable> v) {
                           return SyncChange::variable(id, std::move(v));
                       });
    if (!doc.images().sharesStorageWith(since.images()))
        for (const auto& [hash, asset] : doc.images()) {
            if (!since.images().contains(hash) && asset)
                out.push_back(SyncChange::image(hash, Bytes{asset->data()}));
        }
    if (!doc.comments.sharesStorageWith(since.comments))
        compareEntries(doc.comments, since.comments, out,
                       [](const std::string& id, std::optional<CommentThread> t) {
                           return SyncChange::comment(id, std::move(t));
                       });
}

// A changed override set travels with the values of every group it names. A peer that had taken its
// value of such a group from the component, while its own set lacked the group, has lost the value
// the set now keeps; this write carries it back. The groups the set no longer names travel too: peers
// decide each key by the latest write that carried its group, so a key this write leaves alone keeps
// what a concurrent write of another peer's set made of it.
void addOverrideSet(const Node* old, const Node& now, std::set<std::string>& groups) {
    groups.emplace("overrides");
    for (const Node* n : {old, &now}) {
        if (!n)
            continue;
        for (const std::string& key : *n->overrides) {
            if (NodeSync::overridableGroups().contains(key))
                groups.insert(key);
        }
    }
}

// The groups an instance's update carries only because its override set stopped naming them: what
// it shows there is its component's, as this peer has heard of it. A peer that has the layer as a
// frame (its detach arrived first) has no component to follow, and keeps the look last written.
void markFollowed(const Node& now, NodeChange& change) {
    if (now.kind != NodeKind::instance)
        return;
    std::vector<std::string> followed;
    for (const std::string& g : change.groups) {
        if (NodeSync::overridableGroups().contains(g) && instanceTakes(g, now))
            followed.push_back(g);
    }
    if (!followed.empty())
        change.followsComponent = std::move(followed);
}

// A reset of an instance's overrides: the values it overrode until now are those of the latest
// writes that set one, which the instance no longer shows. It holds them back, for a detach it has
// not heard of, after which it shows them again as the peers that merged the detach first do.
void holdOwnValues(SyncState& state, NodeID id, const GroupStamps* before, const NodeChange& change,
                   const Node* old) {
    if (!change.followsComponent || !old || old->kind != NodeKind::instance)
        return;
    for (const std::string& g : *change.followsComponent) {
        if (before && before->contains(detail::valueStampPrefix + g))
            continue; // it already followed the component there; what it held stays
        if (old->overrides->contains(g))
            detail::holdValue(state, id, g, *old);
    }
}

// An own step's writes to instances outside instances set what the step sent: the values the layer
// shows. What the step changed without sending it, the instances' own peers work out for themselves.
void keepOwnWrittenLooks(Document& doc, const Document& since, std::span<const NodeID> nodes,
                         const std::vector<SyncChange>& changes) {
    std::set<NodeID> ids(nodes.begin(), nodes.end());
    std::map<NodeID, detail::WrittenLook> written;
    for (const SyncChange& change : changes) {
        const NodeChange* c = change.nodeChange();
        if (!c || c->kind == NodeChange::Kind::delete_ || c->ref.isInstanceLayer())
            continue;
        const Node* n = doc.find(c->ref.root);
        if (!n || n->kind != NodeKind::instance)
            continue;
        written.insert_or_assign(c->ref.root, detail::WrittenLook{*n, c->groups});
        ids.insert(c->ref.root);
    }
    if (ids.empty())
        return;
    detail::keepWrittenLooks(doc, since, ids, written);
}

// A layer inside an instance sends only the groups in which it overrides its component, and its
// override set when that changed; everything else follows the component on every peer.
std::optional<NodeChange> instanceLayerUpdate(const Document& doc, const Document& since, const Node* old,
                                              const Node& now) {
    // A layer that peers now name differently (the instance around it was detached, so a nested
    // instance became the outermost one) is new to them under that name: their copy of it is built
    // afresh, and its overrides travel again.
    if (old && DocumentSync::ref(since, now.id) != DocumentSync::ref(doc, now.id))
        old = nullptr;
    std::set<std::string> candidates;
    if (old) {
        candidates = NodeSync::changedGroups(*old, now);
    } else {
        for (const SyncGroup& g : NodeSync::groups())
            candidates.emplace(g.name);
    }
    std::set<std::string> groups;
    for (const std::string& g : candidates) {
        if (NodeSync::overridableGroups().contains(g) && now.overrides->contains(g))
            groups.insert(g);
    }
    static const std::set<std::string> none;
    if ((old ? *old->overrides : none) != *now.overrides)
        addOverrideSet(old, now, groups);
    if (groups.empty())
        return std::nullopt;
    std::optional<NodeRef> r = DocumentSync::ref(doc, now.id);
    if (!r)
        return std::nullopt;
    const NodeID root = r->root;
    std::optional<NodeChange> change = makeUpdate(std::move(*r), now, groups);
    // What a step carries across its own swap stands against every swap stamped before it, seen or
    // not, as its swap wins over those: the batch stamp stands in.
    const Node* rootBefore = since.find(root);
    const bool swapped = !rootBefore || rootBefore->kind != NodeKind::instance ||
                         rootBefore->componentID != doc.find(root)->componentID;
    if (change && !swapped)
        change->rootSwapSeen = detail::swapStamp(doc, root).value_or(SyncStamp::zero());
    return change;
}

// The given layers, and the layers of every nested instance among them that is no longer inside an
// instance (the instance around it was detached). Peers name those layers anew by that instance, and
// build them afresh under it, so their overrides travel again although the step did not write them.
std::set<NodeID> withLayersRenamed(const Document& doc, const Document& since,
                                   std::span<const NodeID> nodes) {
    std::set<NodeID> ids(nodes.begin(), nodes.end());
    for (NodeID id : nodes) {
        const Node* now = doc.find(id);
        if (now && now->kind == NodeKind::instance && since.contains(id) &&
            !Components::enclosingInstance(doc, id) && Components::enclosingInstance(since, id)) {
            const std::vector<NodeID> below = doc.descendants(id);
            ids.insert(below.begin(), below.end());
        }
    }
    return ids;
}

} // namespace

// ---- Naming layers

namespace {

// The layer outside instances that an instance layer finally mirrors. The source of a layer inside a
// nested instance is a layer of the instance placed in the component, which every peer built for
// itself under ids of its own; its source in turn, and so on, ends at a layer of a component, whose id
// every peer shares. For a layer directly inside an instance that is its own source.
std::optional<NodeID> sharedSource(const Document& doc, const Node& layer) {
    std::optional<NodeID> source = layer.sourceID;
    for (std::int64_t steps = doc.nodeCount(); source && steps-- > 0;) {
        const Node* s = doc.find(*source);
        if (!s || !s->sourceID || !Components::enclosingInstance(doc, *source))
            break;
        source = s->sourceID;
    }
    return source;
}

} // namespace

std::optional<NodeRef> DocumentSync::ref(const Document& doc, NodeID id) {
    if (!doc.contains(id))
        return std::nullopt;
    const std::optional<NodeID> outer = Components::outermostInstance(doc, id);
    if (!outer || *outer == id || !Components::enclosingInstance(doc, id))
        return NodeRef{id, {}};
    std::vector<NodeID> path;
    NodeID current = id;
    for (std::int64_t steps = doc.nodeCount() + 1; steps-- > 0;) {
        const Node* n = doc.find(current);
        if (!n || !n->sourceID || !n->parent)
            return std::nullopt;
        path.push_back(*sharedSource(doc, *n));
        current = *n->parent;
        if (current == *outer) {
            std::reverse(path.begin(), path.end());
            return NodeRef{*outer, std::move(path)};
        }
    }
    return std::nullopt;
}

std::optional<NodeID> DocumentSync::resolve(const Document& doc, const NodeRef& r) {
    const Node* current = doc.find(r.root);
    if (!current)
        return std::nullopt;
    // A path leads through the layers of an instance. Once the root is no longer one (a peer detached
    // it), its layers are ordinary layers, which the detaching peers made under ids of their own, and
    // a path written before the detach may lead to a different one on every peer; it names nothing.
    if (!r.path.empty() && current->kind != NodeKind::instance)
        return std::nullopt;
    for (NodeID source : r.path) {
        const Node* next = nullptr;
        for (NodeID child : *current->children) {
            const Node* c = doc.find(child);
            if (c && c->sourceID && sharedSource(doc, *c) == source) {
                next = c;
                break;
            }
        }
        if (!next)
            return std::nullopt;
        current = next;
    }
    return current->id;
}

// ---- Collecting

std::vector<SyncChange> DocumentSync::syncChanges(const Document& doc, const Document& since,
                                                  std::span<const NodeID> nodes, DocumentLevel level) {
    std::vector<SyncChange> out;
    if (level == DocumentLevel::included)
        collectDocumentLevel(doc, since, out);

    std::vector<std::pair<std::int64_t, NodeChange>> creates;
    std::vector<NodeChange> updates;
    std::vector<NodeChange> deletes;
    const std::set<NodeID> ids = withLayersRenamed(doc, since, nodes);
    for (NodeID id : ids) {
        const Node* old = since.find(id);
        const Node* now = doc.find(id);
        if (now) {
            if (Components::enclosingInstance(doc, id)) {
                if (std::optional<NodeChange> update = instanceLayerUpdate(doc, since, old, *now))
                    updates.push_back(std::move(*update));
            } else if (old && !Components::enclosingInstance(since, id) &&
                       (detail::isLive(since, id) || !detail::isLive(doc, id))) {
                // (A layer that was inside an instance, until the instance was detached, is new to
                // the peers, which built that instance's layers under ids of their own: it is created.
                // So is a layer brought back out of a tombstone, as peers expect of an undone delete.)
                std::set<std::string> groups = NodeSync::changedGroups(*old, *now);
                // What the instance takes from its component every peer works out for itself; a
                // group travels only while the instance holds a value of its own there.
                if (now->kind == NodeKind::instance)
                    std::erase_if(groups, [&](const std::string& g) { return instanceTakes(g, *now); });
                // Peers decide each override key by the latest write of its group. An instance's
                // groups of its own (its name, property values, ...) travel whether overridden or not,
                // and a layer that kept a set (a detached instance) may be written under a key a peer
                // set concurrently: the set goes with them, so that peers know which. Without it, a
                // write says that its sender overrides none of them.
                const bool mayOverride =
                    now->kind == NodeKind::instance || !old->overrides->empty() || !now->overrides->empty();
                const bool sendsSet =
                    groups.contains("overrides") ||
                    (mayOverride && std::any_of(groups.begin(), groups.end(), [](const std::string& g) {
                         return NodeSync::overridableGroups().contains(g);
                     }));
                if (sendsSet)
                    addOverrideSet(old, *now, groups);
                if (old->kind == NodeKind::instance && now->kind != NodeKind::instance) {
                    // A detached instance keeps the look it had here, where each peer had taken its
                    // own from the component as far as that peer had heard of it: it is sent whole.
                    const std::vector<std::string> all = allGroupNames();
                    groups.insert(all.begin(), all.end());
                }
                if (groups.empty())
                    continue;
                if (std::optional<NodeChange> update = makeUpdate(NodeRef{id, {}}, *now, groups)) {
                    markFollowed(*now, *update);
                    updates.push_back(std::move(*update));
                }
            } else if (std::optional<Bytes> values = createValues(*now)) {
                const auto depth = static_cast<std::int64_t>(doc.ancestors(id).size());
                creates.emplace_back(depth, NodeChange{NodeChange::Kind::create, NodeRef{id, {}},
                                                       allGroupNames(), std::move(*values), std::nullopt});
            }
        } else if (old && !Components::enclosingInstance(since, id)) {
            deletes.push_back(NodeChange{NodeChange::Kind::delete_, NodeRef{id, {}}, {}, {}, std::nullopt});
        }
    }
    // Stable: layers of one depth keep ascending id order.
    std::stable_sort(creates.begin(), creates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out.reserve(out.size() + creates.size() + updates.size() + deletes.size());
    for (auto& [depth, change] : creates)
        out.push_back(SyncChange::node(std::move(change)));
    for (NodeChange& change : updates)
        out.push_back(SyncChange::node(std::move(change)));
    for (NodeChange& change : deletes)
        out.push_back(SyncChange::node(std::move(change)));
    return out;
}

namespace {

// A step that sets an instance's property values or its component: where it chose another component
// than the write before it, that write is the latest one choosing otherwise (see `recordChoices`).
void recordOwnChoices(SyncState& state, const Document& doc, const Document& since, const NodeChange& c,
                      const SyncStamp& stamp) {
    if (c.ref.isInstanceLayer() || c.kind != NodeChange::Kind::update)
        return;
    const Node* now = doc.find(c.ref.root);
    const Node* before = since.find(c.ref.root);
    const GroupStamps* stamps = state.nodeStamps.find(c.ref.root);
    if (!now || !before || !stamps)
        return;
    const auto carries = [&](const char* g) {
        return std::find(c.groups.begin(), c.groups.end(), g) != c.groups.end();
    };
    if (carries("propValues") && stamps->contains("propValues") && *now->propValues != *before->propValues)
        recordChoices(state.nodeStamps[c.ref.root], *before->propValues, *now->propValues, stamp);
    stamps = state.nodeStamps.find(c.ref.root);
    if (carries("component") && stamps->contains("component") && now->componentID != before->componentID)
        recordComponentChoice(state.nodeStamps[c.ref.root], before->componentID, now->componentID, stamp);
}

// The components a step deleted came back as tombstones with the layers they held before it; the
// step's own synchronisation ran while they were out of the document. A peer that merges the step
// buries them in place and then brings the instances of the components the step changed in step,
// those inside the tombstones too: a nested instance there showing a changed component, one whose
// design no longer contains itself now that the deleted component left the one it shows, and the
// instances of the deleted components. So does the sender, or it would keep layers that no peer
// merging the same records builds.
void followBuried(Document& doc, const Document& since, std::span<const NodeID> nodes,
                  const std::map<NodeID, NodeID>& kept) {
    if (kept.empty())
        return;
    std::set<NodeID> components = componentsContaining(since, nodes);
    components.merge(componentsContaining(doc, nodes));
    syncInstances(doc, components);
}

} // namespace

std::optional<SyncBatch> DocumentSync::makeBatch(Document& doc, const Document& since,
                                                 std::span<const NodeID> nodes) {
    if (!doc.sync().held.empty() && !doc.sync().held.everyRootUnsettled())
        noteChangedLayers(doc.writeSync().held, doc, since, nodes);
    std::vector<SyncChange> changes = DocumentSync::syncChanges(doc, since, nodes, DocumentLevel::included);
    if (changes.empty())
        return std::nullopt;
    if (doc.sync().clock == std::numeric_limits<std::uint64_t>::max()) {
        // A wrapped counter would lose to every stamp already seen; sending nothing keeps the step
        // local instead of silently undoing it on every peer.
        detail::logSync("the clock is exhausted; the step was not sent");
        return std::nullopt;
    }
    // Deleted components stay as tombstones, with their stamps, as they do on every peer that merges
    // the deletes.
    std::set<NodeID> deleted;
    for (const SyncChange& change : changes) {
        const NodeChange* c = change.nodeChange();
        if (c && c->kind == NodeChange::Kind::delete_)
            deleted.insert(c->ref.root);
    }
    const std::map<NodeID, NodeID> kept = detail::keptInTombstones(since, deleted);
    detail::buryRemoved(doc, since, kept);
    followBuried(doc, since, nodes, kept);
    // Peers decide from the mark, not from where they see the layer: a move that reached them first
    // may have put it into the deleted component, or out of it.
    for (SyncChange& change : changes) {
        NodeChange* c = std::get_if<NodeChange>(&change.value);
        if (c && c->kind == NodeChange::Kind::delete_ && kept.contains(c->ref.root))
            c->groups = {std::string(NodeChange::keptInTombstone)};
    }

    SyncState& state = doc.writeSync();
    state.clock += 1;
    const SyncStamp stamp{state.clock, doc.clientID()};
    // Every layer the batch creates holds the same stamps: they share one map.
    std::map<std::vector<std::string>, NodeStamps::Shared> fresh;
    for (const SyncChange& change : changes) {
        switch (change.kind()) {
        case SyncChange::Case::documentName:
            state.entryStamps["name"] = stamp;
            break;
        case SyncChange::Case::style:
            state.entryStamps["style:" + std::get<SyncEntry<Style>>(change.value).id] = stamp;
            break;
        case SyncChange::Case::variable:
            state.entryStamps["variable:" + std::get<SyncEntry<Variable>>(change.value).id] = stamp;
            break;
        case SyncChange::Case::collection:
            state.entryStamps["collection:" + std::get<SyncEntry<VariableCollection>>(change.value).id] =
                stamp;
            break;
        case SyncChange::Case::comment:
            state.entryStamps["comment:" + std::get<SyncEntry<CommentThread>>(change.value).id] = stamp;
            break;
        case SyncChange::Case::image:
            break;
        case SyncChange::Case::node: {
            const NodeChange& c = *change.nodeChange();
            if (c.kind == NodeChange::Kind::delete_) {
                if (!kept.contains(c.ref.root)) {
                    state.nodeStamps.erase(c.ref.root);
                    state.heldValues.erase(c.ref.root);
                }
                break;
            }
            if (const std::optional<NodeID> y = DocumentSync::resolve(doc, c.ref);
                y && c.ref.isInstanceLayer()) {
                detail::NodeValueReader reader;
                detail::holdOtherChoice(state, c, stamp, doc.find(*y)->componentID,
                                        [&](const NodeChange& held) -> std::optional<NodeID> {
                                            const auto read = reader.read(held);
                                            return read ? read->node.componentID : std::nullopt;
                                        });
            }
            holdChange(state, c, stamp);
            recordOwnChoices(state, doc, since, c, stamp);
            const std::optional<NodeID> id = DocumentSync::resolve(doc, c.ref);
            if (!id || c.groups.empty())
                break;
            const GroupStamps* existing = state.nodeStamps.find(*id);
            if (c.followsComponent || (existing && detail::holdsValueStamps(*existing))) {
                const std::optional<GroupStamps> before =
                    existing ? std::optional<GroupStamps>(*existing) : std::nullopt;
                GroupStamps& groups = state.nodeStamps[*id];
                for (const std::string& g : c.groups)
                    groups[g] = stamp;
                detail::recordValueStamps(groups, before ? &*before : nullptr, c, c.groups, stamp);
                if (c.kind == NodeChange::Kind::create)
                    groups.erase(detail::swapStampKey);
                holdOwnValues(state, *id, before ? &*before : nullptr, c, since.find(*id));
                detail::dropUnheldValues(state, *id);
                break;
            }
            if (!existing) {
                NodeStamps::Shared& shared = fresh[c.groups];
                if (!shared) {
                    shared = std::make_shared<GroupStamps>();
                    for (const std::string& g : c.groups)
                        (*shared)[g] = stamp;
                }
                state.nodeStamps.share(*id, shared);
                break;
            }
            GroupStamps& groups = state.nodeStamps[*id];
            for (const std::string& g : c.groups)
                groups[g] = stamp;
            // Peers learn of the layer by this create (a nested instance that a detach made the
            // outermost one): they know of no swap of it, so neither does this peer, or the two
            // would weigh changes below it against different swaps.
            if (c.kind == NodeChange::Kind::create)
                groups.erase(detail::swapStampKey);
            break;
        }
        }
    }
    // A swap of a nested instance sent: the sender keeps the component it named, as its peers do.
    for (const SyncChange& change : changes) {
        const NodeChange* c = change.nodeChange();
        if (!c || !c->ref.isInstanceLayer() ||
            std::find(c->groups.begin(), c->groups.end(), "component") == c->groups.end())
            continue;
        if (const std::optional<NodeID> id = DocumentSync::resolve(doc, c->ref)) {
            const Node& sent = *doc.find(*id);
            const bool carriesOverrides =
                std::find(c->groups.begin(), c->groups.end(), "overrides") != c->groups.end();
            NodeSync::keepSentWrite(state.nodeStamps[*id], sent.componentID,
                                    carriesOverrides ? &*sent.overrides : nullptr, stamp);
        }
    }
    // The step is sent: a swap by hand in it is a sent one now, recorded above as on every peer that
    // merges it, and the mark that told it apart from a property's choice until then goes.
    for (NodeID id : nodes)
        NodeSync::dropHandSwap(doc, id);
    detail::recordSwaps(doc, since, std::set<NodeID>(nodes.begin(), nodes.end()), stamp);
    keepOwnWrittenLooks(doc, since, nodes, changes);
    for (const auto& [id, root] : kept) {
        if (id == root && detail::isTombstone(doc, root))
            detail::recordBurial(doc, root, stamp);
    }
    return SyncBatch{stamp, std::move(changes)};
}

} // namespace pelto
