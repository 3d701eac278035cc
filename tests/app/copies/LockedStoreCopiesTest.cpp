// Two copies of the real program on one machine and one embedded sharing store, each a process with a
// home of its own, under a virtual X server: the owner makes a layer while another program holds the
// store's write lock and saves it with Ctrl+S; its program then ends, killed or quit with Ctrl+Q while
// the lock is still held. Once the lock is gone and the owner's program starts again, a newcomer who
// opens the share's link gets the layer from the store. The copies are driven through their MCP
// servers and their keys; their live links never meet (both are on loopback, which the link ignores),
// so the store is the only road between them.
//
// Needs Xvfb and xdotool; skipped with the reason otherwise.

#include "StoreCopies.h"

#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/store/SqliteBackend.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "services/SettingsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace pelto::lockedstorecopiestest {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace storecopies;

TEST(LockedStoreCopies, ALayerSavedWhileTheStoreIsLockedReachesANewcomerAfterTheOwnersProgramEnds) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    VirtualDisplay display;
    ASSERT_TRUE(display.start());

    enum class End { killed, quit };
    for (const End end : {End::killed, End::quit}) {
        const std::string how = end == End::killed ? "killed" : "quit";
        SCOPED_TRACE(how);
        const StoreFolder place;
        ASSERT_NE(place.port, 0) << "no two free ports below the outgoing range";
        const fs::path &root = place.root, &store = place.store;
        const std::string& alice = place.alice;
        const std::uint16_t port = place.port;
        Copy owner(root / "alice", store, port, display.name);
        Copy newcomer(root / "carol", store, static_cast<std::uint16_t>(port + 1), display.name);

        // Alice's "Plans" is shared; its link lets anyone who has it look.
        const fs::path plans = owner.work() / "Plans.pelt";
        SharedFile shared(store, alice, owner, plans);
        const std::string& link = shared.link();
        ASSERT_FALSE(link.empty());
        const auto storeHolds = [&](const std::string& name) { return shared.storeHolds(name); };

        ASSERT_TRUE(owner.start({QString::fromStdString(plans.string())})) << owner.output();
        ASSERT_TRUE(owner.answersWith("get_basic_info", Json::object(), "Plans"));

        // Another program holds the store's write lock while the layer is made and saved.
        const std::string name = "Made while locked, then " + how;
        StoreLock lock(store);
        ASSERT_TRUE(lock.held());
        ASSERT_TRUE(owner.answersWith("create_nodes", rectangle(name), "\"isError\":false"));
        ASSERT_TRUE(owner.press("ctrl+s"));
        ASSERT_TRUE(spinUntil([&] { return fileHolds(plans, name); })) << "the layer was never saved";

        if (end == End::killed) {
            owner.kill();
        } else {
            // The quit's store calls end by its time limit: it finishes with the lock still held.
            ASSERT_TRUE(owner.press("ctrl+q"));
            EXPECT_EQ(owner.waitForEnd(), 0) << owner.output();
        }
        ASSERT_TRUE(lock.held());
        lock.release();
        EXPECT_FALSE(storeHolds(name)) << "the layer reached the store before the program ended";

        // The owner's program starts again and sends what its file kept; a newcomer then gets it.
        ASSERT_TRUE(owner.start({QString::fromStdString(plans.string())})) << owner.output();
        EXPECT_TRUE(spinUntil([&] { return storeHolds(name); })) << "the layer never reached the store";
        ASSERT_TRUE(newcomer.start({})) << newcomer.output();
        EXPECT_EQ(newcomer.launchAgain({QString::fromStdString(link)}), 0);
        EXPECT_TRUE(newcomer.answersWith("get_tree", {{"depth", 3}}, name));

        EXPECT_EQ(newcomer.stop(), 0) << newcomer.output();
        EXPECT_EQ(owner.stop(), 0) << owner.output();
    }
}

// Ctrl+Q while a page of 100,001 layers draws: the developer benchmark's tab is between its phases,
// tiles queued, when the key arrives, and the program ends with status 0 rather than driving a tab the
// quit has closed.
TEST(RealWindowQuit, CtrlQWhileALargePageDrawsEndsCleanly) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    Copy copy(root / "home", root / "cloud.db", static_cast<std::uint16_t>(31000 + ::getpid() % 1000 * 20),
              display.name);
    copy.launch({QStringLiteral("--bench")});
    ASSERT_TRUE(copy.printed("bench: whole document in view")) << copy.output();
    ASSERT_TRUE(copy.press("ctrl+q"));
    EXPECT_EQ(copy.waitForEnd(), 0) << copy.output();
}

} // namespace pelto::lockedstorecopiestest
