#include "core/document/sync/NodeSync.h"

#include "core/document/tree/Document.h"
#include "core/model/OverrideKey.h"
#include "core/model/UnicodeText.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pelto {

namespace {

// The layer's coding table names each field once with its member, so a field is found by its JSON
// key and the group table below lists names only.
constexpr auto nodeFields = Node::codingFields();
constexpr std::size_t nodeFieldCount = std::tuple_size_v<std::remove_const_t<decltype(nodeFields)>>;

template <class M> bool sameValue(const M& a, const M& b) {
    if constexpr (std::is_same_v<M, std::string>) {
        return unicode::canonicallyEqual(a, b);
    } else if constexpr (std::is_same_v<M, std::optional<std::string>> ||
                         std::is_same_v<M, OptionalBox<std::string>>) {
        return a.has_value() == b.has_value() && (!a || unicode::canonicallyEqual(*a, *b));
    } else {
        return a == b;
    }
}

template <std::size_t I> bool equalField(const Node& a, const Node& b) {
    constexpr auto member = std::get<I>(nodeFields).member;
    return sameValue(a.*member, b.*member);
}

template <std::size_t I> void copyField(Node& target, const Node& source) {
    constexpr auto member = std::get<I>(nodeFields).member;
    target.*member = source.*member;
}

template <std::size_t... I> std::array<SyncField, nodeFieldCount> makeAllFields(std::index_sequence<I...>) {
    return {SyncField{std::get<I>(nodeFields).name, &equalField<I>, &copyField<I>}...};
}

const std::array<SyncField, nodeFieldCount>& allFields() {
    static const std::array<SyncField, nodeFieldCount> fields =
        makeAllFields(std::make_index_sequence<nodeFieldCount>{});
    return fields;
}

struct GroupRow {
    std::string_view name;
    bool overridable;
    std::vector<std::string_view> fields;
};

// The fixed table. Its order and spelling are shared with every peer.
const std::vector<GroupRow>& groupTable() {
    static const std::vector<GroupRow> rows{
        {"tree", false, {"parent", "position"}},
        {"kind", false, {"kind"}},
        {"name", true, {"name"}},
        {"visible", true, {"visible"}},
        {"locked", true, {"locked"}},
        {"transform", false, {"transform"}},
        {"size", true, {"size"}},
        {"constraints", false, {"constraints", "aspectLocked"}},
        {"opacity", true, {"opacity"}},
        {"blendMode", true, {"blendMode"}},
        {"mask", false, {"isMask", "maskType"}},
        {"clipsContent", true, {"clipsContent"}},
        {"fills", true, {"fills", "fillStyle"}},
        {"strokes", true, {"strokes", "strokeStyle"}},
        {"stroke", true, {"stroke"}},
        {"effects", true, {"effects", "effectStyle"}},
        {"corners", true, {"corners", "cornerSmoothing"}},
        {"arc", true, {"arc"}},
        {"shape", true, {"pointCount", "starRatio"}},
        {"vector", false, {"vector", "booleanOp"}},
        {"text", true, {"text", "textStyle"}},
        {"layout", true, {"layout"}},
        {"layoutChild", false, {"layoutChild"}},
        {"sizing", true, {"sizingH", "sizingV", "minWidth", "maxWidth", "minHeight", "maxHeight"}},
        {"layoutGrids", true, {"layoutGrids", "gridStyle"}},
        {"guides", false, {"guides"}},
        {"bindings", true, {"bindings", "explicitModes"}},
        {"component", true, {"componentID", "sourceID"}},
        {"overrides", false, {"overrides"}},
        {"componentProps", false, {"propDefs", "propRefs", "variantProps", "componentDescription"}},
        {"propValues", true, {"propValues"}},
        {"exportSettings", true, {"exportSettings"}},
        {"reactions", true, {"reactions"}},
        {"prototype", false, {"overflow", "scrollBehavior", "flowName", "prototypeDevice"}},
        {"background", false, {"background", "customBackground"}},
        {"moodboard", false, {"moodboard", "moodboardItem"}},
        {"briefing", false, {"briefing"}},
    };
    return rows;
}

} // namespace

std::optional<SyncField> SyncField::make(std::string_view name) {
    for (const SyncField& f : allFields()) {
        if (f.name == name)
            return f;
    }
    return std::nullopt;
}

bool SyncGroup::differs(const Node& a, const Node& b) const {
    for (const SyncField& f : fields) {
        if (!f.equal(a, b))
            return true;
    }
    return false;
}

void SyncGroup::copy(const Node& source, Node& target) const {
    for (const SyncField& f : fields)
        f.copy(target, source);
}

namespace NodeSync {

const std::vector<SyncGroup>& groups() {
    static const std::vector<SyncGroup> groups = [] {
        std::vector<SyncGroup> out;
        for (const GroupRow& row : groupTable()) {
            SyncGroup g{row.name, row.overridable, {}};
            for (std::string_view name : row.fields) {
                // Every name of the table is a layer field; the tests hold the table to that.
                if (std::optional<SyncField> f = SyncField::make(name))
                    g.fields.push_back(*f);
            }
            out.push_back(std::move(g));
        }
        return out;
    }();
    return groups;
}

const std::map<std::string_view, const SyncGroup*>& byName() {
    static const std::map<std::string_view, const SyncGroup*> map = [] {
        std::map<std::string_view, const SyncGroup*> out;
        for (const SyncGroup& g : groups())
            out.emplace(g.name, &g);
        return out;
    }();
    return map;
}

const SyncGroup* group(std::string_view name) {
    const auto& map = byName();
    const auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

const std::set<std::string_view>& overridableGroups() {
    static const std::set<std::string_view> names = [] {
        std::set<std::string_view> out;
        for (const SyncGroup& g : groups()) {
            if (g.overridable)
                out.insert(g.name);
        }
        return out;
    }();
    return names;
}

const std::set<std::string_view>& derivedFields() {
    static const std::set<std::string_view> names{"id", "children"};
    return names;
}

std::set<std::string> changedGroups(const Node& a, const Node& b) {
    std::set<std::string> out;
    for (const SyncGroup& g : groups()) {
        if (g.differs(a, b))
            out.emplace(g.name);
    }
    return out;
}

std::set<std::string_view> fieldNames(std::span<const std::string> groupNames) {
    std::set<std::string_view> out;
    for (const std::string& name : groupNames) {
        if (const SyncGroup* g = group(name)) {
            for (const SyncField& f : g->fields)
                out.insert(f.name);
        }
    }
    return out;
}

void keepSentComponent(std::map<std::string, SyncStamp>& stamps, std::optional<NodeID> component,
                       const SyncStamp& stamp) {
    const std::string prefix(sentComponentPrefix);
    for (auto it = stamps.lower_bound(prefix); it != stamps.end() && it->first.starts_with(prefix);)
        it = stamps.erase(it);
    if (component)
        stamps[sentComponentKey(*component)] = stamp;
}

namespace {
// Begins with the sent component's prefix, so a later swap's write replaces it, and holds no number,
// so no reader takes it for a component.
const std::string sentResetKey = std::string(sentComponentPrefix) + "reset";
} // namespace

void keepSentReset(std::map<std::string, SyncStamp>& stamps, const SyncStamp& stamp) {
    keepSentComponent(stamps, std::nullopt, stamp);
    stamps[sentResetKey] = stamp;
}

bool holdsSentReset(const std::map<std::string, SyncStamp>& stamps) {
    return stamps.contains(sentResetKey);
}

void keepSentWrite(std::map<std::string, SyncStamp>& stamps, std::optional<NodeID> component,
                   const std::set<std::string>* carriedOverrides, const SyncStamp& stamp) {
    if (carriedOverrides && !carriedOverrides->contains(std::string(OverrideKey::component)))
        keepSentReset(stamps, stamp);
    else
        keepSentComponent(stamps, component, stamp);
}

std::string sentComponentKey(NodeID component) {
    return std::string(sentComponentPrefix) + std::to_string(component.raw);
}

std::optional<NodeID> sentComponentOfKey(std::string_view key) {
    if (!key.starts_with(sentComponentPrefix))
        return std::nullopt;
    std::uint64_t raw = 0;
    const std::string_view digits = key.substr(sentComponentPrefix.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), raw);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return NodeID(raw);
}

void dropHandSwap(Document& doc, NodeID id) {
    if (const GroupStamps* stamps = doc.sync().nodeStamps.find(id); stamps && stamps->contains(handSwapKey))
        doc.writeSync().nodeStamps[id].erase(handSwapKey);
}

std::optional<NodeID> sentComponent(const std::map<std::string, SyncStamp>& stamps) {
    const auto it = stamps.lower_bound(std::string(sentComponentPrefix));
    if (it == stamps.end())
        return std::nullopt;
    return sentComponentOfKey(it->first);
}

} // namespace NodeSync

} // namespace pelto
