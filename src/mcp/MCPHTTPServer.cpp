#include "mcp/MCPHTTPServer.h"
#include "mcp/AsciiText.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>

namespace pelto {

namespace {

constexpr const char* textPlain = "text/plain; charset=utf-8";

// Compares in time independent of where the texts first differ, so the token cannot be guessed a
// character at a time from answer times.
bool sameSecret(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

bool authorised(const HttpRequest& r, const MCPHTTPServer::Options& options) {
    const std::string* value = r.header("authorization");
    if (!value || options.token.empty() || value->size() < 7 || asciiLower(value->substr(0, 7)) != "bearer ")
        return false;
    std::string given = value->substr(7);
    given.erase(0, given.find_first_not_of(" \t"));
    return sameSecret(given, options.token) ||
           (!given.empty() && options.acceptsCredential && options.acceptsCredential(given));
}

bool isJson(const HttpRequest& r) {
    const std::string* type = r.header("content-type");
    if (!type)
        return false;
    std::string media = asciiLower(type->substr(0, type->find(';')));
    media.erase(media.find_last_not_of(" \t") + 1);
    return media == "application/json";
}

} // namespace

// One accepted connection: a loop of reading, parsing and answering, one request at a time.
class HTTPConnection final : public QObject {
public:
    HTTPConnection(MCPHTTPServer& server, QTcpSocket* socket)
        : QObject(&server), server_(server), socket_(socket) {
        socket_->setParent(this);
        ++server_.connections_;
        idle_.setSingleShot(true);
        idle_.setInterval(server_.options_.idleTimeoutMs);
        connect(&idle_, &QTimer::timeout, this, [this] { close(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError)
                close();
        });
        idle_.start();
        if (socket_->bytesAvailable() > 0)
            read();
    }
    ~HTTPConnection() override { --server_.connections_; }

private:
    void read() {
        if (closing_)
            return;
        buffer_ += socket_->readAll();
        process();
    }

    void process() {
        if (processing_)
            return;
        processing_ = true;
        while (!awaiting_ && !closing_) {
            // A chunked body is only complete when the buffer ends with an empty line; otherwise it is
            // read again only after it has grown by half, so a large body sent in small pieces costs
            // linear, not quadratic, time.
            if (waitingChunked_ > 0 && !buffer_.endsWith("\r\n\r\n") &&
                buffer_.size() < waitingChunked_ + waitingChunked_ / 2)
                break;
            HttpParse p = Http::parse(buffer_);
            waitingChunked_ = p.outcome == HttpParse::Outcome::needMore && p.chunked ? buffer_.size() : 0;
            if (p.outcome == HttpParse::Outcome::needMore)
                break;
            if (p.outcome == HttpParse::Outcome::failure) {
                const char* text = p.status == 431   ? "Request headers too large"
                                   : p.status == 413 ? "Payload too large"
                                                     : "Bad request";
                send(p.status, text, false);
                break;
            }
            buffer_.remove(0, qsizetype(p.consumed));
            dispatch(std::move(p.request));
        }
        processing_ = false;
        if (!awaiting_ && !closing_)
            idle_.start();
    }

    void dispatch(HttpRequest r) {
        const Http::HeaderList none;
        if (const std::string* origin = r.header("origin"); origin && !Http::isLocalOrigin(*origin))
            return send(403, "Forbidden origin", false);
        if (const std::string* host = r.header("host"); host && !Http::isLocalHost(*host))
            return send(403, "Forbidden host", false);
        if (!authorised(r, server_.options_))
            return send(401, "Missing or wrong bearer token", r.keepAlive, {{"WWW-Authenticate", "Bearer"}});
        if (r.path != "/mcp" && r.path != "/mcp/")
            return send(404, "Not found", r.keepAlive);
        if (r.method != "POST")
            return send(405, "Method not allowed", r.keepAlive, {{"Allow", "POST"}});
        if (!isJson(r))
            return send(415, "Content type must be application/json", r.keepAlive);
        awaiting_ = true;
        idle_.stop();
        QPointer<HTTPConnection> self(this);
        const bool keepAlive = r.keepAlive;
        auto replied = std::make_shared<bool>(false);
        server_.handler_(r,
                         [self, keepAlive, replied](std::optional<QByteArray> body, Http::HeaderList extra) {
                             if (*replied || !self)
                                 return;
                             *replied = true;
                             self->answer(std::move(body), std::move(extra), keepAlive);
                         });
    }

    void answer(std::optional<QByteArray> body, Http::HeaderList extra, bool keepAlive) {
        awaiting_ = false;
        if (closing_)
            return;
        const QByteArray bytes = body ? Http::response(200, *body, "application/json", keepAlive, extra)
                                      : Http::response(202, {}, nullptr, keepAlive, extra);
        socket_->write(bytes);
        if (!keepAlive)
            return close();
        process();
    }

    void send(int status, const char* text, bool keepAlive, const Http::HeaderList& extra = {}) {
        socket_->write(Http::response(status, text, textPlain, keepAlive, extra));
        if (!keepAlive)
            close();
    }

    // Pending bytes still go out: disconnectFromHost waits for them.
    void close() {
        if (closing_)
            return;
        closing_ = true;
        idle_.stop();
        socket_->disconnectFromHost();
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            finish();
    }

    void finish() {
        if (finished_)
            return;
        finished_ = true;
        closing_ = true;
        idle_.stop();
        deleteLater();
    }

    MCPHTTPServer& server_;
    QTcpSocket* socket_;
    QByteArray buffer_;
    qsizetype waitingChunked_ = 0;
    QTimer idle_;
    bool awaiting_ = false;
    bool processing_ = false;
    bool closing_ = false;
    bool finished_ = false;
};

MCPHTTPServer::MCPHTTPServer(std::uint16_t port, Options options, Handler handler, QObject* parent)
    : QObject(parent), port_(port), options_(std::move(options)), handler_(std::move(handler)),
      listener_(new QTcpServer(this)) {
    connect(listener_, &QTcpServer::newConnection, this, [this] { accept(); });
}

MCPHTTPServer::~MCPHTTPServer() {
    // Connections go first, while the count they keep is still alive.
    const QObjectList children = this->children();
    for (QObject* child : children)
        if (child != listener_)
            delete child;
}

bool MCPHTTPServer::start() {
    if (listener_->isListening())
        return true;
    if (!listener_->listen(QHostAddress(QHostAddress::LocalHost), port_)) {
        errorText_ =
            listener_->serverError() == QAbstractSocket::AddressInUseError
                ? "Port " + std::to_string(port_) + " is already in use (is another copy of Pelto running?)"
                : listener_->errorString().toStdString();
        return false;
    }
    errorText_.clear();
    return true;
}

void MCPHTTPServer::stop() {
    listener_->close();
}

std::uint16_t MCPHTTPServer::port() const {
    return listener_->isListening() ? listener_->serverPort() : port_;
}

void MCPHTTPServer::accept() {
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (connections_ >= options_.maxConnections) {
            socket->write(Http::response(503, "Too many connections", textPlain, false));
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
            continue;
        }
        new HTTPConnection(*this, socket);
    }
}

} // namespace pelto
