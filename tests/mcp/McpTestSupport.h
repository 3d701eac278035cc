#pragma once

// What the MCP tests share: the Qt application object, driving the event loop until something holds,
// a raw HTTP client over a loopback socket, and fixture documents.

#include "core/document/tree/Document.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelto::test {

inline void ensureApp() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "pelto_mcp_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

/// Runs the event loop until `done` holds. The guard only keeps a broken test from hanging the run; no
/// test relies on how long anything takes.
inline bool spinUntil(const std::function<bool()>& done, int guardMs = 30000) {
    ensureApp();
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (clock.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers; ///< names lower-cased
    QByteArray body;
};

/// One client connection that sends raw bytes and splits what comes back into responses.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) : socket_(std::make_unique<QTcpSocket>()) {
        ensureApp();
        QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { received_ += socket_->readAll(); });
        QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this] { closed_ = true; });
        socket_->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        spinUntil([this] { return socket_->state() == QAbstractSocket::ConnectedState || closed_; });
    }
    void send(const QByteArray& bytes) { socket_->write(bytes); }
    /// Waits for `count` complete responses (or the close of the connection) and returns those parsed.
    std::vector<HttpAnswer> answers(std::size_t count) {
        spinUntil([&] { return parsed().size() >= count || closed_; });
        return parsed();
    }
    bool waitClosed() {
        return spinUntil([this] { return closed_; });
    }
    [[nodiscard]] bool closed() const { return closed_; }
    [[nodiscard]] const QByteArray& received() const { return received_; }

    [[nodiscard]] std::vector<HttpAnswer> parsed() const {
        std::vector<HttpAnswer> out;
        qsizetype at = 0;
        for (;;) {
            const qsizetype end = received_.indexOf("\r\n\r\n", at);
            if (end < 0)
                return out;
            HttpAnswer a;
            const QList<QByteArray> lines = received_.mid(at, end - at).split('\n');
            a.status = lines.front().split(' ').value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                a.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                    lines[i].mid(colon + 1).trimmed().toStdString();
            }
            const qsizetype length = QByteArray::fromStdString(a.headers["content-length"]).toLongLong();
            if (received_.size() - (end + 4) < length)
                return out;
            a.body = received_.mid(end + 4, length);
            at = end + 4 + length;
            out.push_back(std::move(a));
        }
    }

private:
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray received_;
    bool closed_ = false;
};

inline const std::string testToken = std::string(64, 'a');

/// A POST to /mcp with the test token, a JSON content type and `extra` header lines.
inline QByteArray mcpPost(const QByteArray& body, const QByteArray& extra = {},
                          const QByteArray& target = "/mcp") {
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
           QByteArray::fromStdString(testToken) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n" + extra + "\r\n" + body;
}

/// A document of three pages of frames, text and shapes, for the reading tools.
Document fixtureDocument();

} // namespace pelto::test
