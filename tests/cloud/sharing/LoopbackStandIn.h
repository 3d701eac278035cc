#pragma once

// What may stand between the program and a PostgreSQL server, on a loopback port of the test's own: a
// proxy restarting (it takes the connection and closes or resets it when TLS is asked for, or agrees to
// TLS and resets it as the handshake comes), a server whose
// TLS is none (it agrees and then sends what no handshake is), or a proxy that works again (it passes every
// byte on to the test server's socket). Only loopback traffic; one thread of its own, which the destructor
// ends.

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
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelto::cloudtesting {

class LoopbackStandIn {
public:
    enum class Mode {
        closeAtTls,    ///< reads the request for TLS and closes the connection
        resetAtTls,    ///< reads the request for TLS and resets the connection
        resetForTls,   ///< agrees to TLS and resets the connection as the program sends its handshake
        garbageForTls, ///< agrees to TLS and sends bytes that are no handshake
        forward,       ///< passes everything on to the server's socket
    };

    /// Listens on a free loopback port; `serverSocket` is the socket file the forwarding mode reaches.
    explicit LoopbackStandIn(std::filesystem::path serverSocket) : serverSocket_(std::move(serverSocket)) {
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
    ~LoopbackStandIn() {
        if (thread_.joinable()) {
            const char stop = 0;
            (void)!::write(wake_[1], &stop, 1);
            thread_.join();
        }
        for (const int fd : {listener_, wake_[0], wake_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    LoopbackStandIn(const LoopbackStandIn&) = delete;
    LoopbackStandIn& operator=(const LoopbackStandIn&) = delete;

    /// The loopback port; 0 when it could not listen.
    [[nodiscard]] std::uint16_t port() const { return port_; }
    /// How the connections accepted from now on are met.
    void set(Mode mode) { mode_ = mode; }

private:
    /// An accepted connection: passed on to `server`, or (without one) read until the program ends it.
    struct Link {
        int client = -1;
        int server = -1;
        /// What the program sends next is answered with bytes that are no handshake.
        bool garbageDue = false;
    };

    static bool readExactly(int fd, std::size_t count) {
        char buffer[64];
        while (count > 0) {
            pollfd one{fd, POLLIN, 0};
            if (::poll(&one, 1, 30000) <= 0)
                return false;
            const ssize_t got = ::read(fd, buffer, std::min(count, sizeof buffer));
            if (got <= 0)
                return false;
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }
    static void writeAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
            if (put <= 0)
                return;
            data += put;
            size -= static_cast<std::size_t>(put);
        }
    }

    /// Meets a new connection as the mode says; the link to keep, if any.
    std::optional<Link> meet(int client) {
        const Mode mode = mode_;
        if (mode == Mode::forward) {
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, serverSocket_.c_str(), sizeof address.sun_path - 1);
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                if (server >= 0)
                    ::close(server);
                ::close(client);
                return std::nullopt;
            }
            return Link{client, server};
        }
        // The request for TLS: a length and a code, eight bytes.
        if (!readExactly(client, 8)) {
            ::close(client);
            return std::nullopt;
        }
        switch (mode) {
        case Mode::resetAtTls: {
            const linger abort{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            [[fallthrough]];
        }
        case Mode::closeAtTls:
            ::close(client);
            return std::nullopt;
        case Mode::resetForTls: {
            // Agreed, and gone before the program's first handshake message is read: that message
            // meets a reset connection.
            writeAll(client, "S", 1);
            const linger abort{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::close(client);
            return std::nullopt;
        }
        case Mode::garbageForTls:
            // The garbage goes as the answer to the program's first handshake message.
            writeAll(client, "S", 1);
            return Link{client, -1, true};
        case Mode::forward:
            break;
        }
        return std::nullopt;
    }

    void run() {
        std::vector<Link> links;
        for (;;) {
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Link& link : links) {
                fds.push_back({link.client, POLLIN, 0});
                if (link.server >= 0)
                    fds.push_back({link.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                break;
            if (fds[1].revents & POLLIN)
                if (const int client = ::accept(listener_, nullptr, nullptr); client >= 0)
                    if (std::optional<Link> link = meet(client))
                        links.push_back(*link);
            std::size_t at = 2;
            for (Link& link : links) {
                bool ended = false;
                const std::vector<std::pair<int, int>> ways =
                    link.server >= 0 ? std::vector<std::pair<int, int>>{{link.client, link.server},
                                                                        {link.server, link.client}}
                                     : std::vector<std::pair<int, int>>{{link.client, -1}};
                for (const auto& [from, to] : ways) {
                    if (at >= fds.size() || !fds[at++].revents)
                        continue;
                    char buffer[16384];
                    const ssize_t got = ::read(from, buffer, sizeof buffer);
                    if (got <= 0) {
                        ended = true;
                    } else if (to >= 0) {
                        writeAll(to, buffer, static_cast<std::size_t>(got));
                    } else if (std::exchange(link.garbageDue, false)) {
                        const std::string garbage = "this is no handshake of any kind\r\n\r\n";
                        writeAll(from, garbage.data(), garbage.size());
                    }
                }
                if (ended) {
                    ::close(std::exchange(link.client, -1));
                    if (link.server >= 0)
                        ::close(std::exchange(link.server, -1));
                }
            }
            std::erase_if(links, [](const Link& link) { return link.client < 0; });
        }
        for (const Link& link : links)
            for (const int fd : {link.client, link.server})
                if (fd >= 0)
                    ::close(fd);
    }

    std::filesystem::path serverSocket_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<Mode> mode_{Mode::closeAtTls};
    std::thread thread_;
};

} // namespace pelto::cloudtesting
