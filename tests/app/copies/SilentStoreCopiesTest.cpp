// The real program starts at once when its sharing store does not answer: with a PostgreSQL server
// that takes the connection and never answers, the program's MCP server answers while the server is
// still silent. The start opens the store twice, each of which would otherwise wait on the silent
// server on the main thread: the sharing host's store and the updater's release source.

#include "StoreCopies.h"

#include "app/SilentServer.h"
#include "services/SettingsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace pelto::silentstorecopiestest {

namespace fs = std::filesystem;
using namespace storecopies;
using silentserver::GiveUp;
using silentserver::SilentServer;

TEST(SilentStoreCopies, TheProgramAnswersWhileItsStoreServerIsSilent) {
    if (const std::string why = whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    VirtualDisplay display;
    ASSERT_TRUE(display.start());
    QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    SilentServer server(root / "silent");
    ASSERT_TRUE(server.listening());
    const std::uint16_t port = twoFreePorts();
    ASSERT_NE(port, 0) << "no free port below the outgoing range";
    // The embedded store's place is unused: the settings choose the server.
    Copy copy(root / "alice", root / "unused.db", port, display.name);
    {
        SettingsStore settings(copy.settingsFile().string());
        settings.set("PeltoCloud",
                     SettingValue("postgresql:host=" + server.folder().string() + " dbname=pelto"));
        settings.sync();
    }
    // Past the harness's limit for a start: a program that waits for the server is let go after it.
    GiveUp giveUp(server, std::chrono::seconds(stepLimitMs / 1000 + 30));

    const bool answered = copy.start({});
    const bool whileSilent = server.silent();
    giveUp.finish();
    EXPECT_TRUE(answered) << copy.output();
    EXPECT_TRUE(whileSilent) << "the program answered only once the server let its connections go";
}

} // namespace pelto::silentstorecopiestest
