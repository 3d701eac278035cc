#pragma once

// The loopback HTTP/1.1 listener of the MCP server. It binds 127.0.0.1 only, serves only peers on
// this machine, and hands each complete, authorised POST to "/mcp" to the handler; the handler replies
// once, now or later, and the connection reads nothing further until it has. Responses go out in
// request order, so pipelined requests are answered in turn.
//
// Every request must carry the installation's bearer token; a browser Origin other than this
// machine's, a Host naming another machine, and a POST body that is not application/json are refused.
// Idle connections close after `idleTimeout`, and at most `maxConnections` are open at once (further
// ones are answered 503 and closed).
//
// Everything runs on the thread that owns the server, normally the main thread: the sockets are
// non-blocking, so one event loop serves every connection without a thread of its own.

#include "mcp/HttpRequest.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QTcpServer;

namespace pelto {

class HTTPConnection;

class MCPHTTPServer final : public QObject {
    Q_OBJECT
public:
    /// The answer to one request: a JSON body (status 200) or none (202), with extra headers.
    using Reply = std::function<void(std::optional<QByteArray> body, Http::HeaderList extra)>;
    using Handler = std::function<void(const HttpRequest& request, Reply reply)>;

    struct Options {
        std::string token;         ///< The bearer token every request must carry.
        int maxConnections = 64;   ///< Open connections at most.
        int idleTimeoutMs = 60000; ///< A connection waiting for bytes this long is closed.
        /// Further bearer credentials that are accepted (the scopes of headless agent runs).
        std::function<bool(const std::string&)> acceptsCredential = {};
    };

    MCPHTTPServer(std::uint16_t port, Options options, Handler handler, QObject* parent = nullptr);
    ~MCPHTTPServer() override;

    /// Listens on 127.0.0.1 at the port (0: a free port chosen by the system). False with `errorText`
    /// when the port cannot be bound.
    bool start();
    void stop();
    [[nodiscard]] std::uint16_t port() const;
    [[nodiscard]] const std::string& errorText() const { return errorText_; }
    [[nodiscard]] int connectionCount() const { return connections_; }
    [[nodiscard]] const Options& options() const { return options_; }

private:
    friend class HTTPConnection;
    void accept();

    std::uint16_t port_;
    Options options_;
    Handler handler_;
    QTcpServer* listener_;
    std::string errorText_;
    int connections_ = 0;
};

} // namespace pelto
