#pragma once

// A fake invitation web service on 127.0.0.1: one answer at a time, each request recorded. The client
// runs its own event loop while it waits, so the service answers on the test's thread.

#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelto::sharetesting {

class FakeInviteService {
public:
    struct Request {
        std::string method, path, body;
    };
    /// Answers by path: status and body. A path not listed answers 200 "{}".
    std::map<std::string, std::pair<int, std::string>> answers;
    std::vector<Request> requests;

    FakeInviteService() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (auto* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    Request r;
                    const auto lines = buffer->left(end).split('\n');
                    const auto first = lines[0].trimmed().split(' ');
                    r.method = first.value(0).toStdString();
                    r.path = first.value(1).toStdString();
                    qsizetype length = 0;
                    for (int i = 1; i < lines.size(); ++i)
                        if (lines[i].toLower().startsWith("content-length:"))
                            length = lines[i].mid(15).trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length)
                        return;
                    r.body = buffer->mid(end + 4, length).toStdString();
                    requests.push_back(r);
                    auto [status, body] = answers.contains(r.path) ? answers[r.path] : std::make_pair(200, std::string("{}"));
                    const std::string response = "HTTP/1.1 " + std::to_string(status) +
                                                 " X\r\nContent-Type: application/json\r\nContent-Length: " +
                                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                    socket->write(response.data(), static_cast<qint64>(response.size()));
                    socket->disconnectFromHost();
                });
            }
        });
    }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
    [[nodiscard]] std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : requests)
            out.push_back(r.path);
        return out;
    }

private:
    QTcpServer server_;
};

} // namespace pelto::sharetesting
