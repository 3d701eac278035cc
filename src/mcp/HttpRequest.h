#pragma once

// One HTTP/1.1 request read from the front of a connection's buffer, and the answer text. The parser
// is a pure function of the buffered bytes, so every limit and status can be tested without a socket.
//
// Limits: a header block may take 64 KiB before its end arrives (431), a body 64 MiB whether it is
// declared by Content-Length or sent in chunks (413). A Content-Length or chunk size that is not a
// number is answered 400 rather than guessed at: a guess would read body bytes as the next request.

#include "core/coding/Json.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelto {

struct HttpRequest {
    std::string method; ///< Upper-cased.
    std::string path;   ///< The target up to its "?".
    /// Names lower-cased and trimmed, values trimmed; a later line of the same name wins.
    std::map<std::string, std::string> headers;
    QByteArray body;
    bool keepAlive = true;
    /// The body already read as JSON (away from the main thread, for a large body; `body` is then
    /// empty, as it is of no further use): null when it was left to the handler to read, holding
    /// nothing when the body is not JSON or nests too deep.
    std::shared_ptr<std::optional<Json>> json;

    [[nodiscard]] const std::string* header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? nullptr : &it->second;
    }
};

struct HttpParse {
    enum class Outcome { needMore, request, failure };
    Outcome outcome = Outcome::needMore;
    HttpRequest request;      ///< With `request`.
    int status = 0;           ///< With `failure`: the status to answer before closing.
    std::size_t consumed = 0; ///< Bytes of the buffer the request took (with `request`).
    bool chunked = false;     ///< With `needMore`: the awaited body is chunked.
    /// The header block is complete: `request` holds the method, path, headers and keep-alive (and the
    /// body only with `request`), so a request can be refused before its body is awaited.
    bool headComplete = false;
    std::size_t headBytes = 0;   ///< With `headComplete`: the header block with its empty line.
    std::int64_t bodyBytes = -1; ///< With `headComplete`: the declared length; -1 for a chunked body.
};

namespace Http {

inline constexpr std::size_t maxHeaderBytes = 65536;
inline constexpr std::int64_t maxBodyBytes = 67108864;

/// Reads the request at the front of `buffer`. Without `withBody` a complete request is found and
/// checked as before but its body is not copied out (`request.body` stays empty): a large body is then
/// read again, whole, away from the thread that watches the socket.
[[nodiscard]] HttpParse parse(const QByteArray& buffer, bool withBody = true);

/// The reason phrase of a status this server answers with ("Error" for others).
[[nodiscard]] const char* reason(int status);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// The whole response: status line, Content-Type when given, Content-Length, Cache-Control, the extra
/// headers, Connection, a blank line and the body.
[[nodiscard]] QByteArray response(int status, const QByteArray& body, const char* contentType, bool keepAlive,
                                  const HeaderList& extra = {});

/// Whether an Origin header names this machine (localhost, 127.0.0.1, ::1), whatever scheme and port.
[[nodiscard]] bool isLocalOrigin(const std::string& origin);
/// Whether a Host header names this machine, whatever port.
[[nodiscard]] bool isLocalHost(const std::string& host);

} // namespace Http

} // namespace pelto
