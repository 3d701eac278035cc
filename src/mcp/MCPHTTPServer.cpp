#include "mcp/MCPHTTPServer.h"
#include "mcp/AsciiText.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <utility>

namespace pelto {

namespace {

constexpr const char* textPlain = "text/plain; charset=utf-8";

// A request at least this long is copied out of the buffer and read as JSON on a pool thread, so the
// thread that owns the server (the window's) never spends more than a fraction of a frame on one; a
// shorter one is read where it arrived, which saves the two thread hops.
constexpr std::size_t readAwayBytes = 65536;
// Bytes taken from a socket in one turn of the event loop.
constexpr qint64 readSlice = 1 << 20;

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
        pendingAt_ = server_.pending_.insert(server_.pending_.end(), this);
        headerDeadline_.setSingleShot(true);
        headerDeadline_.setInterval(server_.options_.headerTimeoutMs);
        connect(&headerDeadline_, &QTimer::timeout, this, [this] { close(); });
        headerDeadline_.start();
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
    ~HTTPConnection() override {
        leavePending();
        if (authenticated_)
            --server_.connections_;
    }

    // Pending bytes still go out: disconnectFromHost waits for them.
    void close() {
        leavePending();
        if (closing_)
            return;
        closing_ = true;
        idle_.stop();
        headerDeadline_.stop();
        socket_->disconnectFromHost();
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            finish();
    }

private:
    void leavePending() {
        if (pendingAt_ == server_.pending_.end())
            return;
        server_.pending_.erase(pendingAt_);
        pendingAt_ = server_.pending_.end();
    }
    void read() {
        if (closing_)
            return;
        // A slice at a time, the rest on a later turn of the event loop: a client that writes as fast
        // as this thread reads would otherwise keep one read going for its whole body, and the window
        // frozen with it.
        buffer_ += socket_->read(readSlice);
        if (socket_->bytesAvailable() > 0 && !readQueued_) {
            readQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    readQueued_ = false;
                    read();
                },
                Qt::QueuedConnection);
        }
        // The rest of a refused request's body is dropped as it arrives, never held.
        if (skipping_ > 0) {
            const qsizetype dropped = std::min<qsizetype>(skipping_, buffer_.size());
            buffer_.remove(0, dropped);
            skipping_ -= dropped;
        }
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
            if (skipping_ > 0)
                break;
            // A buffer that may hold a large request is only checked here; its body is copied out and
            // read elsewhere.
            const bool small = buffer_.size() <= qsizetype(readAwayBytes);
            HttpParse p = Http::parse(buffer_, small);
            waitingChunked_ = p.outcome == HttpParse::Outcome::needMore && p.chunked ? buffer_.size() : 0;
            if (p.outcome == HttpParse::Outcome::failure) {
                const char* text = p.status == 431   ? "Request headers too large"
                                   : p.status == 413 ? "Payload too large"
                                                     : "Bad request";
                send(p.status, text, false);
                break;
            }
            if (p.headComplete && !headAdmitted_) {
                if (!admit(p))
                    continue;
                headAdmitted_ = true;
                // A declared body gets its room at once: growing the buffer as it comes would copy
                // what has arrived at every doubling, tens of milliseconds at a time for a large one.
                if (p.bodyBytes > 0)
                    buffer_.reserve(qsizetype(p.headBytes) + qsizetype(p.bodyBytes));
            }
            if (p.outcome == HttpParse::Outcome::needMore)
                break;
            if (!small) {
                if (p.consumed >= readAwayBytes) {
                    readAway(p.consumed, isJson(p.request));
                    break;
                }
                p = Http::parse(buffer_);
            }
            buffer_.remove(0, qsizetype(p.consumed));
            headAdmitted_ = false;
            dispatch(std::move(p.request));
        }
        processing_ = false;
        if (!awaiting_ && !closing_)
            idle_.start();
    }

    // The checks a request's header block alone decides, made before its body is awaited. False when
    // the request was refused: its bytes are gone from the buffer (the rest of a declared body is
    // dropped as it arrives) or the connection is closing.
    bool admit(const HttpParse& p) {
        const HttpRequest& r = p.request;
        if (const std::string* origin = r.header("origin"); origin && !Http::isLocalOrigin(*origin)) {
            send(403, "Forbidden origin", false);
            return false;
        }
        if (const std::string* host = r.header("host"); host && !Http::isLocalHost(*host)) {
            send(403, "Forbidden host", false);
            return false;
        }
        if (!authorised(r, server_.options_)) {
            // A declared body is skipped so the connection can go on; a chunked one cannot be skipped
            // without reading it, so the connection closes.
            const bool keepAlive = r.keepAlive && p.bodyBytes >= 0;
            if (keepAlive) {
                const qsizetype whole = qsizetype(p.headBytes) + qsizetype(p.bodyBytes);
                const qsizetype here = std::min(whole, buffer_.size());
                buffer_.remove(0, here);
                skipping_ = whole - here;
            }
            send(401, "Missing or wrong bearer token", keepAlive, {{"WWW-Authenticate", "Bearer"}});
            return false;
        }
        if (!authenticated_) {
            if (server_.connections_ >= server_.options_.maxConnections) {
                send(503, "Too many connections", false);
                return false;
            }
            authenticated_ = true;
            ++server_.connections_;
            leavePending();
            headerDeadline_.stop();
        }
        return true;
    }

    // Takes the complete request of `bytes` at the front of the buffer and reads it, with its body as
    // JSON when it is JSON, on a pool thread; the connection waits as for an answer meanwhile. The
    // result comes back through a mailbox living on this thread, which the pool thread may post to
    // whether or not the connection is still there.
    void readAway(std::size_t bytes, bool json) {
        QByteArray raw;
        if (qsizetype(bytes) == buffer_.size()) {
            raw = std::exchange(buffer_, QByteArray());
        } else {
            raw = buffer_.first(qsizetype(bytes));
            buffer_.remove(0, qsizetype(bytes));
        }
        headAdmitted_ = false;
        awaiting_ = true;
        idle_.stop();
        QPointer<HTTPConnection> self(this);
        auto* mailbox = new QObject;
        QThreadPool::globalInstance()->start([self, mailbox, raw, json]() mutable {
            auto read = std::make_shared<HttpParse>(Http::parse(raw));
            raw = QByteArray();
            if (json && read->outcome == HttpParse::Outcome::request) {
                const QByteArray& body = read->request.body;
                read->request.json = std::make_shared<std::optional<Json>>(
                    parseJsonBounded(std::string_view(body.constData(), std::size_t(body.size()))));
                // Let go here, not on the server's thread: freeing a large body takes a while too.
                read->request.body = QByteArray();
            }
            QMetaObject::invokeMethod(
                mailbox,
                [self, mailbox, read] {
                    mailbox->deleteLater();
                    if (self)
                        self->readBack(std::move(*read));
                },
                Qt::QueuedConnection);
        });
    }

    void readBack(HttpParse read) {
        awaiting_ = false;
        if (closing_)
            return;
        if (read.outcome != HttpParse::Outcome::request)
            return send(read.status == 413 ? 413 : 400, read.status == 413 ? "Payload too large" : "Bad request",
                        false);
        dispatch(std::move(read.request));
        process();
    }

    void dispatch(HttpRequest r) {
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

    void finish() {
        if (finished_)
            return;
        finished_ = true;
        closing_ = true;
        leavePending();
        idle_.stop();
        headerDeadline_.stop();
        deleteLater();
    }

    MCPHTTPServer& server_;
    QTcpSocket* socket_;
    QByteArray buffer_;
    qsizetype waitingChunked_ = 0;
    QTimer idle_;
    QTimer headerDeadline_;
    std::list<HTTPConnection*>::iterator pendingAt_;
    qsizetype skipping_ = 0;     ///< Bytes of a refused body still to drop.
    bool headAdmitted_ = false;  ///< The header block at the front of the buffer passed `admit`.
    bool authenticated_ = false; ///< A request on it has shown the token; it counts against the cap.
    bool awaiting_ = false;
    bool processing_ = false;
    bool readQueued_ = false; ///< A read of the rest of what arrived is queued.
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
        // The oldest pending connection makes room: a newcomer with the token shows it at once.
        while (!pending_.empty() && int(pending_.size()) >= std::max(1, options_.maxPendingConnections))
            pending_.front()->close();
        new HTTPConnection(*this, socket);
    }
}

} // namespace pelto
