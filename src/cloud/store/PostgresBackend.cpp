#include "cloud/store/PostgresBackend.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto::cloud {

namespace {

constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701;

/// Turns ?N placeholders into libpq's $N; a ? inside a quoted literal stays.
std::string dollarPlaceholders(std::string_view text) {
    std::string out;
    bool quoted = false;
    for (char c : text) {
        if (c == '\'')
            quoted = !quoted;
        out += (!quoted && c == '?') ? '$' : c;
    }
    return out;
}

sql::Failure failureOf(const char* state) {
    if (!state)
        return sql::Failure::connection;
    const std::string s = state;
    if (s == "23505")
        return sql::Failure::uniqueViolation;
    // insufficient privilege, row-level security refusal
    if (s == "42501")
        return sql::Failure::denied;
    // serialisation failure, deadlock, a lock wait past the lock timeout, a statement past its own
    if (s == "40001" || s == "40P01" || s == "55P03" || s == "57014")
        return sql::Failure::busy;
    // the connection lost, the server shutting down, a transaction left open past its timeout
    if (s.rfind("08", 0) == 0 || s == "57P01" || s == "25P03")
        return sql::Failure::connection;
    // the store's own: the caller's look-ups by address or number past their bound
    if (s == "PT429")
        return sql::Failure::lookUpsBounded;
    return sql::Failure::other;
}

bool isLoopbackOrSocket(const std::string& host) {
    if (host.empty() || host.front() == '/' || host.front() == '@')
        return true;
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

} // namespace

namespace {

/// The SQLSTATE codes in a failed connection's message, which carries them alone (severity, two spaces,
/// the code) once the connection reports its errors by code: they say why whatever language the
/// server speaks.
std::vector<std::string> sqlStates(const std::string& message) {
    std::vector<std::string> codes;
    for (std::size_t at = message.find(":  "); at != std::string::npos; at = message.find(":  ", at + 1)) {
        const std::string code = message.substr(at + 3, 5);
        const std::size_t after = at + 3 + code.size();
        if (code.size() == 5 && (after == message.size() || message[after] == '\n') &&
            code.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos)
            codes.push_back(code);
    }
    return codes;
}

/// libpq's own limit on the wait for a server: its "connect_timeout" (whole seconds, at least 2), none
/// when unset.
std::optional<std::chrono::steady_clock::duration> connectTimeout(PGconn* conn) {
    std::optional<std::chrono::steady_clock::duration> timeout;
    PQconninfoOption* options = PQconninfo(conn);
    for (auto* o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val && *o->val) {
            const long seconds = std::strtol(o->val, nullptr, 10);
            if (seconds > 0)
                timeout = std::chrono::seconds(std::max(2L, seconds));
        }
    PQconninfoFree(options);
    return timeout;
}

/// Why a connection failed, as far as waiting is concerned: a refusal that only other settings mend
/// throws `StoreRefused`, anything else (no server there, not answering in time, starting up, full) an
/// unreachable service, tried again later. `stage` is the last step the connection reached;
/// `closedByPeer` says that the other end closed or reset the connection during it.
[[noreturn]] void connectionFailed(PGconn* conn, ConnStatusType stage, bool timedOut,
                                   bool closedByPeer = false) {
    // libpq's message can echo connection options; only its codes are read, never shown.
    const std::string message = conn && PQerrorMessage(conn) ? PQerrorMessage(conn) : "";
    const std::vector<std::string> codes = sqlStates(message);
    const bool refused = (conn && PQconnectionNeedsPassword(conn)) ||
                         std::any_of(codes.begin(), codes.end(), [](const std::string& code) {
                             // invalid authorization (no rule lets the account in, no such role), invalid
                             // password, and an account that may not connect to the store's database
                             return code.starts_with("28") || code == "42501";
                         });
    PQfinish(conn);
    // Nothing of the options (server, account) goes into the words: they end up in logs and alerts.
    if (refused)
        throw StoreRefused(StoreRefused::Reason::signInRefused,
                           "The sharing server refused the sign-in of your sharing account. Check the "
                           "account and its password under Preferences \u203a Sharing Account\u2026, then "
                           "try again.");
    // A certificate that does not verify, a name it does not hold, a server without TLS: all end while
    // the connection sets up TLS, before the server is asked anything. A connection closed or reset
    // then (a proxy restarting, a server going down) proved nothing either way: it is tried again.
    if (!timedOut && !closedByPeer && codes.empty() && stage == CONNECTION_SSL_STARTUP)
        throw StoreRefused(StoreRefused::Reason::notTrusted,
                           "The sharing server could not prove who it is: its certificate did not verify, "
                           "or it offers no encrypted connection, so Pelto does not sign in to it. Ask its "
                           "administrator.");
    throw CloudError(CloudErrorCode::serviceUnavailable, "The sharing server could not be reached.");
}

/// A second descriptor of the connection's socket while TLS is set up: libpq closes its own as the
/// attempt fails, and what the socket saw is read from this one then.
class WatchedSocket {
public:
    WatchedSocket() = default;
    WatchedSocket(const WatchedSocket&) = delete;
    WatchedSocket& operator=(const WatchedSocket&) = delete;
    ~WatchedSocket() { drop(); }
    /// Watches `fd`'s socket from now on (kept while it is the same descriptor).
    void watch(int fd) {
        if (fd == watched_ && held_ >= 0)
            return;
        drop();
        watched_ = fd;
        held_ = fd >= 0 ? ::dup(fd) : -1;
    }
    void drop() {
        if (held_ >= 0)
            ::close(held_);
        held_ = -1;
        watched_ = -1;
    }
    /// Whether the other end reset the connection, or closed it with nothing left to read: a write
    /// that met that (the handshake's first message) failed as surely as a read would have.
    [[nodiscard]] bool closedByPeer() const {
        if (held_ < 0)
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(held_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
            (error == ECONNRESET || error == EPIPE))
            return true;
        tcp_info info{};
        socklen_t infoSize = sizeof info;
        if (::getsockopt(held_, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 && info.tcpi_state == TCP_CLOSE)
            return true;
        char next = 0;
        const ssize_t got = ::recv(held_, &next, 1, MSG_PEEK | MSG_DONTWAIT);
        return got < 0 && (errno == ECONNRESET || errno == EPIPE);
    }

private:
    int watched_ = -1;
    int held_ = -1;
};

/// Connects as PQconnectdb does, within the same "connect_timeout", with the server's errors reported
/// by their codes.
PGconn* connect(const std::string& conninfo) {
    PGconn* conn = PQconnectStart(conninfo.c_str());
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        connectionFailed(conn, CONNECTION_BAD, false);
    PQsetErrorVerbosity(conn, PQERRORS_SQLSTATE);
    const std::optional<std::chrono::steady_clock::duration> timeout = connectTimeout(conn);
    const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::seconds(0));
    ConnStatusType stage = PQstatus(conn);
    // Whether the other end closed the connection while TLS was being set up, before it said anything
    // that failed the handshake: libpq tells both apart only in words.
    bool closedByPeer = false;
    WatchedSocket watched;
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED)
            connectionFailed(conn, stage, false, closedByPeer || watched.closedByPeer());
        int waitMs = -1;
        if (timeout) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                connectionFailed(conn, stage, true);
            waitMs = static_cast<int>(left.count());
        }
        pollfd fd{PQsocket(conn), static_cast<short>(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (fd.fd >= 0) {
            const int ready = ::poll(&fd, 1, waitMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                connectionFailed(conn, stage, true);
            if (stage == CONNECTION_SSL_STARTUP && polling == PGRES_POLLING_READING) {
                // Looked at before libpq reads: an end of the stream or a reset is what the server sent
                // next, where a refusal would be bytes (an answer, a certificate, an alert).
                char next = 0;
                const ssize_t got = ::recv(fd.fd, &next, 1, MSG_PEEK | MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    closedByPeer = true;
            }
            // A reset that comes after that look, as libpq reads the answer or writes the handshake's
            // first message, is read from the socket once the attempt failed.
            if (stage == CONNECTION_SSL_STARTUP)
                watched.watch(fd.fd);
        }
        polling = PQconnectPoll(conn);
        if (const ConnStatusType now = PQstatus(conn); now != CONNECTION_BAD) {
            // A new attempt (without TLS, where the settings allow it) starts afresh.
            if (now != CONNECTION_SSL_STARTUP) {
                closedByPeer = false;
                watched.drop();
            }
            stage = now;
        }
    }
    PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
    return conn;
}

} // namespace

class PostgresBackend::Connection final : public sql::Connection {
public:
    explicit Connection(const std::string& conninfo) : conn_(connect(conninfo)) { bound(); }
    ~Connection() override { PQfinish(conn_); }

    std::vector<sql::Row> query(std::string_view text, const std::vector<sql::Value>& params) override {
        std::vector<std::string> storage(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        std::vector<Oid> types(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const sql::Value& v = params[i];
            if (std::holds_alternative<std::monostate>(v)) {
                values[i] = nullptr;
                types[i] = 0;
                continue;
            }
            if (auto* n = std::get_if<std::int64_t>(&v)) {
                storage[i] = std::to_string(*n);
                types[i] = kInt8;
            } else if (auto* d = std::get_if<double>(&v)) {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%.17g", *d);
                storage[i] = buffer;
                types[i] = kFloat8;
            } else if (auto* s = std::get_if<std::string>(&v)) {
                storage[i] = *s;
                types[i] = 25; // text
            } else {
                storage[i] = std::get<Bytes>(v).data;
                types[i] = kBytea;
                formats[i] = 1;
            }
            values[i] = storage[i].data();
            lengths[i] = static_cast<int>(storage[i].size());
        }
        const std::string statement = dollarPlaceholders(text);
        const int count = static_cast<int>(params.size());
        std::size_t carried = 0;
        for (const int length : lengths)
            carried += static_cast<std::size_t>(length);
        if (carried > kSentAhead) {
            // The statement is prepared first and its values sent after: the server reads a message
            // whole before it acts on it, so however slowly the values come (an asset over a slow
            // link), no statement runs and, outside a transaction, none is open meanwhile. Sent with
            // the statement, they would come while its transaction holds the locks it took.
            collect(PQprepare(conn_, "", statement.c_str(), count, types.data()));
            return collect(
                PQexecPrepared(conn_, "", count, values.data(), lengths.data(), formats.data(), 0));
        }
        PGresult* res = PQexecParams(conn_, statement.c_str(), count, types.data(), values.data(),
                                     lengths.data(), formats.data(), 0);
        return collect(res);
    }

    void script(std::string_view text) override {
        collect(PQexec(conn_, std::string(text).c_str()));
        if (text == beginStatement(true)) {
            writing_ = true;
        } else if (text == "COMMIT" || text == "ROLLBACK") {
            const bool wrote = writing_ && text == "COMMIT";
            writing_ = false;
            if (wrote)
                wake();
        }
    }

    const char* beginStatement(bool write) const override {
        // A read is one snapshot: the feed reads the zone, its records and its tombstones in separate
        // statements, and under read committed a commit between them could slip a change past the
        // token it hands out. A read-only snapshot never fails to serialise.
        return write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
    }

    PGconn* raw() { return conn_; }

private:
    /// Wakes the other programs once a write of this one has committed, in a statement of its own. The
    /// server has one notification queue, which any login can fill; a transaction that notifies fails
    /// as it commits once the queue is full, and waits as it commits for every other that notifies. A
    /// wake is a hint: it waits a moment for the queue at most, and one that fails is let go (the others
    /// poll), so the queue costs a wake, never a write. What kept the queue full or its lock held, a
    /// session of an account past its bounds, is then ended, and later wakes go through again.
    void wake() {
        PGresult* res =
            PQexec(conn_, "SELECT set_config('lock_timeout', '100', true), pg_notify('pelto_changes', '')");
        const bool failed = PQresultStatus(res) != PGRES_TUPLES_OK;
        PQclear(res);
        if (failed && PQtransactionStatus(conn_) == PQTRANS_IDLE)
            PQclear(PQexec(conn_, "SELECT pelto_end_overdue_holds()"));
    }

    /// After a wait for a lock that ended in vain, once no transaction of this session is open: the store
    /// ends the sessions of accounts past their bounds (whatever timeouts they set themselves), the one
    /// that held the lock among them once it held it too long, so that the call, tried again, goes
    /// through. Nothing else is ended; a store without the function answers nothing.
    void endOverdueHoldsWhenIdle() {
        if (!lockWaitEnded_ || PQtransactionStatus(conn_) != PQTRANS_IDLE)
            return;
        lockWaitEnded_ = false;
        PQclear(PQexec(conn_, "SELECT pelto_end_overdue_holds()"));
    }

    /// The session's timeouts, whatever the server's and the login's settings say: a call that another
    /// session's lock or a lost answer holds up ends, and is tried again and said as a busy store is.
    void bound() {
        const std::string settings =
            "SET statement_timeout = " + std::to_string(kStatementTimeout) +
            "; SET lock_timeout = " + std::to_string(kLockTimeout) +
            "; SET idle_in_transaction_session_timeout = " + std::to_string(kIdleTransactionTimeout);
        PQclear(PQexec(conn_, settings.c_str()));
    }

    std::vector<sql::Row> collect(PGresult* res) {
        struct Clear {
            PGresult* r;
            ~Clear() { PQclear(r); }
        } clear{res};
        const auto status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
            if (state && std::string_view(state) == "55P03")
                lockWaitEnded_ = true;
            endOverdueHoldsWhenIdle();
            if (PQstatus(conn_) != CONNECTION_OK) {
                PQreset(conn_);
                if (PQstatus(conn_) == CONNECTION_OK)
                    bound();
            }
            const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
            throw sql::SqlError(failureOf(state),
                                std::string("PostgreSQL: ") + (primary ? primary : "no answer"));
        }
        std::vector<sql::Row> rows;
        const int n = PQntuples(res), columns = PQnfields(res);
        for (int r = 0; r < n; ++r) {
            sql::Row row;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(res, r, c)) {
                    row.values.emplace_back(std::monostate{});
                    continue;
                }
                const char* text = PQgetvalue(res, r, c);
                switch (PQftype(res, c)) {
                case kInt2:
                case kInt4:
                case kInt8:
                    row.values.emplace_back(std::int64_t(std::strtoll(text, nullptr, 10)));
                    break;
                case kFloat4:
                case kFloat8:
                    row.values.emplace_back(std::strtod(text, nullptr));
                    break;
                case kBool:
                    row.values.emplace_back(std::int64_t(text[0] == 't'));
                    break;
                case kBytea: {
                    size_t length = 0;
                    unsigned char* bytes =
                        PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
                    row.values.emplace_back(Bytes{std::string(reinterpret_cast<char*>(bytes), length)});
                    PQfreemem(bytes);
                    break;
                }
                default:
                    row.values.emplace_back(
                        std::string(text, static_cast<std::size_t>(PQgetlength(res, r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        endOverdueHoldsWhenIdle();
        return rows;
    }

    /// The bytes of values above which a statement is prepared before they are sent.
    static constexpr std::size_t kSentAhead = 64 * 1024;
    PGconn* conn_ = nullptr;
    /// A write transaction is open: its commit wakes the others.
    bool writing_ = false;
    /// A wait for a lock ended by the lock timeout, and the store has not been asked to end what held it.
    bool lockWaitEnded_ = false;
};

namespace {

/// Whether libpq takes `value` for the option `keyword`. It checks these values only as it connects,
/// and says no more of a connection that failed for one than of a server it could not reach.
bool takenByLibpq(std::string_view keyword, std::string_view value) {
    static const std::pair<std::string_view, std::vector<std::string_view>> choices[] = {
        {"sslmode", {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"}},
        {"gssencmode", {"disable", "prefer", "require"}},
        {"channel_binding", {"disable", "prefer", "require"}},
        {"target_session_attrs", {"any", "read-write", "read-only", "primary", "standby", "prefer-standby"}},
    };
    for (const auto& [name, values] : choices)
        if (keyword == name)
            return std::find(values.begin(), values.end(), value) != values.end();
    // One port a host, each a number; one whole number of seconds.
    if (keyword == "port")
        return value.find_first_not_of("0123456789,") == std::string_view::npos;
    if (keyword == "connect_timeout")
        return !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
    return true;
}

[[noreturn]] void unreadableSetting() {
    // Nothing of libpq's words, which may quote the setting, a password among it.
    throw StoreRefused(StoreRefused::Reason::settingInvalid,
                       "The sharing server setting is not one Pelto can read: an option or its value is "
                       "misspelt, or a quote is not closed. Mend it under Preferences \u203a Sharing "
                       "Account\u2026.");
}

} // namespace

std::string PostgresBackend::secured(const std::string& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        unreadableSetting();
    }
    std::string host, hostaddr;
    bool taken = true;
    for (auto* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        taken = taken && takenByLibpq(o->keyword, o->val);
        if (std::strcmp(o->keyword, "host") == 0)
            host = o->val;
        if (std::strcmp(o->keyword, "hostaddr") == 0)
            hostaddr = o->val;
    }
    PQconninfoFree(options);
    if (!taken)
        unreadableSetting();
    bool local = isLoopbackOrSocket(host) && (hostaddr.empty() || isLoopbackOrSocket(hostaddr));
    if (host.find(',') != std::string::npos)
        local = false;
    if (local)
        return conninfo;
    // Later keywords win in libpq, so these override whatever the setting asked for.
    return conninfo + " sslmode=verify-full channel_binding=require";
}

namespace {

/// A conninfo value in single quotes, with backslash and quote escaped as libpq reads them.
std::string pgQuoted(const std::string& value) {
    std::string out = "'";
    for (const char c : value) {
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    return out + "'";
}

} // namespace

std::string PostgresBackend::conninfo(const std::string& server, const std::string& login) {
    std::string host = server;
    std::string port;
    // "host:port", but not an IPv6 address, which has more than one colon.
    if (const std::size_t colon = server.rfind(':');
        colon != std::string::npos && server.find(':') == colon && colon + 1 < server.size() &&
        server.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
    }
    std::string out;
    if (!host.empty())
        out += "host=" + pgQuoted(host) + " ";
    if (!port.empty())
        out += "port=" + pgQuoted(port) + " ";
    out += "dbname='pelto'";
    if (!login.empty())
        out += " user=" + pgQuoted(login);
    return out;
}

std::optional<PostgresBackend::SignIn> PostgresBackend::signIn(const std::string& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return std::nullopt;
    }
    SignIn found;
    std::string port;
    for (auto* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        if (std::strcmp(o->keyword, "host") == 0)
            found.server = o->val;
        else if (std::strcmp(o->keyword, "port") == 0)
            port = o->val;
        else if (std::strcmp(o->keyword, "user") == 0)
            found.login = o->val;
        else if (std::strcmp(o->keyword, "password") == 0)
            found.hasPassword = true;
    }
    PQconninfoFree(options);
    if (!port.empty())
        found.server += ":" + port;
    return found;
}

std::string PostgresBackend::withPassword(const std::string& conninfo, const std::string& password) {
    return conninfo + " password=" + pgQuoted(password);
}

PostgresBackend::PostgresBackend(const std::string& conninfo, StoreOptions options)
    : SqlBackend(std::move(options)) {
    auto connection = std::make_unique<Connection>(secured(conninfo));
    connection_ = connection.get();
    std::string user;
    try {
        auto rows = connection->query("SELECT session_user::text", {});
        user = rows.at(0).text(0);
    } catch (const sql::SqlError&) {
        throw CloudError(CloudErrorCode::internalError, "The sharing server is not set up.");
    }
    attach(std::move(connection), user);
}

PostgresBackend::~PostgresBackend() = default;

std::vector<sql::Row> PostgresBackend::rawQuery(const std::string& statement,
                                                const std::vector<sql::Value>& params) {
    const auto lock = enter();
    return db().query(statement, params);
}

bool PostgresBackend::waitForChange(double seconds) {
    const auto lock = enter();
    PGconn* conn = connection_->raw();
    // Only a connection that waits listens: libpq keeps every notice a listening connection is sent
    // until someone takes it, which nothing does on a connection that only polls.
    if (!listening_) {
        try {
            connection_->script("LISTEN pelto_changes");
        } catch (const sql::SqlError&) {
            throw CloudError(CloudErrorCode::networkFailure, "The sharing server does not answer.");
        }
        listening_ = true;
    }
    pollfd fd{PQsocket(conn), POLLIN, 0};
    const auto readable = [&](int milliseconds) {
        fd.revents = 0;
        return ::poll(&fd, 1, milliseconds) > 0;
    };
    // Every notice that came since the last drain is taken and freed at once, however many: one
    // answer for all of them. Bounded all the same, as a flood goes on while it reads.
    const auto drain = [&] {
        bool any = false;
        for (int reads = 0; reads < kDrainReads; ++reads) {
            // A server that went away closes the connection: from then on nothing would be announced.
            if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK)
                throw CloudError(CloudErrorCode::networkFailure, "The sharing server closed the connection.");
            while (PGnotify* n = PQnotifies(conn)) {
                any = true;
                PQfreemem(n);
            }
            if (!readable(0))
                break;
        }
        return any;
    };
    if (drain())
        return true;
    if (!readable(static_cast<int>(seconds * 1000)))
        return false;
    return drain();
}

std::string PostgresBackend::shareByTokenSql() const {
    return "SELECT substr(owner, 1, 63), substr(zone, 1, 255), substr(title, 1, 1024), "
           "substr(share_type, 1, 64), public_permission FROM pelto_share_by_token(?1)";
}

std::string PostgresBackend::publicRecordSql() const {
    // The server decides who reads what; the caller's name is not passed on.
    return std::string("SELECT ") + kReadRecordColumns +
           " FROM pelto_public_record(?1) WHERE ?2::text IS NOT NULL";
}

std::string PostgresBackend::participantsSql() const {
    // Another account's users row is read through the look-up, which shows its name and no more.
    // Addresses in the key form every address is shown in, whoever wrote the row.
    // Cut as the limits are, for rows from before them; no more people than a share holds, the caller
    // among them.
    return "SELECT substr(p.participant_id, 1, 64), substr(p.user_name, 1, 63), "
           "substr(pelto_address_key(p.email), 1, 320), substr(p.phone, 1, 320), p.role, p.permission, "
           "p.acceptance, substr(u.given, 1, 256), substr(u.family, 1, 256) FROM participants p "
           "LEFT JOIN LATERAL pelto_lookup(NULL::text, NULL::text, substr(p.user_name, 1, 63)) u ON true "
           "WHERE p.owner = ?1 AND p.zone = ?2 AND (p.participant_id IN (SELECT q.participant_id FROM "
           "participants q WHERE q.owner = ?1 AND q.zone = ?2 ORDER BY q.position, q.participant_id "
           "LIMIT 100) OR p.user_name = ?3) ORDER BY p.position, p.participant_id";
}

std::string PostgresBackend::lookUpSql() const {
    return "SELECT substr(name, 1, 63), substr(given, 1, 256), substr(family, 1, 256) "
           "FROM pelto_lookup(?1::text, ?2::text, ?3::text)";
}

void PostgresBackend::admit(const std::string& token) {
    db().query("SELECT pelto_accept_share(?1)", {token});
}

bool PostgresBackend::isPublisher() {
    return db().query("SELECT pelto_is_publisher(session_user::text)").at(0).integer(0) != 0;
}

bool PostgresBackend::isPublisher(const std::string& account) {
    return db().query("SELECT pelto_is_publisher(?1::text)", {account}).at(0).integer(0) != 0;
}

void PostgresBackend::clockForDeletions(double now) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", now);
    db().query("SELECT set_config('pelto.clock', ?1, true)", {std::string(text)});
}

void PostgresBackend::pruneTombstones(const std::string& owner, const std::string& zone, double before) {
    db().query("SELECT pelto_prune_tombstones(?1, ?2, ?3)", {owner, zone, before});
}

std::string PostgresBackend::recordDeleteSql() const {
    // Through the store's functions: a grant of DELETE would let an account lock the whole table.
    return "SELECT name FROM pelto_delete_record(?1, ?2, ?3)";
}

std::string PostgresBackend::participantDeleteSql() const {
    return "SELECT pelto_remove_participant(?1, ?2, ?3)";
}

void PostgresBackend::deleteZoneRows(const std::string& owner, const std::string& zone) {
    db().query("SELECT pelto_delete_zone(?1, ?2)", {owner, zone});
}

std::string PostgresBackend::staleInviteDeleteSql() const {
    // The server judges the age by its own clock.
    return "SELECT name FROM pelto_delete_stale_invite(?1) WHERE ?2::float8 IS NOT NULL";
}

} // namespace pelto::cloud
