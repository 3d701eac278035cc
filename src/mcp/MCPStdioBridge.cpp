#include "mcp/MCPStdioBridge.h"
#include "mcp/AsciiText.h"

#include "core/coding/Json.h"
#include "mcp/AccessToken.h"
#include "mcp/MCPHost.h"
#include "services/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include <istream>
#include <ostream>

namespace pelto::MCPStdioBridge {

namespace {

struct Outcome {
    enum class Kind { data, empty, unreachable, lost, refused };
    Kind kind = Kind::unreachable;
    QByteArray body;
    int status = 0;
};

// One request on a connection of its own: a reused connection that the server closed while idle
// would be indistinguishable from one lost after the request went out.
Outcome post(const std::string& line, const Options& options, std::string& session) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), options.port);
    if (!socket.waitForConnected(std::min(options.timeoutMs, 5000)))
        return {Outcome::Kind::unreachable, {}, 0};
    const std::optional<std::string> token = options.token ? options.token : AccessToken::load();
    QByteArray request =
        "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(options.port) +
        "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
        "Connection: close\r\n";
    if (token)
        request += "Authorization: Bearer " + QByteArray::fromStdString(*token) + "\r\n";
    if (!session.empty())
        request += "Mcp-Session-Id: " + QByteArray::fromStdString(session) + "\r\n";
    request += "Content-Length: " + QByteArray::number(qsizetype(line.size())) + "\r\n\r\n";
    request += QByteArray::fromStdString(line);
    socket.write(request);

    QByteArray buffer;
    QElapsedTimer clock;
    clock.start();
    qsizetype headEnd = -1;
    std::int64_t length = -1;
    for (;;) {
        if (headEnd < 0)
            headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd >= 0 && length < 0) {
            length = 0;
            for (const QByteArray& h : buffer.left(headEnd).split('\n')) {
                const qsizetype colon = h.indexOf(':');
                if (colon > 0 && h.left(colon).trimmed().toLower() == "content-length")
                    length = h.mid(colon + 1).trimmed().toLongLong();
            }
        }
        if (headEnd >= 0 && buffer.size() - (headEnd + 4) >= length)
            break;
        const int left = options.timeoutMs - int(clock.elapsed());
        if (left <= 0 || (!socket.waitForReadyRead(left) && socket.bytesAvailable() == 0)) {
            buffer += socket.readAll();
            if (headEnd < 0 || buffer.size() - (headEnd + 4) < length)
                return {Outcome::Kind::lost, {}, 0};
            break;
        }
        buffer += socket.readAll();
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.front().trimmed().split(' ');
    const int status = statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
    for (const QByteArray& h : lines) {
        const qsizetype colon = h.indexOf(':');
        if (colon > 0 && asciiLower(h.left(colon).trimmed().toStdString()) == "mcp-session-id")
            session = h.mid(colon + 1).trimmed().toStdString();
    }
    const QByteArray body = buffer.mid(headEnd + 4, length);
    if (status == 200)
        return {body.isEmpty() ? Outcome::Kind::empty : Outcome::Kind::data, body, status};
    if (status == 202)
        return {Outcome::Kind::empty, {}, status};
    return {Outcome::Kind::refused, body, status};
}

// The request's id, when the line is a JSON object that has one.
std::optional<Json> requestID(const std::string& line) {
    const std::optional<Json> parsed = parseJsonBounded(line);
    if (!parsed || !parsed->is_object() || !parsed->contains("id"))
        return std::nullopt;
    return parsed->at("id");
}

void answerError(std::ostream& out, const std::string& line, const std::string& message) {
    if (auto id = requestID(line)) {
        const Json error = {
            {"jsonrpc", "2.0"}, {"id", *id}, {"error", {{"code", -32000}, {"message", message}}}};
        out << error.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
    }
}

std::string trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t\r\f\v");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\f\v") - first + 1);
}

} // namespace

int run(std::istream& in, std::ostream& out, std::ostream& log, const Options& options) {
    std::string session;
    bool launched = false;
    const std::string endpoint = MCPHost::endpointURL(options.port);
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = trimmed(raw);
        if (line.empty())
            continue;
        Outcome outcome = post(line, options, session);
        if (outcome.kind == Outcome::Kind::unreachable) {
            if (!launched && options.launch) {
                log << "[pelto-mcp] Starting Pelto\u2026\n" << std::flush;
                options.launch();
            }
            for (int i = 0; i < options.retries && outcome.kind == Outcome::Kind::unreachable; ++i) {
                QThread::msleep(static_cast<unsigned long>(options.retryIntervalMs));
                outcome = post(line, options, session);
            }
            launched = true;
        }
        switch (outcome.kind) {
        case Outcome::Kind::data: {
            // One message per line: an answer is re-written compactly should it ever span lines.
            const std::optional<Json> parsed =
                parseJsonBounded(std::string_view(outcome.body.constData(), outcome.body.size()));
            if (!parsed) {
                answerError(out, line, "Pelto sent an answer that is not JSON.");
                break;
            }
            if (outcome.body.contains('\n'))
                out << parsed->dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
            else
                out << outcome.body.toStdString() << '\n';
            out << std::flush;
            break;
        }
        case Outcome::Kind::empty:
            break;
        case Outcome::Kind::unreachable:
            log << "[pelto-mcp] Pelto is not reachable at " << endpoint << '\n' << std::flush;
            answerError(out, line, "Pelto is not running. Open the Pelto app and try again.");
            break;
        case Outcome::Kind::lost:
            log << "[pelto-mcp] The connection to Pelto ended before it answered\n" << std::flush;
            answerError(out, line,
                        "The connection to Pelto ended before it answered; the request was not repeated.");
            break;
        case Outcome::Kind::refused:
            log << "[pelto-mcp] Pelto refused the request (HTTP " << outcome.status
                << "): " << outcome.body.toStdString() << '\n'
                << std::flush;
            answerError(out, line,
                        "Pelto refused the request (HTTP " + std::to_string(outcome.status) +
                            "): " + outcome.body.trimmed().toStdString());
            break;
        }
    }
    return 0;
}

Options defaults() {
    Options o;
    SettingsStore settings;
    o.port = MCPHost::port(&settings);
    o.launch = [] {
        if (QCoreApplication::instance())
            QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--background")});
    };
    return o;
}

} // namespace pelto::MCPStdioBridge
