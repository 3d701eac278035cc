// Which component a nested instance shows, when peers change what decides it at the same time: every
// peer must end showing the same one, whatever the order in which the changes arrived and whether a
// peer saved and reopened its document in between.

#include "SyncPeers.h"

#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pelto {
namespace syncnestedcomponenttest {

using testing::mirrorOf;
using testing::Peer;
using testing::Peers;
using testing::reopened;
using testing::Step;

// Component C holds K, an instance of N, and defines the instance-swap property "icon", whose default
// is M. An instance of C shows N in its copy of K while K is bound to no property.
struct IconSlot {
    Document doc = Document::empty();
    NodeID page, n, m, c, k;

    IconSlot() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        n = doc.create(NodeKind::component, "N", page);
        doc.create(NodeKind::rectangle, "Inner", n);
        m = doc.create(NodeKind::component, "M", page);
        doc.create(NodeKind::ellipse, "Other", m);
        c = doc.create(NodeKind::component, "C", page);
        k = *createInstance(doc, n, c);
        doc.mutate(c, [&](Node& x) {
            x.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                          PropValue::makeNode(m))};
        });
        (void)doc.takeChanges();
    }

    // Sets K's bindings to C's properties. They travel as one group: of two concurrent writes, the
    // later one stands whole on every peer.
    Step bind(Peer& peer, std::map<std::string, std::string> refs) const {
        return peer.edit([&](Document& d) { d.mutate(k, [&](Node& x) { x.propRefs = refs; }); });
    }
};

TEST(SyncNestedComponent, AChoiceThroughABindingALaterWriteRemovedIsGoneOnEveryPeer) {
    // Client 11 places I, an instance of C. Client 7, which has not seen I, binds K's component to
    // "icon"; client 9, which has seen neither, binds K's visibility instead, with a later stamp: K ends
    // bound to no component, and no peer sent a choice for I's copy of K. A peer that merges I and the
    // earlier binding before the later one makes the choice (I's copy shows M) and must take it back,
    // as the peers that merged the later binding first never made it. Client 11 merges the bindings
    // in either order, and clients 7 and 11 may save and reopen their documents between them.
    struct Row {
        const char* name;
        bool choiceFirst;   ///< client 11 merges client 7's binding before client 9's
        bool reopenBetween; ///< clients 7 and 11 save and reopen between the two arrivals
    };
    const std::vector<Row> rows{
        {"the choice first", true, false},
        {"the choice first, reopened before the later binding", true, true},
        {"the later binding first", false, false},
        {"the later binding first, reopened before the choice", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const IconSlot s;
        Peers p(s.doc);
        NodeID i;
        const Step place = p.at[2].edit([&](Document& d) { i = *createInstance(d, s.c, s.page); });
        const Step choose = s.bind(p.at[0], {{"mainComponent", "icon"}});
        const Step show = s.bind(p.at[1], {{"visible", "icon"}});
        ASSERT_LT(choose.batch->stamp, show.batch->stamp);

        p.send(place, {0, 1});
        ASSERT_EQ(p.at[0].doc.find(mirrorOf(p.at[0].doc, i, s.k))->componentID, s.m);
        const Step& first = row.choiceFirst ? choose : show;
        const Step& second = row.choiceFirst ? show : choose;
        p.send(first, {2});
        if (row.reopenBetween)
            for (std::size_t q : {0U, 2U})
                p.at[q].doc = reopened(p.at[q].doc);
        p.send(second, {2});
        p.send(show, {0});
        p.send(choose, {1});

        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(mirrorOf(peer.doc, i, s.k));
            EXPECT_EQ(copy.componentID, s.n) << "client " << peer.doc.clientID();
            EXPECT_FALSE(copy.overrides->contains(componentOverrideKey)) << "client " << peer.doc.clientID();
            EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
                << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncNestedComponent, ASwapOfACopyShowsOnEveryPeerOnceNoPropertyChoosesOverIt) {
    // Client 9 places I and swaps its copy of K by hand to B. Client 7, which has seen neither, binds
    // K's component to "icon"; client 11, which has not seen that, binds K's visibility instead, with a
    // later stamp: K ends bound to no component. A peer that merges I and the swap while the binding
    // stands shows the property's choice (M) over the swap for a while; once the later binding has
    // removed it, that peer shows B, as the peers that never saw the binding take effect. Client 7
    // merges the later binding before or after I and the swap, and may save and reopen its document
    // in between.
    struct Row {
        const char* name;
        bool swapFirst;     ///< client 7 merges I and the swap before the later binding
        bool reopenBetween; ///< client 7 saves and reopens between the arrivals
    };
    const std::vector<Row> rows{
        {"the swap while bound", true, false},
        {"the swap while bound, reopened before the later binding", true, true},
        {"the later binding first", false, false},
        {"the later binding first, reopened before the swap", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IconSlot s;
        const NodeID b = s.doc.create(NodeKind::component, "B", s.page);
        s.doc.create(NodeKind::star, "Star", b);
        (void)s.doc.takeChanges();
        Peers p(s.doc);
        NodeID i;
        const Step place = p.at[1].edit([&](Document& d) { i = *createInstance(d, s.c, s.page); });
        const Step swap = p.at[1].edit([&](Document& d) { swapInstance(d, mirrorOf(d, i, s.k), b); });
        const Step choose = s.bind(p.at[0], {{"mainComponent", "icon"}});
        const Step show = s.bind(p.at[2], {{"visible", "icon"}});
        ASSERT_LT(choose.batch->stamp, show.batch->stamp);

        const auto placeAndSwap = [&] {
            p.send(place, {0});
            p.send(swap, {0});
        };
        if (row.swapFirst) {
            placeAndSwap();
            ASSERT_EQ(p.at[0].doc.find(mirrorOf(p.at[0].doc, i, s.k))->componentID, s.m);
        } else {
            p.send(show, {0});
        }
        if (row.reopenBetween)
            p.at[0].doc = reopened(p.at[0].doc);
        if (row.swapFirst)
            p.send(show, {0});
        else
            placeAndSwap();
        p.send(place, {2});
        p.send(swap, {2});
        p.send(choose, {1, 2});
        p.send(show, {1});

        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(mirrorOf(peer.doc, i, s.k));
            EXPECT_EQ(copy.componentID, b) << "client " << peer.doc.clientID();
            EXPECT_TRUE(copy.overrides->contains(componentOverrideKey)) << "client " << peer.doc.clientID();
            EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
                << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncNestedComponent, AChoiceOfTheSourcesOwnComponentLeavesNoOverrideOnAnyPeer) {
    // Client 11 places I, an instance of C. Client 7, which has not seen I, binds K's component to
    // "icon" (default M); client 9 sets I's icon to N, the component K itself shows. A peer that
    // merges the binding first shows M in I's copy of K as a choice, then N once the value arrives; a
    // peer that merges the value first shows N all along, as the copy of K. Both must end alike: the
    // copy follows K, with no override "component". Client 11 merges the two in either order and may
    // save and reopen its document between them.
    struct Row {
        const char* name;
        bool bindingFirst;  ///< client 11 merges the binding before the value
        bool reopenBetween; ///< client 11 saves and reopens between the two arrivals
    };
    const std::vector<Row> rows{
        {"the binding first", true, false},
        {"the binding first, reopened before the value", true, true},
        {"the value first", false, false},
        {"the value first, reopened before the binding", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const IconSlot s;
        Peers p(s.doc);
        NodeID i;
        const Step place = p.at[2].edit([&](Document& d) { i = *createInstance(d, s.c, s.page); });
        const Step bind = s.bind(p.at[0], {{"mainComponent", "icon"}});
        p.send(place, {1});
        const Step value =
            p.at[1].edit([&](Document& d) { setProp(d, i, "icon", PropValue::makeNode(s.n)); });

        p.send(row.bindingFirst ? bind : value, {2});
        if (row.bindingFirst) {
            ASSERT_EQ(p.at[2].doc.find(mirrorOf(p.at[2].doc, i, s.k))->componentID, s.m);
        }
        if (row.reopenBetween)
            p.at[2].doc = reopened(p.at[2].doc);
        p.send(row.bindingFirst ? value : bind, {2});
        p.send(place, {0});
        p.send(value, {0});
        p.send(bind, {1});

        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(mirrorOf(peer.doc, i, s.k));
            EXPECT_EQ(copy.componentID, s.n) << "client " << peer.doc.clientID();
            EXPECT_FALSE(copy.overrides->contains(componentOverrideKey)) << "client " << peer.doc.clientID();
            EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
                << "client " << peer.doc.clientID();
        }
    }
}

} // namespace syncnestedcomponenttest
} // namespace pelto
