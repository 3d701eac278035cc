// An instance whose component goes away without being kept: a peer made frame F a component in
// place and placed an instance of it, while another peer, not knowing of that, deleted F as a frame.
// Its delete reaches the others after the component changed its look, before or after the instance
// followed that change. The deleter never had the component, so its instance shows what the writes to
// the instance set; every peer must end with that look, whatever it had heard of the component.

#include "SyncPeers.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/Components.h"
#include "core/document/components/InstanceSwap.h"
#include "core/document/components/InstanceSync.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace pelto {
namespace syncgonecomponenttest {

using testing::Peer;
using testing::Peers;
using testing::Step;

TEST(SyncInstanceOfGoneComponent, EveryPeerShowsTheLookWrittenToTheInstance) {
    const RGBA white{1, 1, 1, 1};
    const RGBA red{1, 0, 0, 1};
    const RGBA blue{0, 0, 1, 1};
    Document base = Document::empty();
    base.setClientID(1);
    const NodeID page = base.addPage("Page 1");
    const NodeID f = base.create(NodeKind::frame, "F", page);
    base.mutate(f, [&](Node& n) { n.fills.write() = {Paint::solid(white, 1)}; });
    (void)base.takeChanges();

    struct Case {
        const char* name;
        std::size_t recolourer;  ///< 1 (client 9, which made the component) or 2 (client 11)
        bool deleteFirstAtOther; ///< the other of those two merges the delete before the recolour
        bool reopenAfterEachMerge;
        /// The recolourer first overrides the instance's fill (blue), then after the recolour resets
        /// its overrides: the reset's write carries the component's new fill, which then stays.
        bool overrideAndReset = false;
    };
    for (const Case& c : {
             Case{"recolour at 11; delete first at 9", 2, true, false},
             Case{"recolour at 11; recolour first at 9", 2, false, false},
             Case{"recolour at 9; delete first at 11", 1, true, false},
             Case{"recolour at 9; recolour first at 11", 1, false, false},
             Case{"recolour at 11; recolour first at 9; reopened", 2, false, true},
             Case{"recolour at 9; delete first at 11; reopened", 1, true, true},
             Case{"reset after the recolour; recolour first at 9", 2, false, false, true},
             Case{"reset after the recolour; delete first at 9; reopened", 2, true, true, true},
         }) {
        SCOPED_TRACE(c.name);
        Peers p(base);
        const auto deliver = [&](const Step& step, std::size_t to) {
            p.send(step, {to});
            if (c.reopenAfterEachMerge)
                p.at[to].doc = testing::reopened(p.at[to].doc);
        };
        // Client 9 makes F a component in place and places an instance of it.
        const Step make = p.at[1].edit([&](Document& d) { ASSERT_EQ(makeComponent(d, f), f); });
        NodeID i;
        const Step place = p.at[1].edit([&](Document& d) { i = *createInstance(d, f, page); });
        ASSERT_TRUE(make.batch && place.batch);
        // Client 7 deletes F, which it knows only as a frame.
        const Step remove = p.at[0].edit([&](Document& d) { d.remove(f); });
        deliver(make, 2);
        deliver(place, 2);

        const std::size_t r = c.recolourer;
        const std::size_t other = r == 1 ? 2 : 1;
        Step over;
        if (c.overrideAndReset) {
            over = p.at[r].edit([&](Document& d) {
                d.mutate(i, [&](Node& n) { n.fills.write() = {Paint::solid(blue, 1)}; });
            });
            ASSERT_TRUE(over.batch);
        }
        const Step recolour = p.at[r].edit([&](Document& d) {
            d.mutate(f, [&](Node& n) {
                n.fills.write() = {Paint::solid(red, 1)};
                n.opacity = 0.5;
            });
        });
        ASSERT_TRUE(recolour.batch);
        Step reset;
        if (c.overrideAndReset) {
            reset = p.at[r].edit([&](Document& d) { resetOverrides(d, i); });
            ASSERT_TRUE(reset.batch);
        }

        if (c.deleteFirstAtOther)
            deliver(remove, other);
        deliver(over, other);
        deliver(recolour, other);
        deliver(reset, other);
        if (!c.deleteFirstAtOther)
            deliver(remove, other);
        deliver(remove, r);
        for (const Step* s : std::initializer_list<const Step*>{&make, &place, &over, &recolour, &reset})
            deliver(*s, 0);

        EXPECT_EQ(p.difference(), "");
        const Paint expected = Paint::solid(c.overrideAndReset ? red : white, 1);
        for (const Peer& peer : p.at) {
            const std::string client = "client " + std::to_string(peer.doc.clientID());
            EXPECT_FALSE(peer.doc.contains(f)) << client;
            const Node* instance = peer.doc.find(i);
            ASSERT_NE(instance, nullptr) << client;
            EXPECT_EQ(instance->kind, NodeKind::instance) << client;
            EXPECT_TRUE(instance->children->empty()) << client;
            ASSERT_EQ(instance->fills->size(), 1u) << client;
            EXPECT_TRUE(instance->fills->front() == expected)
                << client << ": " << testing::sharedForm(peer.doc, i);
            // The reset writes only the fill it stops overriding: the opacity stays as created.
            EXPECT_EQ(instance->opacity, 1.0) << client;
            EXPECT_EQ(testing::documentDifference(peer.doc, testing::reopened(peer.doc)), "")
                << client << " saved and reopened";
            EXPECT_EQ(testing::reopened(peer.doc).sync(), peer.doc.sync())
                << client << " sync state reopened";
        }
    }
}

} // namespace syncgonecomponenttest
} // namespace pelto
