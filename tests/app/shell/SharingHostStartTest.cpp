// The program starts at once whatever its sharing store is doing: with a server that takes the
// connection and never answers, the start (the sharing host's choice of store, the shared files'
// connections, the account's services) comes back while the server is still silent, and the window
// asks the account without waiting for it. Once the store answers, sharing connects.

#include "ShellTestSupport.h"

#include "app/SilentServer.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/SharingHost.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudSharing.h"

#include <cstdlib>

namespace pelto::sharinghoststarttest {

using shelltest::ShellBase;
using silentserver::GiveUp;
using silentserver::SilentServer;
namespace fs = std::filesystem;

struct SharingHostStart : ShellBase {
    SharingHostStart() { ::unsetenv("PELTO_CLOUD"); }
};

TEST_F(SharingHostStart, TheProgramStartsWhileTheStoreDoesNotAnswer) {
    SilentServer server(root / "silent");
    ASSERT_TRUE(server.listening());
    settings.set("PeltoCloud", "postgresql:host=" + server.folder().string() + " dbname=pelto user=sam");
    GiveUp giveUp(server, std::chrono::seconds(30));

    std::unique_ptr<AppDelegate> app = delegate();
    app->start();
    const bool startedWhileSilent = server.silent();
    ASSERT_NE(app->sharing(), nullptr);
    // The window's road to the account: asked while the store has not answered, it says so at once.
    const CloudAccount::Status status = CloudAccount::status(app->sharing()->sharing());
    const bool askedWhileSilent = server.silent();
    giveUp.finish();

    EXPECT_TRUE(startedWhileSilent) << "the start waited for the store";
    EXPECT_TRUE(askedWhileSilent) << "the account's status waited for the store";
    EXPECT_EQ(status, CloudAccount::Status::notReady);
    app.reset();
}

} // namespace pelto::sharinghoststarttest
