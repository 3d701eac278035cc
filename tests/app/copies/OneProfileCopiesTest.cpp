// Two processes of the real program on one profile: the same home, settings and shared file, each on a
// virtual X server of its own, the second started where it does not hand over to the first (from
// another session's runtime folder, or with a switch). Both have the shared file open when each makes
// a layer in it. Each layer reaches the store, the other process and a newcomer who opens the share's
// link: neither process's batch is taken for the other's.
//
// Needs Xvfb and xdotool; skipped with the reason otherwise.

#include "StoreCopies.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace pelto::oneprofiletest {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace storecopies;

TEST(OneProfileCopies, TwoProcessesOfOneProfileEachGetTheirLayersToTheStoreAndANewcomer) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    VirtualDisplay first, second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());

    struct Road {
        const char* what;
        bool ownRuntime;
        QStringList switches;
    };
    const Road roads[] = {
        {"started from another session's runtime folder", true, {}},
        {"started with a switch, which never hands over", false, {QStringLiteral("--no-onboarding")}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        const StoreFolder place;
        ASSERT_NE(place.port, 0) << "no two free ports below the outgoing range";
        const fs::path &root = place.root, &store = place.store;
        const std::string& alice = place.alice;
        const std::uint16_t port = place.port;
        Copy here(root / "alice", store, port, first.name);
        const auto besidePort = static_cast<std::uint16_t>(port + 1);
        Copy beside(here, besidePort, second.name, road.ownRuntime);

        const fs::path plans = here.work() / "Plans.pelt";
        SharedFile shared(store, alice, here, plans);
        const std::string& link = shared.link();
        ASSERT_FALSE(link.empty());

        // Both processes have the shared file open before either edits it.
        ASSERT_TRUE(here.start({QString::fromStdString(plans.string())})) << here.output();
        ASSERT_TRUE(here.answersWith("get_basic_info", Json::object(), "Plans"));
        beside.claimPort();
        ASSERT_TRUE(beside.start(road.switches + QStringList{QString::fromStdString(plans.string())}))
            << beside.output();
        ASSERT_TRUE(beside.answersWith("get_basic_info", Json::object(), "Plans"));

        const std::string fromHere = "Made on the first display";
        const std::string fromBeside = "Made on the second display";
        ASSERT_TRUE(here.answersWith("create_nodes", rectangle(fromHere), "\"isError\":false"));
        ASSERT_TRUE(spinUntil([&] { return shared.storeHolds(fromHere); }))
            << "the first layer never got sent";
        ASSERT_TRUE(beside.answersWith("create_nodes", rectangle(fromBeside), "\"isError\":false"));
        EXPECT_TRUE(spinUntil([&] { return shared.storeHolds(fromBeside); }))
            << "the second process's layer never reached the store";
        EXPECT_TRUE(shared.storeHolds(fromHere));

        // Each process gets the other's layer from the store.
        EXPECT_TRUE(here.answersWith("get_tree", {{"depth", 3}}, fromBeside));
        EXPECT_TRUE(beside.answersWith("get_tree", {{"depth", 3}}, fromHere));

        EXPECT_EQ(beside.stop(), 0) << beside.output();
        EXPECT_EQ(here.stop(), 0) << here.output();

        // A newcomer who opens the link gets both layers.
        Copy newcomer(root / "carol", store, besidePort, first.name);
        ASSERT_TRUE(newcomer.start({})) << newcomer.output();
        EXPECT_EQ(newcomer.launchAgain({QString::fromStdString(link)}), 0);
        EXPECT_TRUE(newcomer.answersWith("get_tree", {{"depth", 3}}, fromHere));
        EXPECT_TRUE(newcomer.answersWith("get_tree", {{"depth", 3}}, fromBeside));
        EXPECT_EQ(newcomer.stop(), 0) << newcomer.output();
    }
}

} // namespace pelto::oneprofiletest
