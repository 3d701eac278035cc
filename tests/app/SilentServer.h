#pragma once

// A PostgreSQL server that takes connections and never answers them, for the roads that must not wait
// for the sharing store: a connection without a time limit waits on it until the test lets it go.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace pelto::silentserver {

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

/// Closes the silent server when the test says it is done, or at the latest after `limit`, longer than
/// the test waits for anything: a start that waits for the server then comes back after it, not never.
class GiveUp {
public:
    GiveUp(SilentServer& server, std::chrono::seconds limit)
        : thread_([this, &server, limit] {
              std::unique_lock lock(mutex_);
              (void)done_.wait_for(lock, limit, [this] { return finished_; });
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

} // namespace pelto::silentserver
