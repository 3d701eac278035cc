#pragma once

// A slow link the test controls: a loopback port whose connections it passes on to a PostgreSQL
// server's socket, until told to hold what the program sends past a point; the held bytes go on when
// it is released. The server's answers always go through. Only loopback traffic; one thread of its
// own, which the destructor ends.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelto::cloud::testing {

class HeldLink {
public:
    explicit HeldLink(std::filesystem::path serverSocket) : serverSocket_(std::move(serverSocket)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe(wake_) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~HeldLink() {
        if (thread_.joinable()) {
            stopping_ = true;
            poke();
            thread_.join();
        }
        for (const int fd : {listener_, wake_[0], wake_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    HeldLink(const HeldLink&) = delete;
    HeldLink& operator=(const HeldLink&) = delete;

    /// The loopback port; 0 when it could not listen.
    [[nodiscard]] std::uint16_t port() const { return port_; }
    /// Passes at most `bytes` more of what the program sends, then holds the rest.
    void holdAfter(std::size_t bytes) {
        allowance_ = bytes;
        poke();
    }
    /// Whether it holds back what the program sends: the allowance is spent.
    [[nodiscard]] bool holding() const { return allowance_ == 0; }
    /// Passes everything again, what it held first.
    void release() {
        allowance_ = std::numeric_limits<std::size_t>::max();
        poke();
    }

private:
    struct Link {
        int client = -1;
        int server = -1;
    };

    void poke() {
        const char byte = 0;
        (void)!::write(wake_[1], &byte, 1);
    }
    static bool writeAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
            if (put <= 0)
                return false;
            data += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    }
    int connectToServer() const {
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, serverSocket_.c_str(), sizeof address.sun_path - 1);
        if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return server;
        if (server >= 0)
            ::close(server);
        return -1;
    }
    /// Moves what `from` has to `to`, at most `most` bytes; false once either end is gone.
    static bool pass(int from, int to, std::size_t most, std::size_t& moved) {
        char buffer[65536];
        const ssize_t got = ::read(from, buffer, std::min(most, sizeof buffer));
        if (got <= 0)
            return false;
        moved = static_cast<std::size_t>(got);
        return writeAll(to, buffer, moved);
    }

    void run() {
        std::vector<Link> links;
        while (!stopping_) {
            const bool held = allowance_ == 0;
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Link& link : links) {
                fds.push_back({link.client, static_cast<short>(held ? 0 : POLLIN), 0});
                fds.push_back({link.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents & POLLIN) {
                char drained[64];
                (void)!::read(wake_[0], drained, sizeof drained);
            }
            std::vector<Link> open;
            if (fds[1].revents & POLLIN) {
                const int client = ::accept(listener_, nullptr, nullptr);
                if (const int server = client >= 0 ? connectToServer() : -1; server >= 0)
                    open.push_back({client, server});
                else if (client >= 0)
                    ::close(client);
            }
            for (std::size_t i = 0; i < links.size(); ++i) {
                const Link& link = links[i];
                const short fromClient = fds[2 + 2 * i].revents, fromServer = fds[3 + 2 * i].revents;
                bool alive = true;
                std::size_t moved = 0;
                if (const std::size_t most = allowance_;
                    most > 0 && (fromClient & (POLLIN | POLLHUP | POLLERR))) {
                    alive = pass(link.client, link.server, most, moved);
                    if (allowance_ != std::numeric_limits<std::size_t>::max())
                        allowance_ -= std::min<std::size_t>(moved, allowance_);
                }
                if (alive && (fromServer & (POLLIN | POLLHUP | POLLERR)))
                    alive = pass(link.server, link.client, std::numeric_limits<std::size_t>::max(), moved);
                if (alive) {
                    open.push_back(link);
                } else {
                    ::close(link.client);
                    ::close(link.server);
                }
            }
            links = std::move(open);
        }
        for (const Link& link : links) {
            ::close(link.client);
            ::close(link.server);
        }
    }

    std::filesystem::path serverSocket_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> allowance_{std::numeric_limits<std::size_t>::max()};
};

} // namespace pelto::cloud::testing
