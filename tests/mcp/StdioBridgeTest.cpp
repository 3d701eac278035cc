// The stdio bridge run in this process against servers on a thread of their own (the bridge blocks
// while it waits for an answer, as it does in its own process).

#include "DeepRequests.h"
#include "McpTestSupport.h"

#include "mcp/MCPHTTPServer.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPStdioBridge.h"

#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>

namespace stdiobridgetest {

using namespace pelto;
using namespace pelto::test;

// Runs `make` on a thread with its own event loop and keeps what it made there until destroyed.
class ServerThread {
public:
    explicit ServerThread(std::function<std::uint16_t(QObject* owner)> make) {
        ensureApp();
        thread_.start();
        owner_ = new QObject;
        owner_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            owner_, [this, make] { port_ = make(owner_); }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(
            owner_, [this] { delete owner_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    [[nodiscard]] std::uint16_t port() const { return port_; }

private:
    QThread thread_;
    QObject* owner_ = nullptr;
    std::uint16_t port_ = 0;
};

// Answers requests with their method echoed, notifications with 202, the first request with a session
// header; remembers the session header each request carried.
struct EchoRpc {
    std::mutex mutex;
    std::vector<std::string> sessions;
    int requests = 0;
    ServerThread thread{[this](QObject* owner) {
        auto* server = new MCPHTTPServer(
            0, {testToken},
            [this](const HttpRequest& r, MCPHTTPServer::Reply reply) {
                const Json message = Json::parse(r.body.toStdString(), nullptr, false);
                std::lock_guard lock(mutex);
                const std::string* session = r.header("mcp-session-id");
                sessions.push_back(session ? *session : "");
                Http::HeaderList extra;
                if (++requests == 1)
                    extra.emplace_back("Mcp-Session-Id", "s-1");
                if (!message.is_object() || !message.contains("id"))
                    return reply(std::nullopt, extra);
                const Json answer = {
                    {"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", {{"method", message["method"]}}}};
                reply(QByteArray::fromStdString(answer.dump(2)), extra); // spans lines on purpose
            },
            owner);
        server->start();
        return server->port();
    }};
};

std::vector<Json> lines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(Json::parse(line));
    return out;
}

TEST(StdioBridge, RelaysOneLinePerAnswerAndKeepsTheSession) {
    EchoRpc echo;
    std::istringstream in("   \n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\"}\r\n"
                          "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n\n"
                          "{\"jsonrpc\":\"2.0\",\"id\":\"b\",\"method\":\"tools/list\"}\n");
    std::ostringstream out, log;
    MCPStdioBridge::Options options;
    options.port = echo.thread.port();
    options.token = testToken;
    EXPECT_EQ(MCPStdioBridge::run(in, out, log, options), 0);
    const std::vector<Json> answers = lines(out.str());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]["id"], 1);
    EXPECT_EQ(answers[1]["id"], "b");
    EXPECT_EQ(answers[1]["result"]["method"], "tools/list");
    std::lock_guard lock(echo.mutex);
    EXPECT_EQ(echo.sessions, (std::vector<std::string>{"", "s-1", "s-1"}));
}

TEST(StdioBridge, RefusalsBecomeJsonRpcErrorsWithTheRequestsId) {
    EchoRpc echo;
    std::istringstream in("{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"ping\"}\n{\"method\":\"note\"}\n");
    std::ostringstream out, log;
    MCPStdioBridge::Options options;
    options.port = echo.thread.port();
    options.token = std::string(64, 'f'); // not the server's
    MCPStdioBridge::run(in, out, log, options);
    const std::vector<Json> answers = lines(out.str());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["id"], 5);
    EXPECT_EQ(answers[0]["error"]["code"], -32000);
    EXPECT_NE(answers[0]["error"]["message"].get<std::string>().find("HTTP 401"), std::string::npos);
    EXPECT_NE(log.str().find("[pelto-mcp] "), std::string::npos);
}

TEST(StdioBridge, RetriesOnlyWhenNobodyListensAndLaunchesOnce) {
    // A port that was just free: nobody listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const std::uint16_t port = probe.serverPort();
    probe.close();
    std::istringstream in("{\"id\":7,\"method\":\"ping\"}\n{\"id\":\"a\",\"method\":\"ping\"}\n[{\"id\":1}]\n"
                          "{\"method\":\"note\"}\n");
    std::ostringstream out, log;
    MCPStdioBridge::Options options;
    options.port = port;
    options.token = testToken;
    options.retries = 2;
    options.retryIntervalMs = 1;
    int launches = 0;
    options.launch = [&] { ++launches; };
    EXPECT_EQ(MCPStdioBridge::run(in, out, log, options), 0);
    EXPECT_EQ(launches, 1);
    const std::vector<Json> answers = lines(out.str());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]["id"], 7);
    EXPECT_EQ(answers[0]["error"]["message"], "Pelto is not running. Open the Pelto app and try again.");
    EXPECT_EQ(answers[1]["id"], "a");
}

TEST(StdioBridge, NeverPostsAgainOnceARequestMayHaveArrived) {
    std::atomic<int> connections = 0;
    // Reads the request and hangs up without answering.
    ServerThread thread([&](QObject* owner) {
        auto* server = new QTcpServer(owner);
        QObject::connect(server, &QTcpServer::newConnection, server, [server, &connections] {
            QTcpSocket* s = server->nextPendingConnection();
            ++connections;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                s->disconnectFromHost();
            });
        });
        server->listen(QHostAddress(QHostAddress::LocalHost), 0);
        return server->serverPort();
    });
    std::istringstream in("{\"id\":3,\"method\":\"tools/call\"}\n");
    std::ostringstream out, log;
    MCPStdioBridge::Options options;
    options.port = thread.port();
    options.token = testToken;
    options.retryIntervalMs = 1;
    MCPStdioBridge::run(in, out, log, options);
    EXPECT_EQ(connections.load(), 1);
    const std::vector<Json> answers = lines(out.str());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["id"], 3);
    EXPECT_EQ(answers[0]["error"]["code"], -32000);
}

} // namespace stdiobridgetest

namespace stdiobridgetest {

// The bridge reads the request's id for its own error answers: a deeply nested line must cost it no
// more than the server, which answers it as unparsable.
TEST(StdioBridge, DeepRequestsAreParseErrorsAndTheBridgeLivesOn) {
    ServerThread thread([](QObject* owner) {
        auto* host = new MCPHost(nullptr, owner);
        host->start(std::uint16_t(0), testToken);
        return host->listeningPort();
    });
    for (const auto& [placement, hostileDepth] : deepCases()) {
        SCOPED_TRACE(std::string(placement.name) + ", " + std::to_string(hostileDepth) + " deep");
        std::istringstream in(placement.request(hostileDepth) + "\n" + placement.request(ordinaryDepth) +
                              "\n{\"jsonrpc\":\"2.0\",\"id\":\"after\",\"method\":\"ping\"}\n");
        std::ostringstream out, log;
        MCPStdioBridge::Options options;
        options.port = thread.port();
        options.token = testToken;
        EXPECT_EQ(MCPStdioBridge::run(in, out, log, options), 0);
        const std::vector<Json> answers = lines(out.str());
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_EQ(answers[0]["error"]["code"], -32700);
        EXPECT_EQ(answers[1].dump().find("-32700"), std::string::npos) << answers[1].dump().substr(0, 200);
        EXPECT_EQ(answers[2]["id"], "after");
    }
}

} // namespace stdiobridgetest
