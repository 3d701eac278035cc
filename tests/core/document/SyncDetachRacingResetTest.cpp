// A detach racing a reset of the instance's overrides. The reset asks the layer to follow its
// component, which the detached layer no longer has; where the reset arrives first, the instance
// follows later changes of its component, without any stamp moving, until the detach comes. Every
// peer must end with the look last written, whichever of the two it merges first.

#include "SyncPeers.h"

#include "core/document/components/ComponentLinks.h"
#include "core/document/components/InstanceSwap.h"

#include <gtest/gtest.h>

#include <string>

namespace pelto {
namespace syncdetachresettest {

using testing::Peer;
using testing::Peers;
using testing::Step;

TEST(SyncDetachRacingReset, EveryPeerKeepsTheLookLastWritten) {
    // Client 11 fills instance I red (an override) and recolours its component C black; client 9
    // detaches I, and may then fill the frame green; client 7, not knowing of the detach, resets I's
    // overrides after steps of its own that put its stamp above the detach's (and above the green).
    const testing::ComponentBase base;
    const RGBA red{1, 0, 0, 1};
    const RGBA green{0, 1, 0, 1};
    const RGBA blue{0, 0, 1, 1};
    enum class Recolour { beforeReset, betweenResetAndDetach, afterDetach };
    // What client 7 writes to I just before its reset, after the detach by stamp: a value of its own
    // that the reset then stops showing.
    enum class Own {
        nothing,
        fill,    ///< fills I blue
        opacity, ///< overrides I's opacity too, which sends the red fill its set names again
    };
    struct Case {
        const char* name;
        Recolour recolourAtResetter; ///< where the recolour reaches client 7
        bool greenAfterDetach;       ///< client 9 fills the frame green after detaching it
        bool thirdGetsResetFirst;    ///< client 11 merges the reset before the detach, or after it
        bool reopenAfterEachMerge;
        Own ownBeforeReset = Own::nothing;
        /// Client 11 fills I yellow after its recolour, not knowing of the detach or the reset; client
        /// 7 merges that after its reset and before the detach, while I is still an instance there.
        bool yellowFromThird = false;
    };
    for (const Case& c : {
             Case{"recolour between; detach first at 11", Recolour::betweenResetAndDetach, false, false,
                  false},
             Case{"recolour between; reset first at 11", Recolour::betweenResetAndDetach, false, true, false},
             Case{"recolour before the reset", Recolour::beforeReset, false, false, false},
             Case{"recolour after the detach", Recolour::afterDetach, false, true, false},
             Case{"recolour between; reopened", Recolour::betweenResetAndDetach, false, true, true},
             Case{"green after the detach; detach first at 11", Recolour::betweenResetAndDetach, true, false,
                  false},
             Case{"green after the detach; reset first at 11", Recolour::betweenResetAndDetach, true, true,
                  false},
             Case{"green after the detach; reopened", Recolour::afterDetach, true, true, true},
             Case{"own fill before the reset; detach first at 11", Recolour::betweenResetAndDetach, false,
                  false, false, Own::fill},
             Case{"own fill before the reset; reset first at 11", Recolour::afterDetach, false, true, false,
                  Own::fill},
             Case{"own fill before the reset; reopened", Recolour::betweenResetAndDetach, false, true, true,
                  Own::fill},
             Case{"own opacity before the reset; detach first at 11", Recolour::beforeReset, false, false,
                  false, Own::opacity},
             Case{"own opacity before the reset; reset first at 11", Recolour::betweenResetAndDetach, false,
                  true, false, Own::opacity},
             Case{"own opacity before the reset; reopened", Recolour::afterDetach, false, true, true,
                  Own::opacity},
             Case{"yellow reaches the resetter's instance; detach first at 11", Recolour::beforeReset, false,
                  false, false, Own::nothing, true},
             Case{"yellow reaches the resetter's instance; reopened", Recolour::betweenResetAndDetach, false,
                  true, true, Own::nothing, true},
         }) {
        SCOPED_TRACE(c.name);
        Peers p(base.doc);
        const auto deliver = [&](const Step& step, std::size_t to) {
            p.send(step, {to});
            if (c.reopenAfterEachMerge)
                p.at[to].doc = testing::reopened(p.at[to].doc);
        };
        const Step fill = p.at[2].edit([&](Document& d) {
            d.mutate(base.i, [&](Node& n) { n.fills.write() = {Paint::solid(red, 1)}; });
        });
        deliver(fill, 0);
        deliver(fill, 1);
        const Step recolour = p.at[2].edit([&](Document& d) {
            d.mutate(base.c, [](Node& n) { n.fills.write() = {Paint::solid(RGBA::black(), 1)}; });
        });
        Step yellow;
        if (c.yellowFromThird) {
            yellow = p.at[2].edit([&](Document& d) {
                d.mutate(base.i, [&](Node& n) { n.fills.write() = {Paint::solid(RGBA{1, 1, 0, 1}, 1)}; });
            });
        }
        const Step detach = p.at[1].edit([&](Document& d) { detachInstance(d, base.i); });
        Step paint;
        if (c.greenAfterDetach) {
            paint = p.at[1].edit([&](Document& d) {
                d.mutate(base.i, [&](Node& n) { n.fills.write() = {Paint::solid(green, 1)}; });
            });
        }
        // Client 7's own steps, elsewhere, raise its clock above client 9's.
        std::vector<Step> renames;
        for (const char* name : {"F1", "F2", "F3"})
            renames.push_back(
                p.at[0].edit([&](Document& d) { d.mutate(base.f, [&](Node& n) { n.name = name; }); }));
        if (c.recolourAtResetter == Recolour::beforeReset)
            deliver(recolour, 0);
        Step own;
        if (c.ownBeforeReset != Own::nothing) {
            own = p.at[0].edit([&](Document& d) {
                d.mutate(base.i, [&](Node& n) {
                    if (c.ownBeforeReset == Own::fill)
                        n.fills.write() = {Paint::solid(blue, 1)};
                    else
                        n.opacity = 0.5;
                });
            });
            ASSERT_TRUE(own.batch);
            ASSERT_LT(detach.batch->stamp, own.batch->stamp);
        }
        const Step reset = p.at[0].edit([&](Document& d) { resetOverrides(d, base.i); });
        ASSERT_TRUE(reset.batch && detach.batch);
        ASSERT_LT(detach.batch->stamp, reset.batch->stamp);
        if (c.recolourAtResetter == Recolour::betweenResetAndDetach)
            deliver(recolour, 0);
        if (yellow.batch) {
            ASSERT_LT(detach.batch->stamp, yellow.batch->stamp);
            ASSERT_LT(yellow.batch->stamp, reset.batch->stamp);
        }
        deliver(yellow, 0);
        deliver(detach, 0);
        deliver(paint, 0);
        if (c.recolourAtResetter == Recolour::afterDetach)
            deliver(recolour, 0);

        deliver(recolour, 1);
        deliver(yellow, 1);
        for (const Step& r : renames)
            deliver(r, 1);
        deliver(own, 1);
        deliver(reset, 1);

        const auto renamesAndReset = [&] {
            for (const Step& r : renames)
                deliver(r, 2);
            deliver(own, 2);
            deliver(reset, 2);
        };
        if (c.thirdGetsResetFirst)
            renamesAndReset();
        deliver(detach, 2);
        deliver(paint, 2);
        if (!c.thirdGetsResetFirst)
            renamesAndReset();

        EXPECT_EQ(p.difference(), "");
        const Paint expected = Paint::solid(c.yellowFromThird               ? RGBA{1, 1, 0, 1}
                                            : c.ownBeforeReset == Own::fill ? blue
                                            : c.greenAfterDetach            ? green
                                                                            : red,
                                            1);
        const double opacity = c.ownBeforeReset == Own::opacity ? 0.5 : 1.0;
        for (const Peer& peer : p.at) {
            const std::string client = "client " + std::to_string(peer.doc.clientID());
            const Node& i = *peer.doc.find(base.i);
            EXPECT_NE(i.kind, NodeKind::instance) << client;
            ASSERT_EQ(i.fills->size(), 1u) << client;
            EXPECT_TRUE(i.fills->front() == expected)
                << client << ": " << testing::sharedForm(peer.doc, base.i);
            EXPECT_EQ(i.opacity, opacity) << client;
            EXPECT_EQ(testing::documentDifference(peer.doc, testing::reopened(peer.doc)), "")
                << client << " saved and reopened";
            EXPECT_EQ(testing::reopened(peer.doc).sync(), peer.doc.sync()) << client << " stamps reopened";
        }
    }
}

} // namespace syncdetachresettest
} // namespace pelto
