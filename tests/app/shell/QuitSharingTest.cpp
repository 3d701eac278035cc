// The quit as the program runs it ends the sharing within one time limit counted from when the window
// was allowed to close: the window closes (its shared tab with it), then the application ends as its
// event loop does (`willTerminate`). The store is told the deadline, counted on the tabs' clock, so a
// close that took half the limit leaves the store the other half; and this user's presence is out of
// the shared file once the program has gone.

#include "ShellTestSupport.h"

#include "app/shell/SharingHost.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/store/SqliteBackend.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"

#include <QStandardPaths>

#include <chrono>
#include <fstream>

namespace pelto::quitsharingtest {

using shelltest::ShellBase;
namespace fs = std::filesystem;

struct QuitSharing : ShellBase {};

/// How many presence records the project's zone holds.
int presences(cloud::Backend& store, const CloudProjectRef& ref) {
    const cloud::ZoneChanges changes =
        store.fetchZoneChanges(cloud::Scope::privateDatabase, CloudSharing::zoneID(ref), std::nullopt, 100);
    return static_cast<int>(std::count_if(changes.changed.begin(), changes.changed.end(),
                                          [](const cloud::Record& r) { return r.recordType == "Presence"; }));
}

TEST_F(QuitSharing, TheQuitEndsSharingWithinOneLimitCountedFromTheWindowsClose) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        double spent; ///< the part of the limit that closing the window took
    };
    const double limit = SharingHost::quitTimeout();
    for (const Case& c : {Case{"the program ends as the window closes", 0.0},
                          Case{"closing the window took half the limit", 0.5 * limit}}) {
        SCOPED_TRACE(c.name);
        auto app = delegate();
        app->start();
        SharingHost* sharing = app->sharing();
        ASSERT_NE(sharing, nullptr);
        ASSERT_TRUE(shelltest::storeOpened(*sharing));

        // A shared file, opened through the window.
        const CloudProjectRef ref = CloudProjectRef::newOwned("Plans");
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(Document{});
        (void)sharing->sharing().createProject(ref, bytes);
        const fs::path file = root / (std::string(c.spent > 0 ? "Half" : "Whole") + ".pelt");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        sharing->projects().remember(ref, file);
        ASSERT_TRUE(app->open(file));
        ASSERT_TRUE(QTest::qWaitFor([&] { return presences(sharing->sharing().backend(), ref) > 0; }, 30000))
            << "the file never showed its presence";

        app->shell().host().close();
        clock->advance(c.spent);
        const Clock::time_point before = Clock::now();
        app->willTerminate();
        const Clock::time_point after = Clock::now();
        const std::optional<Clock::time_point> by = sharing->quitDeadline();
        ASSERT_TRUE(by) << "the quit set no deadline for the store";
        const auto left =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit - c.spent));
        EXPECT_GE(*by, before + left) << "the store was given less than the rest of the limit";
        EXPECT_LE(*by, after + left) << "the store was given more than the rest of the limit";
        const std::string account = settings.string("PeltoCloudAccount").value_or("");
        app.reset();

        cloud::StoreOptions options;
        options.assetCache = root / "assets";
        cloud::SqliteBackend store(
            fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
                "pelto" / "cloud" / "cloud.db",
            account, options);
        EXPECT_EQ(presences(store, ref), 0) << "the presence stayed in the shared file after the quit";
    }
}

} // namespace pelto::quitsharingtest
