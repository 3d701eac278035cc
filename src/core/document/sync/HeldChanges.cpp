#include "core/document/sync/HeldChanges.h"

#include "core/document/sync/SyncState.h"
#include "core/model/ComponentProperty.h"

#include <algorithm>
#include <set>

namespace pelto {

const std::vector<HeldChange>& HeldChanges::list() const {
    static const std::vector<HeldChange> none;
    return list_ ? *list_ : none;
}

void HeldChanges::assign(std::vector<HeldChange> list) {
    if (list.empty())
        list_.reset();
    else
        list_ = std::make_shared<const std::vector<HeldChange>>(std::move(list));
}

bool operator==(const HeldChanges& a, const HeldChanges& b) {
    return a.list_ == b.list_ || a.list() == b.list();
}

namespace {

bool onlyTheSet(const std::vector<std::string>& groups) {
    return std::all_of(groups.begin(), groups.end(), [](const std::string& g) { return g == "overrides"; });
}

// Drops from `groups` those `later` carries, but the override set.
void loseGroupsOf(std::vector<std::string>& groups, const std::vector<std::string>& later) {
    std::erase_if(groups, [&](const std::string& g) {
        return g != "overrides" && std::find(later.begin(), later.end(), g) != later.end();
    });
}

} // namespace

void holdChange(SyncState& state, const NodeChange& change, const SyncStamp& stamp) {
    if (change.kind != NodeChange::Kind::update || !change.ref.isInstanceLayer())
        return;
    std::vector<HeldChange> list = state.held.list();
    HeldChange h{change, stamp};
    for (const HeldChange& u : list) {
        if (stamp < u.stamp && u.change.ref == change.ref)
            loseGroupsOf(h.change.groups, u.change.groups);
    }
    if (std::find(list.begin(), list.end(), h) != list.end())
        return;
    for (HeldChange& u : list) {
        if (!(u.stamp < stamp) || u.change.ref != change.ref)
            continue;
        const std::size_t had = u.change.groups.size();
        loseGroupsOf(u.change.groups, change.groups);
        if (u.change.groups.size() != had && onlyTheSet(u.change.groups))
            u.change.groups.clear();
    }
    std::erase_if(list, [](const HeldChange& u) { return u.change.groups.empty(); });
    if (!onlyTheSet(h.change.groups) || h.change.groups.size() == change.groups.size())
        list.push_back(std::move(h));
    state.held.assign(std::move(list));
}

namespace {

std::optional<NodeID> chosen(const std::map<std::string, PropValue>& values, const std::string& id) {
    const auto it = values.find(id);
    if (it == values.end())
        return std::nullopt;
    const NodeID* node = it->second.nodeValue();
    return node ? std::optional<NodeID>(*node) : std::nullopt;
}

} // namespace

namespace {

// Of two writes of a group the later one stands; where they choose differently, the earlier one is
// the latest write choosing otherwise than the one standing: the one arriving when it is the earlier,
// else the one that stood so far, which came after every write choosing otherwise than it.
std::optional<SyncStamp> otherChoice(const std::map<std::string, SyncStamp>& stamps, const std::string& group,
                                     const SyncStamp& stamp) {
    const auto latest = stamps.find(group);
    if (latest == stamps.end() || latest->second == stamp)
        return std::nullopt;
    return std::min(latest->second, stamp);
}

void raise(std::map<std::string, SyncStamp>& stamps, const std::string& key, const SyncStamp& stamp) {
    SyncStamp& recorded = stamps[key];
    recorded = std::max(recorded, stamp);
}

} // namespace

void recordChoices(std::map<std::string, SyncStamp>& stamps, const std::map<std::string, PropValue>& shown,
                   const std::map<std::string, PropValue>& written, const SyncStamp& stamp) {
    const std::optional<SyncStamp> other = otherChoice(stamps, "propValues", stamp);
    if (!other)
        return;
    std::set<std::string> ids;
    for (const auto& [id, value] : shown)
        if (value.nodeValue())
            ids.insert(id);
    for (const auto& [id, value] : written)
        if (value.nodeValue())
            ids.insert(id);
    for (const std::string& id : ids) {
        if (chosen(shown, id) != chosen(written, id))
            raise(stamps, choiceStampPrefix + id, *other);
    }
}

void recordComponentChoice(std::map<std::string, SyncStamp>& stamps, std::optional<NodeID> shown,
                           std::optional<NodeID> written, const SyncStamp& stamp) {
    if (shown == written)
        return;
    if (const std::optional<SyncStamp> other = otherChoice(stamps, "component", stamp))
        raise(stamps, componentChoiceKey, *other);
}

std::optional<SyncStamp> choiceStamp(const std::map<std::string, SyncStamp>& stamps,
                                     const std::string& propertyID) {
    const auto it = stamps.find(choiceStampPrefix + propertyID);
    return it == stamps.end() ? std::nullopt : std::optional<SyncStamp>(it->second);
}

} // namespace pelto
