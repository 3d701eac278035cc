// A layer inside an instance shows, in every group it does not override, what the layer it mirrors
// shows, on every peer and whatever the order of arrival: a copy built once must end like a copy built
// afresh from the records the peer holds. Three sequences broke that: a source that changed after its
// copies were made within the same synchronisation (a design containing an instance of itself), a
// source that took its written look once its component went away (after its copies were made), and a
// property that chose, for a copy, the very component its source shows, after a choice of another.

#include "SyncPeers.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pelto {
namespace syncmirrorsfollowtest {

using testing::mirrorOf;
using testing::Peer;
using testing::Peers;
using testing::reopened;
using testing::Step;

// One delivery of a step to a peer, or (no step) a save and reopen of that peer.
struct Delivery {
    std::size_t to;
    const Step* step = nullptr;
};

void deliver(Peers& p, const std::vector<Delivery>& order) {
    for (const Delivery& d : order) {
        if (d.step)
            p.send(*d.step, {d.to});
        else
            p.at[d.to].doc = reopened(p.at[d.to].doc);
    }
}

// Every peer equal to the others and to itself saved and reopened.
void expectAlike(const Peers& p) {
    EXPECT_EQ(p.difference(), "");
    for (const Peer& peer : p.at)
        EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
            << "client " << peer.doc.clientID() << " saved and reopened";
}

TEST(SyncMirrorsFollowTheirSource, ACopyOfAnInstanceOfTheDesignItLiesInTakesItsNewLook) {
    // Component K holds rectangle R; I, an instance of K, stands on the page beside frame F. Client 7
    // places S, an instance of K, in F while client 9, unaware, moves F into K: K then contains an
    // instance of itself, whose expansion stops there (S and its copy in I show no layers). Client 11
    // fades K. S takes K's opacity, and so must the copy of S in I, which every peer synchronises
    // before S (I's id is the smaller).
    Document base = Document::empty();
    base.setClientID(1);
    const NodeID page = base.addPage("Page 1");
    const NodeID k = base.create(NodeKind::component, "K", page);
    base.create(NodeKind::rectangle, "R", k);
    const NodeID f = base.create(NodeKind::frame, "F", page);
    const NodeID i = *createInstance(base, k, page);
    (void)base.takeChanges();

    struct Case {
        const char* name;
        bool fadeKnowsTheLoop; ///< client 11 merged both before fading
        std::function<std::vector<Delivery>(const Step& place, const Step& wrap, const Step& fade)> rest;
    };
    const std::vector<Case> cases{
        {"faded once the loop closed", true,
         [](const Step& place, const Step& wrap, const Step& fade) {
             return std::vector<Delivery>{{0, &wrap}, {0, &fade}, {1, &place}, {1, &fade}};
         }},
        {"faded once the loop closed; reopened between the merges", true,
         [](const Step& place, const Step& wrap, const Step& fade) {
             return std::vector<Delivery>{{0, &wrap},  {0, nullptr}, {0, &fade},
                                          {1, &place}, {1, nullptr}, {1, &fade}};
         }},
        {"faded unaware of the loop", false,
         [](const Step& place, const Step& wrap, const Step& fade) {
             return std::vector<Delivery>{{0, &wrap}, {0, &fade},  {1, &place},
                                          {1, &fade}, {2, &place}, {2, &wrap}};
         }},
        {"faded unaware of the loop; the loop closes last everywhere, reopened", false,
         [](const Step& place, const Step& wrap, const Step& fade) {
             return std::vector<Delivery>{{0, &fade},  {0, &wrap}, {1, &fade},  {1, nullptr},
                                          {1, &place}, {2, &wrap}, {2, &place}, {2, nullptr}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peers p(base);
        NodeID s;
        const Step place = p.at[0].edit([&](Document& d) { s = *createInstance(d, k, f); });
        const Step wrap =
            p.at[1].edit([&](Document& d) { d.move(f, k, 1, Document::Placement::keepRelative); });
        ASSERT_TRUE(place.batch && wrap.batch);
        if (c.fadeKnowsTheLoop)
            deliver(p, {{2, &place}, {2, &wrap}});
        const Step fade = p.at[2].edit([&](Document& d) { d.mutate(k, [](Node& n) { n.opacity = 0.5; }); });
        ASSERT_TRUE(fade.batch);
        deliver(p, c.rest(place, wrap, fade));

        expectAlike(p);
        for (const Peer& peer : p.at) {
            const std::string client = "client " + std::to_string(peer.doc.clientID());
            const Document& d = peer.doc;
            ASSERT_EQ(d.parent(f), k) << client;
            EXPECT_EQ(d.find(s)->opacity, 0.5) << client;
            const NodeID copyOfF = mirrorOf(d, i, f);
            const NodeID copyOfS = mirrorOf(d, copyOfF, s);
            ASSERT_NE(copyOfS, NodeID(0)) << client;
            EXPECT_EQ(d.find(copyOfS)->opacity, 0.5) << client << ": " << testing::sharedForm(d, copyOfS);
        }
    }
}

TEST(SyncMirrorsFollowTheirSource, ACopyOfAnInstanceWhoseComponentWentAwayShowsItsWrittenLook) {
    // Client 9 makes frame F a component in place and places P, an instance of it, in component K,
    // whose instance J stands on the page; client 7, unaware, deletes F as a frame. Client 9 then makes
    // F red. Once the delete arrives P shows the look written to it (F's white when it was placed), and
    // so must the copy of P in J, on the peers where P followed F's red before the delete came too.
    const RGBA white{1, 1, 1, 1};
    const RGBA red{1, 0, 0, 1};
    Document base = Document::empty();
    base.setClientID(1);
    const NodeID page = base.addPage("Page 1");
    const NodeID f = base.create(NodeKind::frame, "F", page);
    base.mutate(f, [&](Node& n) { n.fills.write() = {Paint::solid(white, 1)}; });
    const NodeID k = base.create(NodeKind::component, "K", page);
    base.create(NodeKind::rectangle, "R", k);
    const NodeID j = *createInstance(base, k, page);
    (void)base.takeChanges();

    struct Case {
        const char* name;
        std::function<std::vector<Delivery>(const Step& make, const Step& place, const Step& recolour,
                                            const Step& remove)>
            order;
    };
    const std::vector<Case> cases{
        {"the delete last at 11",
         [](const Step& make, const Step& place, const Step& recolour, const Step& remove) {
             return std::vector<Delivery>{{2, &make},   {2, &place}, {2, &recolour}, {2, &remove},
                                          {1, &remove}, {0, &make},  {0, &place},    {0, &recolour}};
         }},
        {"the delete first at 11",
         [](const Step& make, const Step& place, const Step& recolour, const Step& remove) {
             return std::vector<Delivery>{{2, &remove}, {2, &make}, {2, &place}, {2, &recolour},
                                          {1, &remove}, {0, &make}, {0, &place}, {0, &recolour}};
         }},
        {"the delete between the placing and the recolour at 11, reopened",
         [](const Step& make, const Step& place, const Step& recolour, const Step& remove) {
             return std::vector<Delivery>{{2, &make},     {2, &place},   {2, &remove}, {2, nullptr},
                                          {2, &recolour}, {1, nullptr},  {1, &remove}, {0, &make},
                                          {0, &place},    {0, &recolour}};
         }},
        {"the delete last at 11 and at 9, reopened",
         [](const Step& make, const Step& place, const Step& recolour, const Step& remove) {
             return std::vector<Delivery>{{2, &make},   {2, &place},   {2, &recolour}, {2, nullptr},
                                          {2, &remove}, {1, &remove},  {1, nullptr},   {0, &make},
                                          {0, &place},  {0, &recolour}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peers p(base);
        const Step make = p.at[1].edit([&](Document& d) { ASSERT_EQ(makeComponent(d, f), f); });
        NodeID placed;
        const Step place = p.at[1].edit([&](Document& d) { placed = *createInstance(d, f, k); });
        const Step recolour = p.at[1].edit(
            [&](Document& d) { d.mutate(f, [&](Node& n) { n.fills.write() = {Paint::solid(red, 1)}; }); });
        const Step remove = p.at[0].edit([&](Document& d) { d.remove(f); });
        ASSERT_TRUE(make.batch && place.batch && recolour.batch && remove.batch);
        deliver(p, c.order(make, place, recolour, remove));

        expectAlike(p);
        for (const Peer& peer : p.at) {
            const std::string client = "client " + std::to_string(peer.doc.clientID());
            const Document& d = peer.doc;
            EXPECT_FALSE(d.contains(f)) << client;
            const Node* instance = d.find(placed);
            ASSERT_NE(instance, nullptr) << client;
            ASSERT_EQ(instance->fills->size(), 1u) << client;
            EXPECT_TRUE(instance->fills->front() == Paint::solid(white, 1)) << client;
            const NodeID copy = mirrorOf(d, j, placed);
            ASSERT_NE(copy, NodeID(0)) << client;
            EXPECT_TRUE(*d.find(copy)->fills == *instance->fills)
                << client << ": " << testing::sharedForm(d, copy);
        }
    }
}

TEST(SyncMirrorsFollowTheirSource, AChoiceOfTheComponentTheSourceShowsIsNoChoiceOfTheCopy) {
    // Component C holds the slot S, an instance of N; C defines the instance-swap property "icon"
    // (default N) and I is an instance of C. Three peers, unaware of each other: client 7 chooses M for
    // I's icon, client 9 swaps S to M, client 11 binds S to the icon. In the end the copy of S in I
    // shows M, which its source shows too: a copy, as on a peer that built it then, not a choice of
    // its own. A peer that merged the binding while S still showed N made the choice first (the copy
    // showed N or M against its source); it follows its source again once the source shows M.
    Document base = Document::empty();
    base.setClientID(1);
    const NodeID page = base.addPage("Page 1");
    const NodeID n = base.create(NodeKind::component, "N", page);
    base.create(NodeKind::rectangle, "Inner", n);
    const NodeID m = base.create(NodeKind::component, "M", page);
    base.create(NodeKind::ellipse, "Other", m);
    const NodeID c = base.create(NodeKind::component, "C", page);
    const NodeID s = *createInstance(base, n, c);
    base.mutate(c, [&](Node& x) {
        x.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                      PropValue::makeNode(n))};
    });
    const NodeID i = *createInstance(base, c, page);
    (void)base.takeChanges();

    struct Case {
        const char* name;
        std::function<std::vector<Delivery>(const Step& choose, const Step& swap, const Step& bind)> order;
    };
    const std::vector<Case> cases{
        {"the binding before the choice at 9",
         [](const Step& choose, const Step& swap, const Step& bind) {
             return std::vector<Delivery>{{0, &swap},   {0, &bind},   {1, &bind},
                                          {1, &choose}, {2, &choose}, {2, &swap}};
         }},
        {"the choice before the binding at 9",
         [](const Step& choose, const Step& swap, const Step& bind) {
             return std::vector<Delivery>{{0, &bind}, {0, &swap}, {1, &choose},
                                          {1, &bind}, {2, &swap}, {2, &choose}};
         }},
        {"the binding before the choice at 9, reopened after each merge",
         [](const Step& choose, const Step& swap, const Step& bind) {
             return std::vector<Delivery>{{0, &swap},   {0, nullptr}, {0, &bind},   {0, nullptr},
                                          {1, &bind},   {1, nullptr}, {1, &choose}, {1, nullptr},
                                          {2, &choose}, {2, nullptr}, {2, &swap},   {2, nullptr}};
         }},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Peers p(base);
        const Step choose = p.at[0].edit([&](Document& d) { setProp(d, i, "icon", PropValue::makeNode(m)); });
        const Step swap = p.at[1].edit([&](Document& d) { swapInstance(d, s, m); });
        const Step bind = p.at[2].edit([&](Document& d) {
            d.mutate(s, [](Node& x) {
                x.propRefs = std::map<std::string, std::string>{{"mainComponent", "icon"}};
            });
        });
        ASSERT_TRUE(choose.batch && swap.batch && bind.batch);
        deliver(p, cs.order(choose, swap, bind));

        expectAlike(p);
        for (const Peer& peer : p.at) {
            const std::string client = "client " + std::to_string(peer.doc.clientID());
            const Document& d = peer.doc;
            ASSERT_EQ(d.find(s)->componentID, m) << client;
            const NodeID slot = mirrorOf(d, i, s);
            ASSERT_NE(slot, NodeID(0)) << client;
            EXPECT_EQ(d.find(slot)->componentID, m) << client;
            EXPECT_FALSE(d.find(slot)->overrides->contains(componentOverrideKey))
                << client << ": " << testing::sharedForm(d, slot);
        }
    }
}

} // namespace syncmirrorsfollowtest
} // namespace pelto
