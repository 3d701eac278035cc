// Three peers edit one document at random and exchange their batches in random order; when every
// batch has arrived everywhere, all peers must hold the same document with a sound tree.
//
// Delivery keeps what the transports keep: the batches of one sender arrive in the order sent, and a
// batch arrives only after the batches its sender had merged when making it. Within that, arrival
// order across peers is random. A batch may also arrive twice in a row (a retry), which must change
// nothing; later re-deliveries are dropped by the receiving session, which records the highest stamp
// merged from each sender, and never reach the merge.

#include "SyncPeers.h"

#include "core/document/Comments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pelto {
namespace {

using testing::documentDifference;
using testing::Peer;
using testing::treeProblem;

using Rng = std::mt19937_64;

template <class T> const T& pick(Rng& rng, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

int below(Rng& rng, int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(rng);
}

// Every stored layer except the pages.
std::vector<NodeID> layers(const Document& doc) {
    std::vector<NodeID> out;
    for (NodeID id : doc.allNodeIDs()) {
        if (doc.find(id)->kind != NodeKind::page)
            out.push_back(id);
    }
    return out;
}

// Layers that hold children and are reachable from a page.
std::vector<NodeID> containers(const Document& doc) {
    std::vector<NodeID> out;
    for (NodeID id : doc.allNodeIDs()) {
        const Node& n = *doc.find(id);
        if ((n.kind == NodeKind::page || n.kind == NodeKind::frame || n.kind == NodeKind::group) &&
            doc.page(id))
            out.push_back(id);
    }
    return out;
}

// One kind of random edit: changes the document and returns whether it found something to do.
struct EditKind {
    const char* name;
    bool (*edit)(Document& doc, Rng& rng);
};

const EditKind editKinds[] = {
    {"create",
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> places = containers(doc);
         const NodeKind kinds[] = {NodeKind::frame, NodeKind::rectangle, NodeKind::ellipse, NodeKind::group};
         const NodeID parent = pick(rng, places);
         const auto at =
             static_cast<std::int64_t>(below(rng, static_cast<int>(doc.children(parent).size()) + 1));
         doc.create(kinds[below(rng, 4)], std::nullopt, parent, at);
         return true;
     }},
    {"move",
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> all = layers(doc);
         if (all.empty())
             return false;
         const NodeID id = pick(rng, all);
         const NodeID to = pick(rng, containers(doc));
         const auto at = static_cast<std::int64_t>(below(rng, static_cast<int>(doc.children(to).size()) + 1));
         doc.move(id, to, at,
                  below(rng, 2) ? Document::Placement::keepAbsolute : Document::Placement::keepRelative);
         return true;
     }},
    {"reorder",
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
    {"delete",
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> all = layers(doc);
         if (all.empty())
             return false;
         doc.remove(pick(rng, all));
         return true;
     }},
    {"properties",
     [](Document& doc, Rng& rng) {
         const std::vector<NodeID> all = layers(doc);
         if (all.empty())
             return false;
         const int what = below(rng, 5);
         const double value = below(rng, 8) / 8.0;
         doc.mutate(pick(rng, all), [&](Node& n) {
             switch (what) {
             case 0:
                 n.name = "Name " + std::to_string(below(rng, 100));
                 break;
             case 1:
                 n.opacity = value;
                 break;
             case 2:
                 n.fills = std::vector<Paint>{Paint::solid({value, 0.5, 1 - value, 1}, 1)};
                 break;
             case 3:
                 n.transform.tx += 10;
                 n.size.width = 10 + value * 100;
                 break;
             default:
                 n.visible = !n.visible;
                 break;
             }
         });
         return true;
     }},
    {"comments",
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
    {"document entries",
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

class Network {
public:
    Network(const Document& base, int peerCount) : applied_(static_cast<std::size_t>(peerCount)) {
        for (int i = 0; i < peerCount; ++i) {
            peers_.emplace_back(base, static_cast<std::uint32_t>(7 + 2 * i));
            applied_[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(peerCount), 0);
        }
        inbox_.resize(static_cast<std::size_t>(peerCount));
    }

    [[nodiscard]] const std::vector<Peer>& peers() const { return peers_; }

    // Runs a random edit at a random peer as one step and sends its batch.
    void edit(Rng& rng) {
        const int at = below(rng, static_cast<int>(peers_.size()));
        const EditKind& kind = editKinds[below(rng, static_cast<int>(std::size(editKinds)))];
        const testing::Step step =
            peers_[static_cast<std::size_t>(at)].step([&](Document& d) { kind.edit(d, rng); });
        if (step.batch)
            publish(at, *step.batch);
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
        const std::optional<SyncBatch> followUp = peer.receive(s.batch);
        seen[static_cast<std::size_t>(s.origin)] = s.sequence;
        if (below(rng, 4) == 0) {
            const Document merged = peer.doc;
            EXPECT_FALSE(peer.receive(s.batch)) << "a retried batch moved layers";
            EXPECT_EQ(documentDifference(merged, peer.doc), "") << "a retried batch changed the document";
            EXPECT_EQ(merged.sync, peer.doc.sync) << "a retried batch changed stamps";
        }
        if (below(rng, 8) == 0)
            inbox_[q].push_back(index);
        if (followUp)
            publish(static_cast<int>(q), *followUp);
        return true;
    }

    [[nodiscard]] bool idle() const {
        return std::all_of(inbox_.begin(), inbox_.end(), [](const auto& box) { return box.empty(); });
    }

private:
    struct Sent {
        int origin;
        int sequence;          ///< 1 for the sender's first batch
        std::vector<int> seen; ///< per peer, how many of its batches the sender had merged
        SyncBatch batch;
    };

    void publish(int origin, const SyncBatch& batch) {
        std::vector<int>& own = applied_[static_cast<std::size_t>(origin)];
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
};

Document sharedStart() {
    Document doc;
    const NodeID page = doc.pages().front();
    const NodeID second = doc.addPage("Page 2");
    for (NodeID p : {page, second}) {
        const NodeID frame = doc.create(NodeKind::frame, std::nullopt, p);
        doc.create(NodeKind::rectangle, std::nullopt, frame);
        doc.create(NodeKind::group, std::nullopt, frame);
    }
    (void)doc.takeChanges();
    return doc;
}

TEST(SyncConvergence, PeersEndEqualWhateverTheOrderOfArrival) {
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Rng rng(seed);
        Network net(sharedStart(), 3);
        for (int step = 0; step < 300; ++step) {
            if (below(rng, 5) < 2 || !net.deliver(rng))
                net.edit(rng);
        }
        while (net.deliver(rng)) {
        }
        ASSERT_TRUE(net.idle());
        const std::vector<Peer>& peers = net.peers();
        for (const Peer& p : peers)
            EXPECT_EQ(treeProblem(p.doc), "") << "client " << p.doc.clientID();
        for (std::size_t i = 1; i < peers.size(); ++i)
            EXPECT_EQ(documentDifference(peers[0].doc, peers[i].doc), "") << "peers 0 and " << i;
    }
}

} // namespace
} // namespace pelto
