// Changes to layers inside instances are held by path: what such a layer shows is decided by the
// changes every peer holds and the stamps every peer merges, whatever the order of arrival and
// whether the layer stood on this peer when the change arrived.

#include "SyncPeers.h"

#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pelto {
namespace syncheldchangestest {

using testing::mirrorOf;
using testing::Peer;
using testing::Peers;
using testing::reopened;
using testing::Step;

// Component C holds the slot S, an instance of N bound to C's instance-swap property "icon"; N holds
// the rectangle "Inner", M the ellipse "Other". I is an instance of C.
struct Slot {
    Document doc = Document::empty();
    NodeID page, n, inner, m, other, c, s, i;

    Slot() {
        doc.setClientID(1);
        page = doc.addPage("Page 1");
        n = doc.create(NodeKind::component, "N", page);
        inner = doc.create(NodeKind::rectangle, "Inner", n);
        m = doc.create(NodeKind::component, "M", page);
        other = doc.create(NodeKind::ellipse, "Other", m);
        c = doc.create(NodeKind::component, "C", page);
        s = *createInstance(doc, n, c);
        doc.mutate(c, [&](Node& x) {
            x.propDefs = std::vector{ComponentPropertyDef("icon", "Icon", ComponentPropertyType::instanceSwap,
                                                          PropValue::makeNode(n))};
        });
        doc.mutate(s, [](Node& x) {
            x.propRefs = std::map<std::string, std::string>{{"mainComponent", "icon"}};
        });
        i = *createInstance(doc, c, page);
        (void)doc.takeChanges();
    }

    // The one layer the slot's copy in I shows, or none.
    NodeID shown(const Document& d) const {
        const std::vector<NodeID> below = d.children(mirrorOf(d, i, s));
        return below.size() == 1 ? below.front() : NodeID(0);
    }
};

// One delivery to the peer under test, or a save and reopen of it.
struct Delivery {
    const Step* step = nullptr;
};

void deliver(Peers& p, std::size_t q, const std::vector<Delivery>& order) {
    for (const Delivery& d : order) {
        if (d.step)
            p.send(*d.step, {q});
        else
            p.at[q].doc = reopened(p.at[q].doc);
    }
}

TEST(SyncHeldChanges, AChangeToALayerAPeerHasNotBuiltYetLandsWhenTheLayerAppears) {
    // Client 7 chooses M for I's slot, then fades the copy of M's ellipse. Client 9 may merge the fade
    // before the choice, while its copy of the slot still shows N's layers: the fade names a layer it
    // does not have yet. The choice builds that layer, and it takes the fade, as on the others.
    const Slot f;
    struct Case {
        const char* name;
        std::function<std::vector<Delivery>(const Step& choose, const Step& fade)> order;
    };
    const std::vector<Case> cases{
        {"choice first",
         [](const Step& choose, const Step& fade) {
             return std::vector<Delivery>{{&choose}, {&fade}};
         }},
        {"fade first",
         [](const Step& choose, const Step& fade) {
             return std::vector<Delivery>{{&fade}, {&choose}};
         }},
        {"fade first, reopened before the choice",
         [](const Step& choose, const Step& fade) {
             return std::vector<Delivery>{{&fade}, {nullptr}, {&choose}, {nullptr}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peers p(f.doc);
        const Step choose =
            p.at[0].edit([&](Document& d) { setProp(d, f.i, "icon", PropValue::makeNode(f.m)); });
        const Step fade =
            p.at[0].edit([&](Document& d) { d.mutate(f.shown(d), [](Node& x) { x.opacity = 0.25; }); });
        p.send(choose, {2});
        p.send(fade, {2});
        deliver(p, 1, c.order(choose, fade));
        EXPECT_EQ(p.difference(), "");
        for (const Peer& peer : p.at) {
            const Node& copy = *peer.doc.find(f.shown(peer.doc));
            EXPECT_EQ(copy.sourceID, f.other) << "client " << peer.doc.clientID();
            EXPECT_EQ(copy.opacity, 0.25) << "client " << peer.doc.clientID();
            EXPECT_TRUE(copy.overrides->contains("opacity")) << "client " << peer.doc.clientID();
        }
    }
}

TEST(SyncHeldChanges, AFillAndAChoiceAwayAndBackEndAlikeInEveryOrder) {
    // Client 7 fills the copy of N's rectangle in I's slot; client 11 chooses M for the slot and then
    // N again. A fill stamped before the choices was made to layers the first choice replaced: it is
    // gone on every peer, also on one that merged the later choice first, for which neither choice
    // changed anything. A fill stamped after them (client 7 made more steps, unaware of them) was made
    // to the layers that stand: it stays on every peer, also where the detour rebuilt them after it or
    // it arrived while the slot showed M.
    const Slot f;
    struct Order {
        const char* name;
        std::function<std::vector<Delivery>(const Step& fill, const Step& away, const Step& back)> of;
    };
    const std::vector<Order> orders{
        {"fill, away, back",
         [](const Step& fill, const Step& away, const Step& back) {
             return std::vector<Delivery>{{&fill}, {&away}, {&back}};
         }},
        {"away, fill, back, reopened",
         [](const Step& fill, const Step& away, const Step& back) {
             return std::vector<Delivery>{{&away}, {&fill}, {nullptr}, {&back}, {nullptr}};
         }},
        {"fill, back, away",
         [](const Step& fill, const Step& away, const Step& back) {
             return std::vector<Delivery>{{&fill}, {&back}, {&away}};
         }},
        {"back, reopened, fill, away",
         [](const Step& fill, const Step& away, const Step& back) {
             return std::vector<Delivery>{{&back}, {nullptr}, {&fill}, {&away}};
         }},
    };
    for (const bool fillLater : {false, true}) {
        for (const Order& o : orders) {
            SCOPED_TRACE(std::string(fillLater ? "fill stamped later, " : "fill stamped earlier, ") + o.name);
            Peers p(f.doc);
            std::vector<Step> renames;
            for (const char* name : {"P2", "P3", "P4"})
                if (fillLater)
                    renames.push_back(p.at[0].edit(
                        [&](Document& d) { d.mutate(f.page, [&](Node& x) { x.name = name; }); }));
            const std::vector<Paint> red{Paint::solid({1, 0, 0, 1}, 1)};
            const Step fill =
                p.at[0].edit([&](Document& d) { d.mutate(f.shown(d), [&](Node& x) { x.fills = red; }); });
            const Step away =
                p.at[2].edit([&](Document& d) { setProp(d, f.i, "icon", PropValue::makeNode(f.m)); });
            const Step back =
                p.at[2].edit([&](Document& d) { setProp(d, f.i, "icon", PropValue::makeNode(f.n)); });
            ASSERT_EQ(fill.batch->stamp < away.batch->stamp, !fillLater);
            ASSERT_EQ(back.batch->stamp < fill.batch->stamp, fillLater);
            for (const Step& r : renames)
                p.send(r, {1, 2});
            p.send(away, {0});
            p.send(back, {0});
            p.send(fill, {2});
            deliver(p, 1, o.of(fill, away, back));
            EXPECT_EQ(p.difference(), "");
            for (const Peer& peer : p.at) {
                const Node& copy = *peer.doc.find(f.shown(peer.doc));
                EXPECT_EQ(copy.sourceID, f.inner) << "client " << peer.doc.clientID();
                EXPECT_EQ(copy.overrides->contains("fills"), fillLater) << "client " << peer.doc.clientID();
                EXPECT_EQ(copy.fills == red, fillLater) << "client " << peer.doc.clientID();
            }
        }
    }
}

} // namespace syncheldchangestest
} // namespace pelto
