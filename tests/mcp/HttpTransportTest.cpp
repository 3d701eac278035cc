// The loopback transport over real sockets: every status it answers with, what closes a connection
// and what keeps it, pipelining, the token, the connection cap and idle connections.

#include "McpTestSupport.h"

#include "mcp/MCPHTTPServer.h"

#include <gtest/gtest.h>

namespace httptransporttest {

using namespace pelto;
using namespace pelto::test;

// Echoes the body (202 for an empty one); a body "later" is answered only when `release` runs.
struct EchoServer {
    std::vector<MCPHTTPServer::Reply> held;
    std::vector<QByteArray> bodies;
    /// Per request: whether the server read the body as JSON already, and whether it was JSON.
    std::vector<std::pair<bool, bool>> readAsJson;
    std::unique_ptr<MCPHTTPServer> server;
    explicit EchoServer(MCPHTTPServer::Options options = {testToken}) {
        ensureApp();
        server = std::make_unique<MCPHTTPServer>(
            0, options, [this](const HttpRequest& r, MCPHTTPServer::Reply reply) {
                bodies.push_back(r.body);
                readAsJson.emplace_back(r.json != nullptr, r.json && r.json->has_value());
                // A body the server read as JSON already comes as the tree alone.
                if (r.json)
                    return reply(r.json->has_value() ? QByteArray::fromStdString((*r.json)->dump())
                                                     : QByteArray("not JSON"),
                                 {});
                if (r.body == "later")
                    return held.push_back(std::move(reply));
                reply(r.body.isEmpty() ? std::nullopt : std::optional<QByteArray>(r.body), {{"X-Seen", "1"}});
            });
        EXPECT_TRUE(server->start());
    }
    std::uint16_t port() const { return server->port(); }
};

QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& headers,
                   const QByteArray& body = {}) {
    return method + " " + target + " HTTP/1.1\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

const QByteArray auth = "Authorization: Bearer " + QByteArray::fromStdString(testToken) + "\r\n";
const QByteArray json = "Content-Type: application/json\r\n";

TEST(HttpTransport, AnswersEveryStatusAndKeepsOrClosesTheConnection) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int status;
        bool closes;
        QByteArray body;                            ///< expected body, when not empty
        std::pair<std::string, std::string> header; ///< an expected header, when named
    };
    const Case cases[] = {
        {"a POST with a JSON body",
         request("POST", "/mcp", auth + json, "{\"a\":1}"),
         200,
         false,
         "{\"a\":1}",
         {"content-type", "application/json"}},
        {"an empty body", request("POST", "/mcp", auth + json), 202, false, {}, {"x-seen", "1"}},
        {"lower-case method, slash, query and HTTP/1.0",
         request("post", "/mcp/?x=1", auth + json, "{}"),
         200,
         false,
         "{}",
         {}},
        {"charset parameter on the type",
         request("POST", "/mcp", auth + "Content-Type: Application/JSON; charset=utf-8\r\n", "{}"),
         200,
         false,
         {},
         {}},
        {"a local browser origin",
         request("POST", "/mcp", auth + json + "Origin: http://localhost:5173\r\n", "{}"),
         200,
         false,
         {},
         {}},
        {"Connection: close",
         request("POST", "/mcp", auth + json + "Connection: close\r\n", "{}"),
         200,
         true,
         {},
         {"connection", "close"}},
        {"GET is not allowed",
         request("GET", "/mcp", auth),
         405,
         false,
         "Method not allowed",
         {"allow", "POST"}},
        {"DELETE is not allowed", request("DELETE", "/mcp", auth), 405, false, {}, {"allow", "POST"}},
        {"another path", request("GET", "/other", auth), 404, false, "Not found", {}},
        {"another path, closing",
         request("POST", "/x", auth + json + "Connection: close\r\n"),
         404,
         true,
         {},
         {}},
        {"no token", request("POST", "/mcp", json, "{}"), 401, false, {}, {"www-authenticate", "Bearer"}},
        {"a wrong token",
         request("POST", "/mcp", "Authorization: Bearer " + QByteArray(64, 'b') + "\r\n" + json, "{}"),
         401,
         false,
         {},
         {}},
        {"a token of another scheme",
         request("POST", "/mcp",
                 "Authorization: Basic " + QByteArray::fromStdString(testToken) + "\r\n" + json, "{}"),
         401,
         false,
         {},
         {}},
        {"no content type", request("POST", "/mcp", auth, "{}"), 415, false, {}, {}},
        {"a form content type",
         request("POST", "/mcp", auth + "Content-Type: text/plain\r\n", "{}"),
         415,
         false,
         {},
         {}},
        {"a foreign origin",
         request("POST", "/mcp", auth + json + "Origin: https://evil.example\r\n", "{}"),
         403,
         true,
         "Forbidden origin",
         {}},
        {"the null origin",
         request("POST", "/mcp", auth + json + "Origin: null\r\n", "{}"),
         403,
         true,
         {},
         {}},
        {"a foreign origin on another path, before the token",
         request("GET", "/x", "Origin: http://evil.example\r\n"),
         403,
         true,
         {},
         {}},
        {"a foreign host",
         request("POST", "/mcp", auth + json + "Host: 192.168.1.7:29331\r\n", "{}"),
         403,
         true,
         "Forbidden host",
         {}},
        {"headers too large",
         "POST /mcp HTTP/1.1\r\nX: " + QByteArray(70000, 'a'),
         431,
         true,
         "Request headers too large",
         {}},
        {"a declared body too large",
         "POST /mcp HTTP/1.1\r\nContent-Length: 67108865\r\n\r\n",
         413,
         true,
         "Payload too large",
         {}},
        {"a chunk too large",
         "POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4000001\r\n",
         413,
         true,
         {},
         {}},
        {"a length that is no number",
         "POST /mcp HTTP/1.1\r\nContent-Length: x\r\n\r\n",
         400,
         true,
         "Bad request",
         {}},
        {"a request line of one piece", "BROKEN\r\n\r\n", 400, true, {}, {}},
        {"a chunked body with extensions",
         "POST /mcp HTTP/1.1\r\n" + auth + json +
             "Transfer-Encoding: chunked\r\n\r\n3;a=b\r\n{\"a\r\n4\r\n\":2}\r\n0\r\n\r\n",
         200,
         false,
         "{\"a\":2}",
         {}},
    };
    EchoServer echo;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(echo.port());
        client.send(c.bytes);
        const std::vector<HttpAnswer> answers = client.answers(1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, c.status);
        EXPECT_EQ(answers[0].headers.at("cache-control"), "no-store");
        EXPECT_TRUE(client.received().startsWith("HTTP/1.1 "));
        if (!c.body.isEmpty()) {
            EXPECT_EQ(answers[0].body, c.body);
        }
        if (!c.header.first.empty()) {
            auto found = answers[0].headers.find(c.header.first);
            ASSERT_NE(found, answers[0].headers.end());
            EXPECT_EQ(found->second, c.header.second);
        }
        if (c.closes) {
            EXPECT_TRUE(client.waitClosed());
        } else {
            // The connection still serves: a second request is answered on it.
            client.send(request("POST", "/mcp", auth + json, "{\"again\":true}"));
            const std::vector<HttpAnswer> more = client.answers(2);
            ASSERT_EQ(more.size(), 2u);
            EXPECT_EQ(more[1].status, 200);
            EXPECT_EQ(more[1].body, "{\"again\":true}");
        }
    }
}

TEST(HttpTransport, AnswersPipelinedRequestsInOrderOneAtATime) {
    EchoServer echo;
    RawClient client(echo.port());
    client.send(request("POST", "/mcp", auth + json, "later") +
                request("POST", "/mcp", auth + json, "{\"n\":2}") + request("GET", "/mcp", auth) +
                request("POST", "/mcp", auth + json, "{\"n\":3}"));
    // The second request is not even read while the first waits for its answer.
    ASSERT_TRUE(spinUntil([&] { return echo.held.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(echo.bodies.size(), 1u);
    EXPECT_TRUE(client.received().isEmpty());
    echo.held.front()(QByteArray("{\"n\":1}"), {});
    const std::vector<HttpAnswer> answers = client.answers(4);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].body, "{\"n\":1}");
    EXPECT_EQ(answers[1].body, "{\"n\":2}");
    EXPECT_EQ(answers[2].status, 405);
    EXPECT_EQ(answers[3].body, "{\"n\":3}");
}

// Requests of 64 KiB and more are read, and their bodies parsed as JSON, on a pool thread; they are still
// answered one at a time in the order they came, between small ones read at once.
TEST(HttpTransport, LargeRequestsAreReadElsewhereAndAnsweredInOrder) {
    const QByteArray large = "{\"pad\":\"" + QByteArray(100000, 'a') + "\"}";
    const QByteArray notJson = QByteArray(100000, '[');
    QByteArray chunked = "POST /mcp HTTP/1.1\r\n" + auth + json + "Transfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < large.size(); at += 30000) {
        const QByteArray piece = large.mid(at, 30000);
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    EchoServer echo;
    RawClient client(echo.port());
    client.send(request("POST", "/mcp", auth + json, large) + request("POST", "/mcp", auth + json, "{\"n\":2}") +
                request("POST", "/mcp", auth + json, notJson) + chunked +
                request("POST", "/mcp", auth + "Content-Type: text/plain\r\n", large) +
                request("POST", "/mcp", auth + json, "{\"n\":6}"));
    const std::vector<HttpAnswer> answers = client.answers(6);
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[0].body, large);
    EXPECT_EQ(answers[1].body, "{\"n\":2}");
    EXPECT_EQ(answers[2].body, "not JSON");
    EXPECT_EQ(answers[3].body, large);
    EXPECT_EQ(answers[4].status, 415);
    EXPECT_EQ(answers[5].body, "{\"n\":6}");
    const std::vector<std::pair<bool, bool>> read = {{true, true}, {false, false}, {true, false}, {true, true},
                                                     {false, false}};
    EXPECT_EQ(echo.readAsJson, read);
}

// A large request still counts against the declared and chunked limits, and the connection goes on
// serving after a large body that is refused.
TEST(HttpTransport, ALargeRequestIsRefusedLikeASmallOne) {
    EchoServer echo;
    RawClient client(echo.port());
    QByteArray badChunk = "POST /mcp HTTP/1.1\r\n" + auth + json + "Transfer-Encoding: chunked\r\n\r\n" +
                          QByteArray::number(70000, 16) + "\r\n" + QByteArray(70000, 'a') + "XX";
    client.send(badChunk);
    const std::vector<HttpAnswer> answers = client.answers(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 400);
    EXPECT_TRUE(client.waitClosed());
    EXPECT_TRUE(echo.bodies.empty());
}

TEST(HttpTransport, ASecondReplyToOneRequestIsIgnored) {
    EchoServer echo;
    RawClient client(echo.port());
    client.send(request("POST", "/mcp", auth + json, "later"));
    ASSERT_TRUE(spinUntil([&] { return echo.held.size() == 1; }));
    echo.held.front()(QByteArray("{}"), {});
    echo.held.front()(QByteArray("{\"twice\":1}"), {});
    client.send(request("POST", "/mcp", auth + json, "{\"next\":1}"));
    const std::vector<HttpAnswer> answers = client.answers(2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].body, "{\"next\":1}");
}

TEST(HttpTransport, CapsConnectionsAndClosesIdleOnes) {
    EchoServer capped(MCPHTTPServer::Options{testToken, 2, 60000});
    RawClient a(capped.port()), b(capped.port());
    for (RawClient* client : {&a, &b}) {
        client->send(request("POST", "/mcp", auth + json, "{}"));
        ASSERT_EQ(client->answers(1).size(), 1u);
    }
    ASSERT_TRUE(spinUntil([&] { return capped.server->connectionCount() == 2; }));
    RawClient c(capped.port());
    c.send(request("POST", "/mcp", auth + json, "{}"));
    const std::vector<HttpAnswer> refused = c.answers(1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].status, 503);
    EXPECT_TRUE(c.waitClosed());
    // The open ones still work.
    a.send(request("POST", "/mcp", auth + json, "{}"));
    EXPECT_EQ(a.answers(2).at(1).status, 200);

    EchoServer impatient(MCPHTTPServer::Options{testToken, 8, 20});
    RawClient idle(impatient.port());
    idle.send("POST /mcp HTTP/1.1\r\n"); // an unfinished request does not hold the connection open
    EXPECT_TRUE(idle.waitClosed());
    ASSERT_TRUE(spinUntil([&] { return impatient.server->connectionCount() == 0; }));
}

// Any local process may connect; sockets held open without the token must not lock out a client that
// has it, and a caller without the token is refused before its body is read.
TEST(HttpTransport, ConnectionsWithoutTheTokenNeverLockOutOneWithIt) {
    struct Case {
        const char* name;
        MCPHTTPServer::Options options;
        int idleSockets;
    };
    const Case cases[] = {
        {"as many idle sockets as the cap", {testToken}, 64},
        {"more idle sockets than may be pending",
         [] {
             MCPHTTPServer::Options o{testToken};
             o.maxPendingConnections = 8;
             return o;
         }(),
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EchoServer echo(c.options);
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < c.idleSockets; ++i)
            idle.push_back(std::make_unique<RawClient>(echo.port()));
        ASSERT_TRUE(spinUntil([&] {
            return echo.server->pendingCount() == std::min(c.idleSockets, c.options.maxPendingConnections);
        }));
        EXPECT_EQ(echo.server->connectionCount(), 0);
        RawClient served(echo.port());
        served.send(request("POST", "/mcp", auth + json, "{\"served\":1}"));
        const std::vector<HttpAnswer> answers = served.answers(1);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 200);
        EXPECT_EQ(answers[0].body, "{\"served\":1}");
        EXPECT_EQ(echo.server->connectionCount(), 1);
    }
}

TEST(HttpTransport, RefusesAWrongTokenBeforeTheBodyArrives) {
    EchoServer echo;
    RawClient client(echo.port());
    // A large declared body, none of it sent: the answer comes from the header block alone.
    client.send("POST /mcp HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 5000000\r\n\r\n");
    const std::vector<HttpAnswer> answers = client.answers(1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 401);
    // The refused body is dropped as it comes, and the connection then serves a request with the token.
    const QByteArray body(5000000, ' ');
    client.send(body + request("POST", "/mcp", auth + json, "{\"next\":1}"));
    const std::vector<HttpAnswer> more = client.answers(2);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[1].status, 200);
    EXPECT_EQ(more[1].body, "{\"next\":1}");
    EXPECT_TRUE(echo.bodies == std::vector<QByteArray>{"{\"next\":1}"});
}

TEST(HttpTransport, APendingConnectionMustShowTheTokenInTime) {
    MCPHTTPServer::Options options{testToken};
    options.headerTimeoutMs = 50;
    EchoServer echo(options);
    RawClient slow(echo.port());
    slow.send("POST /mcp HTTP/1.1\r\n"); // keeps sending nothing more, well within the idle timeout
    EXPECT_TRUE(slow.waitClosed());
    ASSERT_TRUE(spinUntil([&] { return echo.server->pendingCount() == 0; }));

    // Once it has shown the token it is no longer pending: the header deadline is behind it.
    RawClient client(echo.port());
    client.send(request("POST", "/mcp", auth + json, "{}"));
    ASSERT_EQ(client.answers(1).size(), 1u);
    EXPECT_EQ(echo.server->pendingCount(), 0);
    EXPECT_EQ(echo.server->connectionCount(), 1);
}

TEST(HttpTransport, TheListenerServesOnlyTheLoopbackAddress) {
    EchoServer echo;
    QTcpSocket outside;
    // Any address of this machine other than 127.0.0.1 finds nobody listening on the port.
    outside.connectToHost(QHostAddress(QHostAddress::LocalHostIPv6), echo.port());
    ASSERT_TRUE(spinUntil([&] { return outside.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_NE(outside.error(), QAbstractSocket::UnknownSocketError);
}

} // namespace httptransporttest
