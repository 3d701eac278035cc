// The program starts at once whatever its sharing store is doing: with a server that takes the
// connection and never answers, the start (the sharing host's choice of store, the shared files'
// connections, the account's services) comes back while the server is still silent, and the window
// asks the account without waiting for it. Once the store answers, sharing connects.

#include "ShellTestSupport.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/SharingHost.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudSharing.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace pelto::sharinghoststarttest {

using shelltest::ShellBase;
namespace fs = std::filesystem;

/// A PostgreSQL server's socket that takes connections and never answers them: a connection without a
/// time limit waits on it until `close`, which resets the connections it holds.
class SilentServer {
public:
    explicit SilentServer(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder);
        const std::string path = (folder / ".s.PGSQL.5432").string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        listening_ = fd_ >= 0 && path.size() < sizeof(address.sun_path) &&
                     ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                     ::listen(fd_, 16) == 0;
    }
    ~SilentServer() { close(); }

    [[nodiscard]] bool listening() const { return listening_; }
    [[nodiscard]] const fs::path& folder() const { return folder_; }
    /// Whether it is still silent: not closed yet.
    [[nodiscard]] bool silent() const {
        const std::lock_guard lock(mutex_);
        return fd_ >= 0;
    }
    void close() {
        const std::lock_guard lock(mutex_);
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    fs::path folder_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    bool listening_ = false;
};

/// Closes the silent server when the test says it is done, or at the latest after a limit far past any
/// start: a start that waits for the server then comes back after it, instead of never.
class GiveUp {
public:
    explicit GiveUp(SilentServer& server)
        : thread_([this, &server] {
              std::unique_lock lock(mutex_);
              (void)done_.wait_for(lock, std::chrono::seconds(30), [this] { return finished_; });
              server.close();
          }) {}
    ~GiveUp() { finish(); }
    void finish() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

struct SharingHostStart : ShellBase {
    SharingHostStart() { ::unsetenv("PELTO_CLOUD"); }
};

TEST_F(SharingHostStart, TheProgramStartsWhileTheStoreDoesNotAnswer) {
    SilentServer server(root / "silent");
    ASSERT_TRUE(server.listening());
    settings.set("PeltoCloud", "postgresql:host=" + server.folder().string() + " dbname=pelto user=sam");
    GiveUp giveUp(server);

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
