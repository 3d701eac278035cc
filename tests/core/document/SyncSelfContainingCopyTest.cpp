// A copy that comes to contain its own component after its layers were built: whichever step built it
// last (a swap by hand, a property applied on its own, a merge), it shows what a copy built afresh
// from the same records shows, on every peer, in every order of arrival, saved and reopened.

#include "SyncPeers.h"

#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelto {
namespace syncselfcontainingcopytest {

using testing::documentDifference;
using testing::mirrorOf;
using testing::Peer;
using testing::Peers;
using testing::reopened;
using testing::Step;

// Component K holds J, an instance of X (a square). B, a component held inside component A, holds
// L, another instance of X. A defines an instance-swap property "icon" (default X). On the page: I,
// an instance of K, and IA, an instance of A, whose copy of B holds a copy of L.
struct Loops {
    Document doc = Document::empty();
    NodeID page, x, k, j, a, b, l, i, ia;

    Loops() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        x = doc.create(NodeKind::component, "X", page);
        doc.create(NodeKind::rectangle, "Square", x);
        k = doc.create(NodeKind::component, "K", page);
        j = *createInstance(doc, x, k);
        doc.create(NodeKind::ellipse, "Round", k);
        a = doc.create(NodeKind::component, "A", page);
        doc.mutate(a, [&](Node& n) {
            n.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                          PropValue::makeNode(x))};
        });
        b = doc.create(NodeKind::component, "B", a);
        l = *createInstance(doc, x, b);
        doc.create(NodeKind::ellipse, "Dot", b);
        i = *createInstance(doc, k, page);
        ia = *createInstance(doc, a, page);
        (void)doc.takeChanges();
    }

    // I's copy of J, and IA's copy of L (inside IA's copy of B).
    [[nodiscard]] NodeID copyOfJ(const Document& d) const { return mirrorOf(d, i, j); }
    [[nodiscard]] NodeID copyOfL(const Document& d) const { return mirrorOf(d, mirrorOf(d, ia, b), l); }
};

// One sequence: two steps made on two peers, each of which alone leaves a design that does not
// contain itself, and what every peer must show once it holds both.
struct Sequence {
    const char* name;
    std::function<Step(const Loops&, Peer&)> first;  ///< made on client 7
    std::function<Step(const Loops&, Peer&)> second; ///< made on client 9
    std::function<void(const Loops&, const Document&)> expect;
};

Step bindToIcon(Peer& peer, NodeID layer) {
    return peer.edit(
        [&](Document& d) { d.mutate(layer, [](Node& n) { n.propRefs.write()["mainComponent"] = "icon"; }); });
}

const std::vector<Sequence>& sequences() {
    static const std::vector<Sequence> all{
        // J bound to "icon" (K defines no property, so it chooses nothing) and I's copy of J swapped by
        // hand to K. A bound copy continues the chain of the instance around it, so once both are
        // held the copy shows K with no layers: K repeats on its path. Before, the peer that swapped
        // after holding the binding built K's layers inside the copy, with a chain started afresh,
        // and kept them until I was built again; the other peers built the copy empty.
        {"a bound copy swapped by hand to the component around it",
         [](const Loops& s, Peer& peer) { return bindToIcon(peer, s.j); },
         [](const Loops& s, Peer& peer) {
             const NodeID copy = s.copyOfJ(peer.doc);
             return peer.edit([&](Document& d) { swapInstance(d, copy, s.k); });
         },
         [](const Loops& s, const Document& d) {
             const Node& copy = *d.find(s.copyOfJ(d));
             EXPECT_EQ(copy.componentID, s.k);
             EXPECT_TRUE(copy.children->empty());
         }},
        // L bound to "icon", and IA's "icon" set to B. IA's copy of B already stands on the path down
        // to the copy of L, so the choice would show B inside B: it is not shown, and the copy shows
        // X, its source's component. Before, the choice was shown, with B's layers where it was
        // applied on its own (the chain then left out the copy of B) and with none where IA was built
        // again, so the copy depended on which of the two ran last.
        {"a choice of the component mirrored around the chosen copy",
         [](const Loops& s, Peer& peer) { return bindToIcon(peer, s.l); },
         [](const Loops& s, Peer& peer) {
             return peer.edit([&](Document& d) { setProp(d, s.ia, "icon", PropValue::makeNode(s.b)); });
         },
         [](const Loops& s, const Document& d) {
             const Node& copy = *d.find(s.copyOfL(d));
             EXPECT_EQ(copy.componentID, s.x);
             EXPECT_FALSE(copy.overrides->contains(componentOverrideKey));
             EXPECT_EQ(copy.children->size(), 1U);
         }},
    };
    return all;
}

TEST(SyncSelfContainingCopy, ACopyThatComesToContainItselfShowsWhatAFreshCopyShows) {
    struct Order {
        const char* name;
        bool secondAfterFirst; ///< client 9 makes its step after merging client 7's
        bool ninesFirst;       ///< client 11 merges client 9's step before client 7's
        bool reopenBetween;    ///< every peer saves and reopens between the two arrivals
    };
    const std::vector<Order> orders{
        {"client 9 steps after merging client 7's", true, false, false},
        {"client 9 steps after merging client 7's, reopened between", true, false, true},
        {"at the same time, client 7's first at client 11", false, false, false},
        {"at the same time, client 9's first at client 11", false, true, false},
        {"at the same time, client 9's first at client 11, reopened between", false, true, true},
    };
    for (const Sequence& sequence : sequences()) {
        for (const Order& order : orders) {
            SCOPED_TRACE(std::string(sequence.name) + ", " + order.name);
            const Loops s;
            Peers p(s.doc);
            const Step first = sequence.first(s, p.at[0]);
            if (order.secondAfterFirst)
                p.send(first, {1});
            const Step second = sequence.second(s, p.at[1]);
            p.send(order.ninesFirst ? second : first, {2});
            if (order.reopenBetween)
                for (Peer& peer : p.at)
                    peer.doc = reopened(peer.doc);
            p.send(order.ninesFirst ? first : second, {2});
            if (!order.secondAfterFirst)
                p.send(first, {1});
            p.send(second, {0});

            EXPECT_EQ(p.difference(), "");
            for (const Peer& peer : p.at) {
                SCOPED_TRACE("client " + std::to_string(peer.doc.clientID()));
                sequence.expect(s, peer.doc);
                EXPECT_EQ(documentDifference(peer.doc, reopened(peer.doc)), "");
                // Building the instances again from what the peer holds changes nothing.
                Document again = peer.doc;
                syncInstance(again, s.i);
                syncInstance(again, s.ia);
                syncInstances(again, {s.x, s.k, s.a, s.b});
                EXPECT_EQ(documentDifference(peer.doc, again), "");
            }
        }
    }
}

} // namespace syncselfcontainingcopytest
} // namespace pelto
