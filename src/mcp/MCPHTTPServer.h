#pragma once

// The loopback HTTP/1.1 listener of the MCP server. It binds 127.0.0.1 only, serves only peers on
// this machine, and hands each complete, authorised POST to "/mcp" to the handler; the handler replies
// once, now or later, and the connection reads nothing further until it has. Responses go out in
// request order, so pipelined requests are answered in turn.
//
// Every request must carry the installation's bearer token; a browser Origin other than this
// machine's, a Host naming another machine, and a POST body that is not application/json are refused.
// The token, Origin and Host are checked as soon as a request's header block has arrived, so no body is
// held for a caller without the token. Idle connections close after `idleTimeout`.
//
// Any local process can connect, so connections are admitted in two stages. Until its first request
// shows the token, a connection is pending: it must deliver that header block within `headerTimeout`,
// and when `maxPendingConnections` are pending the oldest is dropped for a new one, so sockets held open
// without the token can never keep a client with the token out. Only a connection that has shown the
// token counts against `maxConnections` (further ones are answered 503 and closed).
//
// Everything runs on the thread that owns the server, normally the main thread: the sockets are
// non-blocking, so one event loop serves every connection without a thread of its own. Only a large
// request (64 KiB or more) is read elsewhere: once its last byte is in, a pool thread copies its body out
// and reads it as JSON (`HttpRequest::json`, in place of the body), so the handler gets it without the
// window having waited for either. Sockets are read a slice at a time, so a fast client cannot hold
// the thread for the length of its body either.

#include "mcp/HttpRequest.h"

#include <QObject>

#include <functional>
#include <list>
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
        int headerTimeoutMs = 5000;      ///< A pending connection must show the token within this.
        int maxPendingConnections = 128; ///< Connections yet to show the token, at most.
    };

    MCPHTTPServer(std::uint16_t port, Options options, Handler handler, QObject* parent = nullptr);
    ~MCPHTTPServer() override;

    /// Listens on 127.0.0.1 at the port (0: a free port chosen by the system). False with `errorText`
    /// when the port cannot be bound.
    bool start();
    void stop();
    [[nodiscard]] std::uint16_t port() const;
    [[nodiscard]] const std::string& errorText() const { return errorText_; }
    /// Connections that have shown the token and are still open.
    [[nodiscard]] int connectionCount() const { return connections_; }
    /// Connections yet to show the token.
    [[nodiscard]] int pendingCount() const { return int(pending_.size()); }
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
    std::list<HTTPConnection*> pending_; ///< Oldest first.
};

} // namespace pelto
