// Three peers edit one document at random and exchange their batches in random order; when every
// batch has arrived everywhere, all peers must hold the same document with a sound tree.
//
// Delivery keeps what the transports keep: the batches of one sender arrive in the order sent, and a
// batch arrives only after the batches its sender had merged when making it. Within that, arrival
// order across peers is random. Every batch also arrives twice in a row (a retry), which must change
// nothing; later re-deliveries are dropped by the receiving session, which records the highest stamp
// merged from each sender, and never reach the merge. Now and then a peer saves its document and
// reopens the file, which must not change what it ends with. After every merged or committed batch,
// building the peer's instances again from what it holds, and saving and reopening its document, must
// change nothing (see `invariantProblem`).
//
// The edits are those of an editor: structural changes outside instances, overrides on the layers of
// instances, components made, properties bound and set, instances placed, swapped, reset and detached,
// comments and document entries; after each step the instances of the components it changed follow.
// Components are deleted too (each peer keeps a deleted component out of the tree while peers may
// still change it). One kind of edit is left out: moving a component's layers to another parent,
// because an instance layer's overrides live on the copy each peer built for itself (see the note at
// `outsideComponents`).

#include "SyncPeers.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"
#include "core/document/styles/Comments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pelto {
namespace syncconvergencetest {

using testing::documentDifference;
using testing::Peer;
using testing::reopened;
using testing::treeProblem;

using Rng = std::mt19937_64;

template <class T> const T& pick(Rng& rng, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

int below(Rng& rng, int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

// The first layer `after` stores anew or no longer stores, compared with `before`, or an empty text. A
// merge that changes nothing writes nothing, so the boxes are the very same.
std::string rewritten(const Document& before, const Document& after) {
    if (before.allNodeIDs() != after.allNodeIDs())
        return "the stored layers differ";
    for (NodeID id : before.allNodeIDs()) {
        if (before.box(id) != after.box(id))
            return "layer " + testing::describe(id) + " was written";
    }
    if (before.pages() != after.pages())
        return "the page list changed";
    if (before.name != after.name || before.styles != after.styles ||
        before.collections != after.collections || before.variables != after.variables ||
        before.images().size() != after.images().size() || before.comments != after.comments)
        return "a document-level entry changed";
    return "";
}

// Layers an editor lets a user change structurally: every layer reachable from a page except the
// pages and the layers inside instances, which follow their components. (Layers out of the tree, such
// as a deleted component kept for its instances, are not shown.)
std::vector<NodeID> layers(const Document& doc) {
    std::vector<NodeID> out;
    for (NodeID id : doc.allNodeIDs()) {
        if (doc.find(id)->kind != NodeKind::page && doc.page(id) && !Components::isInsideInstance(doc, id))
            out.push_back(id);
    }
    return out;
}

// Layers that take new children and are reachable from a page, outside instances.
std::vector<NodeID> containers(const Document& doc) {
    std::vector<NodeID> out;
    for (NodeID id : doc.allNodeIDs()) {
        const Node& n = *doc.find(id);
        if ((n.kind == NodeKind::page || n.kind == NodeKind::frame || n.kind == NodeKind::group ||
             n.kind == NodeKind::component) &&
            doc.page(id) && !Components::isInsideInstance(doc, id))
            out.push_back(id);
    }
    return out;
}

std::vector<NodeID> ofKind(const Document& doc, NodeKind kind) {
    std::vector<NodeID> out;
    for (NodeID id : doc.allNodeIDs()) {
        if (doc.find(id)->kind == kind && doc.page(id) && !Components::isInsideInstance(doc, id))
            out.push_back(id);
    }
    return out;
}

// Every instance in the tree, top-level or nested.
std::vector<NodeID> allInstances(const Document& doc) {
    std::vector<NodeID> out;
    for (NodeID id : doc.allNodeIDs()) {
        if (doc.find(id)->kind == NodeKind::instance && doc.page(id))
            out.push_back(id);
    }
    return out;
}

std::vector<NodeID> instanceLayers(const Document& doc) {
    std::vector<NodeID> out;
    for (NodeID id : doc.allNodeIDs()) {
        if (doc.page(id) && Components::isInsideInstance(doc, id))
            out.push_back(id);
    }
    return out;
}

// Whether the layer lies in no component (a component itself may). An instance layer keeps the user's
// overrides only while its source stays under the layer its parent mirrors. A peer whose own move took
// a component's layer elsewhere, before a peer's later write put it back, has rebuilt that layer's
// mirrors without their overrides, while peers that never saw it leave kept theirs; so the random
// edits move no layer of a component to another parent, and wrap none in a new component.
bool outsideComponents(const Document& doc, NodeID id) {
    const std::optional<NodeID> parent = doc.parent(id);
    return !parent || !Components::enclosingComponent(doc, *parent);
}

// A moved subtree holding an instance of a component that would then contain it: the editor refuses.
bool closesLoop(const Document& doc, NodeID moved, NodeID to) {
    std::vector<NodeID> subtree = doc.descendants(moved);
    subtree.push_back(moved);
    for (NodeID id : subtree) {
        const Node* n = doc.find(id);
        if (n && n->kind == NodeKind::instance && n->componentID &&
            closesComponentLoop(doc, *n->componentID, to))
            return true;
    }
    return false;
}

// The property ids every random component defines, and how layers bind to them.
const char* const shownProp = "shown";
const char* const labelProp = "label";
const char* const iconProp = "icon";

// One change to one of the groups an instance may override. A layer inside an instance always takes
// its size from the layer it mirrors, so only other layers change size.
void changeLook(Node& n, Rng& rng, bool sized = true) {
    enum Look { name, opacity, fills, visible, size };
    const Look look = static_cast<Look>(below(rng, sized ? 5 : 4));
    const double value = below(rng, 8) / 8.0;
    switch (look) {
    case name:
        n.name = "Name " + std::to_string(below(rng, 100));
        break;
    case opacity:
        n.opacity = value;
        break;
    case fills:
        n.fills = std::vector<Paint>{Paint::solid({value, 0.5, 1 - value, 1}, 1)};
        break;
    case visible:
        n.visible = !n.visible;
        break;
    case size:
        n.size.width = 10 + value * 100;
        break;
    }
}

// One kind of random edit: changes the document and returns whether it found something to do. Kinds
// are drawn in proportion to their weight.
struct EditKind {
    const char* name;
    int weight;
    bool (*edit)(Document& doc, Rng& rng);
};

const EditKind editKinds[] = {
    {"create", 5,
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> places = containers(doc);
         const NodeKind kinds[] = {NodeKind::frame, NodeKind::rectangle, NodeKind::ellipse, NodeKind::group,
                                   NodeKind::text};
         const NodeID parent = pick(rng, places);
         const auto at =
             static_cast<std::int64_t>(below(rng, static_cast<int>(doc.children(parent).size()) + 1));
         doc.create(kinds[below(rng, 5)], std::nullopt, parent, at, [](Node& n) {
             if (n.kind == NodeKind::text)
                 n.text = Cow<TextData>(TextData(u"Text", TextStyle()));
         });
         return true;
     }},
    {"move", 4,
     [](Document& doc, Rng& rng) {
         // Mostly containers, so that peers moving them into each other close cycles. Never into, out
         // of or within a component (see `outsideComponents`).
         std::vector<NodeID> all = below(rng, 3) ? containers(doc) : layers(doc);
         std::erase_if(all, [&](NodeID id) {
             return doc.find(id)->kind == NodeKind::page || !outsideComponents(doc, id);
         });
         std::vector<NodeID> places = containers(doc);
         std::erase_if(places,
                       [&](NodeID id) { return Components::enclosingComponent(doc, id).has_value(); });
         if (all.empty() || places.empty())
             return false;
         const NodeID id = pick(rng, all);
         const NodeID to = pick(rng, places);
         if (closesLoop(doc, id, to))
             return false;
         const auto at = static_cast<std::int64_t>(below(rng, static_cast<int>(doc.children(to).size()) + 1));
         doc.move(id, to, at,
                  below(rng, 2) ? Document::Placement::keepAbsolute : Document::Placement::keepRelative);
         return true;
     }},
    {"reorder", 2,
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> all = layers(doc);
         if (all.empty())
             return false;
         const NodeID id = pick(rng, all);
         const std::optional<NodeID> parent = doc.parent(id);
         if (!parent)
             return false;
         doc.reorder(id, below(rng, static_cast<int>(doc.children(*parent).size())));
         return true;
     }},
    {"delete", 1,
     [](Document& doc, Rng& rng) {
         // Components too: their instances keep following them, out of the tree, on every peer.
         const std::vector<NodeID> all = layers(doc);
         if (all.empty())
             return false;
         doc.remove(pick(rng, all));
         return true;
     }},
    {"properties", 3,
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> all = layers(doc);
         if (all.empty())
             return false;
         doc.mutate(pick(rng, all), [&](Node& n) {
             if (below(rng, 4) == 0)
                 n.transform.tx += 10;
             else
                 changeLook(n, rng);
         });
         return true;
     }},
    {"make component", 2,
     [](Document& doc, Rng& rng) {
         // A frame becomes a component in place; other layers are wrapped in a new component.
         std::vector<NodeID> all = layers(doc);
         std::erase_if(all, [&](NodeID id) { return !outsideComponents(doc, id); });
         if (all.empty())
             return false;
         const std::optional<NodeID> c = makeComponent(doc, pick(rng, all));
         if (!c)
             return false;
         // The icon starts as another component, when there is one.
         std::vector<NodeID> others = ofKind(doc, NodeKind::component);
         std::erase(others, *c);
         doc.mutate(*c, [&](Node& n) {
             std::vector<ComponentPropertyDef> defs{
                 ComponentPropertyDef(shownProp, "Shown", ComponentPropertyType::boolean,
                                      PropValue::makeBool(true)),
                 ComponentPropertyDef(labelProp, "Label", ComponentPropertyType::text,
                                      PropValue::makeString("Label")),
             };
             if (!others.empty())
                 defs.emplace_back(iconProp, "Icon", ComponentPropertyType::instanceSwap,
                                   PropValue::makeNode(pick(rng, others)));
             n.propDefs = std::move(defs);
         });
         return true;
     }},
    {"bind property", 1,
     [](Document& doc, Rng& rng) {
         std::vector<NodeID> inComponents;
         for (NodeID id : layers(doc)) {
             if (doc.find(id)->kind != NodeKind::component && Components::enclosingComponent(doc, id))
                 inComponents.push_back(id);
         }
         if (inComponents.empty())
             return false;
         const NodeID id = pick(rng, inComponents);
         const std::pair<const char*, const char*> bindings[] = {
             {"visible", shownProp}, {"characters", labelProp}, {"mainComponent", iconProp}};
         const auto& binding = bindings[below(rng, 3)];
         doc.mutate(id, [&](Node& n) { n.propRefs.write()[binding.first] = binding.second; });
         return true;
     }},
    {"create instance", 3,
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> components = ofKind(doc, NodeKind::component);
         if (components.empty())
             return false;
         const NodeID parent = pick(rng, containers(doc));
         const auto at =
             static_cast<std::int64_t>(below(rng, static_cast<int>(doc.children(parent).size()) + 1));
         return createInstance(doc, pick(rng, components), parent, at).has_value();
     }},
    {"edit instance layer", 4,
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> all = instanceLayers(doc);
         if (all.empty())
             return false;
         // Through the write path with recording on, as a user's edit: the change becomes an override.
         return doc.mutate(pick(rng, all), [&](Node& n) { changeLook(n, rng, false); });
     }},
    {"swap instance", 1,
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> instances = allInstances(doc);
         const std::vector<NodeID> components = ofKind(doc, NodeKind::component);
         if (instances.empty() || components.empty())
             return false;
         swapInstance(doc, pick(rng, instances), pick(rng, components));
         return true;
     }},
    {"set property", 2,
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> instances = allInstances(doc);
         if (instances.empty())
             return false;
         const NodeID instance = pick(rng, instances);
         switch (below(rng, 3)) {
         case 0:
             setProp(doc, instance, shownProp, PropValue::makeBool(below(rng, 2) == 0));
             break;
         case 1:
             setProp(doc, instance, labelProp,
                     PropValue::makeString("Label " + std::to_string(below(rng, 10))));
             break;
         default: {
             const std::vector<NodeID> components = ofKind(doc, NodeKind::component);
             if (components.empty())
                 return false;
             setProp(doc, instance, iconProp, PropValue::makeNode(pick(rng, components)));
             break;
         }
         }
         return true;
     }},
    {"reset overrides", 1,
     [](Document& doc, Rng& rng) {
         std::vector<NodeID> all = instanceLayers(doc);
         const std::vector<NodeID> instances = allInstances(doc);
         all.insert(all.end(), instances.begin(), instances.end());
         if (all.empty())
             return false;
         resetOverrides(doc, pick(rng, all));
         return true;
     }},
    {"detach instance", 1,
     [](Document& doc, Rng& rng) {
         // The outermost instances, in components too, where detaching one changes the component's
         // design and the copies of its layers in the component's instances are built anew.
         std::vector<NodeID> outermost = allInstances(doc);
         std::erase_if(outermost, [&](NodeID id) { return Components::isInsideInstance(doc, id); });
         if (outermost.empty())
             return false;
         detachInstance(doc, pick(rng, outermost));
         return true;
     }},
    {"comments", 1,
     [](Document& doc, Rng& rng) {
         const std::string author = "client " + std::to_string(doc.clientID());
         const auto message = [&](std::int64_t after) {
             // Posted after every message the poster has seen, as clocks run forward.
             const std::string id = author + " message " + std::to_string(below(rng, 1'000'000));
             return CommentMessage(id, author, author, false, "Text",
                                   Date::fromUnixTime(after + 1 + below(rng, 3)));
         };
         if (doc.comments.empty() || below(rng, 3) == 0) {
             const std::string id = author + " thread " + std::to_string(below(rng, 1'000'000));
             doc.comments[id] = CommentThread(id, doc.pages().front(), std::nullopt, {1, 2}, {1, 2},
                                              {message(0)}, false, {});
             return true;
         }
         std::vector<std::string> ids;
         for (const auto& [id, thread] : doc.comments)
             ids.push_back(id);
         CommentThread& thread = doc.comments[pick(rng, ids)];
         switch (below(rng, 3)) {
         case 0:
             thread.messages.push_back(
                 message(thread.messages.empty()
                             ? 0
                             : static_cast<std::int64_t>(thread.messages.back().date.unixTime())));
             break;
         case 1:
             thread.resolved = !thread.resolved;
             break;
         default:
             thread.point.x += 5;
             thread.offset = thread.point;
             break;
         }
         return true;
     }},
    {"document entries", 1,
     [](Document& doc, Rng& rng) {
         if (below(rng, 2) == 0) {
             doc.name = "Document " + std::to_string(below(rng, 100));
             return true;
         }
         const std::string id = "S:" + std::to_string(below(rng, 4));
         if (below(rng, 3) == 0)
             doc.styles.erase(id);
         else
             doc.styles[id] = Style(id, StyleKind::paint, "Style " + std::to_string(below(rng, 100)));
         return true;
     }},
};

// Every instance built again from what the peer holds, the way a merge builds them: the outermost
// instances (in the tree or kept out of it with a deleted component), then the instances of every
// component, around and around as a merge does.
Document rebuilt(const Document& doc) {
    Document again = doc;
    std::set<NodeID> components;
    for (NodeID id : again.allNodeIDs()) {
        // Building one instance may remove layers listed after it (mirrors of a copy built again).
        const Node* n = again.find(id);
        if (!n)
            continue;
        if (n->kind == NodeKind::component)
            components.insert(id);
        if (n->kind == NodeKind::instance && !Components::isInsideInstance(again, id))
            syncInstance(again, id);
    }
    syncInstances(again, components);
    (void)again.takeChanges();
    return again;
}

// What must hold of a peer's document whenever it has merged or committed a batch: what it built for
// itself is what the records it holds build (so a peer that ran more or fewer synchronisations holds
// the same), and the document saved and reopened is the same document. An empty text when both hold.
std::string invariantProblem(const Document& doc) {
    if (std::string d = documentDifference(doc, rebuilt(doc)); !d.empty())
        return "rebuilding its instances changes it: " + d;
    if (std::string d = documentDifference(doc, reopened(doc)); !d.empty())
        return "saving and reopening changes it: " + d;
    return "";
}

class Network {
public:
    Network(const Document& base, int peerCount) : applied_(static_cast<std::size_t>(peerCount)) {
        for (int i = 0; i < peerCount; ++i) {
            peers_.emplace_back(base, static_cast<std::uint32_t>(clientOf(i)));
            applied_[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(peerCount), 0);
        }
        inbox_.resize(static_cast<std::size_t>(peerCount));
    }

    [[nodiscard]] const std::vector<Peer>& peers() const { return peers_; }

    // Runs a random edit at a random peer as one step and sends its batch.
    void edit(Rng& rng) {
        const int at = below(rng, static_cast<int>(peers_.size()));
        int draw = below(rng, totalWeight());
        const EditKind* kind = std::begin(editKinds);
        while (draw >= kind->weight)
            draw -= (kind++)->weight;
        bool found = false;
        const testing::Step step =
            peers_[static_cast<std::size_t>(at)].edit([&](Document& d) { found = kind->edit(d, rng); });
        if (tracing()) {
            std::string written;
            for (const auto& [id, box] : step.after)
                written += " " + testing::describe(id);
            std::printf("client %d: %s%s%s\n", clientOf(at), kind->name, found ? "" : " (nothing to do)",
                        step.batch ? (", writes" + written).c_str() : "");
            if (step.batch && std::getenv("PELTO_SYNC_WATCH_VALUES"))
                printWatched();
        }
        if (step.batch) {
            check(static_cast<std::size_t>(at), "after its own step");
            publish(at, *step.batch);
        }
    }

    // Delivers one random deliverable batch; false when none is.
    bool deliver(Rng& rng) {
        std::vector<std::pair<std::size_t, std::size_t>> ready;
        for (std::size_t q = 0; q < inbox_.size(); ++q) {
            for (std::size_t i = 0; i < inbox_[q].size(); ++i) {
                if (deliverable(q, sent_[inbox_[q][i]]))
                    ready.emplace_back(q, i);
            }
        }
        if (ready.empty())
            return false;
        const auto [q, i] = pick(rng, ready);
        const std::size_t index = inbox_[q][i];
        // Copied: publishing a follow-up may grow `sent_`.
        const Sent s = sent_[index];
        inbox_[q].erase(inbox_[q].begin() + static_cast<std::ptrdiff_t>(i));
        Peer& peer = peers_[q];
        std::vector<int>& seen = applied_[q];
        if (seen[static_cast<std::size_t>(s.origin)] >= s.sequence)
            return true; // a late re-delivery: the session has merged this stamp already
        if (tracing())
            std::printf("client %d merges batch %d of client %d\n", clientOf(static_cast<int>(q)), s.sequence,
                        clientOf(s.origin));
        // A merge looks again only at the held changes where something changed since the last one;
        // looking at every one must end the same.
        std::optional<Document> lookingAtEvery;
        if (problem_.empty() && checking()) {
            lookingAtEvery = peer.doc;
            (void)lookingAtEvery->takeChanges();
            lookingAtEvery->writeSync().held.markEveryRootUnsettled();
            (void)DocumentSync::apply(*lookingAtEvery, s.batch);
        }
        const std::optional<SyncBatch> followUp = peer.receive(s.batch);
        if (tracing())
            printWatched();
        if (lookingAtEvery && problem_.empty()) {
            if (std::string d = documentDifference(*lookingAtEvery, peer.doc); !d.empty())
                problem_ = "seed " + std::to_string(seed_) + " step " + std::to_string(step_) + ", client " +
                           std::to_string(peer.doc.clientID()) + " merging batch " +
                           std::to_string(s.sequence) + " of client " + std::to_string(clientOf(s.origin)) +
                           ": looking at every held change ends otherwise: " + d;
        }
        seen[static_cast<std::size_t>(s.origin)] = s.sequence;
        check(q, "after merging batch " + std::to_string(s.sequence) + " of client " +
                     std::to_string(clientOf(s.origin)));
        // Every merge is retried (checking one in four let a rare fault through); the draw that once
        // chose them stays, so that a seed replays the same edits and deliveries as before.
        (void)below(rng, 4);
        {
            const Document merged = peer.doc;
            EXPECT_FALSE(peer.receive(s.batch)) << "a retried batch moved layers";
            EXPECT_EQ(rewritten(merged, peer.doc), "") << "a retried batch changed the document";
            EXPECT_EQ(merged.sync(), peer.doc.sync()) << "a retried batch changed stamps";
        }
        if (below(rng, 8) == 0)
            inbox_[q].push_back(index);
        if (followUp)
            publish(static_cast<int>(q), *followUp);
        return true;
    }

    // Saves the peer's document and reads it back in its place, as a user who closes and reopens the
    // shared file: what the merges keep out of the tree, with its stamps, must come back with it, or
    // the reopened peer drops a later change that the others apply.
    void reopen(std::size_t q) {
        Peer& peer = peers_[q];
        if (tracing())
            std::printf("client %u saves and reopens\n", peer.doc.clientID());
        peer.doc = reopened(peer.doc);
    }

    /// The first broken invariant met, naming the seed, the step and the peer; empty while none.
    [[nodiscard]] const std::string& problem() const { return problem_; }
    void setStep(std::uint64_t firstSeed, std::uint64_t seed, int step) {
        firstSeed_ = firstSeed;
        seed_ = seed;
        step_ = step;
    }

    [[nodiscard]] bool idle() const {
        return std::all_of(inbox_.begin(), inbox_.end(), [](const auto& box) { return box.empty(); });
    }

private:
    static int clientOf(int peer) { return 7 + 2 * peer; }

    // PELTO_SYNC_TRACE prints every edit and merge, to shrink a failing seed by hand: running it with
    // fewer steps (PELTO_SYNC_STEPS) replays the same edits up to the step that matters.
    static bool tracing() {
        static const bool on = std::getenv("PELTO_SYNC_TRACE") != nullptr;
        return on;
    }

    // PELTO_SYNC_WATCH="7.1,11.6" (with PELTO_SYNC_TRACE) prints, after every merge, where each peer
    // holds those layers: stored or not, parent, tombstone entry ("root" for a tombstone's root) and
    // children with their order keys (and, in braces, the overrides a child holds).
    // An item with slashes ("11.10/7.5") names a layer inside an instance by its root and shared
    // sources: each peer's copy is shown with the component it shows and the stamps that decide it.
    using WatchItems = std::pair<std::vector<NodeID>, std::vector<NodeRef>>;
    static const WatchItems& watchItems() {
        static const WatchItems items = [] {
            std::vector<NodeID> out;
            std::vector<NodeRef> refs;
            const auto id = [](const std::string& item) {
                const std::size_t dot = item.find('.');
                return NodeID(static_cast<std::uint32_t>(std::stoul(item.substr(0, dot))),
                              static_cast<std::uint32_t>(std::stoul(item.substr(dot + 1))));
            };
            const char* list = std::getenv("PELTO_SYNC_WATCH");
            for (std::string_view v = list ? list : ""; !v.empty();) {
                const std::size_t comma = v.find(',');
                const std::string item(v.substr(0, comma));
                if (item.find('/') != std::string::npos) {
                    NodeRef ref;
                    std::size_t from = 0;
                    for (bool first = true; from <= item.size(); first = false) {
                        const std::size_t slash = std::min(item.find('/', from), item.size());
                        const NodeID part = id(item.substr(from, slash - from));
                        if (first)
                            ref.root = part;
                        else
                            ref.path.push_back(part);
                        from = slash + 1;
                    }
                    refs.push_back(std::move(ref));
                } else if (item.find('.') != std::string::npos) {
                    out.push_back(id(item));
                }
                v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
            }
            return std::pair{out, refs};
        }();
        return items;
    }

    static const std::vector<NodeID>& watchedLayers() { return watchItems().first; }

    void printWatched() const {
        const std::vector<NodeID>& watched = watchedLayers();
        for (const Peer& peer : peers_) {
            for (const NodeRef& ref : watchItems().second) {
                std::string line = "   [" + std::to_string(peer.doc.clientID()) + "] " + ref.description();
                const std::optional<NodeID> at = DocumentSync::resolve(peer.doc, ref);
                const Node* n = at ? peer.doc.find(*at) : nullptr;
                if (!n) {
                    std::printf("%s unresolved\n", line.c_str());
                    continue;
                }
                line += " = " + testing::describe(*at) + " shows " +
                        (n->componentID ? testing::describe(*n->componentID) : "-") +
                        (n->overrides->contains(componentOverrideKey) ? " (overridden)" : "") +
                        (n->propRefs->contains("mainComponent") ? " (bound)" : "");
                if (const GroupStamps* stamps = peer.doc.sync().nodeStamps.find(*at))
                    for (const auto& [key, stamp] : *stamps)
                        if (key == "component" || key == "overrides" || key == "swap")
                            line += " " + key + "@" + stamp.description();
                std::printf("%s\n", line.c_str());
            }
        }
        if (watched.empty())
            return;
        for (const Peer& peer : peers_) {
            std::string line = "   [" + std::to_string(peer.doc.clientID()) + "]";
            const auto& tombstones = peer.doc.sync().tombstones;
            for (NodeID id : watched) {
                const Node* n = peer.doc.find(id);
                const auto t = tombstones.find(id);
                line += " " + testing::describe(id) + (n ? " stored" : " missing") + " parent " +
                        (n && n->parent ? testing::describe(*n->parent) : "-") + " tombstone " +
                        (t == tombstones.end() ? "-"
                         : t->second           ? testing::describe(*t->second)
                                               : "root");
                if (n && !n->children->empty()) {
                    line += " children";
                    for (NodeID c : *n->children) {
                        const Node* cn = peer.doc.find(c);
                        line += " " + testing::describe(c) + "@" + (cn ? cn->position : std::string("?"));
                        if (cn && !cn->overrides->empty()) {
                            line += "{";
                            for (const std::string& o : *cn->overrides)
                                line += o + ";";
                            line += "}";
                        }
                    }
                }
            }
            std::printf("%s\n", line.c_str());
            if (std::getenv("PELTO_SYNC_WATCH_VALUES"))
                printWatchedValues(peer, watched);
        }
    }

    // The batch's stamp and its changes of watched layers outside instances: kind, groups and the
    // groups it asks to follow the component.
    static void printWatchedChanges(const SyncBatch& batch) {
        for (const SyncChange& change : batch.changes) {
            const NodeChange* c = change.nodeChange();
            if (!c || c->ref.isInstanceLayer())
                continue;
            const std::vector<NodeID>& watched = watchedLayers();
            if (std::find(watched.begin(), watched.end(), c->ref.root) == watched.end())
                continue;
            std::string line = "     stamp " + batch.stamp.description() + " " +
                               testing::describe(c->ref.root) + " " + std::to_string(int(c->kind)) +
                               " groups";
            for (const std::string& g : c->groups)
                line += " " + g;
            if (c->followsComponent) {
                line += " follows";
                for (const std::string& g : *c->followsComponent)
                    line += " " + g;
            }
            std::printf("%s\n", line.c_str());
        }
    }

    // PELTO_SYNC_WATCH_VALUES=1 (with PELTO_SYNC_WATCH) prints too what each peer shows of the
    // watched layers in the groups an instance may override, the override set, the stamps and the
    // values held back for a detach.
    static void printWatchedValues(const Peer& peer, const std::vector<NodeID>& watched) {
        for (NodeID id : watched) {
            const Node* n = peer.doc.find(id);
            if (!n)
                continue;
            std::string line = "     " + testing::describe(id) + " kind " + std::to_string(int(n->kind)) +
                               " opacity " + std::to_string(n->opacity) + " width " +
                               std::to_string(n->size.width) + " visible " + (n->visible ? "1" : "0");
            if (!n->fills->empty())
                line += " fill r " + std::to_string(n->fills->front().color.r);
            line += " overrides";
            for (const std::string& o : *n->overrides)
                line += " " + o;
            if (const GroupStamps* stamps = peer.doc.sync().nodeStamps.find(id)) {
                line += " stamps";
                for (const auto& [g, s] : *stamps)
                    line += " " + g + "=" + s.description();
            }
            if (const auto held = peer.doc.sync().heldValues.find(id);
                held != peer.doc.sync().heldValues.end())
                for (const auto& [g, v] : held->second)
                    line += " held " + g + "=" + v;
            std::printf("%s\n", line.c_str());
        }
    }

    static int totalWeight() {
        int total = 0;
        for (const EditKind& k : editKinds)
            total += k.weight;
        return total;
    }

    // The checks after every batch cost about five times the run itself. PELTO_SYNC_INVARIANTS=1 makes
    // them on every seed, =0 on none (to search many seeds for ones that end apart; the peers are
    // still saved, reopened and compared at the end); by default the first three seeds of the range
    // are checked, so that a plain run (CI) stays quick.
    bool checking() const {
        static const int mode = [] {
            const char* v = std::getenv("PELTO_SYNC_INVARIANTS");
            return v ? (std::string(v) == "0" ? 0 : 1) : -1;
        }();
        return mode == 1 || (mode == -1 && seed_ < firstSeed_ + 3);
    }

    // Checks the peer's document when no invariant broke yet; the first problem is kept.
    void check(std::size_t q, const std::string& when) {
        if (!problem_.empty() || !checking())
            return;
        const Document& doc = peers_[q].doc;
        if (std::string p = invariantProblem(doc); !p.empty())
            problem_ = "seed " + std::to_string(seed_) + " step " + std::to_string(step_) + ", client " +
                       std::to_string(doc.clientID()) + " " + when + ": " + p;
    }

    struct Sent {
        int origin;
        int sequence;          ///< 1 for the sender's first batch
        std::vector<int> seen; ///< per peer, how many of its batches the sender had merged
        SyncBatch batch;
    };

    void publish(int origin, const SyncBatch& batch) {
        std::vector<int>& own = applied_[static_cast<std::size_t>(origin)];
        if (tracing()) {
            std::printf("client %d sends batch %d stamped %s\n", clientOf(origin),
                        own[static_cast<std::size_t>(origin)] + 1, batch.stamp.description().c_str());
            // The changes that decide which component an instance shows: those inside instances and
            // those that carry a component or property values.
            for (const SyncChange& change : batch.changes) {
                const NodeChange* c = change.nodeChange();
                if (!c || c->kind != NodeChange::Kind::update)
                    continue;
                const auto carries = [&](const char* g) {
                    return std::find(c->groups.begin(), c->groups.end(), g) != c->groups.end();
                };
                if (!c->ref.isInstanceLayer() && !carries("component") && !carries("propValues"))
                    continue;
                std::string groups;
                for (const std::string& g : c->groups)
                    groups += " " + g;
                std::printf("   %s:%s%s\n", c->ref.description().c_str(), groups.c_str(),
                            c->rootSwapSeen
                                ? (" (root swap seen " + c->rootSwapSeen->description() + ")").c_str()
                                : "");
            }
        }
        if (tracing() && std::getenv("PELTO_SYNC_WATCH_VALUES"))
            printWatchedChanges(batch);
        sent_.push_back(Sent{origin, own[static_cast<std::size_t>(origin)] + 1, own, batch});
        own[static_cast<std::size_t>(origin)] += 1;
        for (std::size_t q = 0; q < inbox_.size(); ++q) {
            if (static_cast<int>(q) != origin)
                inbox_[q].push_back(sent_.size() - 1);
        }
    }

    bool deliverable(std::size_t q, const Sent& s) const {
        const std::vector<int>& seen = applied_[q];
        if (seen[static_cast<std::size_t>(s.origin)] >= s.sequence)
            return true;
        if (seen[static_cast<std::size_t>(s.origin)] != s.sequence - 1)
            return false;
        for (std::size_t o = 0; o < seen.size(); ++o) {
            if (static_cast<int>(o) != s.origin && seen[o] < s.seen[o])
                return false;
        }
        return true;
    }

    std::vector<Peer> peers_;
    std::vector<std::vector<int>> applied_;
    std::vector<Sent> sent_; // never shrinks, so inbox indexes stay valid
    std::vector<std::vector<std::size_t>> inbox_;
    std::string problem_;
    std::uint64_t firstSeed_ = 0;
    std::uint64_t seed_ = 0;
    int step_ = 0;
};

// Made under a fixed client number, so that a seed replays the same run: the order of ids breaks ties.
Document sharedStart() {
    Document doc = Document::empty();
    doc.setClientID(1);
    const NodeID page = doc.addPage("Page 1");
    const NodeID second = doc.addPage("Page 2");
    for (NodeID p : {page, second}) {
        const NodeID frame = doc.create(NodeKind::frame, std::nullopt, p);
        doc.create(NodeKind::rectangle, std::nullopt, frame);
        doc.create(NodeKind::group, std::nullopt, frame);
    }
    (void)doc.takeChanges();
    return doc;
}

// The seeds and steps a run covers. CI runs the default; a wider search for failing runs sets
// PELTO_SYNC_SEEDS to "first-last" (or one seed) and PELTO_SYNC_STEPS to a step count; PELTO_SYNC_TRACE
// prints the run.
struct RunRange {
    std::uint64_t first = 1;
    std::uint64_t last = 100;
    int steps = 200;
};

RunRange runRange() {
    RunRange r;
    if (const char* seeds = std::getenv("PELTO_SYNC_SEEDS")) {
        const std::string text(seeds);
        const std::size_t dash = text.find('-');
        r.first = std::stoull(text.substr(0, dash));
        r.last = dash == std::string::npos ? r.first : std::stoull(text.substr(dash + 1));
    }
    if (const char* steps = std::getenv("PELTO_SYNC_STEPS"))
        r.steps = std::stoi(steps);
    return r;
}

// Plays one seed: random edits and deliveries among three peers, then every batch delivered, and
// checks that the peers end equal, also when saved and reopened. `first` is the range's first seed,
// by which the invariants after every batch are checked on the first seeds only (`checking`).
void playSeed(std::uint64_t first, std::uint64_t seed, int steps) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    // Reopening draws from its own generator, so that a seed makes the same edits and deliveries
    // with or without it.
    Rng reopenRng(seed ^ 0x5eed5eedULL);
    Network net(sharedStart(), 3);
    for (int step = 0; step < steps; ++step) {
        net.setStep(first, seed, step);
        if (below(rng, 5) < 2 || !net.deliver(rng))
            net.edit(rng);
        if (below(reopenRng, 20) == 0)
            net.reopen(static_cast<std::size_t>(below(reopenRng, 3)));
        for (const Peer& p : net.peers())
            ASSERT_EQ(treeProblem(p.doc), "") << "client " << p.doc.clientID() << " after step " << step;
    }
    net.setStep(first, seed, steps);
    while (net.deliver(rng)) {
    }
    ASSERT_TRUE(net.idle());
    EXPECT_EQ(net.problem(), "");
    const std::vector<Peer>& peers = net.peers();
    for (const Peer& p : peers)
        EXPECT_EQ(treeProblem(p.doc), "") << "client " << p.doc.clientID();
    for (std::size_t i = 1; i < peers.size(); ++i)
        EXPECT_EQ(documentDifference(peers[0].doc, peers[i].doc), "") << "peers 0 and " << i;
    for (std::size_t i = 0; i < peers.size(); ++i)
        EXPECT_EQ(documentDifference(peers[0].doc, reopened(peers[i].doc)), "")
            << "peer " << i << " saved and reopened";
}

TEST(SyncConvergence, PeersEndEqualWhateverTheOrderOfArrival) {
    const RunRange range = runRange();
    for (std::uint64_t seed = range.first; seed <= range.last; ++seed)
        playSeed(range.first, seed, range.steps);
}

// Seeds that once broke an invariant, each played alone so that every batch's checks run on it.
TEST(SyncConvergence, SeedsThatOnceBrokeAnInvariantKeepEveryOne) {
    struct Case {
        const char* what;
        std::uint64_t seed;
        int steps;
    };
    const Case cases[] = {
        // A property set to the component its nested instance's source shows withdrew the choice
        // in the sender's own step; the write that sent it was then taken for a swap of the layer's
        // own, and rebuilding the instances marked the component chosen.
        {"a withdrawn choice sent as a swap", 56860, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playSeed(c.seed, c.seed, c.steps);
    }
}

} // namespace syncconvergencetest
} // namespace pelto
