#pragma once

// What the tests of copies of the real program in network namespaces share: the namespaces (a flat
// bridge, or home routers on a public bridge with a STUN server), a fake invitation web service on
// every namespace's loopback, and one copy of the program driven through its MCP server, its
// launches and xdg-open. Needs root and ip; the tests skip with the reason otherwise.

#include "cloud/CloudProject.h"
#include "cloud/CloudSharing.h"
#include "cloud/EmailInvites.h"
#include "cloud/Guests.h"
#include "cloud/store/SqliteBackend.h"
#include "core/document/file/DocumentFile.h"
#include "core/document/tree/Document.h"
#include "mcp/AccessToken.h"
#include "services/SettingsStore.h"
#include "services/UserProfile.h"

#include "../../NetNamespaces.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelto::namespacedcopiestest {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::uint16_t mcpPort = 29331;    // the program's default, free in a fresh namespace
constexpr std::uint16_t invitePort = 18443; // the fake invitation service, on every namespace's loopback
constexpr int stepLimitMs = 60000;          // a bound for a broken step, never a pace

using netnstesting::run;
using netnstesting::whyUnavailable;

/// Removes the namespaces a run of this test left behind when it was killed (its destructors never
/// ran): those whose process number is no longer alive.
inline void removeLeftovers(const std::vector<std::string>& roles) {
    QProcess list;
    list.start(QStringLiteral("ip"), {"netns", "list"});
    list.waitForFinished(10000);
    for (const QByteArray& line : list.readAllStandardOutput().split('\n')) {
        const std::string name = line.split(' ').value(0).toStdString();
        for (const std::string& role : roles) {
            const std::string prefix = "pt" + role;
            if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() ||
                name.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
                continue;
            const long pid = std::stol(name.substr(prefix.size()));
            if (pid != ::getpid() % 100000 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                run("ip netns del " + name);
        }
    }
}

/// Runs the event loop until `done` holds or `limitMs` passes; the fake service answers meanwhile.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = stepLimitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

/// One tools call of an MCP client on `fd`, a socket connected to a copy's server on `port`: the
/// response's body, empty when none came. Closes the socket. The event loop runs while it waits.
inline std::string exchangeToolCall(int fd, std::uint16_t port, const std::optional<std::string>& token,
                                    int id, const std::string& tool, const Json& arguments) {
    const std::string body = Json{{"jsonrpc", "2.0"},
                                  {"id", id},
                                  {"method", "tools/call"},
                                  {"params", {{"name", tool}, {"arguments", arguments}}}}
                                 .dump();
    const std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nAuthorization: Bearer " + token.value_or("") +
                                "\r\nContent-Type: application/json\r\nAccept: application/json, "
                                "text/event-stream\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return {};
    }
    std::string received;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    const bool ended = spinUntil(
        [&] {
            char chunk[8192];
            for (;;) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n > 0) {
                    received.append(chunk, static_cast<std::size_t>(n));
                    continue;
                }
                return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            }
        },
        20000);
    ::close(fd);
    const std::size_t end = received.find("\r\n\r\n");
    return ended && end != std::string::npos ? received.substr(end + 4) : std::string();
}

/// A bridge in a hub namespace and one namespace per copy on it, 10.88.0.<n>/24. Removed when it goes.
struct Network : netnstesting::Namespaces {
    explicit Network(const std::vector<std::string>& roles) : Namespaces("pt") {
        std::vector<std::string> all = roles;
        all.push_back("hub");
        removeLeftovers(all);
        add("hub");
        in("hub", "ip link add br0 type bridge");
        in("hub", "ip link set br0 up");
        int host = 1;
        for (const std::string& role : roles) {
            add(role);
            const std::string port = role + "0";
            sh("ip link add eth0 netns " + ns(role) + " type veth peer name " + port + " netns " + ns("hub"));
            in(role, "ip addr add 10.88.0." + std::to_string(host++) + "/24 dev eth0");
            in(role, "ip link set eth0 up");
            in("hub", "ip link set " + port + " master br0");
            in("hub", "ip link set " + port + " up");
        }
    }
};

/// Each copy behind a home router of its own that masquerades its traffic on a "public" bridge, with
/// endpoint-independent mappings, and answers no port-mapping request (nothing listens there for
/// NAT-PMP or UPnP). A STUN server's namespace sits on the public side at 203.0.113.10. Copy <n> is
/// 10.0.<n>.2 behind 203.0.113.<n>; each router counts the datagrams it forwards to the other
/// routers' public addresses, which only a link that learned them through STUN can send.
struct RoutedNetwork : netnstesting::Namespaces {
    explicit RoutedNetwork(const std::vector<std::string>& roles) : Namespaces("pt") {
        std::vector<std::string> all = roles;
        for (const std::string& role : roles)
            all.push_back(role + "gw");
        all.insert(all.end(), {"pub", "stun"});
        removeLeftovers(all);
        add("pub");
        in("pub", "ip link add br0 type bridge");
        in("pub", "ip link set br0 up");
        const auto attach = [&](const std::string& role, const std::string& address) {
            sh("ip link add wan0 netns " + ns(role) + " type veth peer name " + role + "0 netns " +
               ns("pub"));
            in(role, "ip addr add " + address + "/24 dev wan0");
            in(role, "ip link set wan0 up");
            in("pub", "ip link set " + role + "0 master br0");
            in("pub", "ip link set " + role + "0 up");
        };
        add("stun");
        attach("stun", "203.0.113.10");
        int n = 1;
        for (const std::string& role : roles) {
            const std::string gw = role + "gw", lan = "10.0." + std::to_string(n) + ".";
            add(role);
            add(gw);
            sh("ip link add eth0 netns " + ns(role) + " type veth peer name lan0 netns " + ns(gw));
            in(role, "ip addr add " + lan + "2/24 dev eth0");
            in(role, "ip link set eth0 up");
            in(role, "ip route add default via " + lan + "1");
            in(gw, "ip addr add " + lan + "1/24 dev lan0");
            in(gw, "ip link set lan0 up");
            attach(gw, "203.0.113." + std::to_string(n));
            in(gw, "sysctl -qw net.ipv4.ip_forward=1");
            in(gw, "nft add table ip nat");
            in(gw, "nft 'add chain ip nat post { type nat hook postrouting priority 100 ; }'");
            in(gw, "nft add rule ip nat post oifname wan0 masquerade");
            in(gw, "nft 'add chain ip nat pre { type nat hook prerouting priority -100 ; }'");
            in(gw, "nft add rule ip nat pre iifname wan0 udp dport 1024-65535 dnat to " + lan + "2");
            in(gw, "nft add table ip tally");
            in(gw, "nft 'add chain ip tally peers { type filter hook forward priority 0 ; }'");
            in(gw,
               "nft add rule ip tally peers iifname lan0 ip daddr 203.0.113.0/24 ip daddr != 203.0.113.10 "
               "udp dport 1024-65535 counter");
            ++n;
        }
    }

    /// The datagrams the router of `role` forwarded from its copy to another router's public address.
    [[nodiscard]] long forwardedToPeers(const std::string& role) const {
        QProcess list;
        list.start(QStringLiteral("ip"), {"netns", "exec", QString::fromStdString(ns(role + "gw")), "nft",
                                          "list", "chain", "ip", "tally", "peers"});
        list.waitForFinished(10000);
        const QByteArray text = list.readAllStandardOutput();
        const qsizetype at = text.indexOf("counter packets ");
        return at < 0 ? -1 : text.mid(at + 16).split(' ').value(0).toLong();
    }
};

/// The STUN server (Debian's coturn, STUN only) in the namespace `name` at 203.0.113.10:3478.
class Coturn {
public:
    bool start(const std::string& name, const fs::path& folder) {
        if (!run("command -v turnserver"))
            return false;
        fs::create_directories(folder);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("ip"),
                       {"netns", "exec", QString::fromStdString(name), "turnserver", "-n", "--stun-only",
                        "--no-cli", "--no-tls", "--no-dtls", "--listening-ip=203.0.113.10",
                        "--listening-port=3478",
                        QString::fromStdString("--db=" + (folder / "turndb").string()),
                        QString::fromStdString("--pidfile=" + (folder / "turnserver.pid").string()),
                        "--log-file=stdout", "--no-stdout-log"});
        return process_.waitForStarted(10000);
    }
    ~Coturn() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    [[nodiscard]] std::string output() { return process_.readAll().toStdString(); }

private:
    QProcess process_;
};

/// A socket made inside namespace `name` (it stays there); -1 when the namespace cannot be entered.
inline int socketIn(const std::string& name) {
    const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    int fd = -1;
    if (home >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::setns(home, CLONE_NEWNET) != 0) {
            // The test thread would stay in the namespace: nothing after this is sound.
            std::abort();
        }
    }
    if (there >= 0)
        ::close(there);
    if (home >= 0)
        ::close(home);
    return fd;
}

/// Datagrams delivered to sockets in the namespace `name` (its UDP "InDatagrams"); -1 when unknown.
inline long datagramsInto(const std::string& name) {
    QProcess read;
    read.start(QStringLiteral("ip"), {"netns", "exec", QString::fromStdString(name), "cat", "/proc/net/snmp"});
    read.waitForFinished(10000);
    const QList<QByteArray> lines = read.readAllStandardOutput().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("Udp: ") || !lines[i + 1].startsWith("Udp: "))
            continue;
        const QList<QByteArray> names = lines[i].simplified().split(' ');
        const QList<QByteArray> values = lines[i + 1].simplified().split(' ');
        const qsizetype at = names.indexOf("InDatagrams");
        return at > 0 && at < values.size() ? values[at].toLong() : -1;
    }
    return -1;
}

inline sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

/// The invitation web service as far as one invitation goes: the invitee redeems and then asks for its
/// status; the owner's copy lists the redeemed invitation, admits the invitee and says it is done,
/// after which the status is "ready" with the share link the owner reported.
class FakeInvitations {
public:
    std::string token, zone, user, shareURL;
    std::vector<std::string> paths;

    /// Listens on the loopback of each namespace in `names`.
    bool listen(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            const int fd = socketIn(name);
            const sockaddr_in a = loopback(invitePort);
            if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
                ::listen(fd, 16) != 0)
                return false;
            auto server = std::make_unique<QTcpServer>();
            if (!server->setSocketDescriptor(fd))
                return false;
            QObject::connect(server.get(), &QTcpServer::newConnection,
                             [this, s = server.get()] { accept(*s); });
            servers_.push_back(std::move(server));
        }
        return true;
    }
    [[nodiscard]] bool asked(const std::string& path) const {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }

private:
    [[nodiscard]] Json status() const {
        Json s{{"file", "Plans"}, {"inviter", "Alice"}, {"state", shareURL.empty() ? "waiting" : "ready"}};
        if (!shareURL.empty())
            s["shareURL"] = shareURL;
        return s;
    }
    Json answer(const std::string& path, const Json& body) {
        paths.push_back(path);
        if (path == "/v1/redeem") {
            if (body.value("token", "") != token)
                return nullptr;
            user = body.value("user", "");
            return status();
        }
        if (path == "/v1/status")
            return body.value("token", "") == token ? status() : Json(nullptr);
        if (path == "/v1/pending") {
            Json invites = Json::array();
            if (!user.empty() && shareURL.empty())
                invites.push_back({{"id", "inv-1"},
                                   {"email", "bob@example.org"},
                                   {"role", "edit"},
                                   {"project", zone},
                                   {"user", user}});
            return {{"invites", invites}};
        }
        if (path == "/v1/done") {
            shareURL = body.value("shareURL", "");
            return {{"state", "done"}};
        }
        return {{"state", "ok"}};
    }
    void accept(QTcpServer& server) {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                qsizetype length = 0;
                for (const QByteArray& line : lines)
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (buffer->size() < end + 4 + length)
                    return;
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                const std::string path = first.value(1).toStdString();
                const Json body = Json::parse(buffer->mid(end + 4, length).toStdString(), nullptr, false);
                const Json reply = answer(path, body.is_object() ? body : Json::object());
                const std::string text =
                    reply.is_null() ? R"({"error":"unknown","message":"This invitation link is not known."})"
                                    : reply.dump();
                const std::string response =
                    "HTTP/1.1 " + std::string(reply.is_null() ? "404" : "200") +
                    " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
                    "\r\nConnection: close\r\n\r\n" + text;
                socket->write(response.data(), static_cast<qint64>(response.size()));
                socket->disconnectFromHost();
            });
        }
    }

    std::vector<std::unique_ptr<QTcpServer>> servers_;
};

/// Runs `program` to its end (bounded); its exit status, or -1 when it crashed or did not end.
inline int runToEnd(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = spinUntil([&] { return process.state() == QProcess::NotRunning; });
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    const int status = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (status != 0)
        std::printf("%s ended with %d:\n%s\n", qPrintable(program), status, process.readAll().constData());
    return status;
}

/// One copy of the program: its home, its namespace and, once started, its process.
class App {
public:
    App(const fs::path& root, std::string ns, const fs::path& store) : root_(root), ns_(std::move(ns)) {
        for (const char* folder : {"config/Pelto", "data/pelto/cloud", "cache", "runtime", "work"})
            fs::create_directories(root_ / folder);
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // One store file for all: each home's store is a link to it (SQLite follows the link, so its
        // journal lies beside the one file).
        fs::create_symlink(store, root_ / "data" / "pelto" / "cloud" / "cloud.db");
    }
    ~App() { stop(); }

    [[nodiscard]] fs::path settingsFile() const { return root_ / "config" / "Pelto" / "Pelto.conf"; }
    [[nodiscard]] fs::path dataHome() const { return root_ / "data"; }
    [[nodiscard]] fs::path work() const { return root_ / "work"; }

    [[nodiscard]] QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const auto set = [&](const char* name, const fs::path& value) {
            env.insert(QString::fromLatin1(name), QString::fromStdString(value.string()));
        };
        set("HOME", root_);
        set("XDG_CONFIG_HOME", root_ / "config");
        set("XDG_DATA_HOME", root_ / "data");
        set("XDG_CACHE_HOME", root_ / "cache");
        set("XDG_RUNTIME_DIR", root_ / "runtime");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PELTO_INVITE_SERVER"),
                   QStringLiteral("http://127.0.0.1:%1").arg(invitePort));
        env.insert(QStringLiteral("PELTO_AUTOSAVE_DIR"),
                   QString::fromStdString((root_ / "autosave").string()));
        env.remove(QStringLiteral("PELTO_CLOUD"));
        return env;
    }

    /// Starts the program in its namespace; true once its MCP server answers.
    bool start(const QStringList& arguments) {
        {
            // Agents drive these copies and nobody fills in the welcome sheet of a first start; links
            // handed to a copy would wait for it to close. The person has been through it once.
            SettingsStore settings(settingsFile().string());
            UserProfile(settings, std::nullopt).setOnboardingDone(true);
            settings.sync();
        }
        process_.setProcessEnvironment(environment());
        process_.setWorkingDirectory(QString::fromStdString(work().string()));
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("ip"), QStringList{"netns", "exec", QString::fromStdString(ns_),
                                                         QStringLiteral(PELTO_EXECUTABLE)} +
                                                 arguments);
        const std::string tokenFile = (root_ / "config" / "pelto" / "mcp-token").string();
        return spinUntil([&] {
                   if (process_.state() == QProcess::NotRunning)
                       return true;
                   if (!token_)
                       token_ = AccessToken::load(tokenFile);
                   return token_ && !call("get_basic_info", Json::object()).empty();
               }) &&
               running();
    }
    [[nodiscard]] bool running() const { return process_.state() == QProcess::Running; }
    [[nodiscard]] std::string output() { return process_.readAll().toStdString(); }

    /// A later launch of the program with `arguments` in this copy's home: it hands them over to the
    /// running copy and ends. Its exit status, or -1 when it did not end.
    int launchAgain(const QStringList& arguments) {
        return runToEnd(QStringLiteral(PELTO_EXECUTABLE), arguments, environment());
    }

    /// `xdg-open link` in this copy's home and namespace, as a desktop without its own opener runs it:
    /// the launcher entry the program installed names the program for "pelto" links, and xdg-open runs
    /// it with the link and waits for it to end. It needs a display set, never one that answers: the
    /// launch hands the link over before it looks for one.
    int xdgOpen(const std::string& link) {
        QProcessEnvironment env = environment();
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY", "BROWSER"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        return runToEnd(
            QStringLiteral("ip"),
            {"netns", "exec", QString::fromStdString(ns_), "xdg-open", QString::fromStdString(link)}, env);
    }

    /// The copies of the program running in this copy's namespace (the tools it starts aside).
    [[nodiscard]] std::size_t programsInNamespace() const {
        QProcess list;
        list.start(QStringLiteral("ip"), {"netns", "pids", QString::fromStdString(ns_)});
        list.waitForFinished(10000);
        std::size_t programs = 0;
        std::error_code error;
        for (const QByteArray& pid : list.readAllStandardOutput().trimmed().split('\n'))
            if (!pid.isEmpty() &&
                fs::equivalent(fs::path("/proc") / pid.toStdString() / "exe", PELTO_EXECUTABLE, error))
                ++programs;
        return programs;
    }

    /// Datagrams delivered to sockets in this copy's namespace (its UDP "InDatagrams").
    [[nodiscard]] long datagramsIn() const { return datagramsInto(ns_); }

    /// One tools call on this copy's MCP server; the response's body, empty when none came. The event
    /// loop runs while it waits, so the fake service keeps answering the other copies.
    std::string call(const std::string& tool, const Json& arguments) {
        const int fd = socketIn(ns_);
        if (fd < 0)
            return {};
        const sockaddr_in a = loopback(mcpPort);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return {};
        }
        return exchangeToolCall(fd, mcpPort, token_, ++id_, tool, arguments);
    }

    /// Calls `tool` until its answer holds `text` (the copy may still be catching up).
    bool answersWith(const std::string& tool, const Json& arguments, const std::string& text) {
        std::string last;
        const bool found = spinUntil([&] {
            last = call(tool, arguments);
            return last.find(text) != std::string::npos;
        });
        if (!found)
            ADD_FAILURE() << ns_ << " never answered " << tool << " with \"" << text << "\"; last: " << last;
        return found;
    }

    /// Ends the copy as a session's end does (SIGTERM), killing it when it does not end; its exit
    /// status, or -1 when it crashed or had to be killed.
    int stop() {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        process_.terminate();
        if (!process_.waitForFinished(20000)) {
            process_.kill();
            process_.waitForFinished(5000);
            return -1;
        }
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    fs::path root_;
    std::string ns_;
    QProcess process_;
    std::optional<std::string> token_;
    int id_ = 0;
};

inline Json rectangle(const std::string& name, double x) {
    return {{"nodes", Json::array({{{"type", "rectangle"},
                                    {"name", name},
                                    {"x", x},
                                    {"y", 0},
                                    {"width", 40},
                                    {"height", 40},
                                    {"fill", "#3366FF"}}})}};
}

/// The layers of the copy's current page, without the request's own frame around them.
inline std::string treeOf(App& app) {
    const Json answer = Json::parse(app.call("get_tree", {{"depth", 4}}), nullptr, false);
    if (!answer.is_object() || !answer.contains("result") || answer["result"].value("isError", true))
        return {};
    return answer["result"]["content"][0].value("text", "");
}

/// The file of the copy's document in front, as its MCP server names it.
inline fs::path documentFile(App& app) {
    const Json answer = Json::parse(app.call("get_basic_info", Json::object()), nullptr, false);
    if (!answer.is_object() || !answer.contains("result"))
        return {};
    const Json info = Json::parse(answer["result"]["content"][0].value("text", ""), nullptr, false);
    return info.is_object() && info.contains("document") ? fs::path(info["document"].value("file", ""))
                                                         : fs::path();
}

} // namespace pelto::namespacedcopiestest
