#include "core/document/styles/Variables.h"

#include "core/model/TextLimit.h"
#include "core/model/VariableRefs.h"

#include <algorithm>
#include <set>
#include <vector>

namespace pelto {

namespace {

// A text value keeps within what a text layer holds, as every layer bound to it would show it; one
// already longer (from a file or a peer) may become another no longer than itself.
void requireTextRoom(std::string_view before, std::string_view after) {
    if (std::optional<std::string> tooLong = TextLimit::refusal(before, after))
        throw TextLimitError(*tooLong);
}

VariableCollection* findCollection(Document& doc, std::string_view id) {
    // Only writers look a collection up this way: detach the shared list only when it holds the id.
    const auto found = std::find_if(doc.collections.begin(), doc.collections.end(),
                                    [&](const VariableCollection& c) { return c.id == id; });
    if (found == doc.collections.end())
        return nullptr;
    // The index first: write() may copy the list, and `found` points into the one read.
    const auto index = static_cast<std::size_t>(found - doc.collections.begin());
    return &doc.collections.write()[index];
}

const std::string* aliasTarget(const VariableValue& value) {
    return value.kind() == VariableValue::alias ? &std::get<VariableValue::alias>(value.value) : nullptr;
}

// The alias graph of the variables, with one value replaced: an edge from each variable to every
// variable one of its mode values aliases.
class AliasGraph {
public:
    AliasGraph(const Document& doc, std::string_view changed, const std::string& mode,
               const VariableValue& value) {
        for (const auto& [id, variable] : doc.variables) {
            std::set<std::string>& out = edges_[id];
            for (const auto& [m, v] : variable.valuesByMode) {
                const VariableValue& current = id == changed && m == mode ? value : v;
                if (const std::string* target = aliasTarget(current))
                    out.insert(*target);
            }
            if (id == changed && !variable.valuesByMode.contains(mode))
                if (const std::string* target = aliasTarget(value))
                    out.insert(*target);
            for (const std::string& target : out)
                reverse_[target].insert(id);
        }
    }

    // The most aliases a chain starting at `id` takes, or nothing when a chain from it loops.
    std::optional<int> longestFrom(const std::string& id) { return longest(id, edges_, down_, true); }
    // The most aliases a chain ending at `id` takes; a loop upstream counts as the chain up to it.
    int longestTo(const std::string& id) { return *longest(id, reverse_, up_, false); }

private:
    using Edges = std::map<std::string, std::set<std::string>>;
    static constexpr int visiting = -1;

    std::optional<int> longest(const std::string& id, const Edges& edges, std::map<std::string, int>& memo,
                               bool loopFails) {
        if (const auto it = memo.find(id); it != memo.end()) {
            if (it->second != visiting)
                return it->second;
            return loopFails ? std::nullopt : std::optional<int>(0);
        }
        memo[id] = visiting;
        int best = 0;
        if (const auto it = edges.find(id); it != edges.end())
            for (const std::string& next : it->second) {
                const auto length = longest(next, edges, memo, loopFails);
                if (!length)
                    return std::nullopt; // stays marked: every later asker sees the loop too
                best = std::max(best, *length + 1);
            }
        memo[id] = best;
        return best;
    }

    Edges edges_;
    Edges reverse_;
    std::map<std::string, int> down_;
    std::map<std::string, int> up_;
};

} // namespace

const VariableCollection* collection(const Document& doc, std::string_view id) {
    for (const VariableCollection& c : doc.collections)
        if (c.id == id)
            return &c;
    return nullptr;
}

std::string addCollection(Document& doc, std::string name) {
    VariableCollection c(makeUID("C"), std::move(name));
    std::string id = c.id;
    doc.collections.push_back(std::move(c));
    return id;
}

void updateCollection(Document& doc, std::string_view id,
                      const std::function<void(VariableCollection&)>& change) {
    if (VariableCollection* c = findCollection(doc, id))
        change(*c);
}

void removeCollection(Document& doc, std::string_view id) {
    const VariableCollection* c = collection(doc, id);
    if (!c)
        return;
    const std::vector<std::string> ids = c->variableIDs; // removeVariable edits the list
    for (const std::string& variable : ids)
        removeVariable(doc, variable);
    std::erase_if(doc.collections.write(), [&](const VariableCollection& each) { return each.id == id; });
}

std::optional<std::string> addMode(Document& doc, std::string_view collectionID, std::string name) {
    VariableCollection* c = findCollection(doc, collectionID);
    if (!c)
        return std::nullopt;
    std::string modeID = makeUID("M");
    c->modes.push_back(VariableMode{modeID, std::move(name)});
    for (const std::string& id : c->variableIDs) {
        const auto it = doc.variables.find(id);
        if (it == doc.variables.end())
            continue;
        const auto& values = it->second.valuesByMode;
        if (const auto value = values.find(c->defaultMode); value != values.end())
            doc.variables.write().at(id).valuesByMode[modeID] = VariableValue(value->second);
    }
    return modeID;
}

void removeMode(Document& doc, std::string_view modeID, std::string_view collectionID) {
    VariableCollection* c = findCollection(doc, collectionID);
    if (!c || c->modes.size() < 2)
        return;
    std::erase_if(c->modes, [&](const VariableMode& m) { return m.id == modeID; });
    if (c->modes.empty())
        return; // every mode carried the id; unreachable with distinct ids, but never leave none
    if (c->defaultMode == modeID)
        c->defaultMode = c->modes.front().id;
    for (const std::string& id : c->variableIDs)
        if (doc.variables.contains(id))
            doc.variables.write().at(id).valuesByMode.erase(std::string(modeID));
}

std::optional<std::string> addVariable(Document& doc, std::string name, std::string_view collectionID,
                                       VariableType type, std::optional<VariableValue> value) {
    VariableCollection* c = findCollection(doc, collectionID);
    if (!c)
        return std::nullopt;
    Variable v(makeUID("V"), std::move(name), c->id, type);
    const VariableValue initial = value ? *value : Variable::defaultValue(type);
    if (const std::string* text = initial.stringValue())
        requireTextRoom({}, *text);
    for (const VariableMode& mode : c->modes)
        v.valuesByMode[mode.id] = initial;
    std::string id = v.id;
    doc.variables[id] = std::move(v);
    c->variableIDs.push_back(id);
    return id;
}

void removeVariable(Document& doc, std::string_view id) {
    const auto it = doc.variables.find(std::string(id));
    if (it == doc.variables.end())
        return;
    const std::string removed = it->first;
    const std::string collectionID = it->second.collection;
    doc.variables.erase(removed);
    if (VariableCollection* c = findCollection(doc, collectionID))
        std::erase(c->variableIDs, removed);
    // Only the variables that aliased the removed one are written, so the others stay shared with
    // the document's earlier versions.
    std::vector<std::string> aliasing;
    for (const auto& [other, variable] : doc.variables)
        for (const auto& [mode, value] : variable.valuesByMode)
            if (const std::string* target = aliasTarget(value); target && *target == removed) {
                aliasing.push_back(other);
                break;
            }
    for (const std::string& other : aliasing) {
        Variable& variable = doc.variables.write().at(other);
        for (auto& [mode, value] : variable.valuesByMode)
            if (const std::string* target = aliasTarget(value); target && *target == removed)
                value = Variable::defaultValue(variable.type);
    }
    for (NodeID layer : doc.allNodeIDs()) {
        const Node* n = doc.find(layer);
        if (n && referencesVariable(*n, removed))
            doc.mutate(layer, [&](Node& node) { removeVariableReferences(node, removed); });
    }
}

bool setVariableValue(Document& doc, std::string_view variableID, const std::string& modeID,
                      VariableValue value) {
    const auto it = doc.variables.find(std::string(variableID));
    if (it == doc.variables.end())
        return false;
    if (const std::string* text = value.stringValue()) {
        const auto was = it->second.valuesByMode.find(modeID);
        const std::string* old = was == it->second.valuesByMode.end() ? nullptr : was->second.stringValue();
        requireTextRoom(old ? std::string_view(*old) : std::string_view(), *text);
    }
    if (const std::string* target = aliasTarget(value)) {
        if (*target == variableID || !doc.variables.contains(*target))
            return false;
        AliasGraph graph(doc, variableID, modeID, value);
        const auto down = graph.longestFrom(it->first);
        if (!down || graph.longestTo(it->first) + *down > maxAliasDepth)
            return false;
    }
    doc.variables.write().at(std::string(variableID)).valuesByMode[modeID] = std::move(value);
    return true;
}

ModeChoice Variables::effectiveModes(const Document& doc, NodeID id) {
    ModeChoice modes;
    std::optional<NodeID> at = id;
    // A damaged tree may loop; no walk takes more steps than there are layers.
    for (std::int64_t steps = doc.nodeCount() + 1; at && steps > 0; --steps) {
        const Node* n = doc.find(*at);
        if (!n)
            break;
        for (const auto& [collectionID, mode] : *n->explicitModes)
            modes.emplace(collectionID, mode); // keeps an entry a nearer layer made
        at = n->parent;
    }
    return modes;
}

std::optional<VariableValue> Variables::resolve(const Document& doc, std::string_view id,
                                                const ModeChoice& modes, int depth) {
    for (;; ++depth) {
        if (depth > maxAliasDepth)
            return std::nullopt;
        const auto it = doc.variables.find(std::string(id));
        if (it == doc.variables.end())
            return std::nullopt;
        const Variable& v = it->second;
        const VariableCollection* c = collection(doc, v.collection);
        if (!c)
            return std::nullopt;
        const auto chosen = modes.find(v.collection);
        const std::string& mode = chosen != modes.end() ? chosen->second : c->defaultMode;
        auto value = v.valuesByMode.find(mode);
        if (value == v.valuesByMode.end())
            value = v.valuesByMode.find(c->defaultMode);
        if (value == v.valuesByMode.end())
            value = v.valuesByMode.begin(); // the smallest mode id: a fixed choice
        if (value == v.valuesByMode.end())
            return std::nullopt;
        const std::string* target = aliasTarget(value->second);
        if (!target)
            return value->second;
        id = *target;
    }
}

std::optional<RGBA> Variables::resolveColor(const Document& doc, std::string_view id,
                                            const ModeChoice& modes) {
    const auto value = Variables::resolve(doc, id, modes);
    if (!value || value->kind() != VariableValue::color)
        return std::nullopt;
    return std::get<VariableValue::color>(value->value);
}

std::optional<double> Variables::resolveNumber(const Document& doc, std::string_view id,
                                               const ModeChoice& modes) {
    const auto value = Variables::resolve(doc, id, modes);
    if (!value || value->kind() != VariableValue::number)
        return std::nullopt;
    return std::get<VariableValue::number>(value->value);
}

} // namespace pelto
