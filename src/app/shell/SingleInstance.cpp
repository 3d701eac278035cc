#include "app/shell/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelto::SingleInstance {

namespace {

/// How long the primary gives a launch to send its whole message.
constexpr int messageDeadlineMs = 5000;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

bool waitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (entry.revents & events) != 0;
    }
}

std::string encode(const std::vector<std::string>& arguments) {
    std::string body;
    for (const std::string& argument : arguments)
        body += argument + '\n';
    const auto size = static_cast<std::uint32_t>(body.size());
    std::string message{char(size >> 24 & 0xFF), char(size >> 16 & 0xFF), char(size >> 8 & 0xFF),
                        char(size & 0xFF)};
    return message + body;
}

bool isLink(const std::string& argument) {
    const std::size_t colon = argument.find("://");
    return colon != std::string::npos && colon > 0 &&
           std::all_of(argument.begin(), argument.begin() + std::ptrdiff_t(colon),
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

} // namespace

std::filesystem::path runtimeFolder() {
    if (const char* folder = std::getenv("XDG_RUNTIME_DIR"); folder && *folder)
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

std::filesystem::path socketPath(const std::filesystem::path& runtime) {
    return runtime / "pelto.socket";
}

std::filesystem::path lockPath(const std::filesystem::path& runtime) {
    return runtime / "pelto.lock";
}

bool handsOver(const std::vector<std::string>& args) {
    return std::none_of(args.begin() + std::min<std::ptrdiff_t>(1, std::ptrdiff_t(args.size())), args.end(),
                        [](const std::string& arg) { return !arg.empty() && arg.front() == '-'; });
}

std::vector<std::string> absoluteArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> out;
    for (const std::string& argument : arguments) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
        out.push_back(isLink(argument) || error ? argument : absolute.lexically_normal().string());
    }
    return out;
}

bool handOver(const std::filesystem::path& runtime, const std::vector<std::string>& arguments,
              int timeoutMs) {
    const std::string path = socketPath(runtime).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    const std::string message = encode(arguments);
    if (message.size() - 4 > maxMessageBytes)
        return false;
    std::size_t sent = 0;
    while (sent < message.size()) {
        if (!waitFor(socket.get(), POLLOUT, timeoutMs))
            return false;
        const ssize_t n = ::send(socket.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    char answer = 0;
    if (!waitFor(socket.get(), POLLIN, timeoutMs))
        return false;
    return ::recv(socket.get(), &answer, 1, 0) == 1 && answer == '1';
}

std::unique_ptr<Primary> Primary::create(const std::filesystem::path& runtime) {
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(lockPath(runtime).string()));
    // Stale only when the process that made it is gone, however long ago that was.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    const QString name = QString::fromStdString(socketPath(runtime).string());
    // The lock is ours, so a socket file there is left from a primary that died.
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer;
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        delete server;
        return nullptr;
    }
    return std::unique_ptr<Primary>(new Primary(std::move(lock), server));
}

Primary::Primary(std::unique_ptr<QLockFile> lock, QLocalServer* server)
    : lock_(std::move(lock)), server_(server) {
    server_->setParent(this);
    connect(server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

Primary::~Primary() {
    server_->close();
}

void Primary::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(messageDeadlineMs, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() < 4)
                return;
            const auto* head = reinterpret_cast<const unsigned char*>(buffer->constData());
            const std::size_t length = std::size_t(head[0]) << 24 | std::size_t(head[1]) << 16 |
                                       std::size_t(head[2]) << 8 | std::size_t(head[3]);
            if (length > maxMessageBytes) {
                socket->abort();
                return;
            }
            if (std::size_t(buffer->size()) < 4 + length)
                return;
            std::vector<std::string> arguments;
            for (const QByteArray& line : buffer->mid(4, qsizetype(length)).split('\n'))
                if (!line.isEmpty())
                    arguments.push_back(line.toStdString());
            buffer->clear();
            // The launch may end as soon as it has the answer; the files open after it.
            socket->write("1");
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT received(arguments);
        });
    }
}

} // namespace pelto::SingleInstance
