#include "core/document/tree/Document.h"

#include "core/document/tree/NodeIDMap.h"
#include "core/document/tree/Serial.h"

#include <algorithm>
#include <stdexcept>

namespace pelto {

namespace {

// The next free counter after `highest`, computed wide so that a stored local of 0xFFFFFFFF (a
// damaged file, a peer) saturates at the exhausted marker instead of wrapping to 0.
std::uint32_t counterAfter(std::uint32_t highest) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{highest} + 1, Document::exhaustedCounter));
}

} // namespace

Document::Document() {
    const NodeID pageID(clientID_, 1);
    Node page(pageID, NodeKind::page, "Page 1");
    page.position = keyForSlot(pageOrder_, 0);
    put(std::move(page));
    link(pageID);
    nextID_ = std::max<std::uint32_t>(nextID_, 2);
    changes_ = ChangeLog{};
}

Document Document::empty() {
    return Document(EmptyTag{});
}

// ---- Bookkeeping

std::uint64_t Document::record(NodeID id, const NodeBox::Ptr& old, ParentGiven given,
                               std::optional<NodeID> newParent) {
    // The end as the hint: new layers take ever larger ids, so an edit that makes thousands of them
    // appends to the log in constant time instead of searching it for each.
    changes_.before.try_emplace(changes_.before.end(), id, old);
    if (!stampsChains_)
        return 0; // `buildTree` stamps every layer once at the end
    const std::uint64_t stamp = Serial::next();
    const std::optional<NodeID> oldParent = old ? old->node.parent : std::nullopt;
    const std::optional<NodeID> p = given == ParentGiven::yes ? newParent : oldParent;
    if (p)
        stampChain(*p);
    if (oldParent && (!p || *p != *oldParent))
        stampChain(*oldParent);
    return stamp;
}

void Document::recordAndStamp(NodeID id, const NodeBox::Ptr& old, ParentGiven given,
                              std::optional<NodeID> newParent) {
    if (const std::uint64_t stamp = record(id, old, given, newParent))
        nodes_.setStamp(id, stamp);
}

const NodeBox::Ptr& Document::boxForWriting(NodeID id) const noexcept {
    // In a large document the layer's slot, its record and its parent's slot and box are each out of
    // cache, and the atomic counts taken on the way keep the processor from overlapping those misses
    // by itself: each address is asked for as soon as it is known. The slot names the parent, so its
    // slot is read while the record's lines are on their way. Stamping the parent copies its slot
    // into the copy's own block, which counts one more holder of its box: that line is asked for
    // with the intent to write.
    const auto [stored, parent] = nodes_.withParent(id);
    if (!stored)
        return stored;
    // Every line of the record, with the count just before it.
    const auto end = reinterpret_cast<std::uintptr_t>(stored.get() + 1);
    for (auto at = reinterpret_cast<std::uintptr_t>(stored.get()) - 2 * sizeof(void*); at < end; at += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(at));
    if (parent)
        if (const NodeBox::Ptr& up = nodes_[*parent])
            __builtin_prefetch(
                reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(up.get()) - sizeof(void*)), 1);
    return stored;
}

void Document::stampChain(NodeID from) {
    std::optional<NodeID> x = from;
    for (std::int64_t steps = walkLimit(); x && steps-- > 0;)
        x = nodes_.setStamp(*x, Serial::next()); // the slot names the parent: no record is read
}

void Document::stampAll() {
    // Stamped descendants first, so that no layer's stamp is older than one in its subtree, as after
    // writes made one by one. The order is a walk down from each layer whose parent is not stored,
    // reversed; layers on a parent cycle, which no such walk reaches, are stamped before it.
    std::vector<NodeID> order;
    order.reserve(static_cast<std::size_t>(nodes_.count()));
    NodeIDMap<std::uint8_t> seen(nodes_.count());
    std::vector<NodeID> stack;
    for (const auto& entry : nodes_) {
        const Node& root = entry.value->node;
        if (root.parent && contains(*root.parent))
            continue;
        stack.assign(1, entry.key);
        while (!stack.empty()) {
            const NodeID x = stack.back();
            stack.pop_back();
            if (!seen.insert(x))
                continue;
            order.push_back(x);
            for (NodeID c : *find(x)->children)
                if (const Node* child = find(c); child && child->parent == x)
                    stack.push_back(c);
        }
    }
    for (const auto& entry : nodes_)
        if (!seen.contains(entry.key))
            nodes_.setStamp(entry.key, Serial::next());
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        nodes_.setStamp(*it, Serial::next());
}

void Document::store(NodeID id, const NodeBox::Ptr& old, Node&& value) {
    // `old` may refer into the table, which the write below replaces.
    const NodeBox::Ptr before = old;
    if (const std::uint64_t stamp = record(id, before, ParentGiven::yes, value.parent))
        nodes_.set(id, NodeBox::make(std::move(value)), stamp);
    else
        nodes_.set(id, NodeBox::make(std::move(value)));
}

void Document::store(Node&& value) {
    const NodeID id = value.id;
    store(id, nodes_[id], std::move(value));
}

void Document::put(Node node) {
    const NodeID id = node.id;
    store(std::move(node));
    if (id.client() == clientID_ && id.local() >= nextID_)
        nextID_ = counterAfter(id.local());
}

void Document::putRead(std::span<NodeBox::Ptr> boxes) {
    for (NodeBox::Ptr& box : boxes) {
        const NodeID id = box->node.id;
        nodes_.set(id, std::move(box));
        if (id.client() == clientID_ && id.local() >= nextID_)
            nextID_ = counterAfter(id.local());
    }
}

void Document::keepAside(const std::map<NodeID, NodeBox::Ptr>& boxes) {
    for (const auto& [id, box] : boxes)
        nodes_.set(id, box);
}

ChangeLog Document::takeChanges() {
    return std::exchange(changes_, ChangeLog{});
}

void Document::restore(const std::map<NodeID, NodeBox::Ptr>& boxes) {
    for (const auto& [id, box] : boxes) {
        const NodeBox::Ptr current = nodes_[id];
        const std::uint64_t stamp =
            record(id, current, ParentGiven::yes, box ? box->node.parent : std::nullopt);
        if (box && stamp)
            nodes_.set(id, box, stamp);
        else if (box)
            nodes_.set(id, box);
        else if (current)
            nodes_.removeValue(id);
        if (!box && stamp)
            nodes_.setStamp(id, stamp);
    }
}

// ---- Ids

void Document::setClientID(std::uint32_t client) {
    const std::uint32_t old = clientID_;
    if (client == old)
        return;
    clientID_ = client;
    std::uint32_t& saved = savedCounters_[old];
    saved = std::max({saved, nextID_, std::uint32_t{1}});
    const auto remembered = savedCounters_.find(client);
    const std::uint32_t start = remembered == savedCounters_.end() ? 1 : remembered->second;
    nextID_ = std::max(start, counterAfter(nodes_.highestLocal(client)));
    leaveSpentClient();
}

void Document::leaveSpentClient() {
    if (nextID_ < exhaustedCounter)
        return;
    // A number given up (or with every local used) makes nothing more here, not even a stamp: the
    // writing goes on under the number it went on under before, or a fresh one.
    std::uint32_t next = clientID_;
    for (std::size_t hops = 0; hops <= successors_.size(); ++hops) {
        const auto successor = successors_.find(next);
        if (successor == successors_.end())
            break;
        next = successor->second;
        const auto counter = savedCounters_.find(next);
        if (NodeID::isValidClient(next) && (counter == savedCounters_.end() || counter->second < exhaustedCounter) &&
            counterAfter(nodes_.highestLocal(next)) < exhaustedCounter) {
            setClientID(next);
            return;
        }
    }
    moveToFreshClientID();
}

void Document::moveToFreshClientID() {
    const std::map<std::uint32_t, std::uint32_t> counters = idCounters();
    std::uint32_t client = 0;
    do {
        client = NodeID::randomClient();
    } while (client == clientID_ || counters.contains(client));
    const std::uint32_t old = clientID_;
    const bool spent = nextID_ >= exhaustedCounter;
    setClientID(client);
    if (spent)
        successors_[old] = client;
}

void Document::retireClientID() {
    savedCounters_[clientID_] = exhaustedCounter;
    nextID_ = exhaustedCounter;
    moveToFreshClientID();
}

NodeID Document::newID() {
    // Every local of this client is used: a fresh client number keeps ids unique without failing the
    // write that asked.
    if (nextID_ >= exhaustedCounter)
        moveToFreshClientID();
    // A counter set to 0 from outside must not make local 0, which no layer carries.
    const std::uint32_t local = std::max<std::uint32_t>(nextID_, 1);
    nextID_ = local + 1;
    return NodeID(clientID_, local);
}

std::map<std::uint32_t, std::uint32_t> Document::idCounters() const {
    std::map<std::uint32_t, std::uint32_t> counters = savedCounters_;
    // Iteration is in ascending id order, so the last id seen of a client is its highest.
    for (const auto& entry : nodes_) {
        std::uint32_t& counter = counters[entry.key.client()];
        counter = std::max(counter, counterAfter(entry.key.local()));
    }
    // A counter of 0 would read as "nothing used" yet make no id: local 0 is never given out.
    std::uint32_t& own = counters[clientID_];
    own = std::max({own, nextID_, std::uint32_t{1}});
    counters.erase(0);
    return counters;
}

void Document::restoreIDCounters(const std::map<std::uint32_t, std::uint32_t>& counters,
                                 const std::map<std::uint32_t, std::uint32_t>& successors) {
    for (const auto& [client, counter] : counters) {
        if (client == 0)
            continue;
        std::uint32_t& saved = savedCounters_[client];
        saved = std::max(saved, counter);
    }
    for (const auto& [client, successor] : successors)
        if (client != 0 && NodeID::isValidClient(successor))
            successors_[client] = successor;
    if (const auto own = savedCounters_.find(clientID_); own != savedCounters_.end())
        nextID_ = std::max(nextID_, own->second);
    leaveSpentClient();
}

// ---- Images

ImageAssetPtr Document::addImage(std::vector<std::uint8_t> data) {
    return addImage(ImageAsset::make(std::move(data)));
}

ImageAssetPtr Document::addImage(ImageAssetPtr asset) {
    // A known image is returned without writing, so adding it again does not detach a shared table.
    if (const auto known = images_.find(asset->hash()); known != images_.end())
        return known->second;
    return images_.try_emplace(asset->hash(), std::move(asset)).first->second;
}

void Document::restoreImages(const ImageTable& images) {
    // A string compare per image: nothing beside the copy-free restore that undo relies on.
    const bool keyedByHash = std::all_of(images.begin(), images.end(), [](const auto& entry) {
        return entry.second && entry.second->hash() == entry.first;
    });
    if (!keyedByHash)
        throw std::invalid_argument(
            "An image table to restore holds an image under a key other than its hash.");
    images_ = images;
}

bool Document::removeImage(const std::string& hash) {
    return images_.erase(hash) > 0;
}

} // namespace pelto
