#include "core/document/sync/HeldChanges.h"

#include "core/document/components/Components.h"
#include "core/document/sync/SyncState.h"
#include "core/document/tree/Document.h"
#include "core/model/ComponentProperty.h"

#include <algorithm>
#include <memory>
#include <set>

namespace pelto {

bool HeldChanges::empty() const noexcept {
    return !store_ || store_->live == 0;
}

std::size_t HeldChanges::size() const noexcept {
    return store_ ? store_->live : 0;
}

std::vector<HeldChange> HeldChanges::list() const {
    std::vector<HeldChange> out;
    if (!store_)
        return out;
    out.reserve(store_->live);
    for (const HeldChange& h : store_->entries)
        if (!h.change.groups.empty())
            out.push_back(h);
    return out;
}

void HeldChanges::assign(std::vector<HeldChange> list) {
    store_.reset();
    markEveryRootUnsettled();
    std::erase_if(list, [](const HeldChange& h) { return h.change.groups.empty(); });
    if (list.empty())
        return;
    auto store = std::make_shared<HeldStore>();
    store->entries.reserve(list.size());
    for (HeldChange& h : list)
        store->add(std::move(h));
    store_ = std::move(store);
}

HeldStore& HeldChanges::write() {
    if (!store_)
        store_ = std::make_shared<HeldStore>();
    else if (store_.use_count() > 1)
        store_ = std::make_shared<HeldStore>(*store_);
    // Made here as a non-const store, and no other handle shares it now.
    return const_cast<HeldStore&>(*store_);
}

bool operator==(const HeldChanges& a, const HeldChanges& b) {
    if (a.store_ == b.store_)
        return true;
    if (a.size() != b.size())
        return false;
    const std::vector<const HeldChange*> x = heldInOrder(a);
    const std::vector<const HeldChange*> y = heldInOrder(b);
    return std::equal(x.begin(), x.end(), y.begin(),
                      [](const HeldChange* p, const HeldChange* q) { return *p == *q; });
}

void HeldStore::add(HeldChange change) {
    const auto entry = static_cast<std::uint32_t>(entries.size());
    byRef[change.change.ref].push_back(entry);
    byRoot[change.change.ref.root].push_back(entry);
    entries.push_back(std::move(change));
    ++live;
}

void HeldStore::drop(std::uint32_t entry) {
    HeldChange& h = entries[entry];
    const auto leave = [&](auto& index, const auto& key) {
        const auto it = index.find(key);
        if (it == index.end())
            return;
        std::erase(it->second, entry);
        if (it->second.empty())
            index.erase(it);
    };
    leave(byRef, h.change.ref);
    leave(byRoot, h.change.ref.root);
    h.change.groups.clear();
    --live;
}

void HeldStore::compactIfSparse() {
    if (entries.size() < 64 || entries.size() - live < live)
        return;
    std::vector<HeldChange> kept;
    kept.reserve(live);
    for (HeldChange& h : entries)
        if (!h.change.groups.empty())
            kept.push_back(std::move(h));
    entries.clear();
    byRef.clear();
    byRoot.clear();
    live = 0;
    for (HeldChange& h : kept)
        add(std::move(h));
}

namespace {

std::vector<const HeldChange*> entriesOf(const HeldStore& store, const std::vector<std::uint32_t>& indexes) {
    std::vector<const HeldChange*> out;
    out.reserve(indexes.size());
    for (std::uint32_t i : indexes)
        out.push_back(&store.entries[i]);
    return out;
}

} // namespace

std::vector<const HeldChange*> heldAt(const HeldChanges& held, const NodeRef& ref) {
    const HeldStore* store = held.store();
    if (!store)
        return {};
    const auto it = store->byRef.find(ref);
    return it == store->byRef.end() ? std::vector<const HeldChange*>{} : entriesOf(*store, it->second);
}

std::vector<const HeldChange*> heldUnder(const HeldChanges& held, NodeID root) {
    const HeldStore* store = held.store();
    if (!store)
        return {};
    const auto it = store->byRoot.find(root);
    return it == store->byRoot.end() ? std::vector<const HeldChange*>{} : entriesOf(*store, it->second);
}

std::vector<const HeldChange*> heldUnder(const HeldChanges& held, const std::set<NodeID>& roots) {
    const HeldStore* store = held.store();
    if (!store)
        return {};
    std::vector<std::uint32_t> entries;
    for (NodeID root : roots) {
        const auto it = store->byRoot.find(root);
        if (it != store->byRoot.end())
            entries.insert(entries.end(), it->second.begin(), it->second.end());
    }
    std::sort(entries.begin(), entries.end());
    return entriesOf(*store, entries);
}

namespace {

bool choosesOtherwise(const Node& a, const Node& b) {
    return a.componentID != b.componentID || *a.propValues != *b.propValues;
}

} // namespace

void noteChangedLayers(HeldChanges& held, const Document& doc, const Document& since,
                       std::span<const NodeID> nodes) {
    if (held.everyRootUnsettled())
        return;
    for (NodeID id : nodes) {
        for (const Document* d : {&doc, &since}) {
            if (!d->contains(id))
                continue;
            if (const std::optional<NodeID> root = Components::outermostInstance(*d, id))
                held.markUnsettled(*root);
        }
        const Node* now = doc.find(id);
        const Node* was = since.find(id);
        if (now && was && choosesOtherwise(*now, *was) &&
            (Components::enclosingComponent(doc, id) || Components::enclosingComponent(since, id))) {
            held.markEveryRootUnsettled();
            return;
        }
    }
}

bool changesChoiceInComponent(const Document& doc, NodeID id, const std::vector<std::string>& groups) {
    const bool chooses = std::any_of(groups.begin(), groups.end(), [](const std::string& g) {
        return g == "propValues" || g == "component";
    });
    return chooses && doc.contains(id) && Components::enclosingComponent(doc, id).has_value();
}

std::vector<const HeldChange*> heldInOrder(const HeldChanges& held) {
    std::vector<const HeldChange*> out;
    const HeldStore* store = held.store();
    if (!store)
        return out;
    out.reserve(store->live);
    for (const HeldChange& h : store->entries)
        if (!h.change.groups.empty())
            out.push_back(&h);
    return out;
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
    HeldChange h{change, stamp};
    const std::vector<const HeldChange*> same = heldAt(state.held, change.ref);
    bool supersedes = false;
    for (const HeldChange* u : same) {
        if (stamp < u->stamp)
            loseGroupsOf(h.change.groups, u->change.groups);
        else if (u->stamp < stamp)
            supersedes = true;
    }
    if (std::any_of(same.begin(), same.end(), [&](const HeldChange* u) { return *u == h; }))
        return;
    // A change without groups, or left with only the override set of a change that carried more,
    // holds nothing.
    const bool keep = !h.change.groups.empty() &&
                      (!onlyTheSet(h.change.groups) || h.change.groups.size() == change.groups.size());
    if (!keep && !supersedes)
        return;
    HeldStore& store = state.held.write();
    if (supersedes) {
        const std::vector<std::uint32_t> entries = store.byRef.at(change.ref);
        for (std::uint32_t entry : entries) {
            HeldChange& u = store.entries[entry];
            if (!(u.stamp < stamp))
                continue;
            const std::size_t had = u.change.groups.size();
            loseGroupsOf(u.change.groups, change.groups);
            if (u.change.groups.size() != had && onlyTheSet(u.change.groups))
                u.change.groups.clear();
            if (u.change.groups.empty())
                store.drop(entry);
        }
    }
    if (keep)
        store.add(std::move(h));
    store.compactIfSparse();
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
