#pragma once

// A thin common face of the two SQL engines under the stores: one statement with bound parameters,
// rows back. Statements are written with ?1, ?2 ... placeholders; the PostgreSQL side renames them.
// Internal to the store library.

#include "cloud/store/CloudTypes.h"

#include <string_view>
#include <variant>

namespace pelto::cloud::sql {

using Value = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

struct Row {
    std::vector<Value> values;
    [[nodiscard]] bool isNull(std::size_t i) const {
        return std::holds_alternative<std::monostate>(values.at(i));
    }
    [[nodiscard]] std::int64_t integer(std::size_t i) const;
    [[nodiscard]] double real(std::size_t i) const;
    [[nodiscard]] std::string text(std::size_t i) const;
    [[nodiscard]] std::optional<std::string> optText(std::size_t i) const;
    [[nodiscard]] std::string blob(std::size_t i) const;
};

/// `damaged`: the file is not a sound database (it never will be by waiting). `lookUpsBounded`: the
/// caller has looked up as many people as the store lets it for now.
enum class Failure { other, uniqueViolation, denied, busy, connection, damaged, lookUpsBounded };

/// What the store says when an account has looked up as many people by address or phone number as it
/// may for now (the server's pelto_count_lookup; `SqliteBackend` keeps the same bound).
inline constexpr const char* kLookUpsBounded =
    "You have looked up many people in a short time. Wait a minute, then try again.";

/// An engine error. `what()` is for developers only; it never holds parameter values.
class SqlError : public Error {
public:
    SqlError(Failure failure, const std::string& message) : Error(message), failure(failure) {}
    Failure failure;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    /// Runs a parameterless script of several statements.
    virtual void script(std::string_view sql) = 0;
    /// The statement that opens a transaction, one that will write or one that only reads.
    [[nodiscard]] virtual const char* beginStatement(bool write) const = 0;
};

/// Runs `body` in a transaction (or, nested, a savepoint): committed when it returns, rolled back when
/// it throws.
class Transaction {
public:
    Transaction(Connection& db, bool write);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& db_;
    bool done_ = false;
};

class Savepoint {
public:
    explicit Savepoint(Connection& db);
    ~Savepoint();
    void release();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

private:
    Connection& db_;
    bool done_ = false;
};

/// The service's error code for an engine error.
[[nodiscard]] inline CloudErrorCode codeFor(const SqlError& e) {
    switch (e.failure) {
    case Failure::uniqueViolation:
        return CloudErrorCode::serverRecordChanged;
    case Failure::denied:
        return CloudErrorCode::permissionFailure;
    case Failure::busy:
        return CloudErrorCode::zoneBusy;
    case Failure::connection:
        return CloudErrorCode::networkFailure;
    case Failure::lookUpsBounded:
        return CloudErrorCode::requestRateLimited;
    case Failure::other:
    case Failure::damaged:
        break;
    }
    return CloudErrorCode::internalError;
}

/// Rethrows an engine error as the service's own, without the engine's words.
[[noreturn]] inline void rethrowAsCloud(const SqlError& e) {
    if (e.failure == Failure::lookUpsBounded)
        throw CloudError(codeFor(e), kLookUpsBounded);
    throw CloudError(codeFor(e), "The sharing service failed.");
}

} // namespace pelto::cloud::sql
