#pragma once

// A tiny HTTP server on 127.0.0.1 for the web source tests: canned replies by path and query, a
// record of the requests, and an endless body for the size cap. One request per connection.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace moodboardstest {

class LoopbackServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        bool endless = false;
        bool hold = false; ///< read the request and never answer, as a server that hangs
    };
    struct Seen {
        std::string target;
        std::string head;
    };

    LoopbackServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
    }

    [[nodiscard]] std::string base() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort());
    }
    void route(const std::string& target, Reply reply) { routes_[target] = std::move(reply); }
    [[nodiscard]] const std::vector<Seen>& seen() const { return seen_; }

private:
    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
            const std::string target = words.size() > 1 ? words[1].toStdString() : "";
            seen_.push_back({target, head.toStdString()});
            const auto it = routes_.find(target);
            const Reply reply = it == routes_.end() ? Reply{404, "missing", {}, false} : it->second;
            if (reply.hold)
                return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nConnection: close\r\n";
            for (const auto& [name, value] : reply.headers)
                out += QByteArray::fromStdString(name + ": " + value + "\r\n");
            if (!reply.endless)
                out += "Content-Length: " + QByteArray::number(qsizetype(reply.body.size())) + "\r\n";
            out += "\r\n";
            socket->write(out);
            if (!reply.endless) {
                socket->write(QByteArray::fromStdString(reply.body));
                socket->disconnectFromHost();
                return;
            }
            const QByteArray chunk(1 << 16, 'x');
            socket->write(chunk);
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
                if (socket->state() == QAbstractSocket::ConnectedState &&
                    socket->bytesToWrite() < chunk.size())
                    socket->write(chunk);
            });
        });
    }

    QTcpServer server_;
    std::map<std::string, Reply> routes_;
    std::vector<Seen> seen_;
};

/// Runs the event loop until `done` holds; gives up (and the test fails on its result) after a
/// generous bound, so a hang shows as a failure instead of a stuck run.
inline bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace moodboardstest
