// A nested instance whose component a property chooses: what its copy shows is decided by the
// property's value and by what the layer it copies shows, whatever the order in which the writes of
// the two arrived.

#include "SyncPeers.h"

#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelto {
namespace syncpropertychoicetest {

using testing::mirrorOf;
using testing::Peer;
using testing::Peers;
using testing::reopened;
using testing::Step;

// Component C holds the slot S, an instance of N bound to C's instance-swap property "icon" (N by
// default; or C does not define the property yet); N holds a rectangle, M an ellipse. I is an
// instance of C.
struct Slot {
    Document doc = Document::empty();
    NodeID page, n, m, c, s, i;

    explicit Slot(bool defined) {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        n = doc.create(NodeKind::component, "N", page);
        doc.create(NodeKind::rectangle, "Inner", n);
        m = doc.create(NodeKind::component, "M", page);
        doc.create(NodeKind::ellipse, "Other", m);
        c = doc.create(NodeKind::component, "C", page);
        s = *createInstance(doc, n, c);
        if (defined)
            doc.mutate(c, [&](Node& x) { x.propDefs = icon(n); });
        doc.mutate(s, [](Node& x) {
            x.propRefs = std::map<std::string, std::string>{{"mainComponent", "icon"}};
        });
        i = *createInstance(doc, c, page);
        (void)doc.takeChanges();
    }

    static std::vector<ComponentPropertyDef> icon(NodeID byDefault) {
        return std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                PropValue::makeNode(byDefault))};
    }
};

TEST(SyncPropertyChoice, ACopyChosenAsItsSourceComesToShowFollowsTheSourceInEveryOrder) {
    // Client 7 gives C the property, choosing M by default; client 11, unaware, places an instance P
    // of C, which takes no value of the property; client 9, unaware of both, swaps S itself to M and
    // fades it. A peer that holds P when the property arrives has it swap P's copy of S to M, which
    // then shows M's own look; no write names that copy (its chooser never saw P). A copy built after
    // the swap copies S, which shows M faded, and the property, choosing what the copy shows already,
    // changes nothing. What the copy shows is a function of the writes: it follows S on every peer,
    // in every order. A copy whose swap a peer sent (the choice of I's own value, made where I stood)
    // is a write every peer merges: it stays swapped, with M's look, in every order too.
    struct Case {
        const char* name;
        bool ownValue;      ///< the choice is I's own value, else C's default
        bool followsSource; ///< what the copy shows at the end
    };
    const std::vector<Case> cases{
        {"C's default, P placed unaware of it", false, true},
        {"I's own value, its copy's swap sent", true, false},
    };
    // The order in which each peer merges the other two peers' steps (0: choice, 1: swap, 2: place),
    // and whether it saves and reopens after each merge.
    struct Order {
        std::vector<int> steps;
        bool reopen;
    };
    const std::vector<Order> orders{
        {{0, 1, 2}, false}, {{0, 2, 1}, false}, {{1, 0, 2}, false}, {{1, 2, 0}, false},
        {{2, 0, 1}, false}, {{2, 1, 0}, false}, {{2, 0, 1}, true},  {{1, 2, 0}, true},
    };
    for (const Case& c : cases) {
        for (const Order& o : orders) {
            SCOPED_TRACE(std::string(c.name) + ", order " + std::to_string(o.steps[0]) +
                         std::to_string(o.steps[1]) + std::to_string(o.steps[2]) +
                         (o.reopen ? ", reopened" : ""));
            const Slot f(c.ownValue);
            Peers p(f.doc);
            const Step choose = p.at[0].edit([&](Document& d) {
                if (c.ownValue)
                    setProp(d, f.i, "icon", PropValue::makeNode(f.m));
                else
                    d.mutate(f.c, [&](Node& x) { x.propDefs = Slot::icon(f.m); });
            });
            const Step swap = p.at[1].edit([&](Document& d) {
                swapInstance(d, f.s, f.m);
                d.mutate(f.s, [](Node& x) { x.opacity = 0.5; });
            });
            NodeID placed;
            const Step place = p.at[2].edit([&](Document& d) { placed = *createInstance(d, f.c, f.page); });
            const std::vector<const Step*> steps{&choose, &swap, &place};
            for (std::size_t q = 0; q < p.at.size(); ++q) {
                for (int k : o.steps) {
                    if (static_cast<std::size_t>(k) == q)
                        continue;
                    p.send(*steps[static_cast<std::size_t>(k)], {q});
                    if (o.reopen)
                        p.at[q].doc = reopened(p.at[q].doc);
                }
            }
            EXPECT_EQ(p.difference(), "");
            for (const Peer& peer : p.at) {
                const Node& copy = *peer.doc.find(mirrorOf(peer.doc, c.ownValue ? f.i : placed, f.s));
                EXPECT_EQ(copy.componentID, f.m) << "client " << peer.doc.clientID();
                EXPECT_EQ(copy.overrides->contains(componentOverrideKey), !c.followsSource)
                    << "client " << peer.doc.clientID();
                EXPECT_EQ(copy.opacity, c.followsSource ? 0.5 : 1.0) << "client " << peer.doc.clientID();
                EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
                    << "client " << peer.doc.clientID();
            }
        }
    }
}

TEST(SyncPropertyChoice, AnOverrideMadeInsideAChosenCopyStaysWhenTheCopyFollowsItsSourceAgain) {
    // Client 11 places P, merges client 7's new property (choosing M by default, which swaps P's copy
    // of S) and fades the ellipse inside that copy. Client 9 then swaps S itself to M: P's copy
    // follows S again, its layers built as copies of S's. The fade names the ellipse by the layer
    // it finally copies, M's ellipse, which S's copy mirrors too: it stays on every peer, whichever
    // of the property and the placing a peer merged first.
    for (const bool placeFirst : {true, false}) {
        SCOPED_TRACE(placeFirst ? "P placed first at client 9" : "property first at client 9");
        const Slot f(false);
        Peers p(f.doc);
        NodeID placed;
        const Step place = p.at[2].edit([&](Document& d) { placed = *createInstance(d, f.c, f.page); });
        const Step choose =
            p.at[0].edit([&](Document& d) { d.mutate(f.c, [&](Node& x) { x.propDefs = Slot::icon(f.m); }); });
        p.send(choose, {2});
        const Step fade = p.at[2].edit([&](Document& d) {
            d.mutate(d.children(mirrorOf(d, placed, f.s)).front(), [](Node& x) { x.opacity = 0.25; });
        });
        const Step swap = p.at[1].edit([&](Document& d) {
            swapInstance(d, f.s, f.m);
            d.mutate(f.s, [](Node& x) { x.opacity = 0.5; });
        });
        p.send(place, {0});
        p.send(fade, {0});
        p.send(swap, {0, 2});
        p.send(placeFirst ? place : choose, {1});
        p.send(placeFirst ? choose : place, {1});
        p.send(fade, {1});
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const NodeID copy = mirrorOf(peer.doc, placed, f.s);
            EXPECT_FALSE(peer.doc.find(copy)->overrides->contains(componentOverrideKey))
                << "client " << peer.doc.clientID();
            EXPECT_EQ(peer.doc.find(peer.doc.children(copy).front())->opacity, 0.25)
                << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncPropertyChoice, ACopyWhosePropertyChoosesNothingShowsWhatAFreshCopyShowsInEveryOrder) {
    // Client 7 gives C the property "icon", choosing M by default: I's copy of S shows M. Client 9
    // merges that and then changes what the property chooses (the case; in the last one it removes
    // the property and gives it back in a second step); client 11, unaware of both, places P. A peer that
    // held P when the property arrived made P's copy show M as a choice no write names; one that merged the
    // change first never did. Where the property no longer chooses a component P's copy shows S's component,
    // as a copy built afresh does; where it still does, M.
    struct Case {
        const char* name;
        std::function<void(Document&, const Slot&)> change;
        bool showsChoice;       ///< the copies show M at the end, else N
        bool givenBack = false; ///< client 9 then gives the property back as it was, in a second step
    };
    const std::vector<Case> cases{
        {"the property removed",
         [](Document& d, const Slot& f) {
             d.mutate(f.c, [](Node& x) { x.propDefs = std::vector<ComponentPropertyDef>{}; });
         },
         false},
        {"the property made a boolean",
         [](Document& d, const Slot& f) {
             d.mutate(f.c, [](Node& x) {
                 x.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::boolean,
                                                               PropValue::makeBool(true))};
             });
         },
         false},
        {"its default naming a layer that is no component",
         [](Document& d, const Slot& f) {
             d.mutate(f.c, [&](Node& x) { x.propDefs = Slot::icon(d.children(f.n).front()); });
         },
         false},
        {"the binding removed",
         [](Document& d, const Slot& f) {
             d.mutate(f.s, [](Node& x) { x.propRefs = std::map<std::string, std::string>{}; });
         },
         false},
        {"the property renamed",
         [](Document& d, const Slot& f) {
             d.mutate(f.c, [&](Node& x) {
                 x.propDefs = std::vector{ComponentPropertyDef(
                     "icon", "Glyph", ComponentPropertyType::instanceSwap, PropValue::makeNode(f.m))};
             });
         },
         true},
        {"the property removed and given back",
         [](Document& d, const Slot& f) {
             d.mutate(f.c, [](Node& x) { x.propDefs = std::vector<ComponentPropertyDef>{}; });
         },
         true, true},
    };
    // Client 7 merges the change (0) and the placing (1) in this order, client 11 the property (0)
    // and the change (1); then each saves and reopens after every merge, or not.
    struct Order {
        std::vector<int> at7;
        std::vector<int> at11;
        bool reopen;
    };
    const std::vector<Order> orders{
        {{0, 1}, {0, 1}, false}, {{1, 0}, {0, 1}, false}, {{0, 1}, {1, 0}, false},
        {{1, 0}, {1, 0}, false}, {{1, 0}, {0, 1}, true},  {{0, 1}, {1, 0}, true},
    };
    for (const Case& c : cases) {
        for (const Order& o : orders) {
            SCOPED_TRACE(std::string(c.name) + ", at 7 " + std::to_string(o.at7[0]) +
                         std::to_string(o.at7[1]) + ", at 11 " + std::to_string(o.at11[0]) +
                         std::to_string(o.at11[1]) + (o.reopen ? ", reopened" : ""));
            const Slot f(false);
            Peers p(f.doc);
            const Step define = p.at[0].edit(
                [&](Document& d) { d.mutate(f.c, [&](Node& x) { x.propDefs = Slot::icon(f.m); }); });
            p.send(define, {1});
            const Step change = p.at[1].edit([&](Document& d) { c.change(d, f); });
            std::optional<Step> back;
            if (c.givenBack)
                back = p.at[1].edit(
                    [&](Document& d) { d.mutate(f.c, [&](Node& x) { x.propDefs = Slot::icon(f.m); }); });
            NodeID placed;
            const Step place = p.at[2].edit([&](Document& d) { placed = *createInstance(d, f.c, f.page); });
            const auto merge = [&](std::size_t q, const Step& step) {
                p.send(step, {q});
                if (o.reopen)
                    p.at[q].doc = reopened(p.at[q].doc);
            };
            const auto mergeChange = [&](std::size_t q) {
                merge(q, change);
                if (back)
                    merge(q, *back);
            };
            for (int k : o.at7) {
                if (k == 0)
                    mergeChange(0);
                else
                    merge(0, place);
            }
            merge(1, place);
            for (int k : o.at11) {
                if (k == 0)
                    merge(2, define);
                else
                    mergeChange(2);
            }
            EXPECT_EQ(p.difference(), "");
            for (const Peer& peer : p.at) {
                // I's copy took the choice in client 7's own step, which sent it as a swap of the copy:
                // a write every peer merges, kept whatever the property does later.
                for (const NodeID instance : {f.i, placed}) {
                    const bool chosen = instance == f.i || c.showsChoice;
                    const Node& copy = *peer.doc.find(mirrorOf(peer.doc, instance, f.s));
                    EXPECT_EQ(copy.componentID, chosen ? f.m : f.n)
                        << "client " << peer.doc.clientID() << ", " << (instance == f.i ? "I" : "P");
                    EXPECT_EQ(copy.overrides->contains(componentOverrideKey), chosen)
                        << "client " << peer.doc.clientID() << ", " << (instance == f.i ? "I" : "P");
                }
                EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
                    << "client " << peer.doc.clientID();
            }
        }
    }
}

TEST(SyncPropertyChoice, TheUsersOwnSwapOfABoundCopyIsNeverTakenForAChoice) {
    // C does not define "icon" yet. Client 9 swaps I's copy of S to M by hand and, in the same step,
    // renames C, so that I is synchronised before the step is sent: the copy keeps the user's swap.
    // Client 7 gives C the property choosing N, which shows over the swap while it stands, and then
    // removes it: the copy shows the swap again, as on a peer that merged the swap after the property
    // went. Every peer, in every order of arrival, ends with it; except where client 7 had merged the
    // swap before giving C the property: its own step then sent the property's choice for the copy
    // (N), a later write of the copy than the swap, which every peer shows.
    struct Order {
        int swapAt7;           ///< client 7 merges the swap before its first step (0), between (1), after (2)
        std::vector<int> at11; ///< client 11 merges the swap (0), the property (1) and its removal (2)
        bool reopen;
    };
    const std::vector<Order> orders{
        {0, {0, 1, 2}, false}, {1, {1, 0, 2}, false}, {2, {1, 2, 0}, false}, {2, {2, 1, 0}, false},
        {1, {2, 0, 1}, false}, {0, {1, 2, 0}, true},  {2, {0, 2, 1}, true},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE("swap at 7 in place " + std::to_string(o.swapAt7) + ", at 11 " +
                     std::to_string(o.at11[0]) + std::to_string(o.at11[1]) + std::to_string(o.at11[2]) +
                     (o.reopen ? ", reopened" : ""));
        const Slot f(false);
        Peers p(f.doc);
        const Step swap = p.at[1].edit([&](Document& d) {
            swapInstance(d, mirrorOf(d, f.i, f.s), f.m);
            d.mutate(f.c, [](Node& x) { x.name = "Card"; });
        });
        {
            const Node& copy = *p.at[1].doc.find(mirrorOf(p.at[1].doc, f.i, f.s));
            EXPECT_EQ(copy.componentID, f.m) << "the user's swap, right after the step";
        }
        const auto merge = [&](std::size_t q, const Step& step) {
            p.send(step, {q});
            if (o.reopen)
                p.at[q].doc = reopened(p.at[q].doc);
        };
        if (o.swapAt7 == 0)
            merge(0, swap);
        const Step define =
            p.at[0].edit([&](Document& d) { d.mutate(f.c, [&](Node& x) { x.propDefs = Slot::icon(f.n); }); });
        if (o.swapAt7 == 1)
            merge(0, swap);
        const Step remove = p.at[0].edit([&](Document& d) {
            d.mutate(f.c, [](Node& x) { x.propDefs = std::vector<ComponentPropertyDef>{}; });
        });
        if (o.swapAt7 == 2)
            merge(0, swap);
        merge(1, define);
        merge(1, remove);
        const std::vector<const Step*> steps{&swap, &define, &remove};
        for (int k : o.at11)
            merge(2, *steps[static_cast<std::size_t>(k)]);
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(mirrorOf(peer.doc, f.i, f.s));
            EXPECT_EQ(copy.componentID, o.swapAt7 == 0 ? f.n : f.m) << "client " << peer.doc.clientID();
            EXPECT_TRUE(copy.overrides->contains(componentOverrideKey)) << "client " << peer.doc.clientID();
            EXPECT_EQ(testing::documentDifference(peer.doc, reopened(peer.doc)), "")
                << "client " << peer.doc.clientID();
        }
    }
}

} // namespace syncpropertychoicetest
} // namespace pelto
