// A design that would contain itself through the choices of instance-swap properties: whether a
// choice closes the loop is decided from the records every peer holds, so peers that received the
// same choices in different orders, or synchronised more or fewer times, show the same layers.

#include "SyncPeers.h"

#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelto {
namespace syncchoicelooptest {

using testing::mirrorOf;
using testing::Peer;
using testing::Peers;
using testing::reopened;
using testing::Step;

// Component A holds J, an instance of X whose component is bound to A's instance-swap property
// "icon" (default Y). Components C and D each hold an instance of A (IC and ID). A property of IC
// choosing D makes C show D's design, which holds ID; ID choosing C makes D show C's. Either alone is
// fine; both together would make C contain itself.
struct TwoHolders {
    Document doc = Document::empty();
    NodeID page, x, y, a, j, c, d, ic, id;

    TwoHolders() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        x = doc.create(NodeKind::component, "X", page);
        doc.create(NodeKind::rectangle, "Square", x);
        y = doc.create(NodeKind::component, "Y", page);
        doc.create(NodeKind::ellipse, "Round", y);
        a = doc.create(NodeKind::component, "A", page);
        j = *createInstance(doc, x, a);
        doc.mutate(a, [&](Node& n) {
            n.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                          PropValue::makeNode(y))};
        });
        doc.mutate(j, [](Node& n) { n.propRefs.write()["mainComponent"] = "icon"; });
        c = doc.create(NodeKind::component, "C", page);
        ic = *createInstance(doc, a, c);
        d = doc.create(NodeKind::component, "D", page);
        id = *createInstance(doc, a, d);
        (void)doc.takeChanges();
    }

    Step choose(Peer& peer, NodeID instance, NodeID component) const {
        return peer.edit(
            [&](Document& doc) { setProp(doc, instance, "icon", PropValue::makeNode(component)); });
    }
};

TEST(SyncChoiceLoop, TwoChoicesThatTogetherCloseALoopAreBothRefusedOnEveryPeer) {
    // Client 7 makes IC choose D while client 9 makes ID choose C; each is allowed where it is made.
    // Once both are known, each choice names a component whose records hold the other's value, so
    // neither is shown: IC's and ID's copies of J show X on every peer. Before, a peer kept the choice
    // it had applied first and refused the one that arrived, since the question read what the copies
    // showed at that moment: clients 7 and 9 ended with opposite layers. Client 11 merges the two in
    // either order, and clients 7, 9 and 11 may save and reopen their documents between arrivals.
    struct Row {
        const char* name;
        bool sevenFirst;    ///< client 11 merges client 7's choice before client 9's
        bool reopenBetween; ///< every peer saves and reopens before the second choice reaches it
    };
    const std::vector<Row> rows{
        {"client 7's choice first", true, false},
        {"client 7's choice first, reopened between", true, true},
        {"client 9's choice first", false, false},
        {"client 9's choice first, reopened between", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TwoHolders s;
        Peers p(s.doc);
        const Step cChoosesD = s.choose(p.at[0], s.ic, s.d);
        const Step dChoosesC = s.choose(p.at[1], s.id, s.c);
        ASSERT_EQ(p.at[0].doc.find(mirrorOf(p.at[0].doc, s.ic, s.j))->componentID, s.d);
        ASSERT_EQ(p.at[1].doc.find(mirrorOf(p.at[1].doc, s.id, s.j))->componentID, s.c);

        const Step& first = row.sevenFirst ? cChoosesD : dChoosesC;
        const Step& second = row.sevenFirst ? dChoosesC : cChoosesD;
        p.send(first, {2});
        if (row.reopenBetween)
            for (Peer& peer : p.at)
                peer.doc = reopened(peer.doc);
        p.send(second, {2});
        p.send(dChoosesC, {0});
        p.send(cChoosesD, {1});

        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            for (NodeID holder : {s.ic, s.id}) {
                const Node& copy = *peer.doc.find(mirrorOf(peer.doc, holder, s.j));
                EXPECT_EQ(copy.componentID, s.x) << "client " << peer.doc.clientID();
                EXPECT_FALSE(copy.overrides->contains(componentOverrideKey))
                    << "client " << peer.doc.clientID();
            }
            EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
                << "client " << peer.doc.clientID();
            // Synchronising every instance again builds the same document.
            Document again = peer.doc;
            syncInstances(again, {s.a, s.c, s.d, s.x, s.y});
            EXPECT_EQ(testing::documentDifference(peer.doc, again), "") << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncChoiceLoop, AChoiceComesBackOnEveryPeerOnceTheValueThatClosedTheLoopIsGone) {
    // As above, both choices are known and refused. Then client 9 sets ID's icon back to Y: IC's
    // choice of D closes no loop any more and shows on every peer, including client 7, where nothing
    // about IC changed since it refused the choice. Clients 7 and 11 may reopen before the change.
    for (const bool reopenBefore : {false, true}) {
        SCOPED_TRACE(reopenBefore ? "reopened before the change" : "not reopened");
        const TwoHolders s;
        Peers p(s.doc);
        const Step cChoosesD = s.choose(p.at[0], s.ic, s.d);
        const Step dChoosesC = s.choose(p.at[1], s.id, s.c);
        p.send(cChoosesD, {1, 2});
        p.send(dChoosesC, {0, 2});
        if (reopenBefore)
            for (std::size_t q : {0U, 2U})
                p.at[q].doc = reopened(p.at[q].doc);
        const Step back = s.choose(p.at[1], s.id, s.y);
        p.send(back, {0, 2});

        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& chosen = *peer.doc.find(mirrorOf(peer.doc, s.ic, s.j));
            EXPECT_EQ(chosen.componentID, s.d) << "client " << peer.doc.clientID();
            const Node& plain = *peer.doc.find(mirrorOf(peer.doc, s.id, s.j));
            EXPECT_EQ(plain.componentID, s.y) << "client " << peer.doc.clientID();
            EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
                << "client " << peer.doc.clientID();
        }
    }
}

// Merges the step's batch into the peer and then merges it again, as after a lost acknowledgement:
// the second merge must store no layer anew and change no stamp. Returns the first thing it
// changed, or an empty text.
std::string retryWrites(Peer& peer, const Step& step) {
    EXPECT_FALSE(peer.receive(*step.batch)) << "the merge moved layers";
    const Document once = peer.doc;
    EXPECT_FALSE(peer.receive(*step.batch)) << "the retry moved layers";
    if (once.sync() != peer.doc.sync())
        return "the retry changed stamps";
    if (once.allNodeIDs() != peer.doc.allNodeIDs())
        return "the retry stored other layers";
    for (NodeID id : once.allNodeIDs())
        if (once.box(id) != peer.doc.box(id))
            return "the retry wrote layer " + testing::describe(id);
    return "";
}

TEST(SyncChoiceLoop, AChangeToLayersALaterChoiceReplacedIsNotWrittenTwiceByOneMerge) {
    // A also has a boolean property "shown", which no layer binds. Client 7 makes IC choose X, the
    // component J shows; client 11 then fills the copy of X's square in IC. Unaware of the fill,
    // client 9 makes ID choose C and sets IC's "shown", and client 7 makes IC choose D. The choice of
    // D was written after the fill and replaced the square's copy on the peers that applied it, so
    // the fill counts on no peer. Client 9 refused it (with its own choice it closes a loop): the
    // copy still stands there when the fill arrives. The merge must leave it alone. Before, it filled
    // the copy and took the fill off again at its end, and with it the fill's stamp, so the same batch
    // merged a second time found the fill winning and wrote the layer twice more.
    struct Row {
        const char* name;
        bool reopen; ///< client 9 saves and reopens before the fill arrives
    };
    const std::vector<Row> rows{{"not reopened", false}, {"reopened before the fill", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TwoHolders s;
        s.doc.mutate(s.a, [&](Node& n) {
            n.propDefs.write().emplace_back("shown", "Shown", ComponentPropertyType::boolean,
                                            PropValue::makeBool(true));
        });
        syncInstances(s.doc, {s.a});
        (void)s.doc.takeChanges();
        Peers p(s.doc);
        const std::vector<Paint> red{Paint::solid({1, 0, 0, 1}, 1)};
        const auto square = [&](const Document& d) {
            const std::vector<NodeID> below = d.children(mirrorOf(d, s.ic, s.j));
            return below.size() == 1 ? below.front() : NodeID(0);
        };
        const Step plain = s.choose(p.at[0], s.ic, s.x);
        for (std::size_t q : {1U, 2U})
            EXPECT_EQ(retryWrites(p.at[q], plain), "");
        const Step fill =
            p.at[2].edit([&](Document& d) { d.mutate(square(d), [&](Node& n) { n.fills = red; }); });
        const Step cChosen = s.choose(p.at[1], s.id, s.c);
        const Step hidden =
            p.at[1].edit([&](Document& d) { setProp(d, s.ic, "shown", PropValue::makeBool(false)); });
        std::vector<Step> renames;
        for (const char* name : {"P2", "P3"})
            renames.push_back(
                p.at[0].edit([&](Document& d) { d.mutate(s.page, [&](Node& n) { n.name = name; }); }));
        const Step dChosen = s.choose(p.at[0], s.ic, s.d);
        ASSERT_LT(fill.batch->stamp, hidden.batch->stamp);
        ASSERT_LT(hidden.batch->stamp, dChosen.batch->stamp);
        for (const Step& r : renames)
            p.send(r, {1, 2});
        {
            SCOPED_TRACE("client 9");
            EXPECT_EQ(retryWrites(p.at[1], dChosen), "");
            if (row.reopen)
                p.at[1].doc = reopened(p.at[1].doc);
            EXPECT_EQ(retryWrites(p.at[1], fill), "");
        }
        {
            SCOPED_TRACE("client 7");
            EXPECT_EQ(retryWrites(p.at[0], fill), "");
            EXPECT_EQ(retryWrites(p.at[0], cChosen), "");
            EXPECT_EQ(retryWrites(p.at[0], hidden), "");
        }
        {
            SCOPED_TRACE("client 11");
            EXPECT_EQ(retryWrites(p.at[2], dChosen), "");
            EXPECT_EQ(retryWrites(p.at[2], cChosen), "");
            EXPECT_EQ(retryWrites(p.at[2], hidden), "");
        }

        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(square(peer.doc));
            EXPECT_FALSE(copy.overrides->contains("fills")) << "client " << peer.doc.clientID();
            EXPECT_NE(copy.fills, red) << "client " << peer.doc.clientID();
        }
    }
}

// Component Y holds J, an instance of Z whose component is bound to Y's instance-swap property "icon"
// (default Z). Component X holds IY, an instance of Y, and O, an instance of X, stands on the page. N
// is O's copy of IY: a nested instance whose own "icon" the user may set.
struct NestedChooser {
    Document doc = Document::empty();
    NodeID page, z, w, y, j, x, iy, o, n;

    NestedChooser() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        z = doc.create(NodeKind::component, "Z", page);
        doc.create(NodeKind::ellipse, "Round", z);
        w = doc.create(NodeKind::component, "W", page);
        doc.create(NodeKind::rectangle, "Square", w);
        y = doc.create(NodeKind::component, "Y", page);
        j = *createInstance(doc, z, y);
        doc.mutate(y, [&](Node& n) {
            n.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                          PropValue::makeNode(z))};
        });
        doc.mutate(j, [](Node& n) { n.propRefs.write()["mainComponent"] = "icon"; });
        x = doc.create(NodeKind::component, "X", page);
        iy = *createInstance(doc, y, x);
        o = *createInstance(doc, x, page);
        syncInstances(doc, {y, x});
        n = mirrorOf(doc, o, iy);
        (void)doc.takeChanges();
    }
};

TEST(SyncChoiceLoop, AValueSetOnANestedInstanceIsWeighedAgainstTheInstancesAroundIt) {
    // Client 7 sets N's "icon". Choosing X would show X inside O's own copy of X: the expansion of O
    // refuses it, so N's copy of J shows Z, with no override, on the peers that merge the value and
    // build O again. The setter weighs the value the same way, not against N's own component alone
    // (before, it showed X there until something built O again). A choice of W closes nothing and
    // shows everywhere. Clients 9 and 11 merge in either order; every peer may save and reopen first.
    struct Row {
        const char* name;
        bool chooseX;      ///< the value names X, the component around N; else W
        bool nineFirst;    ///< client 9 merges before client 11
        bool reopenBefore; ///< every peer saves and reopens before the value is merged
    };
    const std::vector<Row> rows{
        {"X, client 9 first", true, true, false},
        {"X, client 11 first, reopened before", true, false, true},
        {"W, client 9 first, reopened before", false, true, true},
        {"W, client 11 first", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const NestedChooser s;
        Peers p(s.doc);
        const NodeID chosen = row.chooseX ? s.x : s.w;
        const Step set =
            p.at[0].edit([&](Document& d) { setProp(d, s.n, "icon", PropValue::makeNode(chosen)); });
        ASSERT_TRUE(set.batch);
        if (row.reopenBefore)
            for (Peer& peer : p.at)
                peer.doc = reopened(peer.doc);
        for (std::size_t q : row.nineFirst ? std::vector<std::size_t>{1, 2} : std::vector<std::size_t>{2, 1})
            p.send(set, {q});

        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            // N's layers mirror IY's, which mirror Y's.
            const Node& copy = *peer.doc.find(mirrorOf(peer.doc, s.n, mirrorOf(peer.doc, s.iy, s.j)));
            EXPECT_EQ(copy.componentID, row.chooseX ? s.z : s.w) << "client " << peer.doc.clientID();
            EXPECT_EQ(copy.overrides->contains(componentOverrideKey), !row.chooseX)
                << "client " << peer.doc.clientID();
            EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
                << "client " << peer.doc.clientID();
            // Building O again from the records changes nothing.
            Document again = peer.doc;
            syncInstance(again, s.o);
            EXPECT_EQ(testing::documentDifference(peer.doc, again), "") << "client " << peer.doc.clientID();
        }
    }
}

// Component C holds the slot S, an instance of N faded by hand (an override of its own); C's
// instance-swap property "icon" names N by default. Component W holds I, an instance of C. N holds a
// rectangle, M an ellipse.
struct SlotInsideHolder {
    Document doc = Document::empty();
    NodeID page, n, m, c, s, w, i;

    SlotInsideHolder() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        n = doc.create(NodeKind::component, "N", page);
        doc.create(NodeKind::rectangle, "Square", n);
        m = doc.create(NodeKind::component, "M", page);
        doc.create(NodeKind::ellipse, "Round", m);
        c = doc.create(NodeKind::component, "C", page);
        s = *createInstance(doc, n, c);
        doc.mutate(s, [](Node& x) {
            x.opacity = 0.25;
            x.overrides.write().insert("opacity");
        });
        doc.mutate(c, [&](Node& x) { x.propDefs = icon(n); });
        w = doc.create(NodeKind::component, "W", page);
        i = *createInstance(doc, c, w);
        (void)doc.takeChanges();
    }

    static std::vector<ComponentPropertyDef> icon(NodeID byDefault) {
        return std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                PropValue::makeNode(byDefault))};
    }
};

TEST(SyncChoiceLoop, ASentSwapOfACopyStaysItsOwnOnceALoopThatWithdrewItsChoiceIsGone) {
    // Client 7 swaps I's copy of S to M and sends it, then binds S to "icon": the property chooses N,
    // which S itself shows, but the copy holds a swap a peer sent, so it shows N as its own, in N's
    // look (not faded). Meanwhile client 11 gives N a property naming W by default, so that N may show
    // W, which holds I: a loop; then it drops that property again. A peer that merges the loop after
    // the binding withdraws the choice while the loop stands, and the copy follows S, faded; once the
    // loop is gone, the choice shows again as the copy's own, as on the peers that never saw the loop.
    // Before, the copy kept following S there, faded, while the others showed N's look, for good.
    struct Row {
        const char* name;
        std::vector<int> atNine; ///< the order client 9 merges the steps in (0, 1: client 7's; 2, 3: 11's)
        bool reopenBetween;      ///< each peer saves and reopens after every merge it makes
    };
    const std::vector<Row> rows{
        {"client 9 merges client 7's steps first", {0, 1, 2, 3}, false},
        {"client 9 merges the loop between the swap and the binding", {0, 2, 1, 3}, false},
        {"client 9 merges the loop first", {2, 0, 1, 3}, false},
        {"client 9 merges client 11's steps first", {2, 3, 0, 1}, false},
        {"client 9 merges the loop first, reopened between", {2, 0, 1, 3}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SlotInsideHolder f;
        Peers p(f.doc);
        const Step swap = p.at[0].edit([&](Document& d) { swapInstance(d, mirrorOf(d, f.i, f.s), f.m); });
        const Step bind = p.at[0].edit([&](Document& d) {
            d.mutate(f.s, [](Node& x) { x.propRefs.write()["mainComponent"] = "icon"; });
        });
        {
            const Node& copy = *p.at[0].doc.find(mirrorOf(p.at[0].doc, f.i, f.s));
            ASSERT_EQ(copy.componentID, f.n);
            ASSERT_TRUE(copy.overrides->contains(componentOverrideKey));
        }
        const Step loop = p.at[2].edit(
            [&](Document& d) { d.mutate(f.n, [&](Node& x) { x.propDefs = SlotInsideHolder::icon(f.w); }); });
        const Step unloop =
            p.at[2].edit([&](Document& d) { d.mutate(f.n, [](Node& x) { x.propDefs = {}; }); });
        const std::vector<const Step*> steps{&swap, &bind, &loop, &unloop};
        const auto deliver = [&](std::size_t q, const std::vector<int>& order) {
            for (int k : order) {
                p.send(*steps[static_cast<std::size_t>(k)], {q});
                if (row.reopenBetween)
                    p.at[q].doc = reopened(p.at[q].doc);
            }
        };
        deliver(0, {2, 3});
        deliver(1, row.atNine);
        deliver(2, {0, 1});

        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(mirrorOf(peer.doc, f.i, f.s));
            EXPECT_EQ(copy.componentID, f.n) << "client " << peer.doc.clientID();
            EXPECT_TRUE(copy.overrides->contains(componentOverrideKey)) << "client " << peer.doc.clientID();
            EXPECT_EQ(copy.opacity, 1.0) << "client " << peer.doc.clientID();
            EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
                << "client " << peer.doc.clientID();
        }
    }
}

} // namespace syncchoicelooptest
} // namespace pelto
