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
    for (const auto& h : store_->entries)
        if (h)
            out.push_back(*h);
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
        store->entries.push_back(std::make_shared<HeldChange>(std::move(h)));
    store->reindex();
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

namespace {

using Index = std::vector<std::pair<std::size_t, std::uint32_t>>;

void insertInto(Index& index, std::size_t hash, std::uint32_t entry) {
    const std::pair<std::size_t, std::uint32_t> key{hash, entry};
    index.insert(std::upper_bound(index.begin(), index.end(), key), key);
}

void eraseFrom(Index& index, std::size_t hash, std::uint32_t entry) {
    const std::pair<std::size_t, std::uint32_t> key{hash, entry};
    const auto it = std::lower_bound(index.begin(), index.end(), key);
    if (it != index.end() && *it == key)
        index.erase(it);
}

template <class Same>
std::vector<std::uint32_t> lookUp(const Index& index, std::size_t hash, const Same& same) {
    std::vector<std::uint32_t> out;
    const auto first =
        std::lower_bound(index.begin(), index.end(), std::pair<std::size_t, std::uint32_t>{hash, 0});
    for (auto it = first; it != index.end() && it->first == hash; ++it)
        if (same(it->second))
            out.push_back(it->second);
    return out;
}

std::size_t refHash(const NodeRef& ref) {
    return std::hash<NodeRef>{}(ref);
}
std::size_t rootHash(NodeID root) {
    return std::hash<NodeID>{}(root);
}

} // namespace

void HeldStore::add(HeldChange change) {
    const auto entry = static_cast<std::uint32_t>(entries.size());
    insertInto(byRef, refHash(change.change.ref), entry);
    insertInto(byRoot, rootHash(change.change.ref.root), entry);
    entries.push_back(std::make_shared<HeldChange>(std::move(change)));
    ++live;
}

void HeldStore::drop(std::uint32_t entry) {
    const NodeRef& ref = entries[entry]->change.ref;
    eraseFrom(byRef, refHash(ref), entry);
    eraseFrom(byRoot, rootHash(ref.root), entry);
    entries[entry].reset();
    --live;
}

void HeldStore::compactIfSparse() {
    if (entries.size() < 64 || entries.size() - live < live)
        return;
    std::vector<std::shared_ptr<const HeldChange>> kept;
    kept.reserve(live);
    for (auto& h : entries)
        if (h)
            kept.push_back(std::move(h));
    entries = std::move(kept);
    reindex();
}

void HeldStore::reindex() {
    byRef.clear();
    byRoot.clear();
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        byRef.emplace_back(refHash(entries[i]->change.ref), i);
        byRoot.emplace_back(rootHash(entries[i]->change.ref.root), i);
    }
    std::sort(byRef.begin(), byRef.end());
    std::sort(byRoot.begin(), byRoot.end());
    live = entries.size();
}

std::vector<std::uint32_t> HeldStore::at(const NodeRef& ref) const {
    return lookUp(byRef, refHash(ref), [&](std::uint32_t e) { return entries[e]->change.ref == ref; });
}

std::vector<std::uint32_t> HeldStore::under(NodeID root) const {
    return lookUp(byRoot, rootHash(root),
                  [&](std::uint32_t e) { return entries[e]->change.ref.root == root; });
}

HeldChange& HeldStore::write(std::uint32_t entry) {
    std::shared_ptr<const HeldChange>& h = entries[entry];
    if (h.use_count() > 1)
        h = std::make_shared<HeldChange>(*h);
    // Made as a non-const change, and no other store shares it now.
    return const_cast<HeldChange&>(*h);
}

namespace {

std::vector<const HeldChange*> entriesOf(const HeldStore& store, const std::vector<std::uint32_t>& indexes) {
    std::vector<const HeldChange*> out;
    out.reserve(indexes.size());
    for (std::uint32_t i : indexes)
        out.push_back(store.entries[i].get());
    return out;
}

} // namespace

std::vector<const HeldChange*> heldAt(const HeldChanges& held, const NodeRef& ref) {
    const HeldStore* store = held.store();
    return store ? entriesOf(*store, store->at(ref)) : std::vector<const HeldChange*>{};
}

std::vector<const HeldChange*> heldUnder(const HeldChanges& held, NodeID root) {
    const HeldStore* store = held.store();
    return store ? entriesOf(*store, store->under(root)) : std::vector<const HeldChange*>{};
}

std::vector<const HeldChange*> heldUnder(const HeldChanges& held, const std::set<NodeID>& roots) {
    const HeldStore* store = held.store();
    if (!store)
        return {};
    std::vector<std::uint32_t> entries;
    for (NodeID root : roots) {
        const std::vector<std::uint32_t> inside = store->under(root);
        entries.insert(entries.end(), inside.begin(), inside.end());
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
    for (const auto& h : store->entries)
        if (h)
            out.push_back(h.get());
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
        for (std::uint32_t entry : store.at(change.ref)) {
            const HeldChange& u = *store.entries[entry];
            if (!(u.stamp < stamp))
                continue;
            std::vector<std::string> groups = u.change.groups;
            loseGroupsOf(groups, change.groups);
            if (groups.size() == u.change.groups.size())
                continue;
            if (onlyTheSet(groups))
                groups.clear();
            if (groups.empty())
                store.drop(entry);
            else
                store.write(entry).change.groups = std::move(groups);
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
