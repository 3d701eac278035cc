#pragma once

// The many-machine store: PostgreSQL 15 reached directly through libpq, each account a database
// login. Row-level security on the server is what keeps accounts apart; the record logic above checks
// the same rules only to answer with the right error.

#include "cloud/store/SqlBackend.h"

#include <optional>
#include <string>

namespace pelto::cloud {

class PostgresBackend final : public SqlBackend {
public:
    /// What the program's own sessions wait for at most, in milliseconds: a statement (the store's
    /// check and write of a large asset among them; its bytes travel before it starts), a lock another
    /// session holds, a transaction of its own left open.
    static constexpr int kStatementTimeout = 300000;
    static constexpr int kLockTimeout = 5000;
    static constexpr int kIdleTransactionTimeout = 60000;

    /// `conninfo` in libpq's keyword form; passwords come from libpq's password file, never from here.
    /// A server on another machine is reached only over verified TLS with SCRAM channel binding. A
    /// conninfo libpq cannot read throws `StoreRefused` (`settingInvalid`). A statement ends after
    /// `kStatementTimeout`, a wait for a lock after `kLockTimeout` (`zoneBusy`, worth trying again; the
    /// store then ends the sessions of accounts past their bounds, a holder of that lock among them once
    /// it held it too long). A committed write wakes the other programs in a statement of its own.
    explicit PostgresBackend(const std::string& conninfo, StoreOptions options = {});
    ~PostgresBackend() override;

    /// Runs one statement as this login, bypassing the record logic: tests use it to show that the
    /// server itself refuses what the rules forbid.
    std::vector<sql::Row> rawQuery(const std::string& statement, const std::vector<sql::Value>& params = {});

    /// Blocks until the server reports a change in any zone or `seconds` pass; true when it did, with
    /// every notice that had come taken at once. The wake-up carries nothing; the caller polls its feed
    /// as usual. The connection is busy meanwhile: wait on a backend of its own, not the one that
    /// polls. The first wait starts listening; a connection that never waits is sent no notices.
    /// Throws `networkFailure` once the connection is lost.
    bool waitForChange(double seconds);

    /// The connection options a conninfo gets so that a remote server is reached safely: unchanged for
    /// a Unix socket or loopback host, else TLS with full verification and SCRAM channel binding.
    static std::string secured(const std::string& conninfo);

    /// Connection options for `login` on `server` ("host" or "host:port"; empty for this computer's
    /// socket) and the store's database, each value quoted so that nothing typed adds an option.
    static std::string conninfo(const std::string& server, const std::string& login);
    /// The server and login a conninfo names, as typed ("" for options it leaves to libpq's defaults);
    /// none when it cannot be read.
    struct SignIn {
        std::string server;
        std::string login;
        bool hasPassword = false;
    };
    static std::optional<SignIn> signIn(const std::string& conninfo);
    /// `conninfo` with `password` added, quoted; it stays in memory, on its way to libpq.
    static std::string withPassword(const std::string& conninfo, const std::string& password);

protected:
    std::string shareByTokenSql() const override;
    std::string publicRecordSql() const override;
    std::string lookUpSql() const override;
    std::string participantsSql() const override;
    std::string staleInviteDeleteSql() const override;
    std::string recordDeleteSql() const override;
    std::string participantDeleteSql() const override;
    void deleteZoneRows(const std::string& owner, const std::string& zone) override;
    void admit(const std::string& token) override;
    bool isPublisher() override;
    bool isPublisher(const std::string& account) override;
    void clockForDeletions(double now) override;
    void pruneTombstones(const std::string& owner, const std::string& zone, double before) override;

private:
    class Connection;
    /// The reads one wait's drain makes at most (libpq reads up to its buffer at a time).
    static constexpr int kDrainReads = 4096;
    Connection* connection_ = nullptr;
    bool listening_ = false;
};

} // namespace pelto::cloud
