#include "mcp/HttpRequest.h"
#include "mcp/AsciiText.h"

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace pelto {

namespace {

std::string trim(const QString& s) {
    return s.trimmed().toStdString();
}

// A non-negative integer in `base`, with an optional leading "+"; nothing when the text holds anything
// else or the value does not fit.
std::optional<std::int64_t> readCount(std::string_view text, int base) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size())
        return std::numeric_limits<std::int64_t>::max();
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

HttpParse failure(int status) {
    HttpParse p;
    p.outcome = HttpParse::Outcome::failure;
    p.status = status;
    return p;
}

struct Dechunked {
    HttpParse::Outcome outcome = HttpParse::Outcome::needMore;
    int status = 0;
    QByteArray body;
    std::size_t end = 0;
};

Dechunked dechunk(const QByteArray& buffer, qsizetype offset, bool withBody) {
    Dechunked out;
    std::int64_t total = 0;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", offset);
        if (lineEnd < 0) {
            // A size line has no business being long; one that never ends is not a chunked body.
            if (buffer.size() - offset > qsizetype(Http::maxHeaderBytes))
                out.outcome = HttpParse::Outcome::failure, out.status = 400;
            return out;
        }
        QByteArray line = buffer.mid(offset, lineEnd - offset);
        if (const qsizetype semi = line.indexOf(';'); semi >= 0)
            line.truncate(semi); // chunk extensions carry nothing this server uses
        const std::string sizeText = line.trimmed().toStdString();
        const std::optional<std::int64_t> size = readCount(sizeText, 16);
        if (!size) {
            out.outcome = HttpParse::Outcome::failure, out.status = 400;
            return out;
        }
        if (*size > Http::maxBodyBytes - total) {
            out.outcome = HttpParse::Outcome::failure, out.status = 413;
            return out;
        }
        if (*size == 0) {
            // Trailer lines, if any, run to the empty line; the size line's own CRLF may be its start.
            const qsizetype end = buffer.indexOf("\r\n\r\n", lineEnd);
            if (end < 0)
                return out;
            out.outcome = HttpParse::Outcome::request;
            out.end = std::size_t(end + 4);
            return out;
        }
        const qsizetype data = lineEnd + 2;
        if (buffer.size() - data < *size + 2)
            return out;
        if (buffer.at(data + *size) != '\r' || buffer.at(data + *size + 1) != '\n') {
            out.outcome = HttpParse::Outcome::failure, out.status = 400;
            return out;
        }
        if (withBody)
            out.body.append(buffer.constData() + data, *size);
        total += *size;
        offset = data + *size + 2;
    }
}

} // namespace

namespace Http {

HttpParse parse(const QByteArray& buffer, bool withBody) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return buffer.size() > qsizetype(maxHeaderBytes) ? failure(431) : HttpParse{};
    if (headEnd > qsizetype(maxHeaderBytes))
        return failure(431);
    const QString head = QString::fromUtf8(buffer.constData(), headEnd);
    const QStringList lines = head.split(QStringLiteral("\r\n"));
    const QStringList requestLine = lines.front().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (requestLine.size() < 2)
        return failure(400);

    HttpParse p;
    HttpRequest& r = p.request;
    r.method = requestLine[0].toUpper().toStdString();
    const QString target = requestLine[1];
    r.path =
        target.left(target.indexOf(QLatin1Char('?')) < 0 ? target.size() : target.indexOf(QLatin1Char('?')))
            .toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        r.headers[asciiLower(trim(lines[i].left(colon)))] = trim(lines[i].mid(colon + 1));
    }

    const std::string* connection = r.header("connection");
    r.keepAlive = !(connection && asciiLower(*connection) == "close");
    const qsizetype bodyStart = headEnd + 4;
    p.headComplete = true;
    p.headBytes = std::size_t(bodyStart);
    const std::string* encoding = r.header("transfer-encoding");
    if (encoding && asciiLower(*encoding).find("chunked") != std::string::npos) {
        Dechunked d = dechunk(buffer, bodyStart, withBody);
        if (d.outcome == HttpParse::Outcome::failure)
            return failure(d.status);
        if (d.outcome == HttpParse::Outcome::needMore) {
            p.chunked = true;
            return p;
        }
        r.body = std::move(d.body);
        p.consumed = d.end;
    } else {
        std::int64_t length = 0;
        if (const std::string* declared = r.header("content-length")) {
            const std::optional<std::int64_t> n = readCount(*declared, 10);
            if (!n)
                return failure(400);
            length = *n;
        }
        if (length > maxBodyBytes)
            return failure(413);
        p.bodyBytes = length;
        if (buffer.size() - bodyStart < length)
            return p;
        if (withBody)
            r.body = buffer.mid(bodyStart, length);
        p.consumed = std::size_t(bodyStart + length);
    }
    p.outcome = HttpParse::Outcome::request;
    return p;
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

QByteArray response(int status, const QByteArray& body, const char* contentType, bool keepAlive,
                    const HeaderList& extra) {
    QByteArray out;
    out.reserve(body.size() + 256);
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (contentType)
        out += QByteArray("Content-Type: ") + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    for (const auto& [name, value] : extra)
        out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += body;
    return out;
}

bool isLocalOrigin(const std::string& origin) {
    const QUrl url(QString::fromStdString(origin), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const std::string host = asciiLower(url.host().toStdString());
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

bool isLocalHost(const std::string& value) {
    std::string host = asciiLower(value);
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        host.resize(colon);
    }
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

} // namespace Http

} // namespace pelto
